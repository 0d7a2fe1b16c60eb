#include <gtest/gtest.h>

#include "platform/foundation/imagemagick_policy.h"
#include "platform/testing/temp_home.h"

// Fontconfig keeps its caches until exit; that is the library's, not a leak of ours.
// Every test program links this file, so the leak checker learns it once.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#if defined(PALOMIR_TSAN_DEFAULT_SUPPRESSIONS)
// cmake/tsan_suppressions.txt: the outside libraries ThreadSanitizer cannot see into.
extern "C" const char* __tsan_default_suppressions() {
    return
#include "platform/testing/tsan_suppressions.inc"
        ;
}
#endif

// Every test process gets its own home and XDG folders, so nothing a test writes
// reaches the developer's real settings or store.
int main(int argc, char** argv) {
    // As every program that decodes images does, before any thread starts.
    palomir::confineImageMagick();
    ::testing::InitGoogleTest(&argc, argv);
    palomir::testing::TempHome home;
    return RUN_ALL_TESTS();
}
