#include "platform/ui/login_manager_activity.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

namespace palomir {
namespace {

// CI has no logind: begin still answers distinct tokens, and end of each, or of an unknown
// token, leaves nothing held.
TEST(LoginManagerActivity, TokensEndWhatTheyBegan) {
    LoginManagerActivity activity;
    const auto first = activity.begin("VarnelPrint batch queue is printing");
    const auto second = activity.begin("again");
    EXPECT_NE(first, second);
    EXPECT_LE(activity.heldLocks(), 2u);
    activity.end(first);
    activity.end(first);
    activity.end(999);
    activity.end(second);
    EXPECT_EQ(activity.heldLocks(), 0u);
}

}  // namespace
}  // namespace palomir
