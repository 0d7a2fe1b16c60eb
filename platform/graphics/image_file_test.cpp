// What reaches a decoder: the file our own code opened and checked, never a name libvips
// would read its own way, and ImageMagick only through our policy.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/imagemagick_policy.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_header.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

const fs::path kSource(PALOMIR_SOURCE_DIR);
const fs::path kFixtures = kSource / "imaging/testdata";

const char* const kXpm = "/* XPM */\nstatic char *x[] = {\n\"2 2 1 1\",\n\"a c #000000\",\n\"aa\",\n\"aa\"};\n";

// libvips reads a trailing "[...]" of a file name as load options and a "name:..." prefix as
// a loader, so a name is never what it is handed.
TEST(ImageFile, NoOutsidePathReachesLibvipsAsAFileName) {
    const std::regex forbidden(
        R"(VImage::thumbnail\(|new_from_file\(|->set\("filename"|vips_thumbnail\(|vips_image_new_from_file|)"
        R"("(jpeg|tiff|png|gif|magick|pdf|svg|heif|webp|jp2k|jxl)load"|vips_(jpeg|tiff|png|gif|magick)load\()");
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(kSource); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            if (name.starts_with(".") || name == "build" || name == "test_support") it.disable_recursion_pending();
            continue;
        }
        const std::string extension = path.extension().string();
        if ((extension != ".cpp" && extension != ".h") || name.ends_with("_test.cpp")) continue;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, forbidden))
                found.push_back(fs::relative(path, kSource).string() + ":" + std::to_string(number) + ": " + line);
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The kind check reads "x.png[0]", a PNG; libvips given that name would open "x.png", an XPM,
// with ImageMagick. A "magick:" prefix would name a loader.
TEST(ImageFile, ABracketedNameDecodesTheFileThatWasChecked) {
    testing::TempDir dir;
    writeFileAtomically(dir / "x.png", kXpm);
    writeFileAtomically(dir / "y.png", kXpm);
    for (const char* name : {"x.png[0]", "magick:y.png"}) {
        SCOPED_TRACE(name);
        const fs::path checked = dir / name;
        fs::copy_file(kFixtures / "alpha_phys.png", checked);
        const auto header = readImageHeader(checked);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->pixelWidth, 16);
        for (const auto& image :
             {openImage(checked), openImageForOnePass(checked), openImageAsStored(checked), thumbnail(checked, 64)}) {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width(), 16);
            EXPECT_EQ(image->height(), 12);
        }
    }
    // The XPM itself is no image of ours.
    EXPECT_FALSE(openImage(dir / "x.png"));
    EXPECT_FALSE(thumbnail(dir / "x.png", 64));
}

// A lazily decoded image keeps reading the file it was opened on, though the name moves on.
TEST(ImageFile, DecodesTheOpenedFileAfterItsNameIsReplaced) {
    testing::TempDir dir;
    const fs::path path = dir / "photo.tif";
    fs::copy_file(kFixtures / "gray16.tif", path);
    auto image = openImage(path);
    ASSERT_TRUE(image);
    writeFileAtomically(path, kXpm);
    EXPECT_EQ(image->vips().copy_memory().width(), 256);
    EXPECT_FALSE(openImage(path));
}

// Run in a process of its own: ImageMagick reads its policy once per process.
struct ProbeRun {
    std::string output;
    std::map<std::string, std::string> lines;  // file name → what ImageMagick did
};

ProbeRun probe(bool confined, const std::vector<fs::path>& files, const fs::path& home) {
    ProcessRunner runner;
    runner.executable = PALOMIR_IMAGEMAGICK_PROBE;
    if (confined) runner.arguments.push_back("--confined");
    for (const auto& file : files) runner.arguments.push_back(file.string());
    // A user's own ~/.config/ImageMagick/policy.xml is read after ours and could widen it.
    runner.environmentAdditions = {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}};
    runner.timeout = std::chrono::seconds(60);
    const ProcessResult result = runner.run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    ProbeRun run{result.standardOutput, {}};
    std::istringstream in(result.standardOutput);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        run.lines[fs::path(line.substr(0, colon)).filename().string()] = line.substr(colon + 2);
    }
    return run;
}

// Small files of each kind, as their tools write them.
std::vector<fs::path> outsideKinds(const fs::path& dir) {
    writeFileAtomically(dir / "x.xpm", kXpm);
    writeFileAtomically(dir / "x.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
                        "height=\"8\"/></svg>\n");
    writeFileAtomically(dir / "x.ps", "%!PS-Adobe-3.0\n0 0 moveto 10 10 lineto stroke showpage\n");
    fs::copy_file(kSource / "sheet/testdata/lower_half_black.pdf", dir / "x.pdf");
    // An uncompressed true-colour TGA of 2 × 2 pixels: an 18-byte header, then BGR.
    std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0", 18);
    for (int i = 0; i < 4; ++i) tga += std::string("\0\0\xff", 3);
    writeFileAtomically(dir / "x.tga", tga);
    return {dir / "x.xpm", dir / "x.svg", dir / "x.ps", dir / "x.pdf", dir / "x.tga"};
}

TEST(ImageMagickPolicy, RefusesEveryCoderButBmpAndPsd) {
    testing::TempDir dir, home;
    auto files = outsideKinds(dir.path());
    files.push_back(kFixtures / "image.bmp");
    files.push_back(kFixtures / "alpha.psd");
    const ProbeRun run = probe(true, files, home.path());
    EXPECT_NE(run.output.find("policy: " + imageMagickPolicyFolder()->string()), std::string::npos) << run.output;
    for (const char* name : {"x.xpm", "x.svg", "x.ps", "x.pdf", "x.tga"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(run.lines.at(name).find("not allowed by the security policy"), std::string::npos)
            << run.lines.at(name);
    }
    EXPECT_EQ(run.lines.at("image.bmp"), "decoded 8x8");
    EXPECT_EQ(run.lines.at("alpha.psd"), "decoded 16x12");
}

// Without our policy the same ImageMagick decodes the XPM: the refusal above is the policy's.
TEST(ImageMagickPolicy, WithoutItImageMagickDecodesAnXpm) {
    testing::TempDir dir, home;
    const ProbeRun run = probe(false, {outsideKinds(dir.path()).front()}, home.path());
    EXPECT_EQ(run.lines.at("x.xpm"), "decoded 2x2") << run.output;
}

TEST(ImageMagickPolicy, InForceInThisProcessAndNotPassedToChildren) {
    // The test programs set it as every program that decodes images does.
    ASSERT_TRUE(imageMagickConfined());
    EXPECT_EQ(std::string(std::getenv("MAGICK_CONFIGURE_PATH")), imageMagickPolicyFolder()->string());
    ProcessRunner env;
    env.executable = "env";
    const std::string children = env.run().standardOutput;
    EXPECT_EQ(children.find("MAGICK_CONFIGURE_PATH=" + imageMagickPolicyFolder()->string()), std::string::npos);
    // With the policy in force, BMP and PSD decode through the programs' own road.
    for (const char* name : {"image.bmp", "alpha.psd"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(openImage(kFixtures / name));
        EXPECT_TRUE(thumbnail(kFixtures / name, 4));
    }
}

}  // namespace
}  // namespace palomir
