// The messages that the journal, settings, editor, account, lock, about and backup
// screens call by key exist in the catalogue they read them from, and the messages
// that must agree with another message do.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/l10n_messages/catalogue_data.h"
#include "tests/l10n_messages/catalogues.h"

using namespace qn::test;

namespace {

// Scoped, so that app, core, sync, desktop and component stay apart from the functions of the same
// names that catalogues.h puts in qn::test. A new value needs a case in both data and name below.
enum class Catalogue { app, core, sync, desktop, component };

// All five catalogues are function-local statics, so the first call reads all their folders,
// whichever one it asks for, and later calls in the same process hand back the same objects. The
// reference stays valid while the tests run. A folder that doesn't exist gives an empty catalogue,
// not an error, and then every has check on it fails.
const CatalogueData &data(Catalogue catalogue) {
    static const CatalogueData app = CatalogueData::load(u"app/l10n/messages/app"_qs);
    static const CatalogueData core = CatalogueData::load(u"app/l10n/messages/core"_qs);
    static const CatalogueData sync = CatalogueData::load(u"app/l10n/harbolin_sync/messages"_qs);
    static const CatalogueData desktop = CatalogueData::load(u"desktop_qn/l10n/messages"_qs);
    static const CatalogueData component = CatalogueData::load(u"component_qn/l10n/messages"_qs);
    // There is no default case, so a compiler that checks enum switches can point out a value
    // added to Catalogue but not handled here.
    switch (catalogue) {
    case Catalogue::app:
        return app;
    case Catalogue::core:
        return core;
    case Catalogue::sync:
        return sync;
    case Catalogue::desktop:
        return desktop;
    case Catalogue::component:
        return component;
    }
    // Reached only by a value that is none of the five enumerators; it gives the function a return
    // on every path.
    return app;
}

// The names serve failure messages only. Nothing is looked up by them, so a wrong one would
// mislead the reader of a failure without changing any result.
const char *name(Catalogue catalogue) {
    switch (catalogue) {
    case Catalogue::app:
        return "AppLocalizations";
    case Catalogue::core:
        return "QuillnestCoreLocalizations";
    case Catalogue::sync:
        return "HarbolinSyncLocalizations";
    case Catalogue::desktop:
        return "DesktopQnLocalizations";
    case Catalogue::component:
        return "ComponentQnLocalizations";
    }
    return "";
}

// One row of the table below, and one test case. All three fields are needed: the test
// dereferences english to see whether it is empty, so a row without an expected text holds "" and
// never a null pointer.
struct CalledKey {
    Catalogue catalogue;
    const char *key;
    // The English text the caller names, where it names one (empty: not named).
    const char *english;
};

// GoogleTest finds this by the argument's namespace and uses it to show the parameter of a failing
// case, as in "AppLocalizations.photoOf". Without it the report would show the raw bytes of the
// struct. It has to stay in the same namespace as CalledKey.
void PrintTo(const CalledKey &k, std::ostream *os) {
    *os << name(k.catalogue) << "." << k.key;
}

// Every message a screen calls by key that its own message tables leave to another
// table: the journal and settings screens, the main window and the kit, the editor,
// photos and account screens, and the lock, about, release-notes, credits and backup.
const CalledKey kCalledKeys[] = {
    // Journal and settings screens.
    {Catalogue::core, "english", "English"},
    {Catalogue::app, "photoOf", "Photo {position} of {count}"},
    {Catalogue::app, "entries", ""},
    {Catalogue::app, "questionNeedsSomeText", "The question needs some text."},
    {Catalogue::app, "thisQuestionAlreadyExists", "This question already exists."},
    {Catalogue::app, "deleteTagQuestion", ""},
    {Catalogue::app, "entriesStayInYour",
     "The entries stay in your journal; only the tag is removed from them."},
    {Catalogue::app, "deleteTagLabel", "Delete tag"},
    {Catalogue::app, "deleteThisEntry", "Delete this entry?"},
    {Catalogue::app, "itsPhotosGoWith", "Its photos go with it. This can't be undone."},
    {Catalogue::app, "entryDeleted", ""},
    {Catalogue::app, "couldntDeleteEntry", "Couldn't delete the entry. Nothing changed."},
    {Catalogue::app, "thisEntryHasNo", "This entry has no text to copy."},
    {Catalogue::app, "textCopied", "Text copied."},
    {Catalogue::core, "dateTimeJoin", ""},
    {Catalogue::component, "awfulLabel", "Awful"},
    {Catalogue::component, "badLabel", "Bad"},
    {Catalogue::component, "okayLabel", "Okay"},
    {Catalogue::component, "goodLabel", "Good"},
    {Catalogue::component, "greatLabel", "Great"},
    {Catalogue::core, "portuguese", "Portuguese"},
    {Catalogue::core, "portugueseBrazil", "Portuguese (Brazil)"},
    {Catalogue::core, "french", "French"},
    {Catalogue::core, "spanish", "Spanish"},
    {Catalogue::core, "german", "German"},
    {Catalogue::core, "esperanto", "Esperanto"},
    {Catalogue::core, "italian", "Italian"},
    {Catalogue::core, "dutch", "Dutch"},
    {Catalogue::core, "turkish", "Turkish"},
    {Catalogue::core, "finnish", "Finnish"},
    {Catalogue::core, "polish", "Polish"},
    {Catalogue::core, "russian", "Russian"},
    {Catalogue::core, "ukrainian", "Ukrainian"},
    {Catalogue::core, "japanese", "Japanese"},
    // Main window, sidebar, timeline, calendar and the control kit.
    {Catalogue::desktop, "areaToDropFiles", "Area to drop files"},
    {Catalogue::app, "calendar", "Calendar"},
    {Catalogue::app, "timeline", "Timeline"},
    {Catalogue::app, "deleteEntryLabel", "Delete entry…"},
    {Catalogue::app, "thereAlreadyTagWith", "There's already a tag with that name."},
    {Catalogue::app, "tagNeedsName", "The tag needs a name."},
    {Catalogue::app, "nothingFound", "Nothing found"},
    {Catalogue::app, "noEntryHasAll", "No entry has all these words with these filters."},
    {Catalogue::app, "clearSearch", "Clear search"},
    {Catalogue::app, "nothingWrittenOnThis", "Nothing written on this day"},
    {Catalogue::app, "writeOnThisDay", "Write on this day"},
    {Catalogue::app, "noTagsYet", "No tags yet."},
    {Catalogue::app, "yourEntriesTagsShow", "Your entries' tags show up here."},
    {Catalogue::desktop, "cancelLabel", "Cancel"},
    {Catalogue::desktop, "cancelling", "Cancelling…"},
    {Catalogue::desktop, "close", "Close"},
    {Catalogue::desktop, "collapse", "Collapse"},
    {Catalogue::app, "comingInFutureVersion", "Coming in a future version"},
    {Catalogue::app, "addPhotos", "Add photos…"},
    {Catalogue::app, "changeDayAndTime", "Change day and time…"},
    {Catalogue::app, "mood", "Mood"},
    {Catalogue::app, "quillnestIsLocked", "Quillnest is locked"},
    {Catalogue::app, "unlockQuillnest", "Unlock Quillnest"},
    {Catalogue::desktop, "dismiss", "Dismiss"},
    {Catalogue::sync, "done", "Done. You can go back to Quillnest."},
    {Catalogue::desktop, "expand", "Expand"},
    {Catalogue::desktop, "filterShortcuts", "Filter shortcuts"},
    {Catalogue::desktop, "undo", "Undo"},
    {Catalogue::desktop, "redo", "Redo"},
    {Catalogue::desktop, "cut", "Cut"},
    {Catalogue::desktop, "paste", "Paste"},
    {Catalogue::desktop, "selectAll", "Select all"},
    {Catalogue::desktop, "quit", "Quit"},
    {Catalogue::desktop, "window", "Window"},
    {Catalogue::app, "keepAltLabel", "Keep"},
    {Catalogue::desktop, "leaveWithoutSavingQuestion", "Leave without saving?"},
    {Catalogue::desktop, "yourChangesHaventBeen",
     "Your changes haven’t been saved yet. To save them, click Update."},
    {Catalogue::desktop, "leaveWithoutSaving", "Leave Without Saving"},
    {Catalogue::desktop, "keepEditing", "Keep Editing"},
    {Catalogue::desktop, "loading", "Loading"},
    {Catalogue::component, "previousMonth", "Previous month"},
    {Catalogue::component, "nextMonth", "Next month"},
    {Catalogue::component, "todayAltLabel", "Today"},
    {Catalogue::core, "todayAltLabel", "Today"},
    {Catalogue::core, "yesterday", "Yesterday"},
    {Catalogue::app, "todayAltLabel", "Today"},
    {Catalogue::app, "yesterday", "Yesterday"},
    {Catalogue::desktop, "resizePanel", "Resize panel"},
    {Catalogue::app, "save", "Save"},
    {Catalogue::sync, "signInCanceledYou", "Sign-in canceled. You can go back to Quillnest."},
    // Editor, photos and the zoomable photo.
    {Catalogue::app, "untitled", "Untitled"},
    {Catalogue::component, "photoPositionCompact", "Photo {position} of {count}"},
    {Catalogue::desktop, "copy", "Copy"},
    // Sidebar account card, account section and sync status line.
    {Catalogue::sync, "unsentChangesLabel", "Unsent changes"},
    {Catalogue::sync, "changesHaventBeenSent", ""},
    {Catalogue::sync, "waitingForConfirmationChanges",
     "Waiting for confirmation: changes from another account"},
    {Catalogue::sync, "updateQuillnestToKeep", "Update Quillnest to keep syncing."},
    // Lock, about, release notes, credits and backup.
    {Catalogue::app, "useTouchIdOr", "Use Touch ID or this Mac's password to open Quillnest."},
    {Catalogue::app, "useWindowsHelloTo", "Use Windows Hello to open Quillnest."},
    {Catalogue::app, "unlockLabel", "Unlock"},
    {Catalogue::app, "couldntUnlock", "Couldn't unlock. Try again in a moment."},
    {Catalogue::app, "toOpenYourJournal", "To open your journal"},
    {Catalogue::app, "toTurnOnQuillnest", "To turn on the Quillnest lock"},
    {Catalogue::app, "toTurnOffQuillnest", "To turn off the Quillnest lock"},
    {Catalogue::app, "lockWasTurnedOff",
     "The lock was turned off: this computer can no longer confirm it's you."},
    {Catalogue::app, "yourJournalOnYour", "Your journal, on your phone and your computer."},
    {Catalogue::app, "versionWithBuild", "Version {appVersion} ({buildNumber})"},
    {Catalogue::app, "componentVersions",
     "DesktopQn {desktopKitVersion} · ComponentQn {componentKitVersion}"},
    {Catalogue::app, "harbolinMadeByOstrowerk", "Harbolin · made by Ostrowerk"},
    {Catalogue::app, "everythingThatChangedIn",
     "Everything that changed in Quillnest for computers, version by version."},
    {Catalogue::app, "noReleaseNotesYet", "No release notes yet."},
    {Catalogue::app, "versionLabel", "Version {releaseVersion}"},
    {Catalogue::app, "thisAppWouldntBe",
     "This app wouldn't be possible without these open-source icons and libraries."},
    {Catalogue::app, "icons", "Icons"},
    {Catalogue::app, "quillnestIcons", "Quillnest icons, drawn for this app"},
    {Catalogue::app, "fonts", "Fonts"},
    {Catalogue::app, "packagesUsed", "Packages used"},
    {Catalogue::app, "licenses", "Licenses"},
    {Catalogue::app, "reportIssueOnVersion", "Report an issue on version {appVersion}"},
    {Catalogue::app, "couldntOpenLink", "Couldn't open the link."},
    {Catalogue::desktop, "okLabel", "OK"},
};

// The fixture holds no state; it only gives each case its row through GetParam.
class CalledKeyTest : public ::testing::TestWithParam<CalledKey> {};

// Runs once for each row of kCalledKeys, against the JSON and not the generated classes, so a
// placeholder such as {position} is compared as it is written in the file.
TEST_P(CalledKeyTest, ExistsInItsCatalogue) {
    const CalledKey &k = GetParam();
    const CatalogueData &d = data(k.catalogue);
    const QString key = QString::fromLatin1(k.key);
    // This one stops the case, because text() answers a missing key with an empty string and the
    // comparison further down would then report a second, misleading failure. has looks at the
    // English files alone.
    ASSERT_TRUE(d.has(key)) << k.key << " is missing from " << name(k.catalogue);
    // A key declared in two groups is still found, but load merges the groups into one hash, where
    // the group read last replaces the text of the earlier one. Counting the groups brings that
    // clash to light.
    EXPECT_EQ(d.groupsDeclaring(key).size(), 1) << k.key << " is declared in more than one group";
    // A row with "" is checked for existence and for a single group only. The row for "entries" is
    // one of these, while "calendar" must also read "Calendar".
    if (*k.english) {
        // The expected texts hold characters outside ASCII, such as the ellipsis in "Cancelling…"
        // and the dot in the componentVersions row, so they are read as UTF-8. The keys are plain
        // ASCII, for which Latin-1 is enough.
        EXPECT_EQ(d.text(u"en"_qs, key), QString::fromUtf8(k.english));
    }
}

// The cases are numbered by their place in the table, so a row put in the middle shifts the
// numbers of those after it. A filter or note that names a case by number has to follow.
INSTANTIATE_TEST_SUITE_P(EveryCaller, CalledKeyTest, ::testing::ValuesIn(kCalledKeys));

// A message meant to read as another message's text does, in every
// language but the ones it names.
struct SameText {
    Catalogue catalogue;
    const char *key;
    const char *sameAs;
    // The languages where the two texts must differ, by the codes of kLanguageCodes. The list
    // doesn't own its elements, so a SameText is for use in the scope that writes it, as pairs is
    // below.
    std::initializer_list<const char *> except;
};

// Checks three pairs in 15 languages each. A change to one text of a pair has to be made to the
// other as well, unless the language is listed as an exception.
TEST(CalledKeys, MessagesThatShareAnotherMessagesText) {
    const SameText pairs[] = {
        {Catalogue::app, "importNounLabel", "importLabel", {"ru", "uk"}},
        {Catalogue::app, "signInWithHarbolin", "signInToYour", {"de"}},
        {Catalogue::app, "keepAltLabel", "keepLabel", {"es", "nl", "pl", "tr"}},
    };
    const CatalogueData &d = data(Catalogue::app);
    for (const SameText &p : pairs) {
        const QString key = QString::fromLatin1(p.key);
        const QString other = QString::fromLatin1(p.sameAs);
        // If both keys were gone, both texts would be empty and count as equal. With the second
        // key known to exist in English, a missing first key shows up as an empty text beside a
        // real one.
        ASSERT_TRUE(d.has(other)) << p.sameAs << " is missing";
        for (const char *code : kLanguageCodes) {
            const QString language = QString::fromLatin1(code);
            // The whole code is compared, so an exception for "pt" would not cover "pt_BR"; each
            // variant would need its own entry.
            const bool excepted =
                std::find_if(p.except.begin(), p.except.end(), [&](const char *e) {
                    return language == QLatin1String(e);
                }) != p.except.end();
            if (excepted) {
                // An exception is a claim too: Spanish is listed for keepAltLabel, so its text
                // must differ from keepLabel. If a translation later makes the two equal, this
                // fails until the language is taken off the list.
                EXPECT_NE(d.text(language, key), d.text(language, other))
                    << p.key << " in " << code;
            } else {
                // For a language that isn't listed the match is exact, down to capitals,
                // punctuation and spaces.
                EXPECT_EQ(d.text(language, key), d.text(language, other))
                    << p.key << " in " << code;
            }
        }
    }
}

// The note on the lock names the menu's lock command by that command's own label.
TEST(CalledKeys, LockNoteNamesTheLockCommand) {
    const CatalogueData &d = data(Catalogue::app);
    // Every string contains the empty string, so without the label the check in the loop would
    // pass with nothing to look for.
    ASSERT_TRUE(d.has(u"lockNow"_qs));
    for (const char *code : kLanguageCodes) {
        const QString language = QString::fromLatin1(code);
        // Case is ignored because the label may stand in the middle of the note's sentence, where
        // a language can write it with a small first letter.
        EXPECT_TRUE(d.text(language, u"withLockOnLock"_qs)
                        .contains(d.text(language, u"lockNow"_qs), Qt::CaseInsensitive))
            << code;
    }
}

// The compact photo position of the component kit reads like the viewer's, but for
// the spacing around the slash in Japanese and Turkish.
TEST(CalledKeys, CompactPhotoPositionMatchesTheViewerLabel) {
    // The two texts live in different catalogues, which nothing but this test ties together. They
    // are compared as templates, with {position} and {count} still in place.
    const CatalogueData &viewer = data(Catalogue::app);
    const CatalogueData &compact = data(Catalogue::component);
    // Without this, the text being gone from both catalogues would look like agreement in the
    // languages that expect equal texts.
    ASSERT_TRUE(viewer.has(u"photoOf"_qs));
    for (const char *code : kLanguageCodes) {
        const QString language = QString::fromLatin1(code);
        const QString a = compact.text(language, u"photoPositionCompact"_qs);
        const QString b = viewer.text(language, u"photoOf"_qs);
        if (language == QLatin1String("ja") || language == QLatin1String("tr")) {
            // The difference is required, not just allowed, so bringing the two spacings into line
            // in one catalogue means changing this branch as well.
            EXPECT_NE(a, b) << code;
        } else {
            EXPECT_EQ(a, b) << code;
        }
    }
    // The loop shows only that the two differ, so the viewer's side is fixed here: no spaces
    // around the slash in Japanese, one on each side in Turkish. The compact label has it the
    // other way round: for photo 3 of 12 it gives "写真 3 / 12" and "Fotoğraf 3/12".
    EXPECT_EQ(viewer.text(u"ja"_qs, u"photoOf"_qs), u"写真 {position}/{count}"_qs);
    EXPECT_EQ(viewer.text(u"tr"_qs, u"photoOf"_qs), u"Fotoğraf {position} / {count}"_qs);
}

} // namespace
