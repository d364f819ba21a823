/*
 * Reads the release notes from a JSON asset and lists them in a dialog. The text goes through
 * readReleaseNotesAsset(), which keeps the raw bytes, parseReleaseNotes(), which drops unusable
 * releases, and sortReleaseNotes(); loadReleaseNotes() turns a failure into a log line and an
 * empty list. ReleaseNotesView starts the load in its constructor and stores the outcome in
 * m_notes, which stays unset until then and holds rebuild() back. The language is picked during
 * rebuild(), so a language change needs no new read.
 */
#include "app/features/about/release_notes.h"

#include "app/features/about/about_build.h"
#include "app/l10n/app_localizations.h"
#include "app/store/record_times.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "core/error.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_skeleton_list.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/date_format.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QVBoxLayout>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace qn {

namespace {

QN_ERROR_TYPE(ReleaseNotesAssetError, Error);

using Json = nlohmann::ordered_json;

// A value that is neither string nor null comes back as its JSON text, so the number 2024 becomes
// "2024" and the date parser can still try it.
QString textOf(const Json &value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

std::optional<QDateTime> dateOf(const Json &release) {
    const auto it = release.find("date");
    // A missing date is parsed as an empty string, so it takes the same path as an unreadable one.
    // No date means that parseReleaseNote() drops the release.
    const std::optional<ParsedDate> parsed =
        parseDateOrNull(it == release.end() ? QString() : textOf(*it));
    if (!parsed)
        return std::nullopt;
    // Keeping the offset keeps both the instant, for sorting, and the day as written, for display:
    // 01:00 at offset 7200 sorts as 23:00 UTC of the day before, yet date() still gives the
    // written day. A date without an offset counts as UTC.
    if (parsed->offsetSeconds)
        return QDateTime(parsed->date, parsed->time, Qt::OffsetFromUTC, *parsed->offsetSeconds);
    return QDateTime(parsed->date, parsed->time, Qt::UTC);
}

std::optional<ReleaseNoteItems> parseReleaseNoteItems(const Json &locale) {
    if (!locale.is_object())
        return std::nullopt;
    const auto items = locale.find("items");
    if (items == locale.end() || !items->is_array())
        return std::nullopt;
    ReleaseNoteItems out;
    // Non-strings and blank strings are skipped: ["Fix", "  ", 3] gives the one item "Fix". Kept
    // texts are not trimmed.
    for (const Json &item : *items)
        if (item.is_string()) {
            const QString text = QString::fromStdString(item.get<std::string>());
            if (!text.trimmed().isEmpty())
                out.items << text;
        }
    // A locale without usable items counts as absent, so pickReleaseNotesLocale() moves on to its
    // next choice instead of returning an empty list.
    if (out.items.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<ReleaseNote> parseReleaseNote(const Json &release) {
    if (!release.is_object())
        return std::nullopt;
    const auto version = release.find("version");
    // Stricter than the date: a version written as a number drops the release.
    if (version == release.end() || !version->is_string())
        return std::nullopt;
    const std::optional<QDateTime> date = dateOf(release);
    if (!date)
        return std::nullopt;
    const auto notes = release.find("notes");
    if (notes == release.end() || !notes->is_object())
        return std::nullopt;
    ReleaseNote out{
        .version = QString::fromStdString(version->get<std::string>()), .date = *date, .notes = {}};
    // ordered_json walks the keys in file order, where plain nlohmann::json would sort them. A bad
    // locale is left out on its own; the release goes only when no locale remains.
    for (const auto &[key, locale] : notes->items())
        if (std::optional<ReleaseNoteItems> items = parseReleaseNoteItems(locale))
            out.notes.emplace_back(QString::fromStdString(key), std::move(*items));
    if (out.notes.empty())
        return std::nullopt;
    return out;
}

// The pointer leads into release.notes, so it is good only while that release lives unchanged.
// Keys have to match exactly, case included.
const ReleaseNoteItems *notesUnder(const ReleaseNote &release, const QString &key) {
    for (const auto &[locale, items] : release.notes)
        if (locale == key)
            return &items;
    return nullptr;
}

} // namespace

std::vector<ReleaseNote> parseReleaseNotes(const QByteArray &text) {
    // Throws on malformed or empty text. Well-formed JSON of another shape, such as a top-level
    // array, gives an empty list instead.
    const Json top = Json::parse(text.constData(), text.constData() + text.size());
    std::vector<ReleaseNote> out;
    if (!top.is_object())
        return out;
    const auto versions = top.find("versions");
    if (versions == top.end() || !versions->is_array())
        return out;
    for (const Json &release : *versions)
        if (std::optional<ReleaseNote> note = parseReleaseNote(release))
            out.push_back(std::move(*note));
    return out;
}

std::vector<ReleaseNote> sortReleaseNotes(std::vector<ReleaseNote> notes) {
    // Newest first, compared as instants. std::sort is not stable, so releases with equal dates
    // have no guaranteed order among themselves.
    std::sort(notes.begin(), notes.end(),
              [](const ReleaseNote &a, const ReleaseNote &b) { return a.date > b.date; });
    return notes;
}

std::vector<ReleaseNote> readReleaseNotesAsset(const QString &path) {
    // The asset does not change while the program runs: its text is read once.
    ensureAboutResources();
    static QHash<QString, QByteArray> kept;
    auto it = kept.find(path);
    if (it == kept.end()) {
        QFile file(path);
        // The throw comes before the insert, so a failed read is not remembered and the next call
        // tries again. Parsing is repeated on each call. The map has no lock, so calls have to
        // stay on one thread.
        if (!file.open(QIODevice::ReadOnly))
            throw ReleaseNotesAssetError(file.errorString().toStdString());
        it = kept.insert(path, file.readAll());
    }
    return parseReleaseNotes(*it);
}

std::vector<ReleaseNote> ReleaseNotesReader::read() const {
    return sortReleaseNotes(readReleaseNotesAsset(m_path));
}

// Nothing in the body suspends and QCoro tasks start at once, so the file is read on the caller's
// thread before the task is returned.
QCoro::Task<std::vector<ReleaseNote>> loadReleaseNotes(ReleaseNotesReader reader) {
    try {
        co_return reader.read();
    } catch (const std::exception &e) {
        logError("notas de versão: falha ao ler: ", e);
    }
    co_return {};
}

std::optional<ReleaseNoteItems> pickReleaseNotesLocale(const ReleaseNote &release,
                                                       const QString &language,
                                                       const std::optional<QString> &country) {
    // For "pt" and "BR" the keys tried are "pt_BR", "pt" and "en". An empty country counts as
    // none, which keeps a key such as "pt_" from being looked up; rebuild() passes an empty one
    // for a locale without a country.
    if (country && !country->isEmpty())
        if (const ReleaseNoteItems *items = notesUnder(release, language + u'_' + *country))
            return *items;
    if (const ReleaseNoteItems *items = notesUnder(release, language))
        return *items;
    if (const ReleaseNoteItems *items = notesUnder(release, QStringLiteral("en")))
        return *items;
    return std::nullopt;
}

void showReleaseNotesDialog(QWidget *context) {
    const auto app = appLocalizationsOf(context);
    if (!app)
        return;
    // The view starts with context as its parent, because its constructor already needs the
    // localizations for the placeholder's label.
    auto *dialog =
        new DtDialog(DtDialogSpec{.title = app->releaseNotes(),
                                  .content = new ReleaseNotesView(ReleaseNotesReader{}, context),
                                  .actions = {DtDialogAction::closing(
                                      desktopQnLocalizationsOf(context)->close(), QVariant())},
                                  .size = DtDialogSize::medium},
                     context);
    dialog->setObjectName(QStringLiteral("release-notes-dialog"));
    if (!dialog->actionButtons().empty())
        dialog->setInitialFocus(dialog->actionButtons().front());
    openDtDialog(context, dialog);
}

// ---- view ----------------------------------------------------------------------------

ReleaseNotesView::ReleaseNotesView(ReleaseNotesReader reader, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("release-notes"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *skeleton =
        new DtSkeletonList(3, desktopQnLocalizationsOf(parent ? parent : this)->loading(), this);
    skeleton->setFixedHeight(120);
    column->addWidget(skeleton);
    // Comes last because the load can finish within this call and go straight to rebuild(), which
    // needs the layout and takes the skeleton out of it.
    load(std::move(reader));
}

// load() holds its own copy of the shared pointer, so it can still read the flag once the view is
// gone.
ReleaseNotesView::~ReleaseNotesView() {
    *m_alive = false;
}

QCoro::Task<> ReleaseNotesView::load(ReleaseNotesReader reader) {
    // Copied before the await: after it, this may be destroyed, and only locals of the coroutine
    // may be touched until the flag is checked.
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<ReleaseNote> notes = co_await loadReleaseNotes(reader);
    if (!*alive)
        co_return;
    m_notes = std::move(notes);
    rebuild();
}

QStringList ReleaseNotesView::shownVersions() const {
    return m_shown;
}

bool ReleaseNotesView::showsEmpty() const {
    return m_showsEmpty;
}

bool ReleaseNotesView::event(QEvent *event) {
    // Also the second chance for a load that ended outside a language scope: m_notes was stored
    // then, and the list is built once the scope arrives. Before the load ends the placeholder
    // stays.
    if (event->type() == kQnScopeChangedEvent && m_notes)
        rebuild();
    return QWidget::event(event);
}

void ReleaseNotesView::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Outside a language scope (on its way into a dialog) the view keeps what it shows.
    const auto app = appLocalizationsOf(this);
    if (!app || !m_notes)
        return;
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Both describe the list on show to shownVersions() and showsEmpty(), so they start afresh
    // with it.
    m_shown.clear();
    m_showsEmpty = false;
    const QString locale = app->localeName();
    // "pt_BR" splits into "pt" and "BR", "en" into "en" and an empty country. The second section
    // runs to the end of the name, so "zh_Hant_TW" gives "Hant_TW" and the joined key is whole
    // again.
    const QString language = locale.section(u'_', 0, 0);
    const QString country = locale.section(u'_', 1);
    const QString dateLocale = dateLocaleName(locale);

    auto wrapped = [this](const QString &text, DtStyledLabel::StyleFn style) {
        auto *label = new DtStyledLabel(text, std::move(style), this);
        label->setWordWrap(true);
        return label;
    };
    column->addWidget(wrapped(app->everythingThatChangedIn(), captionStyle));
    // Stands for a list with no releases. Releases skipped below for want of fitting notes do not
    // set m_showsEmpty.
    if (m_notes->empty()) {
        column->addSpacing(12);
        auto *empty = wrapped(app->noReleaseNotesYet(), bodyStyle);
        empty->setObjectName(QStringLiteral("release-notes-empty"));
        column->addWidget(empty);
        m_showsEmpty = true;
    }
    for (const ReleaseNote &release : *m_notes) {
        const std::optional<ReleaseNoteItems> items =
            pickReleaseNotesLocale(release, language, country);
        if (!items)
            continue;
        m_shown << release.version;
        column->addSpacing(16);
        auto *heading = wrapped(app->versionLabel(release.version), [](const QWidget *w) {
            return dtTextStyle(w, 15, std::nullopt, 600);
        });
        heading->setObjectName(QStringLiteral("release-notes-version"));
        column->addWidget(heading);
        auto *date =
            wrapped(formatDateSkeleton(release.date.date(), QStringLiteral("yMMMMd"), dateLocale),
                    [](const QWidget *w) {
                        return dtTextStyle(w, 12, std::nullopt, 400)
                            .withColour(themePaletteOf(w).secondaryText);
                    });
        column->addWidget(date);
        column->addSpacing(8);
        // Puts the gap between items only: three items get two gaps.
        bool first = true;
        for (const QString &text : items->items) {
            if (!first)
                column->addSpacing(4);
            first = false;
            // The bullet has its own label so that wrapped lines align under the text, not under
            // the bullet. Top alignment keeps it beside the first line.
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto *bullet = new DtStyledLabel(QStringLiteral("• "), bodyStyle, this);
            bullet->setAccessibleName(QString());
            bullet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            row->addWidget(bullet, 0, Qt::AlignTop);
            auto *item = wrapped(text, bodyStyle);
            item->setObjectName(QStringLiteral("release-notes-item"));
            row->addWidget(item, 1);
            column->addLayout(row);
        }
    }
    column->addStretch(1);
}

} // namespace qn
