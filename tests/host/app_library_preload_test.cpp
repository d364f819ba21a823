#include <gtest/gtest.h>

#include <QString>
#include <dlfcn.h>

#include "host/linux/app_library_preload.h"

namespace {

const QString kProbe = QStringLiteral(QN_PRELOAD_PROBE);

// Whether the probe is mapped, without loading it.
bool probeMapped() {
    void *handle = dlopen(QN_PRELOAD_PROBE, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(AppLibraryPreload, HoldsTheLibraryLoadedWithItsSymbolsUntilItGoes) {
    ASSERT_FALSE(probeMapped());
    {
        qn::host::AppLibraryPreload preload(kProbe);
        preload.wait();
        EXPECT_TRUE(preload.loaded());
        EXPECT_TRUE(probeMapped());
        preload.wait(); // a second wait returns at once
    }
    EXPECT_FALSE(probeMapped());
}

TEST(AppLibraryPreload, AMissingLibraryOrNoWaitEndsQuietly) {
    {
        qn::host::AppLibraryPreload missing(QStringLiteral("/nonexistent/libquillnest-app.so"));
        missing.wait();
        EXPECT_FALSE(missing.loaded());
    }
    // A second launch that hands over to the first ends without waiting itself.
    {
        qn::host::AppLibraryPreload unwaited(kProbe);
    }
    EXPECT_FALSE(probeMapped());
}

// Last: a lookup through the global scope ties the probe to this process for good.
TEST(AppLibraryPreload, LoadsWithItsSymbolsExportedAsTheEngineAsks) {
    qn::host::AppLibraryPreload preload(kProbe);
    preload.wait();
    auto probe = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "qn_preload_probe"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), 42);
}
