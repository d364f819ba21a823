/*
 * Declares a settings row whose height depends on its width, because its texts wrap and its
 * control moves below them in a narrow row.
 */
#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace qn {

// A settings row: title, optional description, the control beside them from
// 440 px on, below them when narrower.
class DtSettingRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBesideFrom = 440;
    DtSettingRow(const QString &title, const QString &description, QWidget *control,
                 QWidget *parent = nullptr);
    bool isControlBeside() const { return width() >= kBesideFrom; }
    QWidget *control() const { return m_control; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *event) override;

private:
    // One computed arrangement in the row's own coordinates, with height being what the row needs
    // at that width.
    struct Layout {
        QRectF title, description;
        QRect control;
        int height;
    };
    Layout layoutFor(int width) const;
    QString m_title;
    QString m_description;
    // May be null; otherwise the constructor makes it a child of the row.
    QWidget *m_control;
};

} // namespace qn
