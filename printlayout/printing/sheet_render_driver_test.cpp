#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/system_log.h"
#include "platform/testing/file_size_limit.h"
#include "sheet/render_cancellation.h"

namespace palomir {
namespace {

// Registered while statics are set up, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using testing::PrintLayoutTest;

// Runs the tool with the path as its one argument and gives back what it printed. The exit status
// is not looked at; the tests judge by the text alone.
std::string toolOutput(const char* tool, const std::string& path) {
    const ProcessResult result = ProcessRunner{tool, {path}}.run();
    return result.standardOutput;
}
using Progress = PrintRoadPanel::RenderProgress;

// A banded job the test steps through: each step reports one fraction and waits until the
// test lets it go on; cancelled between bands like the renderer.
class SteppedJob {
public:
    explicit SteppedJob(std::vector<double> fractions) : fractions_(std::move(fractions)) {}

    // The returned job points back at this object, so a SteppedJob must outlive the render that
    // uses it. It yields 42 when all bands have run and -1 when it finds itself cancelled.
    std::function<int(SheetRenderer&, const SheetDocument&, Progress)> job() {
        return [this](SheetRenderer&, const SheetDocument&, Progress progress) {
            for (std::size_t i = 0; i < fractions_.size(); ++i) {
                // Asked before a band reports, so a band that is already waiting is finished first
                // and the next one never shows up in the count.
                if (RenderCancellation::currentIsCancelled()) return -1;
                progress("Band " + std::to_string(i + 1), fractions_[i]);
                // Posted after the progress of the same band. Once the test sees the count go up,
                // the label and the bar have already been updated.
                MainQueue::post([this] { ++reported; });
                while (allowed.load() <= int(i)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 42;
        };
    }

    // The number of bands that may finish: band i waits until this is above i. It is atomic
    // because the test writes it while the render thread reads it.
    std::atomic<int> allowed{0};
    int reported = 0;  // main thread

private:
    std::vector<double> fractions_;
};

// Feeds in a step back, a value past the end and a not-a-number, and checks the shown progress
// after each one.
TEST_F(PrintLayoutTest, RenderProgressNeverGoesBackNorPastTheEnd) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    SteppedJob stepped({0.3, 0.2, 0.5, 1.7, std::nan("")});
    std::vector<int> results;
    layout->printRoad().startRender<int>("Rendering\u2026", stepped.job(), [&](int r) { results.push_back(r); });
    EXPECT_TRUE(layout->printRoad().isRendering());
    EXPECT_FALSE(layout->printRoad().printButton()->isEnabled());
    EXPECT_FALSE(layout->printRoad().renderProgressBar()->isHidden());
    EXPECT_FALSE(layout->printRoad().cancelRenderButton()->isHidden());
    // 0.2 is held at the earlier 0.3, 1.7 is cut to 1.0, and not-a-number counts as done and stays
    // at 1.0.
    const double expected[] = {0.3, 0.3, 0.5, 1.0, 1.0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(testing::processEventsUntil([&] { return stepped.reported == i + 1; }));
        EXPECT_DOUBLE_EQ(layout->printRoad().renderProgress(), expected[i]) << i;
        EXPECT_EQ(layout->statusLabel()->text().toStdString(), "Band " + std::to_string(i + 1));
        // The band is released only after its checks, so the next one cannot change the label
        // while it is being compared.
        stepped.allowed = i + 1;
    }
    ASSERT_TRUE(testing::processEventsUntil([&] { return !layout->printRoad().isRendering(); }));
    EXPECT_EQ(results, std::vector<int>{42});
    EXPECT_TRUE(layout->printRoad().printButton()->isEnabled());
    EXPECT_TRUE(layout->printRoad().renderProgressBar()->isHidden());
    // The driver puts the ordinary status line back after a render, and this layout was opened
    // without images.
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "0 image(s)");
}

TEST_F(PrintLayoutTest, ASecondRenderIsRefusedAndTheFirstGoesOn) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    SteppedJob first({0.5}), second({0.5});
    std::vector<int> results;
    layout->printRoad().startRender<int>("First", first.job(), [&](int r) { results.push_back(r); });
    // The refusal alert runs inside the next startRender call, so its answer must be waiting
    // beforehand.
    alerts->enqueueResponse(0);
    // The sign tells the two completions apart: had the second job run, -42 would be in the
    // results.
    layout->printRoad().startRender<int>("Second", second.job(), [&](int r) { results.push_back(-r); });
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Still rendering");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "The previous render is still in progress \u2014 try again when it finishes.");
    // The first job is still held in its only band here, which proves that the refusal did not
    // disturb it.
    first.allowed = 1;
    ASSERT_TRUE(testing::processEventsUntil([&] { return !layout->printRoad().isRendering(); }));
    EXPECT_EQ(results, std::vector<int>{42});
}

TEST_F(PrintLayoutTest, ACancelledRenderReportsAndSkipsItsCompletion) {
    // Log lines may come from the render thread as well as the main one, so the sink guards the
    // list with a lock.
    std::mutex lock;
    std::vector<std::string> exportLines;
    SystemLog::setSink([&](LogLevel level, std::string_view category, std::string_view message) {
        std::lock_guard guard(lock);
        if (category == "export" && level == LogLevel::info) exportLines.emplace_back(message);
    });
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    SteppedJob stepped({0.1, 0.2, 0.3});
    bool completed = false;
    layout->printRoad().startRender<int>("Rendering\u2026", stepped.job(), [&](int) { completed = true; });
    // Waits until the job is inside its first band, so that the cancel falls between two bands and
    // not before the job has begun.
    ASSERT_TRUE(testing::processEventsUntil([&] { return stepped.reported == 1; }));
    layout->printRoad().cancelRender();
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "Cancelling\u2026");
    EXPECT_FALSE(layout->printRoad().cancelRenderButton()->isEnabled());
    // Cancelling does not wake the waiting band. It has to be let go before the job can reach its
    // next check and return.
    stepped.allowed = 1;
    ASSERT_TRUE(testing::processEventsUntil([&] { return !layout->printRoad().isRendering(); }));
    // The sink refers to locals of this test and must be removed before they go out of scope.
    SystemLog::setSink({});
    EXPECT_FALSE(completed);
    // Bands 2 and 3 never reported: the job stopped at the check right after the first band.
    EXPECT_EQ(stepped.reported, 1);
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "Render cancelled");
    EXPECT_TRUE(layout->printRoad().printButton()->isEnabled());
    EXPECT_TRUE(layout->printRoad().renderProgressBar()->isHidden() &&
                layout->printRoad().cancelRenderButton()->isHidden());
    EXPECT_NE(std::find(exportLines.begin(), exportLines.end(), "render cancelled by the user"), exportLines.end());
}

// Closing the window has to stop a long job early. All 2000 bands would take at least 10 seconds
// at 5 milliseconds each, so a count below 100 shows that the close did not sit through them.
TEST_F(PrintLayoutTest, ClosingMidRenderWaitsOnlyForTheBandUnderWay) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    std::atomic<int> bands{0};
    std::atomic<bool> completed{false};
    layout->printRoad().startRender<int>(
        "Rendering\u2026",
        [&bands](SheetRenderer&, const SheetDocument&, Progress progress) {
            for (int i = 0; i < 2000; ++i) {
                if (RenderCancellation::currentIsCancelled()) return -1;
                ++bands;
                // Progress posted to the main queue, still waiting there when the window goes.
                progress("Band", i / 2000.0);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return 1;
        },
        [&completed](int) { completed = true; });
    // A few bands must have run first, otherwise the window could close before the job had started
    // at all.
    ASSERT_TRUE(testing::processEventsUntil([&] { return bands.load() > 2; }));
    delete layout->window();
    EXPECT_LT(bands.load(), 100);
    // Runs whatever the job had posted before the window went. Those calls must find the
    // controller gone and do nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed.load());
    EXPECT_TRUE(alerts->alerts().empty());
}

// Here the job has ended and its result is on the way when the window goes, unlike the test above,
// where the job is still running.
TEST_F(PrintLayoutTest, AResultArrivingAfterTheWindowClosedIsDropped) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    std::atomic<bool> returned{false};
    std::atomic<bool> completed{false};
    layout->printRoad().startRender<std::vector<int>>(
        "Rendering\u2026",
        [&returned](SheetRenderer&, const SheetDocument&, Progress progress) {
            progress("Done", 1.0);
            returned = true;
            return std::vector<int>(1000, 7);
        },
        [&completed](std::vector<int>) { completed = true; });
    // The result and its progress wait on the main queue, which this thread does not run yet.
    while (!returned.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The flag is set just before the job returns, so this pause gives the render thread time to
    // post the result as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    delete layout->window();
    QCoreApplication::processEvents();
    // A second round, in case the first one posted something more.
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed.load());
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(PrintLayoutTest, ClosingDuringAPrintRenderLeavesTheRendererToItsBand) {
    // The real 720-dpi render over the window's cache and renderer, closed once it is banding.
    SheetLayoutViewController* layout = openLayout({image("a.tif", 3000, 2000, 90, true)});
    ASSERT_TRUE(layout);
    layout->printRoad().printSheet();
    ASSERT_TRUE(layout->printRoad().isRendering());
    // Progress above zero shows that the renderer itself is at work, which is the moment at which
    // the window should be closed.
    ASSERT_TRUE(testing::processEventsUntil([&] { return layout->printRoad().renderProgress() > 0; }));
    delete layout->window();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts->alerts().empty());
}

class SaveSheetTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        FilePanelService::setCurrent(panels);
        layout = openLayout({image("a.tif", 300, 200, 60)});
        ASSERT_TRUE(layout);
        // A 2 × 3 inch portrait paper, the image filling it.
        layout->sheetView().modifyDocument([](SheetDocument& d) {
            // Sizes are in points, 72 to the inch: 144 by 216 is 2 by 3 inches, which at 720
            // pixels per inch makes the 1440 by 2160 that the tests look for.
            d.layout.paperSize = {144, 216};
            d.layout.imageableBounds = {0, 0, 144, 216};
            d.images[0].frame = {0, 0, 144, 216};
        });
    }
    void TearDown() override {
        FilePanelService::setCurrent(nullptr);
        PrintLayoutTest::TearDown();
    }
    // Saves and processes events until the render is over, with its own longer limit for the real
    // renderer. A failed ASSERT leaves only this helper, and the calling test goes on.
    void saveAndWait() {
        layout->printRoad().saveSheet();
        ASSERT_TRUE(testing::processEventsUntil([&] { return !layout->printRoad().isRendering(); }, 60000));
    }

    std::shared_ptr<testing::FakeFilePanelService> panels = std::make_shared<testing::FakeFilePanelService>();
    SheetLayoutViewController* layout = nullptr;
};

// Saves the same page three times and checks both what the panel was offered and what landed in
// the file.
TEST_F(SaveSheetTest, WritesTheChosenFormatAt720PixelsPerInch) {
    struct Case {
        bool use16Bit;
        // The index of the format picked in the panel: 0 is expected to give a 16-bit TIFF, 1 an
        // 8-bit TIFF and 2 a PNG.
        int choice;
        const char* name;
        const char* expected;  // in tiffinfo's or file's words
    };
    const Case cases[] = {
        {true, 0, "sheet16.tif", "Bits/Sample: 16"},
        {false, 1, "sheet8.tif", "Bits/Sample: 8"},
        {false, 2, "sheet.png", "PNG image data, 1440 x 2160, 8-bit grayscale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout->sheetView().modifyDocument([&](SheetDocument& d) { d.layout.use16BitOutput = c.use16Bit; });
        panels->enqueueSaveResponse(folder / c.name, c.choice);
        saveAndWait();
        const SavePanelRequest& request = panels->saveRequests().back();
        EXPECT_EQ(request.nameFieldStringValue, "PLM sheet");
        ASSERT_TRUE(request.choice);
        // The preselected format follows the layout's bit depth and not the answer given: the PNG
        // case is offered 1 and picks 2.
        EXPECT_EQ(request.choice->initial, c.use16Bit ? 0 : 1);
        EXPECT_EQ(request.choice->items[2].title, "PNG (8-bit)");
        EXPECT_EQ(request.choice->items[2].allowedExtensions, std::vector<std::string>{"png"});
        const std::string path = (folder / c.name).string();
        // tiffinfo reads only TIFF files, so the PNG is looked at with file, whose one line
        // already holds size and depth.
        const std::string info = toolOutput(c.choice == 2 ? "file" : "tiffinfo", path);
        EXPECT_NE(info.find(c.expected), std::string::npos) << info;
        if (c.choice != 2) {
            EXPECT_NE(info.find("Image Width: 1440 Image Length: 2160"), std::string::npos) << info;
            EXPECT_NE(info.find("ICC Profile"), std::string::npos) << info;
            // Pins down that the TIFF carries no resolution entry; the pixel size alone is
            // checked.
            EXPECT_EQ(info.find("Resolution"), std::string::npos) << info;
        }
    }
    EXPECT_TRUE(alerts->alerts().empty());
}

// One colour image next to the gray one must turn the whole sheet into RGB. Three samples per
// pixel also rule out an alpha channel, which would make it four.
TEST_F(SaveSheetTest, AColourPositiveSheetIsRGBWithoutAlpha) {
    // Waits for the image to be placed, because the change below reaches for images[1].
    addAndWait(*layout, {image("red.tif", 300, 200, 90, true)});
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.pixelColorMode = PixelColorMode::printerManagedRGB;
        d.images[1].frame = {0, 0, 144, 100};
    });
    panels->enqueueSaveResponse(folder / "colour.tif", 1);
    saveAndWait();
    const std::string info = toolOutput("tiffinfo", (folder / "colour.tif").string());
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("RGB color"), std::string::npos) << info;
}

// Goes through three ways in which a save can come to nothing, in one window, so the alert counts
// add up from one part to the next.
TEST_F(SaveSheetTest, FailuresKeepTheOldFileAndSay) {
    // A destination whose folder is a regular file.
    std::ofstream(folder / "plain") << "x";
    // Nothing can be created below a regular file, so the write fails whatever rights the user
    // has.
    panels->enqueueSaveResponse(folder / "plain" / "sheet.tif", 1);
    alerts->enqueueResponse(0);
    saveAndWait();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Save failed");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Could not write the sheet to that location.");

    // A write cut short (a full disk) leaves the file the user chose to replace as it was.
    std::ofstream(folder / "old.tif") << "old bytes";
    panels->enqueueSaveResponse(folder / "old.tif", 1);
    alerts->enqueueResponse(0);
    {
        // The limit of 65536 bytes holds only inside this block. The page has 1440 times 2160, or
        // 3110400, gray pixels, so the write runs into it part of the way.
        testing::FileSizeLimit limit(64 * 1024);
        saveAndWait();
    }
    ASSERT_EQ(alerts->alerts().size(), 2u);
    // The old bytes must still be there in full: a save that wrote straight into the chosen file
    // would have lost them.
    std::ifstream in(folder / "old.tif");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old bytes");

    // An empty sheet has nothing to save and asks nothing.
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.images.clear(); });
    alerts->enqueueResponse(0);
    // Counted beforehand so that the last check can show that no panel was opened for the empty
    // sheet.
    const std::size_t asked = panels->saveRequests().size();
    layout->printRoad().saveSheet();
    EXPECT_EQ(alerts->alerts().back().messageText, "Nothing to save");
    EXPECT_EQ(panels->saveRequests().size(), asked);
}

// The path is already chosen when the render is cancelled, yet no file may appear. No alert is
// expected either, since the status line says enough.
TEST_F(SaveSheetTest, CancellingTheRenderWritesNothing) {
    panels->enqueueSaveResponse(folder / "never.tif", 0);
    layout->printRoad().saveSheet();
    // Comes straight after the start, with no events processed in between, so the job may not even
    // have begun.
    layout->printRoad().cancelRender();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !layout->printRoad().isRendering(); }, 60000));
    EXPECT_FALSE(std::filesystem::exists(folder / "never.tif"));
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "Render cancelled");
}

}  // namespace
}  // namespace palomir
