/*
 * Checks that a .quad file is loaded as bare lines together with its file name, and that files
 * which cannot be read as UTF-8 text give null. Each case writes its exact bytes into a temporary
 * folder and loads them back.
 */
#include "core/quad/load_quad_data_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

fs::path write(const testing::TempDir& dir, const std::string& name, const std::string& bytes) {
    fs::path path = dir / name;
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(LoadQuadDataFile, SplitsAtLineFeedsWithoutCarriageReturns) {
    testing::TempDir dir;
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"a\nb\nc\nd\ne\n", {"a", "b", "c", "d", "e", ""}},
        {"a\r\nb\r\nc\r\nd\r\ne\r\n", {"a", "b", "c", "d", "e", ""}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n\n", {"a", "", "b", "", ""}},
        {"a\r\r\n\r", {"a", ""}},
        {"x\ry", {"xy"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        auto file = loadQuadDataFile(write(dir, "curve.quad", c.text));
        ASSERT_NE(file, nullptr) << c.text;
        EXPECT_EQ(file->rawQuadData, c.lines) << c.text;
        EXPECT_EQ(file->fileName, "curve.quad");
        // Nothing beyond the lines is read.
        EXPECT_FALSE(file->isQuad);
        // Together with isQuad this shows that the curve fields keep their defaults.
        EXPECT_TRUE(file->quadCurveCopy.empty());
    }
}

TEST(LoadQuadDataFile, UnreadableOrNonUtf8FilesGiveNothing) {
    testing::TempDir dir;
    // A lone Latin-1 byte for an accented e, followed by a line feed, is not valid UTF-8.
    EXPECT_EQ(loadQuadDataFile(write(dir, "latin1.quad", "## QuadToneRIP K\n# caf\xe9\n")), nullptr);
    // The first two bytes of a three-byte character, cut off by the end of the file.
    EXPECT_EQ(loadQuadDataFile(write(dir, "cut.quad", "\xe2\x80")), nullptr);
    EXPECT_EQ(loadQuadDataFile(dir / "missing.quad"), nullptr);
    // A directory exists but cannot be read as a file, so it must give null as a missing file
    // does.
    EXPECT_EQ(loadQuadDataFile(dir.path()), nullptr);

    // Blanks and inner dots in the name must survive, along with the extension.
    auto named = loadQuadDataFile(write(dir, "Warm Tone.v2.quad", "## QuadToneRIP K\n"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->fileName, "Warm Tone.v2.quad");
    EXPECT_EQ(named->rawQuadData, (Lines{"## QuadToneRIP K", ""}));
}

}  // namespace
}  // namespace palomir
