// Replays inputs through a fuzz target without libFuzzer, for builds without
// clang's fuzzing runtime: every file named, and every file in every folder
// named, in name order. Options (arguments starting with "-") are libFuzzer's
// and are ignored.
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {
bool replay(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return true;
}
} // namespace

int main(int argc, char **argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        if (argv[i][0] == '-')
            continue;
        if (fs::is_directory(path)) {
            std::vector<fs::path> files;
            for (const auto &entry : fs::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto &file : files)
                inputs += replay(file) ? 1 : 0;
        } else if (!replay(path)) {
            return 1;
        } else {
            ++inputs;
        }
    }
    std::fprintf(stderr, "replay: %d inputs ran\n", inputs);
    return inputs > 0 ? 0 : 1;
}
