// The editor's small views side by side in a light, a dark and the high-contrast
// palette: the save footer in each of its states, the notice banner's four messages and
// the mood row. A developer program for looking at them, not part of App.
//
//   qn_editor_gallery [--png <file>] [--lang <tag>]
#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QLabel>

#include "app/editor/editor_footer.h"
#include "app/editor/gallery/gallery_program.h"
#include "app/editor/mood_picker.h"
#include "app/editor/notice_banner.h"
#include "app/theme/palette_builders.h"
#include "app/theme/theme_variants.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

using namespace qn;

namespace {

// One fixed moment serves both the states' times and the footers' clock, so texts that depend on
// the distance between them do not change from run to run.
const QDateTime kNow(QDate(2025, 3, 14), QTime(15, 9), Qt::LocalTime);

// The label has no parent yet, so colour and font are read from the scope passed in; the layout
// that receives the label makes it a child later. Both are copied once and do not follow a later
// palette change.
QWidget *caption(const QString &text, QWidget *scope) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, themePaletteOf(scope).hintText);
    label->setPalette(p);
    label->setFont(dtTextStyle(scope, 11).font);
    return label;
}

EntryEditorState footerState(EditorSaveStatus save, std::optional<QDateTime> updatedAt,
                             bool hasId = true) {
    EntryEditorState s;
    s.status = EntryEditorStatus::ready;
    if (hasId)
        s.entryId = 7;
    s.save = save;
    s.updatedAt = updatedAt;
    // Forty seconds before kNow is 15:08:20 on the same day. In the other save states savedAt
    // stays unset.
    if (save == EditorSaveStatus::saved)
        s.savedAt = kNow.addSecs(-40);
    return s;
}

QWidget *column(const QString &title, const ThemePalette &palette) {
    // Has no parent here; the row layout in main() makes it a child of the page, which then
    // deletes it.
    auto *scope = new QnScope;
    // Must come before the first caption(), which copies its colour from the scope's palette.
    scope->setThemePalette(palette);
    auto *grid = new QVBoxLayout(scope);
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setSpacing(8);
    grid->addWidget(caption(title, scope));

    // The last three cases count back from 14 March, 15:09. An hour earlier is 14:09 the same day;
    // 23:59 on 13 March is only 15 hours and 10 minutes earlier but already the day before; two
    // days back is 12 March.
    struct FooterCase {
        const char *name;
        EntryEditorState state;
    } footers[] = {
        {"pending", footerState(EditorSaveStatus::pending, kNow)},
        {"failed", footerState(EditorSaveStatus::failed, kNow)},
        {"saved", footerState(EditorSaveStatus::saved, kNow)},
        {"new entry", footerState(EditorSaveStatus::idle, std::nullopt, false)},
        {"edited today", footerState(EditorSaveStatus::idle, kNow.addSecs(-3600))},
        {"edited yesterday 23:59",
         footerState(EditorSaveStatus::idle,
                     QDateTime(QDate(2025, 3, 13), QTime(23, 59), Qt::LocalTime))},
        {"edited two days ago", footerState(EditorSaveStatus::idle, kNow.addDays(-2))},
    };
    for (const FooterCase &f : footers) {
        grid->addWidget(caption(QString::fromUtf8(f.name), scope));
        auto *footer = new EditorFooter(scope);
        // Set before render(), so that the first rendering already measures from kNow and not from
        // the real time.
        footer->setNow([] { return kNow; });
        footer->render(f.state);
        grid->addWidget(footer);
    }

    // The tags in the first device name would turn into bold type if a label took the name as rich
    // text. The last title is two spaces, which is blank to the eye but not an empty string.
    struct NoticeCase {
        const char *name;
        EditorNotice notice;
    } notices[] = {
        {"changed, device known",
         {EditorNoticeKind::changedElsewhere, QStringLiteral("Ana's <b>phone</b>"),
          QStringLiteral("Their title"), QStringLiteral("Their text")}},
        {"changed, device unknown",
         {EditorNoticeKind::changedElsewhere, std::nullopt, QString(), QStringLiteral("Text")}},
        {"deleted, device known",
         {EditorNoticeKind::deletedElsewhere, QStringLiteral("Tablet"), QStringLiteral("Kept"),
          QString()}},
        {"deleted, editor was empty",
         {EditorNoticeKind::deletedElsewhere, std::nullopt, QStringLiteral("  "), QString()}},
    };
    for (const NoticeCase &n : notices) {
        grid->addWidget(caption(QString::fromUtf8(n.name), scope));
        auto *banner = new NoticeBanner(scope);
        banner->render(n.notice);
        grid->addWidget(banner);
    }

    grid->addWidget(caption(QStringLiteral("moods: none, okay selected, great hovered"), scope));
    auto *none = new MoodPicker(scope);
    grid->addWidget(none);
    auto *okay = new MoodPicker(scope);
    okay->setSelected(QnMood::okay);
    grid->addWidget(okay);
    auto *hovered = new MoodPicker(scope);
    hovered->setSelected(QnMood::bad);
    // Forced states show hover and focus without a pointer or keyboard, and on two chips of one
    // picker at once, beside the selected one.
    hovered->chip(QnMood::great)->setForcedStates(DtInteractionState::hovered);
    hovered->chip(QnMood::good)->setForcedStates(DtInteractionState::focused);
    grid->addWidget(hovered);
    // Takes the spare height, so the rows above keep their own size and stay at the top.
    grid->addStretch(1);
    return scope;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("Write the page to <file> and quit."),
                                 QStringLiteral("file"));
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("Interface language."),
                                  QStringLiteral("tag"), QStringLiteral("en"));
    parser.addOptions({png, lang});
    parser.process(app);

    // The fonts and palettes must be in place before column() runs, as its captions take their
    // font while being built.
    const auto [light, dark] = gallery::setUpTheme("editor gallery");

    QWidget page;
    gallery::installLanguage(&page, parser.value(lang));
    auto *row = new QHBoxLayout(&page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // column() builds its widgets outside the page, and they join its tree only with addWidget().
    // A mood chip therefore reads its label again when it is shown, by which time the page's
    // language is above it.
    row->addWidget(column(QStringLiteral("Light"), light), 1);
    row->addWidget(column(QStringLiteral("Dark"), dark), 1);
    row->addWidget(column(QStringLiteral("High contrast"), highContrastPalette()), 1);
    // Three columns of equal stretch, without margins or spacing, share 1500 pixels as 500 each.
    page.resize(1500, 1000);
    page.show();

    // This only starts a timer; the picture is taken 100 ms into exec(), and its success decides
    // the exit code.
    if (parser.isSet(png))
        gallery::writePngAndQuit(page, parser.value(png), 100, "editor gallery");
    return app.exec();
}
