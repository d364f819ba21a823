/*
 * Registers the harness commands that feed photos into the editor, report what became of them and
 * time the transcoder. Input goes through the test dialogs, the file-backed test clipboard or
 * synthetic drag events, so the application's own handling runs behind it. Handlers suspend
 * between steps, and widgets can be destroyed meanwhile; pointers needed after a wait are
 * therefore guarded or looked up again. The helpers at the top find widgets, count files and read
 * process memory for those replies.
 */
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <unistd.h>

#include "app/dev/test_file_clipboard.h"
#include "app/dev/test_file_dialogs.h"
#include "app/editor/editor_screen.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_viewer_page.h"
#include "app/harness/dev_harness.h"
#include "app/harness/dev_input.h"
#include "app/home/home_window.h"
#include "app/photos/photo_importer.h"
#include "desktop_qn/dt_drop_zone.h"

namespace qn {

namespace {

// The in-process transcoder of the photo bench; any other route word takes the
// registered one.
constexpr auto kInProcessRoute = "inProcess";

// Counts files at every depth, hidden ones included, and leaves folders out of the count. A
// missing folder gives 0, the same as an empty one. Symbolic links to folders are not followed,
// since the iterator is not asked to.
qint64 filesBelow(const QString &folder) {
    if (!QFileInfo(folder).isDir())
        return 0;
    qint64 count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

QWidget *rootOf(const DevHarnessContext &ctx) {
    return ctx.rootWindow ? ctx.rootWindow() : nullptr;
}

EditorScreen *findEditorScreen(const DevHarnessContext &ctx) {
    QWidget *root = rootOf(ctx);
    return root ? root->findChild<EditorScreen *>() : nullptr;
}

// Accepts null, so the result of findEditorScreen can be passed straight in.
bool viewerShown(EditorScreen *screen) {
    return screen && screen->photoViewer() && screen->photoViewer()->isVisible();
}

// The centre of a keyed view in window coordinates, the window's centre when the view
// is missing or has no box.
QPoint centreOfKeyedElement(QWidget *root, const QString &key) {
    // The root must not be null, and mapTo needs it to be an ancestor of the view that was found.
    QWidget *view = findElementByKey(root, key);
    if (!view || view->size().isEmpty())
        return root->rect().center();
    return view->mapTo(root, view->rect().center());
}

// Tells whether a paste should go to the focused widget. QPlainTextEdit does not derive from
// QTextEdit, so each class needs its own test. A read-only field counts as not editing, which
// sends the paste to the window instead.
bool isEditingText(QWidget *focus) {
    if (!focus)
        return false;
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    return false;
}

// Replaces the whole content; empty bytes leave an existing file of length zero. It throws where
// the handlers return an error reply, so the caller stops at the first file that fails.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw DevCommandError(QStringLiteral("cannot write ") + path);
}

// Lines of white space alone do not count: "a\n\nb\n" gives 2. A file that cannot be opened gives
// 0.
qint64 nonBlankLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 count = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            ++count;
    return count;
}

// "/a/b.jpg" gives "b.jpg". Without a slash lastIndexOf returns -1, so the cut starts at 0 and the
// whole text is returned.
QString fileNameOf(const QString &path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Waits for the task's end or 4 ms, whichever comes first.
QCoro::Task<> waitBoundedMs(QObject *done, int ms) {
    // One timer serves both endings: the object's destruction restarts it with 0 ms, so the
    // coroutine awaits a single signal and resumes from the event loop, not from inside a
    // destructor. The object must still be alive when this is called.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    // The timer is also the context object, so the connection ends with it. Without that, an
    // object destroyed after the time ran out would call into a timer that is gone.
    QObject::connect(done, &QObject::destroyed, &timer, [&timer] { timer.start(0); });
    co_await qCoro(&timer, &QTimer::timeout);
}

} // namespace

// Reads the resident memory of this process from the second field of statm, which counts pages.
// With 4096-byte pages, 2560 pages give 10485760 bytes. An unreadable or malformed file gives 0.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint64 pages = fields[1].toLongLong(&ok);
    return ok ? pages * static_cast<qint64>(sysconf(_SC_PAGESIZE)) : 0;
}

// Takes the times by value, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: 10, 20, 30, 40 has index 2 and gives 30.
qint64 benchMedian(std::vector<qint64> times) {
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void registerPhotoDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    ext.registerCommand("pick", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            auto *dialogs = dynamic_cast<TestFileDialogs *>(ctx.fileDialogs);
            if (!dialogs)
                co_return DevReply::error(QStringLiteral("no test file dialogs"));
            const QStringList paths = parsePathList(args.text("paths", QString()));
            // This only stores the answer for the next open dialog; the command opens none itself.
            dialogs->setNextOpenAnswer(paths);
            co_return DevReply::json({{"next", static_cast<qint64>(paths.size())}});
        }(ctx, std::move(args));
    });

    ext.registerCommand("drop", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            QStringList paths = parsePathList(args.text("paths", QString()));
            if (const auto promise = args.text("promise"); promise && !promise->isEmpty()) {
                // A file promise lands as a copy in a drops folder of its own, as the
                // platform delivers one.
                const QString folder = ctx.config.dataFolder + QStringLiteral("/tmp/Drops/") +
                                       QString::number(QDateTime::currentMSecsSinceEpoch());
                const QString copy = folder + u'/' + QFileInfo(*promise).fileName();
                // QFile::copy does not overwrite an existing file, so the folder named after the
                // current millisecond keeps the same file name free for a later drop.
                if (!QDir().mkpath(folder) || !QFile::copy(*promise, copy))
                    co_return DevReply::error(QStringLiteral("cannot copy the promised file"));
                paths.append(copy);
            }
            if (paths.isEmpty())
                co_return DevReply::error(QStringLiteral("nothing to drop"));
            // Guarded pointers, because the frames awaited below give the window time to destroy
            // either widget.
            QPointer<QWidget> root = rootOf(ctx);
            HomeWindow *home = findHomeWindow(ctx);
            QPointer<DtDropZone> zone = home ? home->dropZone() : nullptr;
            if (!root || !zone)
                co_return DevReply::error(QStringLiteral("no drop target in the window"));
            const QString at = args.text("at", QStringLiteral("editor"));
            // Any word other than "list" or "window" aims at the editor body. A missing pane falls
            // back to the window's centre.
            const QPoint point =
                at == QStringLiteral("list")
                    ? centreOfKeyedElement(root, QStringLiteral("window-list-pane"))
                : at == QStringLiteral("window")
                    ? root->rect().center()
                    : centreOfKeyedElement(root, QStringLiteral("editor-body"));
            // The events hold only a plain pointer to this data, so it is owned here until both
            // have been delivered.
            auto mime = std::make_unique<QMimeData>();
            QList<QUrl> urls;
            for (const QString &path : paths)
                urls.append(QUrl::fromLocalFile(path));
            mime->setUrls(urls);
            // The point is in window coordinates while the events need the zone's own, so it is
            // mapped once and used for both. The reply gives the window coordinates.
            const QPoint local = zone->mapFrom(root, point);
            QDragEnterEvent enter(local, Qt::CopyAction, mime.get(), Qt::LeftButton,
                                  Qt::NoModifier);
            // sendEvent delivers directly to the zone and returns when it has been handled, so the
            // event can live on the stack. The enter event goes first, as in a real drag, and the
            // zone gets a few frames to react before the drop.
            QApplication::sendEvent(zone, &enter);
            co_await waitFrames(3);
            if (!zone)
                co_return DevReply::error(QStringLiteral("the drop target went"));
            QDropEvent drop(QPointF(local), Qt::CopyAction, mime.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(zone, &drop);
            co_await waitFrames(3);
            co_return DevReply::json({{"dropped", static_cast<qint64>(paths.size())},
                                      {"at", QJsonArray{point.x(), point.y()}}});
        }(ctx, std::move(args));
    });

    ext.registerCommand("paste", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            auto *clipboard = dynamic_cast<TestFileClipboard *>(ctx.clipboard);
            if (!clipboard)
                co_return DevReply::error(QStringLiteral("no file clipboard"));
            const QString kind = args.text("kind", QStringLiteral("text"));
            QByteArray image;
            // The image is read before any clipboard file is written, so a bad path leaves the
            // previous clipboard content as it was.
            if (kind == QStringLiteral("image")) {
                const auto path = args.text("path");
                if (!path)
                    co_return DevReply::error(QStringLiteral("no image path"));
                QFile source(*path);
                if (!source.open(QIODevice::ReadOnly))
                    co_return DevReply::error(QStringLiteral("cannot read the image"));
                image = source.readAll();
            }
            QDir().mkpath(QFileInfo(clipboard->textFile()).absolutePath());
            // Each branch writes all three files, filling those of its kind and emptying the
            // others. Otherwise content from an earlier paste would remain beside the new one.
            if (kind == QStringLiteral("files")) {
                const QStringList paths = parsePathList(args.text("paths", QString()));
                QStringList names;
                for (const QString &path : paths)
                    names.append(fileNameOf(path));
                writeFile(clipboard->filesFile(), paths.join(u'\n').toUtf8());
                // Copied files also appear as text, by name and parted by carriage returns:
                // /a/x.jpg and /a/y.jpg give "x.jpg\ry.jpg". The files list holds the full paths,
                // one a line.
                writeFile(clipboard->textFile(), names.join(u'\r').toUtf8());
                writeFile(clipboard->imageFile(), {});
            } else if (kind == QStringLiteral("image")) {
                writeFile(clipboard->imageFile(), image);
                writeFile(clipboard->filesFile(), {});
                writeFile(clipboard->textFile(), {});
            } else {
                writeFile(clipboard->textFile(), args.text("text", QString()).toUtf8());
                writeFile(clipboard->filesFile(), {});
                writeFile(clipboard->imageFile(), {});
            }
            // The clipboard's text follows its file on a watch; let it catch up.
            co_await waitFrames(3);
            QWidget *focus = QApplication::focusWidget();
            // Without a target the focused field wins if it can be edited; "window" forces the
            // editor route even then.
            const bool toField =
                args.text("target") != QStringLiteral("window") && isEditingText(focus);
            if (toField) {
                // QWidget has no paste of its own, so the slot is called by name; all three
                // classes isEditingText accepts have it.
                QMetaObject::invokeMethod(focus, "paste");
            } else {
                // A paste on the window while the lock screen stands reaches nothing.
                if (isLockScreenShown(ctx))
                    co_return DevReply::error(QStringLiteral("the journal is locked"));
                QPointer<EditorScreen> screen = findEditorScreen(ctx);
                if (!screen)
                    co_return DevReply::error(QStringLiteral("no entry editor in the home window"));
                auto pasted = screen->photoActions().pasteIntoEditor(screen, false);
                co_await pasted;
            }
            co_await waitFrames(3);
            // The counts are read from the clipboard files after the paste, so they show what is
            // there now and not what was requested.
            const QFileInfo imageFile(clipboard->imageFile());
            co_return DevReply::json(
                {{"target", toField ? QStringLiteral("field") : QStringLiteral("window")},
                 {"files", nonBlankLines(clipboard->filesFile())},
                 {"imageBytes", imageFile.exists() ? imageFile.size() : qint64(0)}});
        }(ctx, std::move(args));
    });

    // Only reads state, so it can be called between steps to follow an import. Without an editor
    // the entry fields are null and its folder count is 0.
    ext.registerCommand("photos", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            const EntryEditorController *editor = findEditor(ctx);
            const QString temp = QDir::tempPath();
            const QString importFolder = importRootFolder(TemporaryFolders::ofProcess());
            QJsonValue entryId = QJsonValue::Null, entryPhotos = QJsonValue::Null,
                       importing = QJsonValue::Null;
            qint64 folderFiles = 0;
            if (editor) {
                const EntryEditorState &state = editor->state();
                // An entry without an id reports null here although an editor is open.
                entryId = state.entryId ? QJsonValue(static_cast<qint64>(*state.entryId))
                                        : QJsonValue(QJsonValue::Null);
                entryPhotos = static_cast<qint64>(state.photos.size());
                importing = state.preparingPhotos;
                if (state.photosFolder)
                    folderFiles = filesBelow(*state.photosFolder);
            }
            // importExists tells an empty import folder from a missing one, since both count 0
            // files.
            co_return DevReply::json({{"entryId", entryId},
                                      {"entryPhotos", entryPhotos},
                                      {"importing", importing},
                                      {"photosFolderFiles", folderFiles},
                                      {"importFiles", filesBelow(importFolder)},
                                      {"importExists", QFileInfo(importFolder).isDir()},
                                      {"dropsFiles", filesBelow(temp + QStringLiteral("/Drops"))},
                                      {"viewerOpen", viewerShown(findEditorScreen(ctx))}});
        }(ctx);
    });

    ext.registerCommand("viewer", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            QPointer<EditorScreen> screen = findEditorScreen(ctx);
            const EntryEditorController *editor = findEditor(ctx);
            if (!screen || !editor)
                co_return DevReply::error(QStringLiteral("no entry editor in the home window"));
            // Without "open" the command shows nothing new and only reports the viewer's present
            // state.
            if (const auto index = args.number("open")) {
                screen->openPhotoViewerAt(static_cast<int>(*index));
                co_await waitFrames(3);
            }
            // The editor is a plain pointer and may have gone during the wait, so it is looked up
            // again; the screen's guarded pointer turns null by itself.
            editor = findEditor(ctx);
            if (!screen || !editor)
                co_return DevReply::error(QStringLiteral("the entry editor went"));
            const auto total = static_cast<qint64>(editor->state().photos.size());
            const auto viewed = screen->viewedPhotoIndex();
            const bool open = viewerShown(screen);
            QJsonValue index = QJsonValue::Null;
            // The index is held within the entry's photos: with 3 photos a viewed index of 5 gives
            // 2. The test for total comes first because clamp needs its lower bound not to exceed
            // the upper, and 0 photos would make that -1.
            if (open && viewed && total > 0)
                index = std::clamp<qint64>(*viewed, 0, total - 1);
            co_return DevReply::json({{"open", open}, {"index", index}, {"total", total}});
        }(ctx, std::move(args));
    });

    ext.registerCommand("photoBench", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const auto path = args.text("path");
            if (!path)
                co_return DevReply::error(QStringLiteral("no image path"));
            const qint64 rounds = args.number("rounds").value_or(5);
            if (rounds < 1)
                co_return DevReply::error(QStringLiteral("no rounds to time"));
            const QString bench = ctx.config.dataFolder + QStringLiteral("/tmp/bench");
            QDir().mkpath(bench);
            // Lives in the coroutine frame, so the pointer chosen below stays valid through all
            // the rounds.
            InProcessPhotoTranscoder inProcess;
            PhotoTranscoder *transcoder = args.text("route") == QString::fromLatin1(kInProcessRoute)
                                              ? &inProcess
                                              : ctx.transcoder;
            if (!transcoder)
                co_return DevReply::error(QStringLiteral("no photo transcoder"));
            qint64 peak = residentBytes();
            const qint64 baseline = residentBytes();
            // The peak starts no lower than the baseline, so the reported difference cannot be
            // negative.
            peak = std::max(peak, baseline);
            QJsonArray times;
            // Filled in round order, like times; benchMedian sorts its own copy.
            std::vector<qint64> sorted;
            TranscodeOutcome last;
            for (qint64 r = 0; r < rounds; ++r) {
                QElapsedTimer watch;
                watch.start();
                // The round runs in its own task; a marker object going away tells its end.
                auto marker = std::make_unique<QObject>();
                // Taken before the marker moves into the round. It turns null when the round
                // destroys the marker, which is what ends the sampling loop.
                QPointer<QObject> running = marker.get();
                // Shared by the round and this loop, so the result can still be read after the
                // round has finished.
                auto outcome = std::make_shared<std::pair<TranscodeOutcome, qint64>>();
                auto round = [](PhotoTranscoder *t, QString source, QString target,
                                std::shared_ptr<std::pair<TranscodeOutcome, qint64>> out,
                                std::unique_ptr<QObject> done,
                                QElapsedTimer started) -> QCoro::Task<> {
                    try {
                        const TranscodeOutcome result = co_await t->transcode(source, target);
                        out->first = result;
                    } catch (...) {
                        // A thrown error is recorded as a refusal and must not escape: the marker
                        // would then stay alive in the finished coroutine's frame, and the loop
                        // below would keep waiting.
                        out->first.failure = PhotoRefusal::notImage;
                    }
                    // Read before the marker goes, so the time the sampling loop takes to notice
                    // the end is not counted.
                    out->second = started.elapsed();
                    // Released by hand because a coroutine's parameters live as long as its frame,
                    // and the task held outside keeps that frame alive.
                    done.reset();
                };
                // Each round writes a file of its own, r0.jpg, r1.jpg and so on, and this command
                // does not remove them.
                auto task = round(transcoder, *path,
                                  bench + QStringLiteral("/r") + QString::number(r) +
                                      QStringLiteral(".jpg"),
                                  outcome, std::move(marker), watch);
                // Samples memory about every 4 ms while the round is suspended, and once more at
                // its end. A round that finishes without suspending has already cleared the
                // pointer, so the loop is skipped.
                while (running) {
                    co_await waitBoundedMs(running, 4);
                    peak = std::max(peak, residentBytes());
                }
                co_await task;
                // Overwritten each round, so ok, width, height and refusal in the reply describe
                // the last round only, while the times cover all of them.
                last = outcome->first;
                const qint64 ms = outcome->second;
                times.append(ms);
                sorted.push_back(ms);
            }
            static const std::array<const char *, 5> refusals = {"folder", "format", "notImage",
                                                                 "tooLarge", "notSaved"};
            // The memory growth is sent as text with one decimal, in units of 1048576 bytes: a
            // growth of 15728640 bytes gives "15.0".
            co_return DevReply::json(
                {{"rounds", times},
                 {"medianMs", benchMedian(sorted)},
                 {"peakRssDeltaMB",
                  QString::number(static_cast<double>(peak - baseline) / 1048576.0, 'f', 1)},
                 {"ok", !last.failure.has_value()},
                 {"width", last.width},
                 {"height", last.height},
                 {"refusal", last.failure ? QJsonValue(enumName(refusals, *last.failure))
                                          : QJsonValue(QJsonValue::Null)}});
        }(ctx, std::move(args));
    });
}

} // namespace qn
