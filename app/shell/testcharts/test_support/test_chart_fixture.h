/*
 * Gives a test a temporary home, a temporary resource folder announced through an environment
 * variable, and a set application version. resource() writes to the folder that seeding copies
 * from, and library() names the folder it copies to. The settings object is shared by the process,
 * so the stored seed version is cleared both before and after a test.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "diagnostics/app_info.h"
#include "platform/foundation/settings.h"
#include "platform/testing/temp_home.h"

namespace palomir {

// A private home, a resource folder of our own and a chosen application version.
class TestChartFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Must stay the same text as TestChartLibrary::seedVersionKey, whose header is not
        // included here.
        Settings::shared().remove("PLMTestChartSeedBundleVersion");
        std::filesystem::create_directories(resources_ / "TestCharts");
        setenv("PALOMIR_RESOURCE_DIR", resources_.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PALOMIR_RESOURCE_DIR");
        Settings::shared().remove("PLMTestChartSeedBundleVersion");
    }

    std::filesystem::path resource(const std::string& name, const std::string& content = "resource") {
        std::ofstream(resources_ / "TestCharts" / name) << content;
        return resources_ / "TestCharts" / name;
    }
    static std::filesystem::path write(const std::filesystem::path& path, const std::string& content) {
        // Lets a test write into the library before anything has created that folder.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << content;
        return path;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path library() const { return home_.dataHome() / "Palomir" / "Resources" / "TestCharts"; }
    void runVersion(const std::string& build) {
        // Ends the old override before the new one begins, so the two never overlap.
        version_.reset();
        version_.emplace(AppInfo{std::string(AppInfo::thisBuildBundleIdentifier), "4.2", build});
    }

    palomir::testing::TempHome home_;
    palomir::testing::TempDir resources_;
    std::optional<ScopedAppInfoOverride> version_{
        std::in_place, AppInfo{std::string(AppInfo::thisBuildBundleIdentifier), "4.2", "118"}};
};

}  // namespace palomir
