#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace qn {

struct ReleaseNoteItems {
    QStringList items;
    friend bool operator==(const ReleaseNoteItems &, const ReleaseNoteItems &) = default;
};

struct ReleaseNote {
    QString version;
    QDateTime date;
    // By locale key ("en", "pt_BR"), in the order of the file.
    std::vector<std::pair<QString, ReleaseNoteItems>> notes;
    friend bool operator==(const ReleaseNote &, const ReleaseNote &) = default;
};

// The asset as the program ships it.
inline constexpr const char *kReleaseNotesAsset = ":/assets/release_notes/release_notes.json";

// The releases of the text, in file order; bad parts are skipped. Raises on text that
// is not JSON at all.
std::vector<ReleaseNote> parseReleaseNotes(const QByteArray &text);
// The releases sorted by date, the newest first.
std::vector<ReleaseNote> sortReleaseNotes(std::vector<ReleaseNote> notes);
// The asset's text (kept after the first read), parsed; raises when it cannot be read.
std::vector<ReleaseNote> readReleaseNotesAsset(const QString &path = kReleaseNotesAsset);

// Reads the release notes of an asset, newest first.
class ReleaseNotesReader {
public:
    explicit ReleaseNotesReader(QString path = kReleaseNotesAsset)
        : m_path(std::move(path)) {}
    std::vector<ReleaseNote> read() const;

private:
    QString m_path;
};

// The reader's list; on any failure one log line and an empty list.
QCoro::Task<std::vector<ReleaseNote>> loadReleaseNotes(ReleaseNotesReader reader);

// The notes of a release for a language and an optional country: language_country,
// else language, else "en", else none.
std::optional<ReleaseNoteItems> pickReleaseNotesLocale(const ReleaseNote &release,
                                                       const QString &language,
                                                       const std::optional<QString> &country);

// A medium dialog titled with the release-notes message around a new view, its Close
// button focused first.
void showReleaseNotesDialog(QWidget *context);

// The release notes list: a loading placeholder, then the intro and, per release that
// has notes in the interface's language, its heading, date and items.
class ReleaseNotesView : public QWidget {
    Q_OBJECT
public:
    explicit ReleaseNotesView(ReleaseNotesReader reader = ReleaseNotesReader(),
                              QWidget *parent = nullptr);
    ~ReleaseNotesView() override;
    bool isLoaded() const { return m_notes.has_value(); }
    // The versions shown, in order.
    QStringList shownVersions() const;
    bool showsEmpty() const;

protected:
    bool event(QEvent *event) override;

private:
    QCoro::Task<> load(ReleaseNotesReader reader);
    void rebuild();

    std::optional<std::vector<ReleaseNote>> m_notes;
    QStringList m_shown;
    bool m_showsEmpty = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
