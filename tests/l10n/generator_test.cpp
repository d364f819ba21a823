// The generator is what keeps bad message data out of the product: each fault
// must stop it with the file and key named.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cctype>

namespace qn {
namespace {

// The fourteen codes writeGroup writes a file for. pt_BR is left out because it is optional: the
// good-data test writes none and still expects success, so a test about Brazilian text adds that
// file itself.
const QStringList kLanguages = {"de", "en", "eo", "es", "fi", "fr", "it",
                                "ja", "nl", "pl", "pt", "ru", "tr", "uk"};

// What one run leaves for the checks: the exit status and everything written to standard error,
// decoded as UTF-8.
struct GeneratorRun {
    int exitCode;
    QString errors;
};

// GoogleTest builds a new fixture object for each test, so each gets an empty directory that goes
// away with it. That keeps a header generated by one test from answering another test's check on
// whether a header exists.
class Generator : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing is written when the
    // directory could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Opening with WriteOnly truncates, so a second write for the same group and language replaces
    // the first; tests use this to override single languages after writeGroup. The file is closed,
    // and so flushed, when the function returns, before run() starts the generator. A failed
    // ASSERT leaves only this helper, not the calling test.
    void write(const QString &group, const QString &language, const QByteArray &json) {
        QDir().mkpath(m_dir.filePath("messages/" + group));
        QFile file(m_dir.filePath("messages/" + group + "/" + language + ".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // One group in every language, each with the same text but its language code.
    void writeGroup(const QString &group, const QByteArray &en, const QByteArray &otherPattern) {
        // English is written as given, with no replacement, since it declares the keys, parameters
        // and plural forms the other files are checked against.
        write(group, "en", en);
        for (const QString &language : kLanguages) {
            // replace() changes the array in place, so each language starts from its own copy of
            // the pattern: "@ {name}" becomes "de {name}" for German. The code also keeps each
            // text different from the English one, which the generator would otherwise reject.
            if (language != "en")
                write(group, language, QByteArray(otherPattern).replace("@", language.toUtf8()));
        }
    }
    // Arguments go as a list without a shell, so a temporary path with blanks stays one argument.
    // The fixture never creates the out directory; the generator has to.
    GeneratorRun run() {
        QProcess process;
        process.start(QN_PYTHON,
                      {QN_CATALOGUE_GENERATOR, "--class", "TestLocalizations", "--messages",
                       m_dir.filePath("messages"), "--include", "test_localizations.h", "--header",
                       m_dir.filePath("out/test_localizations.h"), "--source",
                       m_dir.filePath("out/test_localizations.cpp")});
        // The limit is in milliseconds, so a hanging generator fails the test after 30 seconds
        // instead of blocking the whole run.
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir m_dir;
};

TEST_F(Generator, GoodDataGeneratesTheCatalogue) {
    // The English file wraps a text with its parameter types, while the others give the bare
    // string. writeGroup first gives Polish, Russian and Ukrainian only one and other; the loop
    // below then overwrites those three files before the generator runs.
    writeGroup("screen", R"({"hello": {"text": "Hello {name}", "params": {"name": "String"}},
                            "items": {"plural": "count", "forms": {"one": "1 item", "other": "{count} items"}}})",
               R"({"hello": "@ {name}", "items": {"one": "1 @", "other": "{count} @"}})");
    // Polish, Russian and Ukrainian need few and many.
    for (const char *language : {"pl", "ru", "uk"})
        write(
            "screen", language,
            R"({"hello": "x {name}", "items": {"one": "1 x", "few": "{count} y", "many": "{count} z", "other": "{count} w"}})");
    const GeneratorRun result = run();
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    QFile header(m_dir.filePath("out/test_localizations.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    // A String parameter becomes a const QString reference and the plural's count a qint64. The
    // Brazilian class is expected although no pt_BR file was written, deriving from the Portuguese
    // one.
    EXPECT_TRUE(text.contains("virtual QString hello(const QString &name) const = 0;"));
    EXPECT_TRUE(text.contains("virtual QString items(qint64 count) const = 0;"));
    EXPECT_TRUE(text.contains("class TestLocalizationsPtBr final : public TestLocalizationsPt"));
}

// en and other are passed to writeGroup as they stand, so an @ in other turns into the language
// code.
struct BadCase {
    const char *name;
    const char *en;
    const char *other;
    const char *expected; // part of the error text
};

class GeneratorFaults : public Generator, public testing::WithParamInterface<BadCase> {};

TEST_P(GeneratorFaults, StopTheBuildNamingTheKey) {
    const BadCase &c = GetParam();
    writeGroup("screen", c.en, c.other);
    const GeneratorRun result = run();
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_TRUE(result.errors.contains(c.expected))
        << c.name << ": " << result.errors.toStdString();
    // A failed run must leave no header behind, or a later build step could compile against faulty
    // data.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("out/test_localizations.h"))) << c.name;
}

// Some rows depend on details. "not translated" has no @, so every language repeats the English
// text. few and many are valid in Polish, Russian and Ukrainian, so the "never selects it" error
// comes from languages such as German. {count} may be absent from one, as "1 item" in the good
// data shows, but not from other.
const BadCase kBadCases[] = {
    {"missing translation", R"({"a": "A", "b": "B"})", R"({"a": "@"})", "b: missing translation"},
    {"placeholder missing", R"({"a": {"text": "Hi {name}", "params": {"name": "String"}}})",
     R"({"a": "@"})", "placeholder {name} is missing"},
    {"unknown placeholder", R"({"a": {"text": "Hi {name}", "params": {"name": "String"}}})",
     R"({"a": "@ {name} {nom}"})", "unknown placeholder {nom}"},
    {"placeholder twice", R"({"a": {"text": "Hi {name}", "params": {"name": "String"}}})",
     R"({"a": "@ {name} {name}"})", "appears 2 times"},
    {"three dots", R"({"a": "A…"})", R"({"a": "@..."})", "three full stops"},
    {"trailing blank", R"({"a": "A"})", R"({"a": "@ "})", "leading or trailing blank"},
    {"stray brace", R"({"a": "A"})", R"({"a": "@ {"})", "brace outside"},
    {"not translated", R"({"a": "Same"})", R"({"a": "Same"})", "same text as English"},
    {"undeclared key", R"({"a": "A"})", R"({"a": "@", "z": "Z"})", "z: not declared"},
    {"plural without other",
     R"({"a": {"plural": "count", "forms": {"one": "1", "other": "{count} x"}}})",
     R"({"a": {"one": "1 @"}})", "no other form"},
    {"few form where none is selected",
     R"({"a": {"plural": "count", "forms": {"other": "{count} x"}}})",
     R"({"a": {"few": "{count} @", "many": "{count} @", "other": "{count} @"}})",
     "never selects it"},
    {"count hidden in other", R"({"a": {"plural": "count", "forms": {"other": "{count} x"}}})",
     R"({"a": {"other": "@"}})", "placeholder {count} is missing"},
    {"not lowerCamelCase", R"({"A_b": "A"})", R"({"A_b": "@"})", "lowerCamelCase"},
};
INSTANTIATE_TEST_SUITE_P(Cases, GeneratorFaults, testing::ValuesIn(kBadCases),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "missing translation" becomes missing_translation. The
                             // cast matters because isalnum is undefined for negative char values.
                             for (char &c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST_F(Generator, KeysThatAreKeywordsOrMacrosGetATrailingUnderscore) {
    // delete is a C++ keyword, and linux is a macro GCC predefines in its GNU modes, so neither
    // works as a method name. The sameIn entry with * permits "Linux" to equal the English text in
    // every language.
    writeGroup("screen", R"({"delete": "Delete", "linux": {"text": "Linux", "sameIn": ["*"]}})",
               R"({"delete": "@", "linux": "Linux"})");
    const GeneratorRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    QFile header(m_dir.filePath("out/test_localizations.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    EXPECT_TRUE(text.contains("virtual QString delete_() const = 0;"));
    EXPECT_TRUE(text.contains("virtual QString linux_() const = 0;"));
}

TEST_F(Generator, AKeyDefinedInTwoGroupsFails) {
    // Each group is valid alone; only the shared key is at fault, so keys must be unique across
    // groups.
    writeGroup("first", R"({"a": "A"})", R"({"a": "@"})");
    writeGroup("second", R"({"a": "A"})", R"({"a": "@"})");
    const GeneratorRun result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("defined twice")) << result.errors.toStdString();
}

TEST_F(Generator, AMissingLanguageFileFails) {
    writeGroup("screen", R"({"a": "A"})", R"({"a": "@"})");
    // The complete group is written first, so the absent Turkish file is the only fault.
    QFile::remove(m_dir.filePath("messages/screen/tr.json"));
    const GeneratorRun result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("tr.json: missing")) << result.errors.toStdString();
}

TEST_F(Generator, BrazilianTextEqualToTheEuropeanOneFails) {
    writeGroup("screen", R"({"a": "A"})", R"({"a": "@"})");
    // writeGroup has turned @ into "pt" for European Portuguese, so this Brazilian text is
    // identical to it. A pt_BR file may hold only texts that differ.
    write("screen", "pt_BR", R"({"a": "pt"})");
    const GeneratorRun result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("same as the European text")) << result.errors.toStdString();
}

} // namespace
} // namespace qn
