#include "engine/font_match_cache.h"

#include <QByteArrayList>
#include <QThreadPool>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The program's own definitions of these fontconfig functions come first in the process's
// symbol lookup (the engine is the host's first library), so Qt's calls reach them; each
// hands on to fontconfig's own, found after the engine.

namespace qn {
namespace {

using MatchFunction = FcPattern *(*)(FcConfig *, FcPattern *, FcResult *);
using SortFunction = FcFontSet *(*)(FcConfig *, FcPattern *, FcBool, FcCharSet **, FcResult *);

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

MatchFunction ownMatch() {
    static const auto own = fontconfigOwn<MatchFunction>("FcFontMatch");
    return own;
}

SortFunction ownSort() {
    static const auto own = fontconfigOwn<SortFunction>("FcFontSort");
    return own;
}

using SetAddFunction = FcBool (*)(FcFontSet *, FcPattern *);

SetAddFunction ownSetAdd() {
    static const auto own = fontconfigOwn<SetAddFunction>("FcFontSetAdd");
    return own;
}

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
        if (!ownSetAdd()(set, from->fonts[i]))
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

thread_local bool t_matchingAhead = false;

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

FcPattern *matchKept(FcPattern *asked, FcResult *result, MatchFunction own) {
    return answerKept<MatchAnswer>(Kind::match, asked, result,
                                   [&](FcResult *found) { return own(nullptr, asked, found); });
}

FcFontSet *sortKept(FcPattern *asked, FcBool trim, FcResult *result, SortFunction own) {
    return answerKept<SortAnswer>(
        trim ? Kind::sortTrimmed : Kind::sort, asked, result,
        [&](FcResult *found) { return own(nullptr, asked, trim, nullptr, found); });
}

// Runs a change of fontconfig's fonts or configuration with nothing kept across it.
template <typename Change> auto changingFonts(Change change) {
    Cache &c = cache();
    {
        std::lock_guard guard(c.lock);
        ++c.changing;
        ++c.generation;
        c.forget();
    }
    struct Done {
        Cache &c;
        ~Done() {
            std::lock_guard guard(c.lock);
            --c.changing;
            ++c.generation;
            c.forget();
        }
    } done{c};
    return change();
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
                    if (FcPattern *matched = matchKept(a->asked, &result, ownMatch()))
                        FcPatternDestroy(matched);
                } else if (FcFontSet *sorted = sortKept(a->asked, a->kind == Kind::sortTrimmed,
                                                        &result, ownSort())) {
                    FcFontSetDestroy(sorted);
                }
                FcPatternDestroy(a->asked);
            }
            t_matchingAhead = false;
        });
    }
}

void forgetFontMatches() {
    changingFonts([] {});
}

} // namespace qn

#define QN_FONTCONFIG_OWN(name) static const auto own = qn::fontconfigOwn<decltype(&name)>(#name)

extern "C" {

__attribute__((visibility("default"))) FcPattern *FcFontMatch(FcConfig *config, FcPattern *p,
                                                              FcResult *result) {
    // Another configuration than the current one is asked for as it is.
    if (config != nullptr || p == nullptr)
        return qn::ownMatch()(config, p, result);
    return qn::matchKept(p, result, qn::ownMatch());
}

__attribute__((visibility("default"))) FcFontSet *
FcFontSort(FcConfig *config, FcPattern *p, FcBool trim, FcCharSet **csp, FcResult *result) {
    if (config != nullptr || p == nullptr || csp != nullptr)
        return qn::ownSort()(config, p, trim, csp, result);
    return qn::sortKept(p, trim, result, qn::ownSort());
}

__attribute__((visibility("default"))) FcBool FcConfigAppFontAddFile(FcConfig *config,
                                                                     const FcChar8 *file) {
    QN_FONTCONFIG_OWN(FcConfigAppFontAddFile);
    return qn::changingFonts([&] { return own(config, file); });
}

__attribute__((visibility("default"))) FcBool FcConfigAppFontAddDir(FcConfig *config,
                                                                    const FcChar8 *dir) {
    QN_FONTCONFIG_OWN(FcConfigAppFontAddDir);
    return qn::changingFonts([&] { return own(config, dir); });
}

__attribute__((visibility("default"))) void FcConfigAppFontClear(FcConfig *config) {
    QN_FONTCONFIG_OWN(FcConfigAppFontClear);
    qn::changingFonts([&] { own(config); });
}

__attribute__((visibility("default"))) FcBool FcConfigSetCurrent(FcConfig *config) {
    QN_FONTCONFIG_OWN(FcConfigSetCurrent);
    return qn::changingFonts([&] { return own(config); });
}

__attribute__((visibility("default"))) FcBool FcConfigBuildFonts(FcConfig *config) {
    QN_FONTCONFIG_OWN(FcConfigBuildFonts);
    return qn::changingFonts([&] { return own(config); });
}

__attribute__((visibility("default"))) FcBool FcConfigParseAndLoad(FcConfig *config,
                                                                   const FcChar8 *file,
                                                                   FcBool complain) {
    QN_FONTCONFIG_OWN(FcConfigParseAndLoad);
    return qn::changingFonts([&] { return own(config, file, complain); });
}

__attribute__((visibility("default"))) FcBool FcConfigParseAndLoadFromMemory(FcConfig *config,
                                                                             const FcChar8 *buffer,
                                                                             FcBool complain) {
    QN_FONTCONFIG_OWN(FcConfigParseAndLoadFromMemory);
    return qn::changingFonts([&] { return own(config, buffer, complain); });
}

__attribute__((visibility("default"))) void FcConfigSetSysRoot(FcConfig *config,
                                                               const FcChar8 *sysroot) {
    QN_FONTCONFIG_OWN(FcConfigSetSysRoot);
    qn::changingFonts([&] { own(config, sysroot); });
}

__attribute__((visibility("default"))) FcBool FcInitReinitialize(void) {
    QN_FONTCONFIG_OWN(FcInitReinitialize);
    return qn::changingFonts([&] { return own(); });
}

__attribute__((visibility("default"))) FcBool FcInitBringUptoDate(void) {
    QN_FONTCONFIG_OWN(FcInitBringUptoDate);
    return qn::changingFonts([&] { return own(); });
}

// Qt adds an application font from memory straight into the configuration's set of
// application fonts, past every call above; a set of the caller's own changes nothing
// fontconfig answers, but telling the two apart would cost a look at the configuration.
__attribute__((visibility("default"))) FcBool FcFontSetAdd(FcFontSet *set, FcPattern *font) {
    return qn::changingFonts([&] { return qn::ownSetAdd()(set, font); });
}

__attribute__((visibility("default"))) void FcFini(void) {
    QN_FONTCONFIG_OWN(FcFini);
    qn::changingFonts([&] { own(); });
}

} // extern "C"
