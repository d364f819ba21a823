// The editor page, its choosers, the day-and-time picker and the photo viewer in a
// light, a dark and the high-contrast palette. A developer program for looking at them,
// not part of App.
//
//   qn_editor_page_gallery --view page|question|tags|picker|viewer [--png <file>] [--lang <tag>]
#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "app/editor/day_time_picker.h"
#include "app/editor/editor_page.h"
#include "app/editor/editor_tag_field.h"
#include "app/editor/editor_timers.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/gallery/gallery_program.h"
#include "app/editor/photo_viewer_page.h"
#include "app/editor/question_chooser.h"
#include "app/platform/platform_services.h"
#include "app/theme/palette_builders.h"
#include "app/theme/theme_variants.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_text_field.h"

using namespace qn;

namespace {

// Stops the time at 15:09 on 14 March 2025, the day that readyState() gives as today, so the page
// looks the same on every run.
class FixedClock final : public Clock {
public:
    QDateTime now() const override {
        return QDateTime(QDate(2025, 3, 14), QTime(15, 9), Qt::LocalTime);
    }
};

// Draws n JPEG files into the folder and returns the records that name them. Ids start at 1 and
// file names at 0, so the photo with id 1 is photo0.jpg.
std::vector<Photo> makePhotos(const QString &folder, int n) {
    std::vector<Photo> photos;
    for (int i = 0; i < n; ++i) {
        // Every third photo, starting with index 1, is upright and the others lie flat. With six
        // photos, 1 and 4 are 600 by 800.
        const QSize size = i % 3 == 1 ? QSize(600, 800) : QSize(800, 600);
        QImage img(size, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, size.width(), size.height());
        // fromHsv takes hues up to 359, hence the remainder. Photo 5 runs from hue 235 to 355; a
        // photo 8 would start at 376 - 360 = 16.
        g.setColorAt(0, QColor::fromHsv(i * 47 % 360, 160, 230));
        g.setColorAt(1, QColor::fromHsv((i * 47 + 120) % 360, 200, 90));
        p.fillRect(img.rect(), g);
        p.setBrush(QColor(255, 255, 255, 120));
        p.setPen(Qt::NoPen);
        // Equal radii make a circle: on an 800 by 600 photo its centre is at 266, 300 and its
        // radius 133. Off centre, it shows how a thumbnail crops the picture.
        p.drawEllipse(QPoint(size.width() / 3, size.height() / 2), size.width() / 6,
                      size.width() / 6);
        p.end();
        const QString name = QStringLiteral("photo%1.jpg").arg(i);
        img.save(folder + QLatin1Char('/') + name, "JPEG", 85);
        photos.push_back(
            Photo{i + 1, QStringLiteral("uid%1").arg(i), 7, name, i, size.width(), size.height()});
    }
    return photos;
}

// Builds the finished state by hand, so the page can be shown without opening an entry. The list
// of photos must not be empty, because its last element is changed below.
EntryEditorState readyState(const QString &folder, const std::vector<Photo> &photos) {
    EntryEditorState s;
    s.status = EntryEditorStatus::ready;
    s.entryId = 7;
    s.textRevision = 1;
    EntryDraft d;
    d.entryAt = LocalDateTime(2025, 3, 12, 21, 30);
    // The tags would vanish and the word turn bold if the title were taken as rich text.
    d.title = QStringLiteral("A walk by the <b>river</b>");
    d.content = QStringLiteral(
        "The water was high after three days of rain. We stopped at the old bridge and "
        "watched the herons.\n\nOn the way back it got cold; tea at home.");
    d.promptText = QStringLiteral("What made me smile today?");
    d.mood = QnMood::good;
    d.tagIds = {1, 2};
    s.draft = d;
    s.tags = {Tag{1, "t1", QStringLiteral("Family"), {}}, Tag{2, "t2", QStringLiteral("Café"), {}}};
    s.photos = photos;
    // Names a file that makePhotos() did not write, so the page has one photo without its picture.
    // Only the copy in the state changes; the caller's list keeps the real name.
    s.photos.back().fileName = QStringLiteral("not-here-yet.jpg");
    s.photosFolder = folder;
    s.preparingPhotos = 1;
    s.save = EditorSaveStatus::saved;
    // One minute before the time FixedClock gives.
    s.savedAt = QDateTime(QDate(2025, 3, 14), QTime(15, 8), Qt::LocalTime);
    s.today = QDateTime(QDate(2025, 3, 14), QTime(0, 0), Qt::LocalTime);
    return s;
}

// Nothing is awaited inside, so the task is already complete when the chooser receives it and the
// list needs no waiting.
QCoro::Task<std::vector<Prompt>> questions() {
    co_return std::vector<Prompt>{{1, "p1", QStringLiteral("What made me smile today?"), 0, {}, {}},
                                  {2, "p2", QStringLiteral("What did I learn?"), 1, {}, {}},
                                  {3, "p3", QStringLiteral("Who did I talk to?"), 2, {}, {}}};
}
// The ids are separate from those in readyState(), where 1 is Family and 2 is Café; the two lists
// serve different views.
QCoro::Task<std::vector<Tag>> tags() {
    co_return std::vector<Tag>{{1, "t1", QStringLiteral("Café"), {}},
                               {2, "t2", QStringLiteral("Cats"), {}},
                               {3, "t3", QStringLiteral("Family"), {}},
                               {4, "t4", QStringLiteral("Work"), {}}};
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
    const QCommandLineOption view(QStringLiteral("view"),
                                  QStringLiteral("page, question, tags, picker or viewer."),
                                  QStringLiteral("name"), QStringLiteral("page"));
    parser.addOptions({png, lang, view});
    parser.process(app);

    const auto [light, dark] = gallery::setUpTheme("editor page gallery");

    // The order of these locals matters, since they are destroyed in reverse. The page goes first,
    // then the editors its widgets refer to, then the timers and clock the editors point to, and
    // the folder with the photo files last.
    QTemporaryDir dir;
    const std::vector<Photo> photos = makePhotos(dir.path(), 6);
    FixedClock clock;
    QtEditorTimers timers;
    // Held by pointer, so an editor keeps its address when the vector grows; the pages built in
    // earlier rounds still refer to theirs.
    std::vector<std::unique_ptr<EntryEditorController>> editors;

    QWidget page;
    gallery::installLanguage(&page, parser.value(lang));
    auto *row = new QHBoxLayout(&page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A name that matches none of the comparisons below shows the viewer, which is the last
    // branch.
    const QString which = parser.value(view);
    const std::pair<const char *, ThemePalette> palettes[] = {
        {"Light", light}, {"Dark", dark}, {"High contrast", highContrastPalette()}};
    for (const auto &[name, palette] : palettes) {
        auto *scope = new QnScope;
        scope->setThemePalette(palette);
        // A plain widget does not paint its own background, and the page's would show through.
        // With this on, Qt fills it from the Window colour, set below to the column's palette.
        scope->setAutoFillBackground(true);
        QPalette qp = scope->palette();
        qp.setColor(QPalette::Window, palette.background);
        scope->setPalette(qp);
        auto *column = new QVBoxLayout(scope);
        column->setContentsMargins(which == QLatin1String("viewer") ? 0 : 12, 8, 12, 12);
        auto *caption = new QLabel(QString::fromLatin1(name), scope);
        QPalette cp = caption->palette();
        cp.setColor(QPalette::WindowText, palette.hintText);
        caption->setPalette(cp);
        column->addWidget(caption);
        // Makes the scope a child of the page before the view's widgets are built, so they find
        // both the column's palette and the page's language above them from the start.
        row->addWidget(scope, 1);
        if (which == QLatin1String("page")) {
            // The use cases and photo pipeline stay null. What the page displays comes from the
            // state passed to showState(), not from an entry this editor has opened.
            EntryEditorParts s;
            s.clock = &clock;
            s.timers = &timers;
            editors.push_back(std::make_unique<EntryEditorController>(std::move(s)));
            auto *editorPage = new EditorPage(*editors.back(), {}, nullptr, scope);
            editorPage->showState(readyState(dir.path(), photos));
            column->addWidget(editorPage, 1);
        } else if (which == QLatin1String("question")) {
            // The first chooser has a current question that is also in the list; the second has
            // none and is switched to creating.
            auto *c = new QuestionChooser(QStringLiteral("What made me smile today?"), questions,
                                          {}, scope);
            c->setFixedWidth(360);
            column->addWidget(c, 0, Qt::AlignTop);
            auto *form = new QuestionChooser(std::nullopt, questions, {}, scope);
            form->setFixedWidth(360);
            form->setCreating(true);
            column->addWidget(form, 0, Qt::AlignTop);
            column->addStretch(1);
        } else if (which == QLatin1String("tags")) {
            auto *t = new EditorTagField({3}, {}, tags, {}, scope);
            t->setFixedWidth(300);
            column->addWidget(t, 0, Qt::AlignTop);
            auto *typed = new EditorTagField({}, {}, tags, {}, scope);
            typed->setFixedWidth(300);
            // The text is set once the event loop runs, 20 ms in and well before the picture at
            // 600 ms. Passing the field as context drops the call if the field is destroyed first.
            // Apart from case, the letters begin both Café and Cats.
            QTimer::singleShot(20, typed,
                               [typed] { typed->queryField()->setText(QStringLiteral("ca")); });
            column->addWidget(typed, 0, Qt::AlignTop);
            column->addStretch(1);
        } else if (which == QLatin1String("picker")) {
            auto *p = new DayTimePicker(LocalDateTime(2025, 3, 12, 21, 30, 17), QDate(2025, 3, 14),
                                        Qt::Monday, false, scope);
            p->setFixedWidth(320);
            column->addWidget(p, 0, Qt::AlignTop);
            column->addStretch(1);
        } else {
            // Uses the list as makePhotos() returned it, without the missing file of the page
            // view. Index 1 is an upright photo, 600 by 800.
            PhotoViewerPageParams vp;
            vp.photos = photos;
            vp.photosFolder = dir.path();
            vp.initialIndex = 1;
            auto *viewerPage = new PhotoViewerPage(std::move(vp), scope);
            viewerPage->setMinimumHeight(560);
            column->addWidget(viewerPage, 1);
        }
    }
    // Each of the three columns gets 520 pixels of the width; the editor page needs more height
    // than the other views.
    page.resize(1560, which == QLatin1String("page") ? 980 : 760);
    page.show();

    // The delay must be longer than the 20 ms timer of the tags view, or the typed text would be
    // absent from the picture.
    if (parser.isSet(png))
        gallery::writePngAndQuit(page, parser.value(png), 600, "editor page gallery");
    return app.exec();
}
