/*
 * Exercises the preview controller without a window, by loading or installing pages and reading
 * back the page, the scroll offset and the camera. prepare() runs one load and records how often
 * the completion handler ran and with what error, while title() reads the header of the page now
 * installed. The tests expect a good load to replace the page and a failed one to leave the
 * earlier page in place.
 */
#include "preview/ui/preview_view_controller.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

const std::string testdata = PALOMIR_PREVIEW_TESTDATA;

struct Outcome {
    int calls = 0;
    std::optional<PreviewError> error;
};

Outcome prepare(PreviewViewController& controller, const std::string& path) {
    Outcome outcome;
    // The handler captures a local by reference, so it has to run before the call returns; a later
    // call would write to a dead object.
    controller.preparePreviewOfFileAtURL(path, [&](std::optional<PreviewError> error) {
        ++outcome.calls;
        outcome.error = std::move(error);
    });
    return outcome;
}

std::string title(const PreviewViewController& controller) {
    // Needs an installed page whose first item is a Header; std::get throws for another
    // alternative.
    return std::get<QLPageView::Header>(controller.page()->items.front()).title;
}

TEST(PreviewViewController, SecondPrepareReplacesThePage) {
    PreviewViewController controller;
    controller.loadView();
    EXPECT_EQ(controller.viewSize(), QSizeF(760, 540));
    EXPECT_FALSE(controller.page());
    EXPECT_EQ(prepare(controller, testdata + "/k_cmy.quad").calls, 1);
    const Outcome second = prepare(controller, testdata + "/sepia.plmc");
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(title(controller), "Sepia Toner");
    EXPECT_EQ(controller.page()->items.size(), 2u);
}

TEST(PreviewViewController, FailureKeepsThePreviousPage) {
    testing::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(dir / "broken.vcp") << R"({"measuredLab":[{"a":1,"b":2}]})";
    PreviewViewController controller;
    controller.loadView();
    prepare(controller, testdata + "/sepia.plmc");
    const Outcome failed = prepare(controller, (dir / "broken.vcp").string());
    EXPECT_EQ(failed.calls, 1);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->localizedDescription, "Could not read the file as a VarnelChrome Profile.");
    EXPECT_EQ(title(controller), "Sepia Toner");
    const Outcome missing = prepare(controller, (dir / "gone.quad").string());
    EXPECT_EQ(missing.error->localizedDescription, "No such file or directory");
}

TEST(PreviewViewController, InstallingResetsScrollAndCamera) {
    QLDocument::PlmV1 v1;
    // Thirty rows are far taller than the 540 px view, so the scroll by 100 below is not clamped.
    for (int i = 0; i < 30; ++i) v1.components.push_back({"C" + std::to_string(i), {}});
    PreviewViewController controller;
    controller.loadView();
    controller.installPage(makePageView({v1}));
    controller.scrollBy(100);
    EXPECT_EQ(controller.scrollOffset(), 100);
    // 100 - 1000 would be -900, which is clamped to 0.
    controller.scrollBy(-1000);
    EXPECT_EQ(controller.scrollOffset(), 0);
    controller.camera().orbit(50, 0);
    controller.installPage(makePageView({v1}));
    EXPECT_EQ(controller.scrollOffset(), 0);
    EXPECT_EQ(controller.camera().azimuth(), QLCamera().azimuth());
}

}  // namespace
}  // namespace palomir
