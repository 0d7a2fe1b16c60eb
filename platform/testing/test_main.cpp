#include <gtest/gtest.h>

#include "platform/testing/temp_home.h"

// Every test process gets its own home and XDG folders, so nothing a test writes
// reaches the developer's real settings or store.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    palomir::testing::TempHome home;
    return RUN_ALL_TESTS();
}
