#include <QByteArrayList>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fcfreetype.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "engine/font_match_cache.h"
#include "engine/font_warm_up.h"

namespace qn {
namespace {

using MatchFunction = FcPattern *(*)(FcConfig *, FcPattern *, FcResult *);
using SortFunction = FcFontSet *(*)(FcConfig *, FcPattern *, FcBool, FcCharSet **, FcResult *);
using ListFunction = FcFontSet *(*)(FcConfig *, FcPattern *, FcObjectSet *);

// Fontconfig's own functions, past the engine's.
template <typename Function> Function fontconfigsOwn(const char *name) {
    void *library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

struct PatternDeleter {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// A pattern as Qt asks for it: substituted by the configuration first.
Pattern asked(const char *name) {
    Pattern p(FcNameParse(reinterpret_cast<const FcChar8 *>(name)));
    FcConfigSubstitute(nullptr, p.get(), FcMatchPattern);
    FcDefaultSubstitute(p.get());
    return p;
}

QByteArray text(const FcPattern *p) {
    FcChar8 *s = FcNameUnparse(const_cast<FcPattern *>(p));
    QByteArray out(reinterpret_cast<const char *>(s));
    std::free(s);
    return out;
}

QByteArray filesInOrder(const FcFontSet *set) {
    QByteArray out;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *file = nullptr;
        FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
        out += reinterpret_cast<const char *>(file);
        out += '\n';
    }
    return out;
}

QByteArray fileOf(const FcPattern *p) {
    FcChar8 *file = nullptr;
    FcPatternGetString(p, FC_FILE, 0, &file);
    return file ? QByteArray(reinterpret_cast<const char *>(file)) : QByteArray();
}

struct FontSetDeleter {
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

struct ObjectSetDeleter {
    void operator()(FcObjectSet *s) const { FcObjectSetDestroy(s); }
};

// The list Qt's font database fills from, asked as it asks.
struct QtsList {
    Pattern pattern{FcPatternCreate()};
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects{
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE, FC_INDEX,
                         FC_LANG, FC_CHARSET, FC_FOUNDRY, FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH,
                         FC_FAMILYLANG, FC_CAPABILITY, nullptr)};
    FontSet served() const { return FontSet(FcFontList(nullptr, pattern.get(), objects.get())); }
    FontSet fontconfigs() const {
        return FontSet(
            fontconfigsOwn<ListFunction>("FcFontList")(nullptr, pattern.get(), objects.get()));
    }
};

// Every font of both lists, in the same order, with the same values.
void expectSameList(const FcFontSet *served, const FcFontSet *own) {
    ASSERT_TRUE(served && own);
    ASSERT_EQ(served->nfont, own->nfont);
    int unlike = 0;
    for (int i = 0; i < own->nfont; ++i)
        unlike += FcPatternEqual(served->fonts[i], own->fonts[i]) ? 0 : 1;
    EXPECT_EQ(unlike, 0);
}

// Installed TrueType files, a few, to add as the application's own.
QList<QByteArray> someTrueTypeFiles(int count) {
    Pattern any(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FILE, nullptr));
    const FontSet fonts(
        fontconfigsOwn<ListFunction>("FcFontList")(nullptr, any.get(), objects.get()));
    QList<QByteArray> files;
    for (int i = 0; fonts && i < fonts->nfont && files.size() < count; ++i) {
        const QByteArray file = fileOf(fonts->fonts[i]);
        if (file.endsWith(".ttf") && !files.contains(file))
            files << file;
    }
    return files;
}

void askMatch(FcPattern *p) {
    FcResult result = FcResultNoMatch;
    if (FcPattern *answer = FcFontMatch(nullptr, p, &result))
        FcPatternDestroy(answer);
}

void askSort(FcPattern *p) {
    FcResult result = FcResultNoMatch;
    if (FcFontSet *answer = FcFontSort(nullptr, p, FcFalse, nullptr, &result))
        FcFontSetDestroy(answer);
}

// Qt's calls reach the engine's definitions, and an engine made on a second thread (every
// thread makes its own) is served from what the first one's match found.
TEST(FontMatchCache, QtsEnginesOnAnotherThreadAreServedWithoutMatchingAgain) {
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "FcFontMatch"), reinterpret_cast<void *>(&FcFontMatch));
    QFont font;
    font.setPixelSize(31);
    const FontMatchCounts before = fontMatchCounts();
    const qreal onThisThread = QFontMetricsF(font).height();
    const FontMatchCounts afterFirst = fontMatchCounts();
    EXPECT_GT(afterFirst.matched, before.matched);

    qreal onAnother = 0;
    std::thread([&] { onAnother = QFontMetricsF(font).height(); }).join();
    const FontMatchCounts afterSecond = fontMatchCounts();
    EXPECT_EQ(afterSecond.matched, afterFirst.matched);
    EXPECT_GT(afterSecond.served, afterFirst.served);
    EXPECT_EQ(onAnother, onThisThread);
}

// What a caller gets is fontconfig's own answer, and its own to destroy: the next caller
// of the same pattern gets an answer as whole.
TEST(FontMatchCache, AnswersAreFontconfigsOwnAndEachCallersToDestroy) {
    const auto ownMatch = fontconfigsOwn<MatchFunction>("FcFontMatch");
    const auto ownSort = fontconfigsOwn<SortFunction>("FcFontSort");
    ASSERT_NE(ownMatch, nullptr);
    ASSERT_NE(ownSort, nullptr);
    ASSERT_NE(reinterpret_cast<void *>(ownMatch), reinterpret_cast<void *>(&FcFontMatch));
    const Pattern p = asked("sans-serif:pixelsize=27:weight=200");

    FcResult ownResult = FcResultNoMatch;
    const Pattern expected(ownMatch(nullptr, p.get(), &ownResult));
    ASSERT_TRUE(expected);
    const FontMatchCounts before = fontMatchCounts();
    for (int i = 0; i < 3; ++i) {
        FcResult result = FcResultNoMatch;
        const Pattern answer(FcFontMatch(nullptr, p.get(), &result));
        ASSERT_TRUE(answer);
        EXPECT_EQ(result, ownResult);
        EXPECT_EQ(text(answer.get()), text(expected.get()));
    }
    EXPECT_EQ(fontMatchCounts().matched, before.matched + 1);
    EXPECT_EQ(fontMatchCounts().served, before.served + 2);

    FcResult sortResult = FcResultNoMatch;
    FcFontSet *ownSet = ownSort(nullptr, p.get(), FcFalse, nullptr, &sortResult);
    ASSERT_NE(ownSet, nullptr);
    const QByteArray ownOrder = filesInOrder(ownSet);
    const int ownCount = ownSet->nfont;
    FcFontSetDestroy(ownSet);
    for (FcBool trim : {FcFalse, FcFalse, FcTrue}) {
        FcResult result = FcResultNoMatch;
        FcFontSet *set = FcFontSort(nullptr, p.get(), trim, nullptr, &result);
        ASSERT_NE(set, nullptr);
        if (!trim)
            EXPECT_EQ(filesInOrder(set), ownOrder);
        else
            EXPECT_LE(set->nfont, ownCount);
        FcFontSetDestroy(set);
    }
}

// Weak and strong values match differently, so a pattern that differs from a kept one
// only in a binding is matched anew.
TEST(FontMatchCache, APatternDifferingOnlyInABindingIsMatchedAnew) {
    Pattern strong(FcPatternCreate());
    Pattern weak(FcPatternCreate());
    FcValue family{};
    family.type = FcTypeString;
    family.u.s = reinterpret_cast<const FcChar8 *>("monospace");
    FcPatternAdd(strong.get(), FC_FAMILY, family, FcTrue);
    FcPatternAddWeak(weak.get(), FC_FAMILY, family, FcTrue);
    FcPatternAddDouble(strong.get(), FC_PIXEL_SIZE, 21.5);
    FcPatternAddDouble(weak.get(), FC_PIXEL_SIZE, 21.5);

    const FontMatchCounts before = fontMatchCounts();
    askMatch(strong.get());
    askMatch(weak.get());
    EXPECT_EQ(fontMatchCounts().matched, before.matched + 2);
    EXPECT_EQ(fontMatchCounts().served, before.served);
}

// A font added to the configuration changes the answer at once, whether added by its
// file or, as Qt adds one from memory, straight into the set of application fonts:
// nothing kept from before the change is given after it.
TEST(FontMatchCache, AFontAddedChangesTheAnswerAtOnce) {
    Pattern any(FcPatternCreate());
    FcPatternAddBool(any.get(), FC_SCALABLE, FcTrue);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, any.get(), objects);
    FcObjectSetDestroy(objects);
    QByteArray source;
    for (int i = 0; fonts && i < fonts->nfont && source.isEmpty(); ++i) {
        const QByteArray file = fileOf(fonts->fonts[i]);
        if (file.endsWith(".ttf"))
            source = file;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (source.isEmpty())
        GTEST_SKIP() << "no TrueType font installed";
    QTemporaryDir dir;
    for (const bool likeQt : {false, true}) {
        SCOPED_TRACE(likeQt ? "into the application set" : "by its file");
        const QString copy =
            dir.filePath(likeQt ? QStringLiteral("set.ttf") : QStringLiteral("file.ttf"));
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(source), copy));
        const QByteArray copyPath = QFile::encodeName(copy);
        const auto *copyName = reinterpret_cast<const FcChar8 *>(copyPath.constData());

        Pattern p = asked("serif:pixelsize=15");
        FcPatternAddString(p.get(), FC_FILE, copyName);
        FcResult result = FcResultNoMatch;
        for (int i = 0; i < 2; ++i) {
            const Pattern before(FcFontMatch(nullptr, p.get(), &result));
            ASSERT_TRUE(before);
            EXPECT_NE(fileOf(before.get()), copyPath);
        }
        if (likeQt) {
            FcFontSet *application = FcConfigGetFonts(nullptr, FcSetApplication);
            if (!application) {
                FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(":/none"));
                application = FcConfigGetFonts(nullptr, FcSetApplication);
            }
            ASSERT_NE(application, nullptr);
            // The set is made before the answers the test keeps.
            for (int i = 0; i < 2; ++i)
                askMatch(p.get());
            int count = 0;
            FcPattern *font = FcFreeTypeQuery(copyName, 0, nullptr, &count);
            ASSERT_NE(font, nullptr);
            ASSERT_TRUE(FcFontSetAdd(application, font));
        } else {
            ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, copyName));
        }
        const Pattern after(FcFontMatch(nullptr, p.get(), &result));
        FcConfigAppFontClear(nullptr);
        ASSERT_TRUE(after);
        EXPECT_EQ(fileOf(after.get()), copyPath);
    }
}

// The patterns asked are written so that the next start's matching ahead builds the very
// same ones: asked again, they are served without a match of their own. Lines that do not
// read back are passed over.
TEST(FontMatchCache, RecordedPatternsMatchedAheadServeTheSameAsks) {
    const Pattern matched = asked("sans-serif:pixelsize=33:weight=80");
    const Pattern sorted = asked("serif:pixelsize=12.75");
    Pattern weakToo(FcPatternDuplicate(matched.get()));
    FcValue lang{};
    lang.type = FcTypeString;
    lang.u.s = reinterpret_cast<const FcChar8 *>("ja,en");
    FcPatternAddWeak(weakToo.get(), FC_FAMILY, lang, FcFalse);
    askMatch(matched.get());
    askMatch(weakToo.get());
    askSort(sorted.get());

    // Taken at once from two threads, both get the same lines.
    QByteArray elsewhere;
    std::thread other([&] { elsewhere = recordedFontPatterns(); });
    const QByteArray lines = recordedFontPatterns();
    other.join();
    EXPECT_EQ(elsewhere, lines);
    EXPECT_TRUE(lines.startsWith("match\t") || lines.contains("\nmatch\t"));
    EXPECT_TRUE(lines.contains("\nsort\t") || lines.startsWith("sort\t"));
    EXPECT_EQ(recordedFontPatterns(), lines);

    forgetFontMatches();
    const QByteArray unreadable[] = {"nonsense",
                                     "match\tfamily",
                                     "match\tfamily=",
                                     "match\tpixelsize=ssabc",
                                     "match\tpixelsize=sdnot-a-number",
                                     "match\tfamily=xsFoo",
                                     "match\tspacing=sbseven",
                                     "sort-trimmed\t=si3",
                                     QByteArray(5000, '\t')};
    QByteArray file;
    for (const QByteArray &line : unreadable)
        file += line + '\n';
    matchFontPatternsAhead(file + lines, 2);
    QThreadPool::globalInstance()->waitForDone();

    const FontMatchCounts before = fontMatchCounts();
    askMatch(matched.get());
    askMatch(weakToo.get());
    askSort(sorted.get());
    EXPECT_EQ(fontMatchCounts().matched, before.matched);
    EXPECT_EQ(fontMatchCounts().served, before.served + 3);
}

// The fill's list made ahead is fontconfig's own to the font and the order, with the
// application's fonts (copies of installed ones, as the program's own Noto Sans is) in
// their places; another list asked meanwhile leaves it for the fill, and a change of the
// system's fonts since has the fill's list made anew.
TEST(FontMatchCache, TheFillsListMadeAheadIsFontconfigsOwnWithTheApplicationsFontsInPlace) {
    const QList<QByteArray> sources = someTrueTypeFiles(5);
    if (sources.size() < 2)
        GTEST_SKIP() << "fewer than two TrueType fonts installed";
    QTemporaryDir dir;
    FcFontSet *application = FcConfigGetFonts(nullptr, FcSetApplication);
    if (!application) {
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(":/none"));
        application = FcConfigGetFonts(nullptr, FcSetApplication);
    }
    ASSERT_NE(application, nullptr);
    const QtsList qts;
    for (const int added : {0, 1, int(sources.size())}) {
        SCOPED_TRACE(added);
        forgetFontMatches();
        listFontsAhead();
        // As Qt adds its application fonts from memory, after the list was begun.
        for (int i = 0; i < added; ++i) {
            const QString copy = dir.filePath(QStringLiteral("added-%1-%2.ttf").arg(added).arg(i));
            ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(sources[i]), copy));
            const QByteArray path = QFile::encodeName(copy);
            int count = 0;
            FcPattern *font = FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(path.constData()),
                                              0, nullptr, &count);
            ASSERT_NE(font, nullptr);
            ASSERT_TRUE(FcFontSetAdd(application, font));
        }
        Pattern any(FcPatternCreate());
        std::unique_ptr<FcObjectSet, ObjectSetDeleter> files(FcObjectSetBuild(FC_FILE, nullptr));
        const FontSet other(FcFontList(nullptr, any.get(), files.get()));
        ASSERT_TRUE(other);
        const int before = fontMatchCounts().listsServed;
        const FontSet served = qts.served();
        EXPECT_EQ(fontMatchCounts().listsServed, before + 1);
        expectSameList(served.get(), qts.fontconfigs().get());
        // Once only: the next list is fontconfig's.
        const FontSet again = qts.served();
        EXPECT_EQ(fontMatchCounts().listsServed, before + 1);
        expectSameList(again.get(), served.get());
        FcConfigAppFontClear(nullptr);
        application = FcConfigGetFonts(nullptr, FcSetApplication);
        if (!application) {
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(":/none"));
            application = FcConfigGetFonts(nullptr, FcSetApplication);
        }
    }

    listFontsAhead();
    // A configuration read into the current one, which adds nothing.
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(
        FcConfigGetCurrent(), reinterpret_cast<const FcChar8 *>("<fontconfig></fontconfig>"),
        FcFalse));
    const int before = fontMatchCounts().listsServed;
    const FontSet served = qts.served();
    EXPECT_EQ(fontMatchCounts().listsServed, before);
    expectSameList(served.get(), qts.fontconfigs().get());
}

// While the served list lives, the language asks about its fonts' sets are answered as
// fontconfig answers them, the second time from what the first ask found: Qt's languages,
// ones fontconfig has no table for, a language whose text changes at the same address, and
// a set of the caller's own that changes between asks.
TEST(FontMatchCache, TheServedListsLanguageAnswersAreFontconfigsOwn) {
    using LangFunction = FcLangResult (*)(const FcLangSet *, const FcChar8 *);
    const auto own = fontconfigsOwn<LangFunction>("FcLangSetHasLang");
    ASSERT_NE(own, nullptr);
    forgetFontMatches();
    listFontsAhead();
    const QtsList qts;
    FontSet served = qts.served();
    ASSERT_TRUE(served);
    const char *languages[] = {"en",    "el",    "ru", "hy",      "he", "ar",    "syr",  "div",
                               "hi",    "bn",    "pa", "gu",      "or", "ta",    "te",   "kn",
                               "ml",    "si",    "th", "lo",      "bo", "my",    "ka",   "km",
                               "zh-cn", "zh-tw", "ja", "ko",      "vi", "sga",   "non",  "nqo",
                               "",      "xx-yy", "EN", "sr-latn", "zh", "pt-BR", "de-de"};
    const auto lang = [](const char *text) { return reinterpret_cast<const FcChar8 *>(text); };
    const int before = fontMatchCounts().langAnswersKept;
    int asks = 0;
    int unlike = 0;
    // As the fill takes them, in the list's order; then again, out of it.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < served->nfont; ++i) {
            FcLangSet *set = nullptr;
            if (FcPatternGetLangSet(served->fonts[i], FC_LANG, 0, &set) != FcResultMatch)
                continue;
            for (const char *language : languages) {
                asks += pass == 0 ? 1 : 0;
                unlike += FcLangSetHasLang(set, lang(language)) == own(set, lang(language)) ? 0 : 1;
            }
            char changing[8] = "ja";
            const FcLangResult japanese = FcLangSetHasLang(set, lang(changing));
            std::strcpy(changing, "ar");
            unlike += FcLangSetHasLang(set, lang(changing)) == own(set, lang("ar")) ? 0 : 1;
            unlike += japanese == own(set, lang("ja")) ? 0 : 1;
        }
    }
    EXPECT_EQ(unlike, 0);

    FcLangSet *mine = FcLangSetCreate();
    ASSERT_NE(mine, nullptr);
    FcLangSetAdd(mine, lang("fr"));
    EXPECT_EQ(FcLangSetHasLang(mine, lang("de")), FcLangDifferentLang);
    FcLangSetAdd(mine, lang("de"));
    EXPECT_EQ(FcLangSetHasLang(mine, lang("de")), FcLangEqual);
    FcLangSetDestroy(mine);

    served.reset();
    // Every font has a set, and in the list's order all but each distinct set's first ask
    // of a language were kept.
    EXPECT_GT(fontMatchCounts().langAnswersKept - before, asks / 2);
}

// The system's list made in parts from the order a list before kept is fontconfig's own;
// an order that no longer holds, in any of the ways a kept file can go wrong, is found out,
// and the list is made whole and its order kept anew.
TEST(FontMatchCache, TheListMadeInPartsFromTheOrderKeptIsFontconfigsOwn) {
    const FcFontSet *system = FcConfigGetFonts(nullptr, FcSetSystem);
    const int parts = std::min(4, int(std::thread::hardware_concurrency()) / 2);
    if (!system || system->nfont < 256 || parts < 2)
        GTEST_SKIP() << "too few fonts or cores to list in parts";
    QTemporaryDir dir;
    const std::string order =
        QFile::encodeName(dir.filePath(QStringLiteral("order"))).toStdString();
    const QtsList qts;
    const FontSet own = qts.fontconfigs();
    // Made whole, then in parts; `inParts` says which is expected.
    const auto listedAs = [&](bool inParts) {
        forgetFontMatches();
        const int before = fontMatchCounts().listsInParts;
        listFontsAhead(order);
        EXPECT_EQ(fontMatchCounts().listsInParts, before + (inParts ? 1 : 0));
        const FontSet served = qts.served();
        expectSameList(served.get(), own.get());
    };
    listedAs(false);
    QFile kept(QString::fromStdString(order));
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArrayList lines = kept.readAll().split('\n');
    kept.close();
    ASSERT_EQ(lines.size(), system->nfont + 2); // the header, a line a font, the last end
    listedAs(true);

    const auto joined = [](QByteArrayList l) { return l.join('\n'); };
    // The last font of the first part and the first of the second swapped: each part is
    // still in its own order, only the pair listed across the parts shows it.
    const int bound = system->nfont / parts;
    QByteArrayList acrossParts = lines;
    acrossParts.swapItemsAt(bound, bound + 1);
    QByteArrayList otherFont = lines;
    otherFont[5] = otherFont[5].left(otherFont[5].indexOf(' ')) + " 1234abcd";
    QByteArrayList twice = lines;
    twice[7] = twice[8];
    QByteArrayList otherCount = lines;
    otherCount[0] = "quillnest font list order 1 " + QByteArray::number(system->nfont + 1);
    QByteArrayList cut = lines.mid(0, lines.size() / 2);
    const QByteArray kinds[] = {joined(acrossParts),
                                joined(otherFont),
                                joined(twice),
                                joined(otherCount),
                                joined(cut),
                                "not an order\n",
                                ""};
    for (const QByteArray &text : kinds) {
        SCOPED_TRACE(text.left(60).toStdString());
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write(text);
        kept.close();
        listedAs(false);
        listedAs(true);
    }
}

// A font read ahead gives the registration that follows fontconfig's own pattern of it,
// named by the file asked for; the same bytes elsewhere in memory, another face, or a font
// never read ahead are read by fontconfig as asked.
TEST(FontMatchCache, AFontReadAheadGivesFontconfigsOwnPattern) {
    using QueryFunction = FcPattern *(*)(FT_Face, const FcChar8 *, unsigned int, FcBlanks *);
    const auto own = fontconfigsOwn<QueryFunction>("FcFreeTypeQueryFace");
    ASSERT_NE(own, nullptr);
    const QList<QByteArray> files = someTrueTypeFiles(3);
    if (files.size() < 2)
        GTEST_SKIP() << "fewer than two TrueType fonts installed";
    // Kept in place for the process, as the program's own fonts are.
    static auto *bytes = new std::vector<QByteArray>;
    std::vector<std::pair<const void *, std::size_t>> ahead;
    for (const QByteArray &file : files) {
        QFile read(QString::fromLocal8Bit(file));
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        bytes->push_back(read.readAll());
    }
    for (const QByteArray &b : *bytes)
        ahead.emplace_back(b.constData(), std::size_t(b.size()));
    // The last font is left to fontconfig.
    ahead.pop_back();
    queryFontFacesAhead(ahead);
    queryFontFacesAhead(ahead); // a second call reads nothing again

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const auto queried = [&](const QByteArray &data, const char *file, unsigned int id,
                             bool servedAhead) {
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(data.constData()),
                                     FT_Long(data.size()), 0, &face),
                  0);
        const auto name = reinterpret_cast<const FcChar8 *>(file);
        const int before = fontMatchCounts().facesServedAhead;
        Pattern served(FcFreeTypeQueryFace(face, name, id, nullptr));
        EXPECT_EQ(fontMatchCounts().facesServedAhead, before + (servedAhead ? 1 : 0));
        Pattern fontconfigs(own(face, name, id, nullptr));
        ASSERT_TRUE(served && fontconfigs);
        EXPECT_TRUE(FcPatternEqual(served.get(), fontconfigs.get()))
            << text(served.get()).left(200).constData() << "\n"
            << text(fontconfigs.get()).left(200).constData();
        FT_Done_Face(face);
    };
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        SCOPED_TRACE(files[qsizetype(i)].constData());
        const QByteArray &data = (*bytes)[i];
        const bool readAhead = i + 1 < bytes->size();
        for (const char *file : {":qmemoryfonts/3", "", "/tmp/a font.ttf"})
            queried(data, file, 0, readAhead);
        queried(data, ":qmemoryfonts/3", 1, false); // only the first face is read ahead
        // The same bytes copied elsewhere.
        const QByteArray copy(data.constData(), data.size());
        queried(copy, ":qmemoryfonts/4", 0, false);
    }
    FT_Done_FreeType(library);

    // As Qt registers a font from memory.
    const int before = fontMatchCounts().facesServedAhead;
    const int id = QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(bytes->front().constData(), bytes->front().size()));
    ASSERT_GE(id, 0);
    EXPECT_EQ(fontMatchCounts().facesServedAhead, before + 1);
    EXPECT_FALSE(QFontDatabase::applicationFontFamilies(id).isEmpty());
    QFontDatabase::removeApplicationFont(id);
}

// A thread that keeps the list served it destroys frees it once it says so, and only that
// thread: a list destroyed elsewhere, or after the keeping ended, goes to the pool as before.
TEST(FontMatchCache, AServedListIsKeptOnlyByTheThreadThatKeepsIt) {
    const QtsList qts;
    const int before = fontMatchCounts().servedListsKept;
    forgetFontMatches();
    listFontsAhead();
    std::thread([&qts] {
        keepServedFontListHere();
        FontSet served = qts.served();
        ASSERT_TRUE(served);
        served.reset();
        destroyServedFontListKept();
    }).join();
    EXPECT_EQ(fontMatchCounts().servedListsKept, before + 1);
    // Kept on another thread only.
    listFontsAhead();
    std::thread([] { keepServedFontListHere(); }).join();
    FontSet served = qts.served();
    ASSERT_TRUE(served);
    served.reset();
    // Kept no longer once destroyed.
    listFontsAhead();
    keepServedFontListHere();
    destroyServedFontListKept();
    served = qts.served();
    served.reset();
    EXPECT_EQ(fontMatchCounts().servedListsKept, before + 1);
    QThreadPool::globalInstance()->waitForDone();
}

// Qt's own fill takes the list the warm-up made: in a process of its own, whose font
// database has not filled yet.
TEST(FontMatchCache, QtsFillTakesTheListTheWarmUpMade) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startFontconfigWarmUp();
            awaitFontconfigWarmUp();
            (void)QFontDatabase::families();
            std::exit(fontMatchCounts().listsServed == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qn
