/*
 * Checks the release notes from file to screen: reading and sorting, filtering of items, the
 * choice of locale, the view, and the notes that ship with the program. Two helpers build the JSON
 * by hand, which lets a case slip broken entries in among good ones. Each generated item names its
 * version and locale, so a test can tell from the text alone which notes were picked. Tests that
 * replace the log sink put an empty one back when they have what they need.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/features/about/release_notes.h"
#include "app/l10n/localization_delegates.h"
#include "core/log.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// A release with notes in the given locales, each with one item naming its locale.
QByteArray release(const char *version, const char *date,
                   const std::vector<const char *> &locales) {
    QByteArray notes;
    for (const char *l : locales) {
        if (!notes.isEmpty())
            notes += ',';
        // For version 1.0.0 and locale en this adds "en": {"items": ["1.0.0 en"]}. Nothing is
        // escaped, so the arguments must not contain quotes or backslashes.
        notes += QByteArray("\"") + l + "\": {\"items\": [\"" + version + " " + l + "\"]}";
    }
    return QByteArray("{\"version\": \"") + version + "\", \"date\": \"" + date +
           "\", \"notes\": {" + notes + "}}";
}

// Joins the releases as raw text without looking at them, so an entry may be any JSON value, even
// a plain string.
QByteArray versions(std::initializer_list<QByteArray> releases) {
    QByteArray body;
    for (const QByteArray &r : releases) {
        if (!body.isEmpty())
            body += ',';
        body += r;
    }
    return "{\"versions\": [" + body + "]}";
}

struct ReaderCase {
    const char *name;
    std::optional<QByteArray> file; // none: no file at all
    QStringList versions;           // as read, newest first
    // True for a file that cannot be opened or is not JSON. Valid JSON of the wrong shape gives an
    // empty list and no log line.
    bool logged;
};

class ReleaseNotesReading : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReleaseNotesReading, GivesTheReleasesNewestFirstOrNothing) {
    const ReaderCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("release_notes.json"));
    // Without a body the path stays unused inside an existing directory, which makes the
    // missing-file case. Otherwise the file is closed at the end of this block, so its bytes are
    // written out before the reader opens it.
    if (c.file) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*c.file);
    }
    QStringList lines;
    setLogSink([&](const QString &line) { lines << line; });
    const std::vector<ReleaseNote> notes =
        test::waitFor(loadReleaseNotes(ReleaseNotesReader(path)));
    // The sink refers to the local lines, so it is taken out before a failed ASSERT below can
    // leave the function.
    setLogSink({});
    QStringList got;
    for (const ReleaseNote &n : notes)
        got << n.version;
    EXPECT_EQ(got, c.versions);
    if (c.logged) {
        // One failed read must give one line. Only its beginning is compared, which leaves the
        // error's own wording free.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("notas de versão: falha ao ler: ")))
            << lines.front().toStdString();
    } else {
        EXPECT_TRUE(lines.isEmpty());
    }
}

// The case names become part of the test names, where GoogleTest allows no spaces or punctuation
// such as hyphens.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseNotesReading,
    ::testing::Values(
        ReaderCase{"MissingFile", std::nullopt, {}, true},
        ReaderCase{"NotJson", QByteArray("{\"versions\": [ {"), {}, true},
        ReaderCase{"TopNotAnObject", QByteArray("[1, 2]"), {}, false},
        ReaderCase{"VersionsNotAnArray", QByteArray("{\"versions\": {}}"), {}, false},
        // Two releases in file order 2025-03-01, 2025-01-15 come out newest first, whatever
        // their version texts say; one dated 2025-06 with a time and offset goes first.
        ReaderCase{"NewestFirst",
                   versions({release("0.9.0", "2025-01-15", {"en"}),
                             release("0.1.0", "2025-03-01", {"en"}),
                             release("2.0.0", "2025-06-02T10:00:00+02:00", {"de"})}),
                   {"2.0.0", "0.1.0", "0.9.0"},
                   false},
        // A word instead of a date, a number as version, no notes and a notes array are
        // skipped release by release; the rest stay.
        ReaderCase{
            "BadReleasesAreSkipped",
            versions({release("1.0.0", "soon", {"en"}), release("1.1.0", "2025-02-01", {"en"}),
                      "{\"version\": 3, \"date\": \"2025-02-02\", \"notes\": {\"en\": "
                      "{\"items\": [\"x\"]}}}",
                      "{\"version\": \"1.2.0\", \"date\": \"2025-02-03\"}",
                      "{\"version\": \"1.3.0\", \"date\": \"2025-02-04\", \"notes\": []}",
                      "\"not a release\""}),
            {"1.1.0"},
            false}),
    [](const auto &info) { return std::string(info.param.name); });

// Of the items only non-blank strings stay, as written; a locale without any is dropped,
// and a release without any locale left is skipped.
TEST(ReleaseNotesParsing, ItemsKeepTheirTextAndEmptyLocalesGo) {
    // In "en" the empty text, the blank one and the number 7 go, and "  padded  " keeps its
    // spaces. "de" has no usable item, "fr" is no object and "it" has a text where the list
    // belongs, so "en" alone is left. Version 0.5.0 holds nothing but a blank item and disappears
    // whole.
    const std::vector<ReleaseNote> notes = parseReleaseNotes(
        R"({"versions": [
              {"version": "1.0.0", "date": "2025-01-01",
               "notes": {"en": {"items": ["", "   ", 7, "  padded  ", "plain"]},
                         "de": {"items": ["", 3]}, "fr": "not an object", "it": {"items": "x"}}},
              {"version": "0.5.0", "date": "2024-12-01", "notes": {"en": {"items": [" "]}}}]})");
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].notes.size(), 1u);
    EXPECT_EQ(notes[0].notes[0].first, QStringLiteral("en"));
    EXPECT_EQ(notes[0].notes[0].second.items,
              (QStringList{QStringLiteral("  padded  "), QStringLiteral("plain")}));
}

struct PickCase {
    const char *name;
    std::vector<const char *> locales;
    const char *language;
    // None and an empty text are different inputs here, and both must mean that there is no
    // country.
    std::optional<const char *> country;
    // None means that no notes may be offered at all.
    std::optional<const char *> picked; // the locale whose notes are shown
};

class ReleaseNotesLocale : public ::testing::TestWithParam<PickCase> {};

TEST_P(ReleaseNotesLocale, FallsBackFromCountryToLanguageToEnglish) {
    const PickCase &c = GetParam();
    const std::vector<ReleaseNote> notes =
        parseReleaseNotes(versions({release("1.0.0", "2025-01-01", c.locales)}));
    // The release has to survive parsing before a locale can be picked from it, and notes[0] below
    // relies on that.
    ASSERT_EQ(notes.size(), 1u);
    const std::optional<ReleaseNoteItems> items = pickReleaseNotesLocale(
        notes[0], QString::fromLatin1(c.language),
        c.country ? std::optional<QString>(QString::fromLatin1(*c.country)) : std::nullopt);
    if (!c.picked) {
        EXPECT_FALSE(items.has_value());
        return;
    }
    ASSERT_TRUE(items.has_value());
    // The item text gives the pick away: with pt_BR chosen it reads "1.0.0 pt_BR".
    EXPECT_EQ(items->items, QStringList{QStringLiteral("1.0.0 ") + QString::fromLatin1(*c.picked)});
}

// EmptyCountryIsNone plants notes under "pt_", the key that joining "pt" and an empty country
// would give, and still expects "pt". UnknownLanguageTakesEnglish lists German first, so taking
// the first locale would fail. NothingToShow has German alone: after English there is no further
// fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseNotesLocale,
    ::testing::Values(PickCase{"CountryFirst", {"en", "pt", "pt_BR"}, "pt", "BR", "pt_BR"},
                      PickCase{"LanguageWithoutCountryNotes", {"en", "pt"}, "pt", "BR", "pt"},
                      PickCase{"EnglishLast", {"en", "de"}, "pt", "BR", "en"},
                      PickCase{"EmptyCountryIsNone", {"pt_", "pt"}, "pt", "", "pt"},
                      PickCase{
                          "UnknownLanguageTakesEnglish", {"de", "en"}, "xx", std::nullopt, "en"},
                      PickCase{"NothingToShow", {"de"}, "en", std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Releases with notes only in German: in English the list shows none of them and not the
// empty text either (the list is not empty); a broken file shows the empty text.
TEST(ReleaseNotesViewTest, ShowsWhatTheLanguageHasAndTheEmptyTextOnlyForNoReleases) {
    QTemporaryDir dir;
    // The file closes when the lambda returns, so its content is complete before a view reads the
    // path.
    auto write = [&](const QString &name, const QByteArray &body) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return f.fileName();
    };
    const QString german =
        write(QStringLiteral("de.json"), versions({release("1.0.0", "2025-01-01", {"de"})}));
    const QString mixed = write(
        QStringLiteral("mixed.json"),
        versions({release("1.0.0", "2025-01-01", {"de"}), release("1.1.0", "2025-02-01", {"en"})}));
    const QString broken = write(QStringLiteral("broken.json"), "{");
    // In German the mixed file shows both releases: 1.1.0 has no German notes and falls back to
    // English, and being newer it comes first. In English 1.0.0 drops out, because German is no
    // fallback.
    for (const auto &[language, path, shown, empty] :
         std::vector<std::tuple<QString, QString, QStringList, bool>>{
             {QStringLiteral("en"), german, {}, false},
             {QStringLiteral("de"),
              mixed,
              {QStringLiteral("1.1.0"), QStringLiteral("1.0.0")},
              false},
             {QStringLiteral("en"), mixed, {QStringLiteral("1.1.0")}, false},
             {QStringLiteral("ja"), broken, {}, true}}) {
        QWidget root;
        // The scope is on root before the view exists, so the view can find the language up its
        // parent chain from the start.
        installLocalization(&root, LocaleId{language, QString()});
        // The broken file makes the reader log a failure, which is expected here and kept out of
        // the test output.
        setLogSink([](const QString &) {});
        auto *view = new ReleaseNotesView(ReleaseNotesReader(path), &root);
        ASSERT_TRUE(test::waitUntil([&] { return view->isLoaded(); }));
        setLogSink({});
        EXPECT_EQ(view->shownVersions(), shown) << path.toStdString();
        EXPECT_EQ(view->showsEmpty(), empty) << path.toStdString();
    }
}

// The shipped asset reads, in every language of the interface, with as many items in each
// language as in English, so no language misses a change.
TEST(ReleaseNotesAsset, TheShippedNotesReadInEveryLanguage) {
    const std::vector<ReleaseNote> notes = ReleaseNotesReader().read();
    ASSERT_FALSE(notes.empty());
    // The front release is the newest one, and it alone is compared across the languages; older
    // releases are not looked at.
    const std::optional<ReleaseNoteItems> english =
        pickReleaseNotesLocale(notes.front(), QStringLiteral("en"), std::nullopt);
    ASSERT_TRUE(english.has_value());
    for (const char *code : {"de", "en", "eo", "es", "fi", "fr", "it", "ja", "nl", "pl", "pt",
                             "pt_BR", "ru", "tr", "uk"}) {
        // Looks for the exact code instead of calling pickReleaseNotesLocale, whose fallback to
        // English would hide a missing language. For the same reason "pt_BR" must have notes of
        // its own and cannot lean on "pt".
        const ReleaseNoteItems *found = nullptr;
        for (const auto &[locale, items] : notes.front().notes) {
            if (locale == QLatin1String(code))
                found = &items;
        }
        ASSERT_NE(found, nullptr) << code;
        // Compares the number of items, not their texts: a language with three items where English
        // has four fails, while an untranslated item passes.
        EXPECT_EQ(found->items.size(), english->items.size()) << code;
    }
}

} // namespace
} // namespace qn
