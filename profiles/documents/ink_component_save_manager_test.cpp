/*
 * Drives saveComponent() against fake panels and alerts, with a temporary directory as the place
 * to save. The tests cover a written file, a cancelled panel, a failed write and numbers that
 * cannot be encoded, and look at the panel request, the disk and the alerts. Answers are queued
 * before the call that uses them.
 */
#include "profiles/documents/ink_component_save_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "profiles/documents/profile_files.h"

namespace palomir {
namespace {

// firstValue becomes the first point of the first curve, which lets one test plant NaN or infinity
// while the others get a writable component.
InkComponentSaveManager manager(double firstValue = 0) {
    QuadDataFile quad;
    quad.fileName = "Warm";
    quad.inkList = {"# K Curve", "# C Curve"};
    quad.outputQuadCurveArray = QuadDataFile::Curves{{firstValue, 200, 65535}, {0, 10, 20}};
    return InkComponentSaveManager(quad, {{95, 0.5, 1}, {20, -1, -2}});
}

class InkComponentSaveManagerTest : public ::testing::Test {
protected:
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    testing::TempDir dir;
};

TEST_F(InkComponentSaveManagerTest, OkWritesACompactComponent) {
    auto target = dir / "Warm.plmc";
    panels->enqueueSaveResponse(target);
    // The manager is a temporary and is destroyed at the end of this statement, before the file is
    // read.
    manager().saveComponent();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    const auto& request = panels->saveRequests()[0];
    EXPECT_TRUE(request.canCreateDirectories);
    EXPECT_EQ(request.allowedExtensions, std::vector<std::string>{"plmc"});
    EXPECT_TRUE(request.title.empty() && request.message.empty() && request.nameFieldStringValue.empty());
    EXPECT_FALSE(request.directory);
    auto text = readFile(target);
    // rfind with start 0 matches only at the front, so this pins the key order and the absence of
    // spaces without spelling out the whole document.
    EXPECT_EQ(text.rfind(R"({"inkList":["# K Curve","# C Curve"],"quad":[[0,200,65535],)", 0), 0u) << text;
    auto record = decodePLMInkComponent(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->inkList, (std::vector<std::string>{"# K Curve", "# C Curve"}));
    EXPECT_EQ(record->quad, (QuadCurveSet{{0, 200, 65535}, {0, 10, 20}}));
    EXPECT_EQ(record->lab, (std::vector<std::vector<double>>{{95, 0.5, 1}, {20, -1, -2}}));
    EXPECT_FALSE(record->notes);
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(InkComponentSaveManagerTest, CancelWritesNothing) {
    panels->enqueueSaveResponse(std::nullopt);
    manager().saveComponent();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(InkComponentSaveManagerTest, FailedWriteWarnsAndKeepsTheOldFile) {
    auto target = dir / "Warm.plmc";
    const std::string old = "old component";
    writeFileAtomically(target, old);
    panels->enqueueSaveResponse(target);
    alerts->enqueueResponse(0);
    {
        // The limit lies below the size of the new component, so the write fails, while the 13
        // characters of the old one stay under it.
        testing::FileSizeLimit limit(16);
        manager().saveComponent();
    }
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not save file");
    EXPECT_FALSE(alerts->alerts()[0].informativeText.empty());
    EXPECT_EQ(readFile(target), old);
    // A count of one shows that the failed write left no temporary file beside the target.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(InkComponentSaveManagerTest, UnwritableNumberWarnsWithoutPanel) {
    for (double bad : {std::nan(""), double(INFINITY)}) {
        alerts->enqueueResponse(0);
        manager(bad).saveComponent();
    }
    // Encoding comes before the panel, so the two bad values give two alerts and no save request.
    EXPECT_TRUE(panels->saveRequests().empty());
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not save file");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "The component's curves or Lab values contain a number that cannot be written (not a number or "
              "infinite). Rebuild the curves, then save again.");
}

}  // namespace
}  // namespace palomir
