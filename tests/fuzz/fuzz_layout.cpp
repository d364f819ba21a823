// The window layout decoder on any stored text: what it reads is written back
// as text that reads the same, and it reads only bounds with a real size.
#include "tests/fuzz/fuzz_check.h"

#include "app/shell/window_layout.h"

#include <cmath>

using namespace qn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto bounds = decodeWindowBounds(text)) {
        QN_FUZZ_CHECK(bounds->width() > 0 && std::isfinite(bounds->width()));
        QN_FUZZ_CHECK(bounds->height() > 0 && std::isfinite(bounds->height()));
        const QString again = encodeWindowBounds(*bounds);
        QN_FUZZ_CHECK(!again.isEmpty());
        const auto back = decodeWindowBounds(again);
        QN_FUZZ_CHECK(back.has_value());
        QN_FUZZ_CHECK(encodeWindowBounds(*back) == again);
    }
    return 0;
}
