/*
 * Declares a text widget whose height depends on its width, for layouts that ask for it; the text
 * is fixed at construction.
 */
#pragma once

#include <QString>
#include <QWidget>

namespace qn {

// A small caption in captionStyle, wrapping freely.
class DtListCaption : public QWidget {
    Q_OBJECT
public:
    explicit DtListCaption(const QString &text, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

} // namespace qn
