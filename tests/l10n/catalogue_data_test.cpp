// Reads the message files themselves, apart from the generator, and checks the
// rules every text must keep in every catalogue.
#include <gtest/gtest.h>

#include "l10n_runtime/plural.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace qn {
namespace {

// Each entry is the stem of a message file, so a group holds de.json to uk.json. The tests insist
// on a file and a text for each entry but pt_BR, which may leave out either and then relies on the
// European Portuguese text.
const QStringList kLanguages = {"de", "en", "eo", "es",    "fi", "fr", "it", "ja",
                                "nl", "pl", "pt", "pt_BR", "ru", "tr", "uk"};

// The folder comes from a macro set by the build and holds one subfolder per message group; the
// name only serves failure messages.
struct Catalogue {
    const char *name;
    const char *folder;
};
const Catalogue kCatalogues[] = {
    {"AppLocalizations", QN_APP_MESSAGES},
    {"QuillnestCoreLocalizations", QN_CORE_MESSAGES},
    {"HarbolinSyncLocalizations", QN_SYNC_MESSAGES},
    {"DesktopQnLocalizations", QN_DESKTOP_MESSAGES},
    {"ComponentQnLocalizations", QN_COMPONENT_MESSAGES},
};

// What en.json lays down for one message. Each translation is held against this record, never
// against the raw English file.
struct Declared {
    QString group;
    // Its shape depends on the kind of message: the object of forms for a plural, the whole value
    // for a plural pair, otherwise the bare text. It is kept to detect translations left equal to
    // English.
    QJsonValue english;
    QSet<QString> params;  // shown placeholders (ignored ones left out)
    QString pluralCount;   // plural: the count's name
    // The keys are the placeholders of the frame sentence; each value names the count that picks
    // that part's form.
    QJsonObject pairParts; // plural pair: part -> count
    // Languages whose text may equal the English one; "*" stands for all of them.
    QSet<QString> sameIn;
    bool keepBlanks = false;
};

// A file that can't be opened or parsed is recorded as a failure and yields an empty object, so
// the caller goes on and reports the file's messages as missing too.
QJsonObject readObject(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    return doc.object();
}

// Returns a set, so a repeated placeholder shows up once: "{n} of {n}" gives just n. That is why
// the checks pair this with occurrences(), which counts the repeats. A name starts with an ASCII
// letter, followed by letters or digits.
QSet<QString> placeholders(const QString &text) {
    static const QRegularExpression re("\\{([A-Za-z][A-Za-z0-9]*)\\}");
    QSet<QString> found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

int occurrences(const QString &text, const QString &name) {
    return text.count("{" + name + "}");
}

// Rules for any single piece of text, whether a whole message, one plural form or a frame. An
// empty text fails even with keepBlanks, which only lifts the ban on blanks at the ends.
void expectCleanText(const QString &text, const std::string &where, bool keepBlanks = false) {
    EXPECT_FALSE(text.isEmpty()) << where;
    if (!keepBlanks) {
        EXPECT_EQ(text, text.trimmed()) << where << ": leading or trailing blank";
    }
    EXPECT_FALSE(text.contains("...")) << where << ": \"...\" instead of \"…\"";
    QString rest = text;
    // With the well-formed placeholders taken out, any brace still there belongs to a broken one:
    // "{1st}" or "{name" is left standing and fails, while "{name}" is gone by then.
    rest.remove(QRegularExpression("\\{[A-Za-z][A-Za-z0-9]*\\}"));
    EXPECT_FALSE(rest.contains('{') || rest.contains('}')) << where << ": stray brace";
}

// A name that is no plural category counts as "other", so a misspelt key is not reported here.
PluralForm formNamed(const QString &name) {
    static const std::map<QString, PluralForm> kForms = {
        {"zero", PluralForm::zero}, {"one", PluralForm::one},   {"two", PluralForm::two},
        {"few", PluralForm::few},   {"many", PluralForm::many}, {"other", PluralForm::other}};
    const auto found = kForms.find(name);
    return found == kForms.end() ? PluralForm::other : found->second;
}

// Whether the language's rules pick this form for more than one number, as the
// Russian and Ukrainian one forms do for 1, 21, 31 …: such a form has to say which.
bool servesSeveralCounts(const QJsonObject &forms, const QString &form, const QString &language) {
    // The selection is told which forms this message has, so the answer is for this message and
    // not for the language in general.
    PluralForms defined;
    for (const QString &name : forms.keys())
        defined |= formNamed(name);
    // Counting stops at the second hit, since more than one is all that matters. For Russian "one"
    // the numbers 1 and 21 settle it; a form that serves a single number makes the loop run to
    // 1000.
    int numbers = 0;
    for (qint64 n = 0; n <= 1000 && numbers < 2; ++n)
        if (selectPluralForm(n, language, defined) == formNamed(form))
            ++numbers;
    return numbers > 1;
}

// Every form's placeholders are the count or the message's other parameters.
void expectForms(const QJsonValue &value, const QString &language, const QString &count,
                 const QSet<QString> &others, const std::string &where) {
    // A failed ASSERT leaves only this helper; the calling test carries on with the next message.
    ASSERT_TRUE(value.isObject()) << where;
    const QJsonObject forms = value.toObject();
    EXPECT_TRUE(forms.contains("other")) << where;
    // Both directions are checked: these three languages must have "few" and "many", and every
    // other language must have neither, as a form its rules never pick would be dead text.
    const bool fewMany = language == "pl" || language == "ru" || language == "uk";
    EXPECT_EQ(forms.contains("few"), fewMany) << where << ": few";
    EXPECT_EQ(forms.contains("many"), fewMany) << where << ": many";
    for (auto it = forms.begin(); it != forms.end(); ++it) {
        const QString text = it.value().toString();
        const std::string at = where + " [" + it.key().toStdString() + "]";
        expectCleanText(text, at);
        // A form may leave the count out, as "no photos" does, so here the placeholders only have
        // to be a subset of what is allowed. The checks below then demand the count where it is
        // needed.
        QSet<QString> allowed = others;
        allowed.insert(count);
        EXPECT_TRUE(allowed.contains(placeholders(text))) << at;
        EXPECT_LE(occurrences(text, count), 1) << at;
        // These forms stand for many numbers, so the reader can't tell which one is meant unless
        // it is shown. A "one" form is held to this only where it serves several counts, so
        // English may write "one photo" but Russian must show 21.
        if (it.key() == "few" || it.key() == "many" || it.key() == "other" ||
            servesSeveralCounts(forms, it.key(), language)) {
            EXPECT_EQ(occurrences(text, count), 1) << at << ": the count is not shown";
        }
        // Unlike the count, the other parameters may not be dropped from any form, nor used twice.
        for (const QString &other : others)
            EXPECT_EQ(occurrences(text, other), 1) << at << " {" << other.toStdString() << "}";
    }
}

// A message is either a bare string or an object with its string under "text". Anything else, such
// as an object of plural forms, comes back as it is, so two values can still be compared whole.
QJsonValue textOf(const QJsonValue &value) {
    return value.isObject() && value.toObject().contains("text") ? value.toObject().value("text")
                                                                 : value;
}

// Builds the records from the en.json of each group, which serves both as the declaration and as
// the English text. Message keys have to be unique across the whole catalogue, not just within a
// group; on a repeat the failure is recorded and the later declaration replaces the earlier.
std::map<QString, Declared> declare(const Catalogue &catalogue) {
    std::map<QString, Declared> declared;
    const QDir dir(catalogue.folder);
    const QStringList groups = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_FALSE(groups.isEmpty()) << catalogue.name;
    for (const QString &group : groups) {
        const QJsonObject en = readObject(dir.filePath(group + "/en.json"));
        for (auto it = en.begin(); it != en.end(); ++it) {
            EXPECT_EQ(declared.count(it.key()), 0u)
                << catalogue.name << ": " << it.key().toStdString() << " twice";
            Declared d;
            d.group = group;
            // A message written as a bare string gives an empty object here, so every field below
            // stays at its default and the text may hold no placeholder at all.
            const QJsonObject spec = it.value().toObject();
            QSet<QString> ignored;
            for (const auto &name : spec.value("ignored").toArray())
                ignored.insert(name.toString());
            // An ignored parameter is an argument the message takes but does not show, so it must
            // not be expected in the text. The ignored names therefore have to be gathered first.
            for (const QString &name : spec.value("params").toObject().keys())
                if (!ignored.contains(name))
                    d.params.insert(name);
            // Names listed under "takes" are also placeholders that must appear, and "ignored"
            // does not filter them.
            for (const auto &name : spec.value("takes").toArray())
                d.params.insert(name.toString());
            for (const auto &lang : spec.value("sameIn").toArray())
                d.sameIn.insert(lang.toString());
            d.keepBlanks = spec.value("keepBlanks").toBool();
            d.pluralCount = spec.value("plural").toString();
            d.pairParts = spec.value("pluralPair").toObject();
            // The same order of cases as in checkTranslation: plural first, then pair, then plain
            // text.
            if (!d.pluralCount.isEmpty())
                d.english = spec.value("forms");
            else if (!d.pairParts.isEmpty())
                d.english = it.value();
            else
                d.english = textOf(it.value());
            declared[it.key()] = d;
        }
    }
    return declared;
}

// Checks one language's value by the kind that English declared, not by the shape the value
// happens to have. A plain string given for a plural message thus fails in expectForms.
void checkTranslation(const Declared &d, const QString &language, const QJsonValue &value,
                      const std::string &where) {
    if (!d.pluralCount.isEmpty()) {
        // The count has rules of its own in expectForms, so it must not stay among the parameters
        // that every form has to show.
        QSet<QString> others = d.params;
        others.remove(d.pluralCount);
        // The forms may sit under "forms", as they do in en.json, or be the value itself.
        expectForms(value.isObject() && value.toObject().contains("forms")
                        ? value.toObject().value("forms")
                        : value,
                    language, d.pluralCount, others, where);
    } else if (!d.pairParts.isEmpty()) {
        // A pair is a frame sentence with one placeholder per part, and each part has its own set
        // of plural forms. The frame must name exactly the declared parts, once each.
        const QJsonObject pair = value.toObject();
        const QString frame = pair.value("frame").toString();
        expectCleanText(frame, where + " [frame]");
        const QStringList parts = d.pairParts.keys();
        EXPECT_EQ(placeholders(frame), QSet<QString>(parts.begin(), parts.end())) << where;
        for (const QString &part : parts) {
            EXPECT_EQ(occurrences(frame, part), 1) << where;
            // No other parameters are passed, so a part's forms may contain their own count and
            // nothing else; a placeholder for the other part's count fails.
            expectForms(pair.value(part), language, d.pairParts.value(part).toString(), {},
                        where + " [" + part.toStdString() + "]");
        }
    } else {
        // A value that is no string becomes an empty text, which expectCleanText reports.
        const QString text = textOf(value).toString();
        expectCleanText(text, where, d.keepBlanks);
        EXPECT_EQ(placeholders(text), d.params) << where << ": placeholders differ";
        for (const QString &name : d.params)
            EXPECT_EQ(occurrences(text, name), 1) << where << " {" << name.toStdString() << "}";
    }
}

// Works in two passes per catalogue. The first reads the files and catches texts nobody declared;
// the second walks the declarations and catches texts that are absent, then checks those that are
// there. Neither pass alone would find both kinds of mismatch.
TEST(CatalogueData, EveryMessageInEveryLanguageKeepsTheRules) {
    for (const Catalogue &catalogue : kCatalogues) {
        const auto declared = declare(catalogue);
        std::map<QString, std::map<QString, QJsonValue>> texts; // language -> key -> value
        const QDir dir(catalogue.folder);
        std::set<QString> groups;
        for (const auto &[key, d] : declared)
            groups.insert(d.group);
        for (const QString &group : groups) {
            for (const QString &language : kLanguages) {
                const QString path = dir.filePath(group + "/" + language + ".json");
                if (!QFile::exists(path)) {
                    // Reached only when the file is absent, so this comparison fails for every
                    // language except pt_BR, which may do without.
                    EXPECT_EQ(language, "pt_BR") << path.toStdString() << " is missing";
                    continue;
                }
                const QJsonObject object = readObject(path);
                for (auto it = object.begin(); it != object.end(); ++it) {
                    const auto found = declared.find(it.key());
                    // A key declared in another group fails as well: a translation has to sit in
                    // the group where English declares it.
                    EXPECT_TRUE(found != declared.end() && found->second.group == group)
                        << path.toStdString() << ": " << it.key().toStdString()
                        << " is not declared";
                    texts[language][it.key()] = it.value();
                }
            }
        }
        for (const auto &[key, d] : declared) {
            for (const QString &language : kLanguages) {
                const std::string where = std::string(catalogue.name) + " " +
                                          language.toStdString() + " " + key.toStdString();
                // Indexing makes an empty map for a language without files, so the search below
                // simply finds nothing. The reference stays valid when texts["pt"] is looked up
                // later, since a std::map does not move its elements on insertion.
                const auto &inLanguage = texts[language];
                const auto found = inLanguage.find(key);
                if (found == inLanguage.end()) {
                    EXPECT_EQ(language, "pt_BR") << where << " is missing";
                    continue;
                }
                checkTranslation(d, language, found->second, where);
                if (language == "en")
                    continue;
                // English has been checked against the rules by now and would of course equal
                // itself, so only translations get this far.
                const QJsonValue translated = textOf(found->second);
                if (translated == d.english) {
                    EXPECT_TRUE(d.sameIn.contains("*") || d.sameIn.contains(language))
                        << where << ": left equal to English";
                }
                if (language == "pt_BR") {
                    // A Brazilian text is there to differ. One that repeats the European wording
                    // should be left out, as the fallback supplies it anyway.
                    EXPECT_NE(translated, textOf(texts["pt"][key]))
                        << where << ": equal to the European text";
                }
            }
        }
    }
}

// Every text of one language in every catalogue, with where it sits.
std::vector<std::pair<std::string, QString>> allTexts(const QString &language) {
    std::vector<std::pair<std::string, QString>> out;
    // A std::function, because the lambda calls itself by name. It goes down through nested
    // objects and adds each key to the location, so form "one" of message m is reported as the
    // file's path followed by ".m.one". Entries under "note" are skipped at every depth, and
    // arrays and other values yield nothing.
    const std::function<void(const QJsonValue &, const std::string &)> collect =
        [&](const QJsonValue &value, const std::string &where) {
            if (value.isString()) {
                out.emplace_back(where, value.toString());
            } else if (value.isObject()) {
                const QJsonObject object = value.toObject();
                for (auto it = object.begin(); it != object.end(); ++it)
                    if (it.key() != "note")
                        collect(it.value(), where + "." + it.key().toStdString());
            }
        };
    for (const Catalogue &catalogue : kCatalogues) {
        const QDir dir(catalogue.folder);
        for (const QString &group : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = dir.filePath(group + "/" + language + ".json");
            if (QFile::exists(path))
                collect(readObject(path), path.toStdString());
        }
    }
    return out;
}

// One thing, one word: each language names a thing the same way on every
// screen, as the texts of its own tables do.
TEST(CatalogueData, OneThingHasOneWordInEachLanguage) {
    // Most patterns are word stems, so inflected forms are caught too: "папк" finds both "папка"
    // and "папки". The German row takes "Backup" and "Backups" as whole words, and after a hyphen
    // also as the start of a longer word.
    const struct {
        const char *language;
        const char *otherWord; // the competing word, never used
    } rows[] = {
        {"nl", "(?i)leidende vra"}, // guiding question: richtvraag
        {"uk", "(?i)навідн"},       // guiding question: провідне запитання
        {"uk", "(?i)папк"},         // folder: тека
        {"pt", "(?i)orientador"},   // guiding question: pergunta-guia
        {"pt_BR", "(?i)orientador"},
        {"ja", "サインイン|サインアウト"}, // sign in and out: ログイン, ログアウト
        {"de", "\\bBackups?\\b|-Backup"},  // backup: Sicherung
    };
    for (const auto &row : rows) {
        const QRegularExpression other(QString::fromUtf8(row.otherWord));
        // An invalid pattern matches nothing, so without this check a typing mistake in the table
        // would let the row pass unnoticed.
        ASSERT_TRUE(other.isValid()) << row.otherWord;
        for (const auto &[where, text] : allTexts(row.language))
            EXPECT_FALSE(text.contains(other)) << where << ": " << text.toStdString();
    }
}

// One form of address in each language, on every screen: German du, European
// Portuguese the third person, Turkish the familiar singular.
TEST(CatalogueData, EachLanguageAddressesTheWriterOneWay) {
    // The Turkish pattern looks for the polite endings and has to step round two ordinary words
    // that end the same way: the lookahead spares "deniz", and the lookbehind spares "henüz",
    // where "nüz" follows "He" or "he".
    const struct {
        const char *language;
        const char *otherForm;
    } rows[] = {
        // "Sie" opening a sentence is "they"; anywhere else it is the formal you.
        {"de", "(?<![.:;!?] )(?<!^)\\bSie\\b|\\bIhr(e|en|em|er|es)?\\b|\\bIhnen\\b"},
        {"pt", "\\b(tu|teu|tua|teus|tuas|podes|tens|Tenta|Liga-te)\\b|\\w+ares\\b"},
        {"tr", "\\b(?!deniz\\b)\\w+(nız|niz|nuz|(?<![Hh]e)nüz)\\b|\\w+(yın|yin|yun|yün)\\b"},
    };
    for (const auto &row : rows) {
        // The option makes \w and \b treat letters beyond ASCII as letters. In "yapınız" the
        // letter before "nız" is "ı"; without the option \w+ could not match it and the word would
        // slip through.
        const QRegularExpression other(QString::fromUtf8(row.otherForm),
                                       QRegularExpression::UseUnicodePropertiesOption);
        ASSERT_TRUE(other.isValid()) << row.otherForm;
        for (const auto &[where, text] : allTexts(row.language))
            EXPECT_FALSE(text.contains(other)) << where << ": " << text.toStdString();
    }
}

} // namespace
} // namespace qn
