/*
 * Runs SaveTextFile with fake panel and alert services and real files in a temporary directory. A
 * queued response decides what the panel answers, and DeferredPanels holds the completion back
 * until finish. The tests then compare the files on disk, the paths given to onSaved and the
 * alerts raised.
 */
#include "views/controls/save_text_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Runs the panel's completion later, as a real non-modal panel does.
class DeferredPanels : public testing::FakeFilePanelService {
public:
    void beginSavePanel(const SavePanelRequest& request,
                        std::function<void(std::optional<std::filesystem::path>)> completion) override {
        // The request and the completion are captured by value, because both references may be
        // gone by the time finish runs.
        pending_ = [this, request, completion] { completion(runSavePanel(request)); };
    }
    void finish() {
        // Taken out before the call, so a completion that opens another panel can store its own
        // pending call. With nothing pending, finish does nothing.
        auto pending = std::move(pending_);
        pending_ = nullptr;
        if (pending) pending();
    }

private:
    std::function<void()> pending_;
};

struct SaveTextFileTest : ::testing::Test {
    testing::Installed<DeferredPanels, FilePanelService> panels;
    testing::InstalledAlertService alerts;
    testing::TempDir dir;
    std::vector<std::filesystem::path> saved;

    // Runs a save and drops the object before the panel completes.
    void save(const std::string& text, std::optional<std::string> name = std::nullopt) {
        auto saver = std::make_unique<SaveTextFile>();
        saver->fileContentToWrite = text;
        saver->suggestedName = std::move(name);
        saver->onSaved = [this](const std::filesystem::path& path) { saved.push_back(path); };
        saver->run();
        // Destroyed before finish, so the completion has to work from its own copies.
        saver.reset();
        panels->finish();
    }
};

TEST_F(SaveTextFileTest, WritesTheTextWhereTheUserChose) {
    // Tabs, a decimal comma and multi-byte UTF-8 characters must reach the file byte for byte.
    const std::string text = "SAMPLE_ID\tLAB_L\n1\t95,5 \xc2\xb0 \xe2\x80\x94\n";
    const auto target = dir / "readings.txt";
    panels->enqueueSaveResponse(target);
    save(text, "readings.txt");
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    const SavePanelRequest& request = panels->saveRequests()[0];
    EXPECT_EQ(request.allowedExtensions, std::vector<std::string>{"txt"});
    EXPECT_TRUE(request.canCreateDirectories);
    EXPECT_EQ(request.nameFieldStringValue, "readings.txt");
    EXPECT_EQ(readFile(target), text);
    EXPECT_EQ(saved, std::vector<std::filesystem::path>{target});

    // No chosen path stands for a cancelled panel. The earlier file and the single saved path must
    // stay as they were.
    panels->enqueueSaveResponse(std::nullopt);
    save("other");
    EXPECT_EQ(panels->saveRequests()[1].nameFieldStringValue, "");
    EXPECT_EQ(readFile(target), text);
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(SaveTextFileTest, AFailedWriteWarnsAndKeepsTheOldFile) {
    const auto target = dir / "readings.txt";
    const std::string old = "the readings saved before";
    writeFileAtomically(target, old);
    panels->enqueueSaveResponse(target);
    alerts->enqueueResponse(0);
    {
        // The limit lasts only for this block, so the checks that follow run without it.
        testing::FileSizeLimit limit(8);
        save(std::string(4096, 'x'));
    }
    EXPECT_EQ(readFile(target), old);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    // One entry means that the failed write left no partial file beside the old one.
    EXPECT_EQ(files, 1u);

    // The parent folder does not exist, so this write fails for a different reason.
    panels->enqueueSaveResponse(dir / "missing" / "readings.txt");
    alerts->enqueueResponse(0);
    save("text");
    EXPECT_TRUE(saved.empty());
    ASSERT_EQ(alerts->alerts().size(), 2u);
    for (const Alert& alert : alerts->alerts()) {
        EXPECT_EQ(alert.style, AlertStyle::warning);
        EXPECT_EQ(alert.messageText, "Could not save file");
        EXPECT_TRUE(alert.informativeText.ends_with(". Choose another folder or name, then save again."))
            << alert.informativeText;
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    }
    EXPECT_NE(alerts->alerts()[1].informativeText.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace palomir
