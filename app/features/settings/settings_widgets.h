#pragma once

// Small pieces every section of the settings dialog lays out with.

#include <QWidget>
#include <optional>
#include <vector>

class QLayout;

namespace qn {

class DtStyledLabel;

// An introduction or a note: caption style, wrapped.
DtStyledLabel *settingsCaption(const QString &text, QWidget *parent = nullptr);
// A heading marked as one for screen readers.
DtStyledLabel *settingsHeading(const QString &text, QWidget *parent = nullptr);

// One setting: its title on the left, the control at the end, and an optional
// description under the title.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString &title, QWidget *control, QWidget *parent = nullptr);
    void setDescription(std::optional<QString> description);
    QWidget *control() const { return m_control; }
    DtStyledLabel *descriptionLabel() const { return m_description; }

private:
    QWidget *m_control;
    DtStyledLabel *m_description;
};

// Children of one fixed size, in rows that wrap, with gaps between them.
class SettingsTileWrap : public QWidget {
    Q_OBJECT
public:
    SettingsTileWrap(QSize tile, int gap, int rowGap, QWidget *parent = nullptr);
    void addTile(QWidget *tile);
    const std::vector<QWidget *> &tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    int columnsFor(int width) const;
    QSize m_tile;
    int m_gap;
    int m_rowGap;
    std::vector<QWidget *> m_tiles;
};

} // namespace qn
