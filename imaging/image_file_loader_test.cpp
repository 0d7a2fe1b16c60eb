/*
 * Runs the image file panel against a scripted panel service and checks the answer, the request it
 * sent and the recent documents. The first test follows a readable TIFF through to its image. The
 * second follows a text file, a FIFO and a cancel, which give no image. Responses are queued
 * before each call, since the loader runs the panel and returns its result in one go.
 */
#include "imaging/image_file_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/quad/test_support/file_loaders_test_fixture.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

class ImageFileLoader : public palomir::testing::FileLoaderTest {
protected:
    void TearDown() override {
        FileLoaderTest::TearDown();
        // Runs after the base teardown, for each test of this fixture, so a failed decode that
        // raised an alert would fail the test.
        EXPECT_TRUE(alerts->alerts().empty());  // this panel never alerts
    }
};

TEST_F(ImageFileLoader, ChosenFileGivesItsImage) {
    const fs::path tif = fs::path(PALOMIR_TESTDATA_DIR) / "dpi300.tif";
    panels->enqueueOpenResponse({tif});
    auto opened = openImageFileWithPanel();
    EXPECT_EQ(opened.url, tif);
    // ASSERT rather than EXPECT, because the size checks below dereference the optional.
    ASSERT_TRUE(opened.image);
    auto reference = openImage(tif);
    ASSERT_TRUE(reference);
    EXPECT_EQ(opened.image->width(), reference->width());
    EXPECT_EQ(opened.image->height(), reference->height());

    ASSERT_EQ(panels->openRequests().size(), 1u);
    const auto& request = panels->openRequests()[0];
    EXPECT_EQ(request.title, "Open an image file");
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"jpg", "jpeg", "tif", "tiff"}));
    EXPECT_TRUE(request.canCreateDirectories);
    EXPECT_TRUE(request.canChooseFiles);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_EQ(recents.recentDocuments(), Paths{tif});
}

TEST_F(ImageFileLoader, NotAnImageKeepsTheURL) {
    // A regular file, so the loader does try to open it and gets no image; the FIFO below is
    // turned away earlier by the regular file check.
    const auto text = home.root() / "notes.jpg";
    { std::ofstream(text) << "not a picture"; }
    const auto fifo = home.root() / "pipe.tif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // would block a decoder that opened it

    for (const auto& path : {text, fifo}) {
        SCOPED_TRACE(path.filename().string());
        panels->enqueueOpenResponse({path});
        auto opened = openImageFileWithPanel();
        EXPECT_EQ(opened.url, path);
        EXPECT_FALSE(opened.image);
    }
    // Newest first: the text file was chosen first, then the FIFO, so the FIFO leads.
    EXPECT_EQ(recents.recentDocuments(), (Paths{fifo, text}));

    // An empty answer stands for a cancel. The loader returns before it notes a file, so the
    // recent documents stay at two.
    panels->enqueueOpenResponse({});
    auto cancelled = openImageFileWithPanel();
    EXPECT_FALSE(cancelled.url);
    EXPECT_FALSE(cancelled.image);
    EXPECT_EQ(recents.recentDocuments().size(), 2u);
}

}  // namespace
}  // namespace palomir
