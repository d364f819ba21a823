#include "engine/font_match_cache.h"

#include "engine/thread_heap.h"

#include <QByteArrayList>
#include <QThreadPool>

#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The program's own definitions of these fontconfig functions come first in the process's
// symbol lookup (the engine is the host's first library), so Qt's calls reach them; each
// hands on to fontconfig's own, found after the engine.

namespace qn {
namespace {

template <typename Function> Function fontconfigOwn(const char *name) {
    void *found = dlsym(RTLD_NEXT, name);
    if (!found) {
        if (void *library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_GLOBAL))
            found = dlsym(library, name);
    }
    if (!found) {
        std::fprintf(stderr, "fontconfig: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// Fontconfig's own definition of a function the engine defines too, looked up once.
template <auto Function> decltype(Function) own(const char *name) {
    static const auto found = fontconfigOwn<decltype(Function)>(name);
    return found;
}
#define QN_OWN(name) ::qn::own<&::name>(#name)

enum class Kind { match, sort, sortTrimmed };

constexpr std::size_t kMostKept = 512;
constexpr std::size_t kMostRecorded = 96;
constexpr int kMostAhead = 96;

// Equal values with equal bindings, object by object: fontconfig's own FcPatternEqual
// leaves the bindings out, yet a weak family matches unlike a strong one.
bool samePattern(const FcPattern *a, const FcPattern *b) {
    if (FcPatternObjectCount(a) != FcPatternObjectCount(b))
        return false;
    FcPatternIter ia;
    FcPatternIter ib;
    FcPatternIterStart(a, &ia);
    FcPatternIterStart(b, &ib);
    bool moreA = FcPatternIterIsValid(a, &ia);
    bool moreB = FcPatternIterIsValid(b, &ib);
    while (moreA && moreB) {
        if (std::strcmp(FcPatternIterGetObject(a, &ia), FcPatternIterGetObject(b, &ib)) != 0)
            return false;
        const int count = FcPatternIterValueCount(a, &ia);
        if (count != FcPatternIterValueCount(b, &ib))
            return false;
        for (int i = 0; i < count; ++i) {
            FcValue va;
            FcValue vb;
            FcValueBinding ba = FcValueBindingStrong;
            FcValueBinding bb = FcValueBindingStrong;
            if (FcPatternIterGetValue(a, &ia, i, &va, &ba) != FcResultMatch ||
                FcPatternIterGetValue(b, &ib, i, &vb, &bb) != FcResultMatch)
                return false;
            if (ba != bb || va.type != vb.type || !FcValueEqual(va, vb))
                return false;
        }
        moreA = FcPatternIterNext(a, &ia);
        moreB = FcPatternIterNext(b, &ib);
    }
    return moreA == moreB;
}

FcFontSet *sharedSet(const FcFontSet *from) {
    FcFontSet *set = FcFontSetCreate();
    if (!set)
        return nullptr;
    for (int i = 0; i < from->nfont; ++i) {
        FcPatternReference(from->fonts[i]);
        if (!QN_OWN(FcFontSetAdd)(set, from->fonts[i]))
            FcPatternDestroy(from->fonts[i]);
    }
    return set;
}

struct Kept {
    Kind kind;
    FcChar32 hash;
    FcPattern *asked;
    FcPattern *matched;
    FcFontSet *sorted;
    FcResult result;
    bool recorded = false;
};

struct Recorded {
    Kind kind;
    FcPattern *asked; // a reference of its own
};

struct Cache {
    std::mutex lock;
    // Held through a taking of the recorded patterns, so that a second one waits for
    // the first one's lines instead of writing its own empty ones.
    std::mutex taking;
    std::vector<Kept> kept;
    std::vector<Recorded> recorded;
    bool recording = true;
    std::optional<QByteArray> recordedLines;
    // Bumped before and after every change of fontconfig's fonts or configuration; an
    // answer is kept only when no change began or ended while it was worked out.
    unsigned generation = 0;
    int changing = 0;
    // Bumped by every change but those of the application's fonts: what the system's own
    // fonts list as holds until it moves.
    unsigned systemChanges = 0;
    // The list last served to Qt's fill, until the fill destroys it; apart from the lock,
    // which is held through destroying what is kept.
    std::atomic<FcFontSet *> servedList{nullptr};
    FontMatchCounts counts;

    Kept *find(Kind kind, FcChar32 hash, const FcPattern *asked) {
        for (Kept &k : kept)
            if (k.kind == kind && k.hash == hash && samePattern(k.asked, asked))
                return &k;
        return nullptr;
    }
    void note(Kept &k, bool ahead) {
        if (ahead || k.recorded || !recording || recorded.size() >= kMostRecorded)
            return;
        k.recorded = true;
        FcPatternReference(k.asked);
        recorded.push_back({k.kind, k.asked});
    }
    void forget() {
        for (Kept &k : kept) {
            FcPatternDestroy(k.asked);
            if (k.matched)
                FcPatternDestroy(k.matched);
            if (k.sorted)
                FcFontSetDestroy(k.sorted);
        }
        kept.clear();
    }
};

// Never destroyed: Qt's last font calls may come from other static destructors.
Cache &cache() {
    static Cache *kept = new Cache;
    return *kept;
}

__attribute__((tls_model("initial-exec"))) thread_local bool t_matchingAhead = false;

FcChar32 hashOf(Kind kind, const FcPattern *asked) {
    return FcPatternHash(asked) * 31u + static_cast<FcChar32>(kind);
}

// The generation an answer worked out now may be kept under, or none while a change runs.
std::optional<unsigned> keepableGeneration(Cache &c) {
    if (c.changing != 0)
        return std::nullopt;
    return c.generation;
}

// Where a kept entry holds each kind of answer, and how a caller gets a copy of its own:
// a match's pattern is the caller's to change, a sort's patterns are shared, as
// fontconfig's own sorts share them.
struct MatchAnswer {
    static FcPattern *&in(Kept &k) { return k.matched; }
    static FcPattern *copy(FcPattern *p) { return FcPatternDuplicate(p); }
};

struct SortAnswer {
    static FcFontSet *&in(Kept &k) { return k.sorted; }
    static FcFontSet *copy(const FcFontSet *s) { return sharedSet(s); }
};

template <typename Answer, typename Work>
auto answerKept(Kind kind, FcPattern *asked, FcResult *result, Work work) {
    Cache &c = cache();
    const bool ahead = t_matchingAhead;
    const FcChar32 hash = hashOf(kind, asked);
    std::optional<unsigned> generation;
    {
        std::lock_guard guard(c.lock);
        generation = keepableGeneration(c);
        if (generation) {
            if (Kept *k = c.find(kind, hash, asked)) {
                c.note(*k, ahead);
                if (!ahead)
                    ++c.counts.served;
                if (result)
                    *result = k->result;
                auto *kept = Answer::in(*k);
                return kept ? Answer::copy(kept) : nullptr;
            }
        }
        if (!ahead)
            ++c.counts.matched;
    }
    FcResult found = FcResultNoMatch;
    auto *answer = work(&found);
    if (result)
        *result = found;
    std::lock_guard guard(c.lock);
    if (!generation || keepableGeneration(c) != generation || c.kept.size() >= kMostKept)
        return answer;
    Kept *k = c.find(kind, hash, asked);
    if (!k) {
        c.kept.push_back({kind, hash, FcPatternDuplicate(asked), nullptr, nullptr, found});
        k = &c.kept.back();
        Answer::in(*k) = answer ? Answer::copy(answer) : nullptr;
    }
    c.note(*k, ahead);
    return answer;
}

FcPattern *matchKept(FcPattern *asked, FcResult *result) {
    return answerKept<MatchAnswer>(Kind::match, asked, result, [&](FcResult *found) {
        return QN_OWN(FcFontMatch)(nullptr, asked, found);
    });
}

FcFontSet *sortKept(FcPattern *asked, FcBool trim, FcResult *result) {
    return answerKept<SortAnswer>(
        trim ? Kind::sortTrimmed : Kind::sort, asked, result,
        [&](FcResult *found) { return QN_OWN(FcFontSort)(nullptr, asked, trim, nullptr, found); });
}

enum class Changed { anything, applicationFonts };

// Runs a change of fontconfig's fonts or configuration with nothing kept across it.
template <typename Change> auto changingFonts(Change change, Changed what = Changed::anything) {
    Cache &c = cache();
    const bool system = what == Changed::anything;
    {
        std::lock_guard guard(c.lock);
        ++c.changing;
        ++c.generation;
        c.systemChanges += system ? 1 : 0;
        c.forget();
    }
    struct Done {
        Cache &c;
        bool system;
        ~Done() {
            std::lock_guard guard(c.lock);
            --c.changing;
            ++c.generation;
            c.systemChanges += system ? 1 : 0;
            c.forget();
        }
    } done{c, system};
    return change();
}

// Destroys a set of which some patterns were handed on (left null).
void destroyRest(FcFontSet *set) {
    int kept = 0;
    for (int i = 0; i < set->nfont; ++i)
        if (set->fonts[i])
            set->fonts[kept++] = set->fonts[i];
    set->nfont = kept;
    FcFontSetDestroy(set);
}

// Qt's font database starts its fill with one list of every font, 8 ms with 1,868 of them,
// the application's own few among them. The system's part is listed ahead, beside the
// application's set-up; Qt's call then lists only the application's fonts and puts each
// where fontconfig's own list would have it: fontconfig orders a list by a hash of each
// font's listed values, kept past the system's fonts, so a font's place among them is
// found by listing it with one of them at a time. The database registers fonts in the
// order listed, and a later duplicate replaces an earlier one, so the order must be the
// same. Anything unlike what was listed ahead (another configuration, a change of the
// system's fonts, another pattern) is listed by fontconfig as asked.
struct ListAhead {
    // Held through a listing, so that a second one waits for the first.
    std::mutex listing;
    std::mutex lock;
    std::condition_variable done;
    bool running = false;
    FcConfig *config = nullptr; // a reference of its own
    const FcFontSet *system = nullptr;
    int systemFonts = 0;
    unsigned systemChanges = 0;
    FcPattern *asked = nullptr;
    std::vector<std::string> objects;
    FcFontSet *listed = nullptr;

    void drop() {
        if (listed)
            destroyRest(listed);
        if (asked)
            FcPatternDestroy(asked);
        if (config)
            FcConfigDestroy(config);
        listed = nullptr;
        asked = nullptr;
        config = nullptr;
        objects.clear();
    }
};

// Never destroyed, as the cache: the warm-up's thread may still list at exit.
ListAhead &listAhead() {
    static ListAhead *ahead = new ListAhead;
    return *ahead;
}

// The values Qt's font database lists, as its fill asks for them.
constexpr const char *kQtListedObjects[] = {FC_FAMILY,  FC_STYLE,      FC_WEIGHT,    FC_SLANT,
                                            FC_SPACING, FC_FILE,       FC_INDEX,     FC_LANG,
                                            FC_CHARSET, FC_FOUNDRY,    FC_SCALABLE,  FC_PIXEL_SIZE,
                                            FC_WIDTH,   FC_FAMILYLANG, FC_CAPABILITY};

// Sorted: a set keeps its names in the order of their copies' addresses, and a list's
// fonts hold their values in the order of fontconfig's objects whatever that order is.
std::vector<std::string> objectNames(const FcObjectSet *os) {
    std::vector<std::string> names;
    for (int i = 0; i < os->nobject; ++i)
        names.emplace_back(os->objects[i] ? os->objects[i] : "");
    std::sort(names.begin(), names.end());
    return names;
}

std::string fileKey(const FcPattern *p) {
    FcChar8 *file = nullptr;
    int index = 0;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file)
        return {};
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    return std::string(reinterpret_cast<const char *>(file)) + '\0' + std::to_string(index);
}

bool listsFile(const FcFontSet *set, const std::string &key) {
    for (int i = 0; i < set->nfont; ++i)
        if (fileKey(set->fonts[i]) == key)
            return true;
    return false;
}

// Hands the patterns of `from` over to `to`, in order, leaving `from` empty.
bool moveFonts(FcFontSet *from, FcFontSet *to, int begin, int end) {
    for (int i = begin; i < end; ++i) {
        if (!QN_OWN(FcFontSetAdd)(to, from->fonts[i]))
            return false;
        from->fonts[i] = nullptr;
    }
    return true;
}

// Whether `application` comes before `system` when fontconfig lists the two, the system's
// set first; nullopt when the list is not two fonts.
std::optional<bool> listedBefore(FcConfig *config, const FcPattern *application,
                                 const FcPattern *system, FcObjectSet *os, FcPattern *any) {
    FcFontSet *first = FcFontSetCreate();
    FcFontSet *second = FcFontSetCreate();
    std::optional<bool> before;
    if (first && second) {
        FcPatternReference(const_cast<FcPattern *>(system));
        FcPatternReference(const_cast<FcPattern *>(application));
        const bool added = QN_OWN(FcFontSetAdd)(first, const_cast<FcPattern *>(system));
        if (!added)
            FcPatternDestroy(const_cast<FcPattern *>(system));
        const bool addedToo = QN_OWN(FcFontSetAdd)(second, const_cast<FcPattern *>(application));
        if (!addedToo)
            FcPatternDestroy(const_cast<FcPattern *>(application));
        FcFontSet *sets[] = {first, second};
        FcFontSet *both =
            added && addedToo ? QN_OWN(FcFontSetList)(config, sets, 2, any, os) : nullptr;
        if (both && both->nfont == 2) {
            const std::string one = fileKey(both->fonts[0]);
            if (one == fileKey(application))
                before = true;
            else if (one == fileKey(system))
                before = false;
        }
        if (both)
            FcFontSetDestroy(both);
    }
    if (first)
        FcFontSetDestroy(first);
    if (second)
        FcFontSetDestroy(second);
    return before;
}

// The system's list with the application's fonts put in their places, or none.
FcFontSet *mergedList(ListAhead &a, FcConfig *config, FcFontSet *application, FcPattern *p,
                      FcObjectSet *os) {
    FcFontSet *extra = application && application->nfont > 0
                           ? QN_OWN(FcFontSetList)(config, &application, 1, p, os)
                           : FcFontSetCreate();
    if (!extra)
        return nullptr;
    FcPattern *any = FcPatternCreate();
    std::vector<int> places;
    bool sound = any != nullptr;
    for (int j = 0; sound && j < extra->nfont; ++j) {
        // A file of the system's listed again would be left out of fontconfig's list; Qt's
        // fonts from memory are named by a path no file has (":/…", ":qmemoryfonts/…").
        const std::string key = fileKey(extra->fonts[j]);
        sound = !key.empty() && (key.front() == ':' || !listsFile(a.listed, key));
        int low = places.empty() ? 0 : places.back();
        int high = a.listed->nfont;
        while (sound && low < high) {
            const int middle = low + (high - low) / 2;
            const std::optional<bool> before =
                listedBefore(config, extra->fonts[j], a.listed->fonts[middle], os, any);
            sound = before.has_value();
            if (before.value_or(false))
                high = middle;
            else
                low = middle + 1;
        }
        places.push_back(low);
    }
    if (any)
        FcPatternDestroy(any);
    FcFontSet *merged = sound ? FcFontSetCreate() : nullptr;
    int from = 0;
    for (int j = 0; merged && j < extra->nfont; ++j) {
        if (!moveFonts(a.listed, merged, from, places[std::size_t(j)]) ||
            !moveFonts(extra, merged, j, j + 1)) {
            FcFontSetDestroy(merged);
            merged = nullptr;
        }
        from = places[std::size_t(j)];
    }
    if (merged && !moveFonts(a.listed, merged, from, a.listed->nfont)) {
        FcFontSetDestroy(merged);
        merged = nullptr;
    }
    destroyRest(extra);
    return merged;
}

// Qt's fill asks whether each listed font's language set holds each of 33 writing systems'
// languages: 62,000 asks and 2.7 ms on a machine whose 1,868 fonts have 43 distinct sets.
// While the list served lives its sets stay as they are, so on the thread it was served
// to, an answer is kept per distinct set and language. Only a set the fill has just taken
// from one of the list's fonts, in the list's order, is answered so; any other, or a
// language past the first 64, is asked of fontconfig.
struct LangAnswers {
    static constexpr std::size_t kMostLangs = 64;
    const FcFontSet *list = nullptr;
    int nextFont = 0;                 // the fill takes the fonts' sets in the list's order
    const FcLangSet *taken = nullptr; // the set of the font the fill is at
    const FcLangSet *classed = nullptr;
    std::size_t takenClass = 0;
    std::vector<std::pair<FcChar32, FcLangSet *>> classes; // a copy of each distinct set
    std::vector<std::string> langs;
    std::vector<const FcChar8 *> langAt;
    std::vector<signed char> answers; // classes × kMostLangs, -1 until asked
    std::size_t next = 0;             // Qt asks the languages in the same order for every font
    int kept = 0;

    explicit LangAnswers(const FcFontSet *served)
        : list(served) {}
    ~LangAnswers() {
        for (auto &[hash, set] : classes)
            FcLangSetDestroy(set);
    }

    void tookSet(const FcPattern *font, const FcLangSet *set) {
        if (nextFont < list->nfont && list->fonts[nextFont] == font) {
            ++nextFont;
            taken = set;
        } else {
            taken = nullptr;
        }
    }

    std::optional<std::size_t> classOf(const FcLangSet *set) {
        if (set == classed)
            return takenClass;
        const FcChar32 hash = FcLangSetHash(set);
        std::size_t k = 0;
        while (k < classes.size() &&
               (classes[k].first != hash || !FcLangSetEqual(classes[k].second, set)))
            ++k;
        if (k == classes.size()) {
            FcLangSet *copy = FcLangSetCopy(set);
            if (!copy)
                return std::nullopt;
            classes.emplace_back(hash, copy);
            answers.resize(classes.size() * kMostLangs, -1);
        }
        classed = set;
        takenClass = k;
        return k;
    }

    // A language's text is checked too: the same address may hold another one by now.
    // Compared here, not by strcmp, whose set-up cost more than the rest of an ask.
    static bool sameText(const std::string &kept, const FcChar8 *lang) {
        const char *a = kept.c_str();
        const auto *b = reinterpret_cast<const char *>(lang);
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    std::optional<std::size_t> langId(const FcChar8 *lang) {
        // Stepped round without a division: an ask is a few nanoseconds, 60,000 times.
        const std::size_t n = langs.size();
        std::size_t at = next;
        for (std::size_t i = 0; i < n; ++i) {
            if (langAt[at] == lang && sameText(langs[at], lang)) {
                next = at + 1 == n ? 0 : at + 1;
                return at;
            }
            at = at + 1 == n ? 0 : at + 1;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (langs[i] == (const char *)lang)
                return i;
        if (n == kMostLangs)
            return std::nullopt;
        langs.emplace_back((const char *)lang);
        langAt.push_back(lang);
        next = 0;
        return n;
    }

    std::optional<FcLangResult> answer(const FcLangSet *set, const FcChar8 *lang) {
        if (set != taken)
            return std::nullopt;
        const std::optional<std::size_t> k = classOf(set);
        const std::optional<std::size_t> id = k ? langId(lang) : std::nullopt;
        if (!id)
            return std::nullopt;
        signed char &a = answers[*k * kMostLangs + *id];
        if (a < 0)
            a = static_cast<signed char>(QN_OWN(FcLangSetHasLang)(set, lang));
        else
            ++kept;
        return static_cast<FcLangResult>(a);
    }
};

// A plain pointer in the initial TLS block: the fill asks 60,000 times, and a thread_local
// with a destructor would be reached through the dynamic TLS lookup at every ask. Ended
// when the list is destroyed or another is served.
__attribute__((tls_model("initial-exec"))) thread_local LangAnswers *t_langAnswers = nullptr;

void endLangAnswers() {
    if (!t_langAnswers)
        return;
    const int kept = t_langAnswers->kept;
    delete std::exchange(t_langAnswers, nullptr);
    Cache &c = cache();
    std::lock_guard guard(c.lock);
    c.counts.langAnswersKept += kept;
}

// Destroyed on another thread, the list's sets are gone with it.
LangAnswers *liveLangAnswers() {
    if (t_langAnswers && cache().servedList.load(std::memory_order_acquire) != t_langAnswers->list)
        endLangAnswers();
    return t_langAnswers;
}

FcResult langSetTaken(const FcPattern *font, const char *object, int n, FcLangSet **set) {
    const FcResult result = QN_OWN(FcPatternGetLangSet)(font, object, n, set);
    if (LangAnswers *answers = liveLangAnswers())
        answers->tookSet(font, result == FcResultMatch && n == 0 && object &&
                                       std::strcmp(object, FC_LANG) == 0 && set
                                   ? *set
                                   : nullptr);
    return result;
}

FcLangResult keptLangAnswer(const FcLangSet *set, const FcChar8 *lang) {
    if (set && lang)
        if (LangAnswers *answers = liveLangAnswers())
            if (const std::optional<FcLangResult> kept = answers->answer(set, lang))
                return *kept;
    return QN_OWN(FcLangSetHasLang)(set, lang);
}

// Qt's list from the one made ahead, or none; what was made ahead serves one call.
FcFontSet *listServedAhead(FcConfig *config, FcPattern *p, FcObjectSet *os) {
    ListAhead &a = listAhead();
    std::unique_lock guard(a.lock);
    a.done.wait(guard, [&a] { return !a.running; });
    // Another list asked leaves this one for the fill.
    if (!a.listed || config != nullptr || !samePattern(p, a.asked) || objectNames(os) != a.objects)
        return nullptr;
    struct Dropped {
        ListAhead &a;
        ~Dropped() { a.drop(); }
    } dropped{a};
    // As fontconfig's own list begins, then the very configuration and system fonts.
    if (!QN_OWN(FcInitBringUptoDate)())
        return nullptr;
    FcConfig *current = FcConfigGetCurrent();
    const FcFontSet *system = current ? FcConfigGetFonts(current, FcSetSystem) : nullptr;
    if (current != a.config || system != a.system || !system || system->nfont != a.systemFonts)
        return nullptr;
    Cache &c = cache();
    {
        std::lock_guard cacheGuard(c.lock);
        if (c.changing != 0 || c.systemChanges != a.systemChanges)
            return nullptr;
    }
    FcFontSet *merged = mergedList(a, current, FcConfigGetFonts(current, FcSetApplication), p, os);
    if (merged) {
        std::lock_guard cacheGuard(c.lock);
        ++c.counts.listsServed;
        c.servedList.store(merged);
    }
    if (merged) {
        endLangAnswers();
        t_langAnswers = new LangAnswers(merged);
    }
    return merged;
}

// A thread that keeps the list served it destroys, and the list it keeps.
thread_local bool t_keepsServedList = false;
thread_local FcFontSet *t_servedListKept = nullptr;

// The fill destroys its list once registered, 2 to 3 ms of frees on its way: the list
// served is destroyed on the pool instead, or later on the fill's own thread when that
// thread keeps it. Nothing but the fill ever held it.
bool destroyedLater(FcFontSet *set) {
    FcFontSet *served = set;
    if (set == nullptr || !cache().servedList.compare_exchange_strong(served, nullptr))
        return false;
    endLangAnswers();
    if (t_keepsServedList && t_servedListKept == nullptr) {
        t_servedListKept = set;
        Cache &c = cache();
        std::lock_guard guard(c.lock);
        ++c.counts.servedListsKept;
        return true;
    }
    QThreadPool::globalInstance()->start([set] { QN_OWN(FcFontSetDestroy)(set); });
    return true;
}

// One line: the kind, then a tab-separated field per object, "name=" and its values
// joined by commas, each a binding ('s' strong, 'w' weak), a type ('i', 'd', 's', 'b')
// and the value: doubles in hexadecimal, so that they read back exactly, strings
// percent-encoded.
constexpr std::pair<Kind, const char *> kKindWords[] = {
    {Kind::match, "match"}, {Kind::sort, "sort"}, {Kind::sortTrimmed, "sort-trimmed"}};

const char *kindWord(Kind kind) {
    for (const auto &[k, word] : kKindWords)
        if (k == kind)
            return word;
    return "match";
}

std::optional<QByteArray> encodeValue(const FcValue &value, FcValueBinding binding) {
    QByteArray out;
    if (binding == FcValueBindingStrong)
        out += 's';
    else if (binding == FcValueBindingWeak)
        out += 'w';
    else
        return std::nullopt;
    char number[64];
    switch (value.type) {
    case FcTypeInteger:
        out += 'i';
        out += QByteArray::number(value.u.i);
        return out;
    case FcTypeDouble:
        std::snprintf(number, sizeof number, "%a", value.u.d);
        out += 'd';
        out += number;
        return out;
    case FcTypeString:
        out += 's';
        out += QByteArray(reinterpret_cast<const char *>(value.u.s)).toPercentEncoding();
        return out;
    case FcTypeBool:
        out += 'b';
        out += QByteArray::number(value.u.b);
        return out;
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> encodeLine(Kind kind, const FcPattern *asked) {
    QByteArray line = kindWord(kind);
    FcPatternIter it;
    FcPatternIterStart(asked, &it);
    for (bool more = FcPatternIterIsValid(asked, &it); more; more = FcPatternIterNext(asked, &it)) {
        const QByteArray object = FcPatternIterGetObject(asked, &it);
        if (object.isEmpty() || object.contains('=') || object.contains('\t') ||
            object.contains(',') || object.contains('\n'))
            return std::nullopt;
        line += '\t';
        line += object;
        line += '=';
        const int count = FcPatternIterValueCount(asked, &it);
        for (int i = 0; i < count; ++i) {
            FcValue value;
            FcValueBinding binding = FcValueBindingStrong;
            if (FcPatternIterGetValue(asked, &it, i, &value, &binding) != FcResultMatch)
                return std::nullopt;
            const std::optional<QByteArray> encoded = encodeValue(value, binding);
            if (!encoded)
                return std::nullopt;
            if (i > 0)
                line += ',';
            line += *encoded;
        }
    }
    return line;
}

struct Ahead {
    Kind kind;
    FcPattern *asked;
};

bool addValue(FcPattern *pattern, const QByteArray &object, const QByteArray &text) {
    if (text.size() < 2)
        return false;
    const char binding = text[0];
    const char type = text[1];
    const QByteArray body = text.mid(2);
    FcValue value{};
    QByteArray string;
    bool read = true;
    switch (type) {
    case 'i':
        value.type = FcTypeInteger;
        value.u.i = body.toInt(&read);
        break;
    case 'd': {
        value.type = FcTypeDouble;
        char *end = nullptr;
        value.u.d = std::strtod(body.constData(), &end);
        read = !body.isEmpty() && end == body.constData() + body.size();
        break;
    }
    case 's':
        value.type = FcTypeString;
        string = QByteArray::fromPercentEncoding(body);
        if (string.contains('\0'))
            return false;
        value.u.s = reinterpret_cast<const FcChar8 *>(string.constData());
        break;
    case 'b':
        value.type = FcTypeBool;
        value.u.b = body.toInt(&read);
        read = read && value.u.b >= FcFalse && value.u.b <= FcDontCare;
        break;
    default:
        return false;
    }
    if (!read)
        return false;
    if (binding == 's')
        return FcPatternAdd(pattern, object.constData(), value, FcTrue);
    if (binding == 'w')
        return FcPatternAddWeak(pattern, object.constData(), value, FcTrue);
    return false;
}

std::optional<Ahead> decodeLine(const QByteArray &line) {
    const QByteArrayList fields = line.split('\t');
    const auto *named = std::find_if(std::begin(kKindWords), std::end(kKindWords),
                                     [&](const auto &kw) { return fields.front() == kw.second; });
    if (named == std::end(kKindWords))
        return std::nullopt;
    const Kind kind = named->first;
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    for (qsizetype f = 1; f < fields.size(); ++f) {
        const QByteArray &field = fields[f];
        const qsizetype equals = field.indexOf('=');
        bool added = equals > 0;
        if (added) {
            const QByteArray object = field.left(equals);
            for (const QByteArray &value : field.mid(equals + 1).split(','))
                added = added && addValue(pattern, object, value);
        }
        if (!added) {
            FcPatternDestroy(pattern);
            return std::nullopt;
        }
    }
    return Ahead{kind, pattern};
}

// Fontconfig lists fonts in the order of a hash of their listed values, then in the order
// found, and a list of some of the fonts keeps that order among them. So the system's list
// is made in parts from the order the last start recorded, each part on a thread of its
// own: 3 ms instead of 10 with 1,868 fonts. It stands only when it is fontconfig's own
// order: every font once, each part in the order recorded, and each part's last font
// listed before the next part's first when the two are listed as a pair.
constexpr int kMostListParts = 4;
constexpr int kFewestFontsInParts = 256;
constexpr char kListOrderHeader[] = "quillnest font list order 1";

std::uint64_t keyHash(const FcPattern *font) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : fileKey(font))
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

struct ListOrder {
    std::vector<int> fonts;            // the system set's index of each listed font, in order
    std::vector<std::uint64_t> hashes; // and the hash of its file and face
};

// The order recorded for a set of `count` fonts, or none.
std::optional<ListOrder> readListOrder(const std::string &path, int count) {
    if (path.empty())
        return std::nullopt;
    FILE *file = std::fopen(path.c_str(), "re");
    if (!file)
        return std::nullopt;
    ListOrder order;
    order.fonts.reserve(std::size_t(std::max(count, 0)));
    order.hashes.reserve(std::size_t(std::max(count, 0)));
    char line[96];
    bool sound = std::fgets(line, sizeof line, file) &&
                 std::strncmp(line, kListOrderHeader, sizeof kListOrderHeader - 1) == 0 &&
                 std::atoi(line + sizeof kListOrderHeader - 1) == count;
    std::vector<char> seen(std::size_t(std::max(count, 0)), 0);
    while (sound && std::fgets(line, sizeof line, file)) {
        char *end = nullptr;
        const long font = std::strtol(line, &end, 10);
        char *hashAt = end;
        const unsigned long long hash = std::strtoull(hashAt, &end, 16);
        sound = end != line && end != hashAt && font >= 0 && font < count &&
                !seen[std::size_t(font)] && *end == '\n';
        if (sound) {
            seen[std::size_t(font)] = 1;
            order.fonts.push_back(int(font));
            order.hashes.push_back(hash);
        }
    }
    std::fclose(file);
    if (!sound || int(order.fonts.size()) != count)
        return std::nullopt;
    return order;
}

// Written only for a list of every font, no two with one file and face: fonts listed in
// parts could otherwise differ from one list of them all by a font left out as the same.
void writeListOrder(const std::string &path, const FcFontSet *system, const FcFontSet *listed) {
    if (path.empty() || listed->nfont != system->nfont)
        return;
    std::vector<std::pair<std::uint64_t, int>> sources;
    for (int i = 0; i < system->nfont; ++i)
        sources.emplace_back(keyHash(system->fonts[i]), i);
    std::sort(sources.begin(), sources.end());
    for (std::size_t i = 1; i < sources.size(); ++i)
        if (sources[i].first == sources[i - 1].first)
            return;
    std::string text = std::string(kListOrderHeader) + ' ' + std::to_string(system->nfont) + '\n';
    for (int i = 0; i < listed->nfont; ++i) {
        const std::uint64_t hash = keyHash(listed->fonts[i]);
        const auto found = std::lower_bound(sources.begin(), sources.end(),
                                            std::pair<std::uint64_t, int>(hash, 0));
        if (found == sources.end() || found->first != hash)
            return;
        char line[48];
        std::snprintf(line, sizeof line, "%d %llx\n", found->second, (unsigned long long)hash);
        text += line;
    }
    // A file of its own renamed over the last: a start reading meanwhile reads either whole.
    // Private, as the start's other records beside it.
    const std::string written = path + ".new";
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE *file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const bool whole = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !whole || std::rename(written.c_str(), path.c_str()) != 0)
        std::remove(written.c_str());
}

// One part's list, checked against the order recorded; none when it differs.
FcFontSet *listedPart(FcConfig *config, const FcFontSet *system, const ListOrder &order, int begin,
                      int end, FcPattern *asked, FcObjectSet *os) {
    std::vector<int> fonts(order.fonts.begin() + begin, order.fonts.begin() + end);
    for (int i = begin; i < end; ++i)
        if (keyHash(system->fonts[order.fonts[std::size_t(i)]]) != order.hashes[std::size_t(i)])
            return nullptr;
    // In the system set's order, as one list of them all finds them.
    std::sort(fonts.begin(), fonts.end());
    FcFontSet *part = FcFontSetCreate();
    bool sound = part != nullptr;
    for (const int font : fonts)
        sound = sound && QN_OWN(FcFontSetAdd)(part, system->fonts[font]);
    FcFontSet *listed = sound ? QN_OWN(FcFontSetList)(config, &part, 1, asked, os) : nullptr;
    if (part) {
        part->nfont = 0; // the system's own fonts, only lent
        FcFontSetDestroy(part);
    }
    sound = listed && listed->nfont == end - begin;
    for (int i = 0; sound && i < listed->nfont; ++i)
        sound = keyHash(listed->fonts[i]) == order.hashes[std::size_t(begin + i)];
    if (!sound && listed) {
        FcFontSetDestroy(listed);
        listed = nullptr;
    }
    return listed;
}

// Whether fontconfig lists system font `first` before `second`.
bool listsBefore(FcConfig *config, const FcFontSet *system, int first, int second, FcPattern *asked,
                 FcObjectSet *os) {
    FcFontSet *pair = FcFontSetCreate();
    if (!pair)
        return false;
    const bool added = QN_OWN(FcFontSetAdd)(pair, system->fonts[std::min(first, second)]) &&
                       QN_OWN(FcFontSetAdd)(pair, system->fonts[std::max(first, second)]);
    FcFontSet *listed = added ? QN_OWN(FcFontSetList)(config, &pair, 1, asked, os) : nullptr;
    pair->nfont = 0;
    FcFontSetDestroy(pair);
    const bool before =
        listed && listed->nfont == 2 && keyHash(listed->fonts[0]) == keyHash(system->fonts[first]);
    if (listed)
        FcFontSetDestroy(listed);
    return before;
}

// The system's list made in parts, or none when the order recorded does not hold.
FcFontSet *listInParts(FcConfig *config, FcFontSet *system, FcPattern *asked, FcObjectSet *os,
                       const std::string &orderFile) {
    const int count = system->nfont;
    const int parts = std::min<int>(kMostListParts, int(std::thread::hardware_concurrency()) / 2);
    if (count < kFewestFontsInParts || parts < 2)
        return nullptr;
    const std::optional<ListOrder> order = readListOrder(orderFile, count);
    if (!order)
        return nullptr;
    std::vector<FcFontSet *> listed(std::size_t(parts), nullptr);
    const auto bound = [&](int k) { return int(std::int64_t(count) * k / parts); };
    const auto listPart = [&](int k) {
        try {
            listed[std::size_t(k)] =
                listedPart(config, system, *order, bound(k), bound(k + 1), asked, os);
        } catch (const std::bad_alloc &) {
            listed[std::size_t(k)] = nullptr; // the list is then made whole
        }
    };
    std::vector<std::thread> threads;
    for (int k = 1; k < parts; ++k) {
        try {
            threads.emplace_back(listPart, k);
        } catch (const std::system_error &) {
            listPart(k); // no thread to be had: the part is listed here
        }
    }
    listPart(0);
    for (std::thread &t : threads)
        t.join();
    bool sound = std::all_of(listed.begin(), listed.end(), [](FcFontSet *s) { return s; });
    for (int k = 1; sound && k < parts; ++k)
        sound = listsBefore(config, system, order->fonts[std::size_t(bound(k) - 1)],
                            order->fonts[std::size_t(bound(k))], asked, os);
    FcFontSet *whole = sound ? FcFontSetCreate() : nullptr;
    for (FcFontSet *part : listed) {
        if (whole && part && !moveFonts(part, whole, 0, part->nfont)) {
            FcFontSetDestroy(whole);
            whole = nullptr;
        }
        if (part)
            destroyRest(part);
    }
    return whole;
}

// Fontconfig's pattern of a font in memory, worked out ahead by a thread of its own.
struct FaceAhead {
    const void *data = nullptr;
    std::size_t size = 0;
    FcPattern *pattern = nullptr; // of face 0, without a file; none when it could not be read
    bool ready = false;
};

struct FacesAhead {
    std::mutex lock;
    std::condition_variable done;
    std::vector<std::unique_ptr<FaceAhead>> faces;
};

// Never destroyed, as the cache: a query may still run at exit.
FacesAhead &facesAhead() {
    static auto *faces = new FacesAhead;
    return *faces;
}

void queryFace(FaceAhead *face) {
    FcPattern *pattern = nullptr;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
        FT_Face read = nullptr;
        if (FT_New_Memory_Face(library, static_cast<const FT_Byte *>(face->data),
                               static_cast<FT_Long>(face->size), 0, &read) == 0) {
            pattern = QN_OWN(FcFreeTypeQueryFace)(read, reinterpret_cast<const FcChar8 *>(""), 0,
                                                  nullptr);
            FT_Done_Face(read);
        }
        FT_Done_FreeType(library);
    }
    FacesAhead &f = facesAhead();
    {
        std::lock_guard guard(f.lock);
        face->pattern = pattern;
        face->ready = true;
    }
    f.done.notify_all();
}

// The pattern worked out ahead for face `id` of `face`'s bytes, named by `file` as
// fontconfig names it, or none. A font without a family of its own is left to fontconfig,
// which would name it after the file.
FcPattern *faceQueriedAhead(const FT_Face face, const FcChar8 *file, unsigned int id) {
    if (id != 0 || !face || !face->stream)
        return nullptr;
    FacesAhead &f = facesAhead();
    std::unique_lock guard(f.lock);
    const auto found = std::find_if(f.faces.begin(), f.faces.end(), [&](const auto &ahead) {
        return ahead->data == face->stream->base && ahead->size == face->stream->size;
    });
    if (found == f.faces.end())
        return nullptr;
    FaceAhead &ahead = **found;
    f.done.wait(guard, [&ahead] { return ahead.ready; });
    FcChar8 *family = nullptr;
    if (!ahead.pattern || FcPatternGetString(ahead.pattern, FC_FAMILY, 0, &family) != FcResultMatch)
        return nullptr;
    FcPattern *copy = FcPatternDuplicate(ahead.pattern);
    if (copy)
        FcPatternDel(copy, FC_FILE);
    if (copy && file && *file && !FcPatternAddString(copy, FC_FILE, file)) {
        FcPatternDestroy(copy);
        copy = nullptr;
    }
    if (copy) {
        Cache &c = cache();
        std::lock_guard cacheGuard(c.lock);
        ++c.counts.facesServedAhead;
    }
    return copy;
}

} // namespace

FontMatchCounts fontMatchCounts() {
    Cache &c = cache();
    std::lock_guard guard(c.lock);
    return c.counts;
}

QByteArray recordedFontPatterns() {
    Cache &c = cache();
    std::lock_guard taking(c.taking);
    std::vector<Recorded> recorded;
    {
        std::lock_guard guard(c.lock);
        if (c.recordedLines)
            return *c.recordedLines;
        c.recording = false;
        recorded.swap(c.recorded);
    }
    QByteArrayList lines;
    for (const Recorded &r : recorded) {
        // Only a line that reads back as the very pattern asked can serve it next time.
        std::optional<QByteArray> line = encodeLine(r.kind, r.asked);
        if (line && !lines.contains(*line)) {
            if (std::optional<Ahead> back = decodeLine(*line)) {
                if (back->kind == r.kind && samePattern(back->asked, r.asked))
                    lines.push_back(*line);
                FcPatternDestroy(back->asked);
            }
        }
        FcPatternDestroy(r.asked);
    }
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    std::lock_guard guard(c.lock);
    c.recordedLines = text;
    return text;
}

void matchFontPatternsAhead(const QByteArray &lines, int threads) {
    // The lines are read on the pool too: the caller is on the way to the font fill.
    struct Work {
        QByteArrayList lines;
        std::atomic<std::size_t> next{0};
    };
    auto work = std::make_shared<Work>();
    for (const QByteArray &line : lines.split('\n')) {
        if (static_cast<int>(work->lines.size()) >= kMostAhead)
            break;
        if (!line.isEmpty())
            work->lines.push_back(line);
    }
    if (work->lines.isEmpty())
        return;
    const int count = std::clamp(threads, 1, static_cast<int>(work->lines.size()));
    for (int i = 0; i < count; ++i) {
        QThreadPool::globalInstance()->start([work] {
            t_matchingAhead = true;
            // Read only, from every thread: never through the list's non-const access.
            const QByteArrayList &lines = work->lines;
            const auto size = static_cast<std::size_t>(lines.size());
            for (std::size_t at = work->next++; at < size; at = work->next++) {
                const std::optional<Ahead> a = decodeLine(lines[static_cast<qsizetype>(at)]);
                if (!a)
                    continue;
                FcResult result = FcResultNoMatch;
                if (a->kind == Kind::match) {
                    if (FcPattern *matched = matchKept(a->asked, &result))
                        FcPatternDestroy(matched);
                } else if (FcFontSet *sorted =
                               sortKept(a->asked, a->kind == Kind::sortTrimmed, &result)) {
                    FcFontSetDestroy(sorted);
                }
                FcPatternDestroy(a->asked);
            }
            t_matchingAhead = false;
        });
    }
}

void expectFontListAhead() {
    ListAhead &a = listAhead();
    std::lock_guard guard(a.lock);
    a.running = true;
}

void listFontsAhead(const std::string &orderFile) {
    ListAhead &a = listAhead();
    std::lock_guard listing(a.listing);
    struct Finished {
        ListAhead &a;
        ~Finished() {
            {
                std::lock_guard guard(a.lock);
                a.running = false;
            }
            a.done.notify_all();
        }
    } finished{a};
    {
        std::lock_guard guard(a.lock);
        a.running = true;
        a.drop();
    }
    Cache &c = cache();
    unsigned changes = 0;
    {
        std::lock_guard guard(c.lock);
        if (c.changing != 0)
            return;
        changes = c.systemChanges;
    }
    FcConfig *config = FcConfigReference(nullptr);
    FcFontSet *system = config ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
    FcPattern *asked = system ? FcPatternCreate() : nullptr;
    FcObjectSet *os = asked ? FcObjectSetCreate() : nullptr;
    // Every font, as Qt's fill asks: an empty pattern.
    bool built = os != nullptr;
    for (const char *object : kQtListedObjects)
        built = built && FcObjectSetAdd(os, object);
    FcFontSet *listed = built ? listInParts(config, system, asked, os, orderFile) : nullptr;
    const bool inParts = listed != nullptr;
    if (built && !listed) {
        void *reserved = reserveThreadHeap(std::size_t{4} << 20);
        listed = QN_OWN(FcFontSetList)(config, &system, 1, asked, os);
        std::free(reserved);
        // For the next start, which lists in parts.
        if (listed)
            writeListOrder(orderFile, system, listed);
    }
    std::vector<std::string> objects = os ? objectNames(os) : std::vector<std::string>();
    if (os)
        FcObjectSetDestroy(os);
    bool unchanged = false;
    {
        std::lock_guard guard(c.lock);
        unchanged = c.changing == 0 && c.systemChanges == changes;
    }
    std::lock_guard guard(a.lock);
    if (!listed || !unchanged) {
        if (listed)
            FcFontSetDestroy(listed);
        if (asked)
            FcPatternDestroy(asked);
        if (config)
            FcConfigDestroy(config);
        return;
    }
    a.drop();
    if (inParts) {
        std::lock_guard cacheGuard(c.lock);
        ++c.counts.listsInParts;
    }
    a.config = config;
    a.system = system;
    a.systemFonts = system->nfont;
    a.systemChanges = changes;
    a.asked = asked;
    a.objects = std::move(objects);
    a.listed = listed;
}

void queryFontFacesAhead(const std::vector<std::pair<const void *, std::size_t>> &fonts) {
    FacesAhead &f = facesAhead();
    for (const auto &[data, size] : fonts) {
        FaceAhead *face = nullptr;
        {
            std::lock_guard guard(f.lock);
            const bool known = std::any_of(f.faces.begin(), f.faces.end(), [&](const auto &a) {
                return a->data == data && a->size == size;
            });
            if (known || !data || size == 0)
                continue;
            f.faces.push_back(std::make_unique<FaceAhead>(FaceAhead{data, size}));
            face = f.faces.back().get();
        }
        try {
            std::thread(queryFace, face).detach();
        } catch (const std::system_error &) {
            queryFace(face); // no thread to be had: worked out here
        }
    }
}

void keepServedFontListHere() {
    t_keepsServedList = true;
}

void destroyServedFontListKept() {
    t_keepsServedList = false;
    if (FcFontSet *kept = std::exchange(t_servedListKept, nullptr))
        QN_OWN(FcFontSetDestroy)(kept);
}

void forgetFontMatches() {
    changingFonts([] {});
    ListAhead &a = listAhead();
    std::lock_guard guard(a.lock);
    a.drop();
}

} // namespace qn

extern "C" {

__attribute__((visibility("default"))) FcPattern *FcFontMatch(FcConfig *config, FcPattern *p,
                                                              FcResult *result) {
    // Another configuration than the current one is asked for as it is.
    if (config != nullptr || p == nullptr)
        return QN_OWN(FcFontMatch)(config, p, result);
    return qn::matchKept(p, result);
}

__attribute__((visibility("default"))) FcFontSet *
FcFontSort(FcConfig *config, FcPattern *p, FcBool trim, FcCharSet **csp, FcResult *result) {
    if (config != nullptr || p == nullptr || csp != nullptr)
        return QN_OWN(FcFontSort)(config, p, trim, csp, result);
    return qn::sortKept(p, trim, result);
}

__attribute__((visibility("default"))) FcFontSet *FcFontList(FcConfig *config, FcPattern *p,
                                                             FcObjectSet *os) {
    if (p != nullptr && os != nullptr)
        if (FcFontSet *served = qn::listServedAhead(config, p, os))
            return served;
    return QN_OWN(FcFontList)(config, p, os);
}

__attribute__((visibility("default"))) void FcFontSetDestroy(FcFontSet *s) {
    if (!qn::destroyedLater(s))
        QN_OWN(FcFontSetDestroy)(s);
}

__attribute__((visibility("default"))) FcResult FcPatternGetLangSet(const FcPattern *p,
                                                                    const char *object, int n,
                                                                    FcLangSet **ls) {
    return qn::langSetTaken(p, object, n, ls);
}

__attribute__((visibility("default"))) FcLangResult FcLangSetHasLang(const FcLangSet *ls,
                                                                     const FcChar8 *lang) {
    return qn::keptLangAnswer(ls, lang);
}

__attribute__((visibility("default"))) FcBool FcConfigAppFontAddFile(FcConfig *config,
                                                                     const FcChar8 *file) {
    return qn::changingFonts([&] { return QN_OWN(FcConfigAppFontAddFile)(config, file); },
                             qn::Changed::applicationFonts);
}

__attribute__((visibility("default"))) FcBool FcConfigAppFontAddDir(FcConfig *config,
                                                                    const FcChar8 *dir) {
    return qn::changingFonts([&] { return QN_OWN(FcConfigAppFontAddDir)(config, dir); },
                             qn::Changed::applicationFonts);
}

__attribute__((visibility("default"))) FcPattern *
FcFreeTypeQueryFace(const FT_Face face, const FcChar8 *file, unsigned int id, FcBlanks *blanks) {
    if (FcPattern *ahead = qn::faceQueriedAhead(face, file, id))
        return ahead;
    return QN_OWN(FcFreeTypeQueryFace)(face, file, id, blanks);
}

__attribute__((visibility("default"))) void FcConfigAppFontClear(FcConfig *config) {
    qn::changingFonts([&] { QN_OWN(FcConfigAppFontClear)(config); }, qn::Changed::applicationFonts);
}

__attribute__((visibility("default"))) FcBool FcConfigSetCurrent(FcConfig *config) {
    return qn::changingFonts([&] { return QN_OWN(FcConfigSetCurrent)(config); });
}

__attribute__((visibility("default"))) FcBool FcConfigBuildFonts(FcConfig *config) {
    return qn::changingFonts([&] { return QN_OWN(FcConfigBuildFonts)(config); });
}

__attribute__((visibility("default"))) FcBool FcConfigParseAndLoad(FcConfig *config,
                                                                   const FcChar8 *file,
                                                                   FcBool complain) {
    return qn::changingFonts([&] { return QN_OWN(FcConfigParseAndLoad)(config, file, complain); });
}

__attribute__((visibility("default"))) FcBool FcConfigParseAndLoadFromMemory(FcConfig *config,
                                                                             const FcChar8 *buffer,
                                                                             FcBool complain) {
    return qn::changingFonts(
        [&] { return QN_OWN(FcConfigParseAndLoadFromMemory)(config, buffer, complain); });
}

__attribute__((visibility("default"))) void FcConfigSetSysRoot(FcConfig *config,
                                                               const FcChar8 *sysroot) {
    qn::changingFonts([&] { QN_OWN(FcConfigSetSysRoot)(config, sysroot); });
}

__attribute__((visibility("default"))) FcBool FcInitReinitialize(void) {
    return qn::changingFonts([&] { return QN_OWN(FcInitReinitialize)(); });
}

__attribute__((visibility("default"))) FcBool FcInitBringUptoDate(void) {
    return qn::changingFonts([&] { return QN_OWN(FcInitBringUptoDate)(); });
}

// Qt adds an application font from memory straight into the configuration's set of
// application fonts, past every call above; a set of the caller's own changes nothing
// fontconfig answers, but telling the two apart would cost a look at the configuration.
__attribute__((visibility("default"))) FcBool FcFontSetAdd(FcFontSet *set, FcPattern *font) {
    return qn::changingFonts([&] { return QN_OWN(FcFontSetAdd)(set, font); },
                             qn::Changed::applicationFonts);
}

__attribute__((visibility("default"))) void FcFini(void) {
    qn::changingFonts([&] { QN_OWN(FcFini)(); });
}

} // extern "C"
