/*
 * Declares a fixed-height badge widget whose shown text is derived from the stored count on every
 * call.
 */
#pragma once

#include <QWidget>
#include <optional>

namespace qn {

// The small number badge of sidebar rows: the count, or "999+" above 999.
class DtCountBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;

    explicit DtCountBadge(int count, std::optional<QString> semanticLabel = std::nullopt,
                          QWidget *parent = nullptr);

    void setCount(int count);
    void setSemanticLabel(std::optional<QString> label);
    int count() const { return m_count; }
    QString text() const { return badgeText(m_count); }

    static QString badgeText(int count);

    QSize sizeHint() const override;
    // Equal to the hint, so a layout that respects minimum sizes does not squeeze the text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void updateAccessibleName();
    int m_count;
    // When unset, the accessible name falls back to the shown text.
    std::optional<QString> m_semanticLabel;
};

} // namespace qn
