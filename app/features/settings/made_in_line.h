#pragma once

#include <QWidget>

namespace qn {

// The line "Quillnest is made in 🇧🇷." with the flag drawn as a picture in place of
// its character: centred, cut with an ellipsis when too long; screen readers get
// the whole text.
class MadeInLine : public QWidget {
    Q_OBJECT
public:
    explicit MadeInLine(const QString &text, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    // The text before and after the flag character.
    QString before() const;
    QString after() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

// The footer of the more section.
MadeInLine *buildMadeInLine(const QString &text);

} // namespace qn
