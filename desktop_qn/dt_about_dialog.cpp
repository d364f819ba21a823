/*
 * Assembles the about dialog as one column of labels under an optional logo, then hands the column
 * to a dialog frame with a single closing button. The frame adds Enter as a way to close and
 * passes other keys on to the base dialog. The name label has a type of its own so that an
 * accessibility factory, installed at the first build, can tell it from the other labels and
 * report it as a heading. Styles are passed as functions of a widget, so fonts and colours are
 * worked out from the widget they are given.
 */
#include "desktop_qn/dt_about_dialog.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qn {

namespace {

DtStyledLabel *centred(const QString &text, DtStyledLabel::StyleFn style, QWidget *parent) {
    auto *label = new DtStyledLabel(text, std::move(style), parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// A label read as a heading by assistive technology.
class HeadingLabel final : public DtStyledLabel {
public:
    using DtStyledLabel::DtStyledLabel;
};

// The class name passed in is ignored and the dynamic type decides: HeadingLabel has no Q_OBJECT,
// so the meta-object system knows it only under its base class's name.
QAccessibleInterface *headingFactory(const QString &, QObject *object) {
    if (auto *label = dynamic_cast<HeadingLabel *>(object)) {
        class Node final : public QAccessibleWidget {
        public:
            explicit Node(QWidget *w)
                : QAccessibleWidget(w, QAccessible::Heading) {}
            QString text(QAccessible::Text t) const override {
                // The name is read from the label at each request, so it follows a later change of
                // the text.
                if (t == QAccessible::Name)
                    return static_cast<QLabel *>(widget())->text();
                return QAccessibleWidget::text(t);
            }
        };
        return new Node(label);
    }
    // Null leaves the object to the other installed factories; Qt offers them objects of other
    // classes too.
    return nullptr;
}

// True only for a text field that accepts typing; a read-only one gives false, so Enter still
// closes the dialog there. A null widget, which focusWidget() returns when nothing has the focus,
// fails all three casts and gives false as well.
bool isEditableText(const QWidget *w) {
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    return false;
}

// Enter closes the dialog, wherever the focus is in it, except in a field being typed in.
class AboutDialogFrame final : public DtDialog {
public:
    using DtDialog::DtDialog;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // A held key goes on sending repeats. Leaving them out keeps an Enter still held down from
        // opening the dialog from closing it at once.
        if (enter && !event->isAutoRepeat() && !isEditableText(QApplication::focusWidget())) {
            close(QVariant());
            return;
        }
        DtDialog::keyPressEvent(event);
    }
};

} // namespace

DtDialog *buildDtAboutDialog(QWidget *context, DtAboutDialogTexts texts) {
    // The static initialiser runs once in the process, so later dialogs do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("DtAboutDialogContent"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (texts.logo) {
        texts.logo->setParent(column);
        texts.logo->setFixedSize(64, 64);
        texts.logo->setAccessibleName(QString());
        layout->addWidget(texts.logo, 0, Qt::AlignHCenter);
        layout->addSpacing(12);
    }
    // Built directly because centred() makes a plain DtStyledLabel, which headingFactory() would
    // pass over.
    auto *name = new HeadingLabel(texts.name, largeTitleStyle, column);
    name->setObjectName(QStringLiteral("about-name"));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    layout->addWidget(name);
    if (texts.tagline) {
        layout->addSpacing(4);
        auto *tagline = centred(
            *texts.tagline,
            [](const QWidget *w) {
                return bodyStyle(w).withColour(themePaletteOf(w).secondaryText);
            },
            column);
        tagline->setObjectName(QStringLiteral("about-tagline"));
        layout->addWidget(tagline);
    }
    layout->addSpacing(8);
    auto *version = centred(
        texts.version, [](const QWidget *w) { return bodyStyle(w).withTabularFigures(); }, column);
    version->setObjectName(QStringLiteral("about-version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);
    if (!texts.detailLines.empty()) {
        layout->addSpacing(4);
        for (const QString &line : texts.detailLines) {
            auto *detail = centred(
                line, [](const QWidget *w) { return captionStyle(w).withTabularFigures(); },
                column);
            // All detail lines share this object name, so a lookup by name has to expect several
            // matches.
            detail->setObjectName(QStringLiteral("about-detail"));
            layout->addWidget(detail);
        }
    }
    layout->addSpacing(12);
    auto *closing = centred(texts.closing, captionStyle, column);
    closing->setObjectName(QStringLiteral("about-closing"));
    layout->addWidget(closing);

    const auto kit = desktopQnLocalizationsOf(context);
    auto *dialog = new AboutDialogFrame(
        DtDialogSpec{
            .content = column,
            .actions = {DtDialogAction{.label = kit->close(),
                                       .onPressed = [](DtDialog &d) { d.close(QVariant()); },
                                       .kind = DtButtonKind::secondary}},
            .size = DtDialogSize::small,
            .showClose = false,
        },
        context);
    dialog->setObjectName(QStringLiteral("DtAboutDialog"));
    dialog->setAccessibleName(texts.name);
    return dialog;
}

} // namespace qn
