// The settings value decoders on any stored text: each gives a value in its
// range, and what it reads is written back as text that reads the same.
#include "tests/fuzz/fuzz_check.h"

#include "app/settings/settings_store.h"

using namespace qn;
namespace v = qn::setting_values;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<QString> stored = text;

    v::decodeBool(stored);
    const int minutes = v::decodeInt(stored, 0, 1439, 7);
    QN_FUZZ_CHECK(minutes >= 0 && minutes <= 1439);

    const QStringList list = v::decodeList(stored, {QStringLiteral("search")});
    QN_FUZZ_CHECK(v::decodeList(v::encodeList(list), {}) == list);

    if (const auto instant = v::decodeInstant(stored)) {
        const QString again = v::encodeInstant(*instant);
        QN_FUZZ_CHECK(!again.isEmpty());
        QN_FUZZ_CHECK(v::decodeInstant(again) == instant);
    }
    return 0;
}
