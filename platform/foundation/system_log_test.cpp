/*
 * Checks that an installed sink receives log lines in place of syslog, and that text with percent
 * signs passes through as plain data.
 */
#include "platform/foundation/system_log.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace palomir {
namespace {

TEST(SystemLog, CapturingSinkReceivesLinesAndEmptySinkRestoresSyslog) {
    std::vector<std::tuple<LogLevel, std::string, std::string>> lines;
    SystemLog::setSink([&](LogLevel level, std::string_view category, std::string_view message) {
        lines.emplace_back(level, std::string(category), std::string(message));
    });
    SystemLog::write(LogLevel::error, "settings", "moved aside");
    SystemLog::write(LogLevel::debug, "", "100% done %s");
    // The sink holds a reference to the local vector, so it must be removed before that vector is
    // destroyed.
    SystemLog::setSink({});
    SystemLog::write(LogLevel::info, "test", "to syslog, with a %n that must not be a format");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_tuple(LogLevel::error, std::string("settings"), std::string("moved aside")));
    EXPECT_EQ(std::get<2>(lines[1]), "100% done %s");
}

}  // namespace
}  // namespace palomir
