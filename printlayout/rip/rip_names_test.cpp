// The pure pieces of the RIP side: curve names, whether an existing .quad stays, the
// generated VarnelChrome profiles and the chart page's swatch.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/colour/colour_conversions.h"
#include "platform/testing/temp_home.h"
#include "printlayout/rip/keep_existing_quad.h"
#include "printlayout/rip/qtr_curve_name.h"
#include "printlayout/rip/quad_profile_builder.h"
#include "printlayout/rip/target_swatch.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using Inks = std::vector<std::string>;

TEST(QtrCurveName, KeepsLettersDigitsDashAndUnderscore) {
    // Spaces turn into underscores, other characters outside the allowed set are dropped rather
    // than replaced, and a name with nothing left falls back to VarnelChrome. The limit is 39 code
    // points: 38 x's and two accented letters make 40 code points in 42 UTF-8 bytes, and the
    // result keeps one accented letter, 39 code points in 40 bytes.
    const struct {
        std::string in, out;
    } cases[] = {
        {"My curve 2", "My_curve_2"},
        {"!!!", "VarnelChrome"},
        {"", "VarnelChrome"},
        {std::string(50, 'a'), std::string(39, 'a')},
        {"2abc", "2abc"},                                                          // no letter-first rule here
        {"M\u00fcller", "M\u00fcller"},                                            // letters of any script
        {"a/b..c\u00b2\u0663", "abc\u0663"},                                       // superscript two is no Nd digit
        {std::string(38, 'x') + "\u00e9\u00e9", std::string(38, 'x') + "\u00e9"},  // code points, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(qtrCurveName(c.in), c.out) << c.in;
}

class KeepExistingQuad : public ::testing::Test {
protected:
    // Opening the stream truncates the file, so a later case replaces the text of the one before.
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of its
    // statement, so the text is complete before the path is used.
    fs::path write(const std::string& text) {
        const fs::path file = dir / "curve.quad";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    testing::TempDir dir;
};

// The first line that is not blank must be the header. Its inks must equal the fitted ones in the
// same order, or be a superset that the printer's list confirms; with no such list, the superset
// must be a known ink set.
TEST_F(KeepExistingQuad, KeepsOnlyAFileThatSuitsTheFitAndThePrinter) {
    const Inks six{"K", "C", "M", "Y", "LC", "LM"};
    const Inks eight{"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
    // The extra Q makes this a superset of the six inks that matches no known set.
    const Inks odd{"K", "C", "M", "Y", "LC", "LM", "Q"};
    // Joins the inks with commas and no spaces: K and C give "## QuadToneRIP K,C".
    const auto header = [](const Inks& inks) {
        std::string line = "## QuadToneRIP ";
        for (std::size_t i = 0; i < inks.size(); ++i) line += (i ? "," : "") + inks[i];
        return line;
    };
    // The printer may list OR and GR after the file's eight inks, and the file still counts as
    // equal to that list.
    Inks eightOrGr = eight;
    eightOrGr.insert(eightOrGr.end(), {"OR", "GR"});
    // A printer of nullopt stands for a queue without a PPD ink list, which is a different case
    // from a list that disagrees.
    const struct {
        const char* what;
        std::string text;
        Inks fitted;
        std::optional<Inks> printer;
        bool kept;
    } cases[] = {
        {"the same inks", header(six) + "\n# K Curve\n", six, std::nullopt, true},
        {"blank lines before the header", "\n  \n" + header(six) + "\n", six, eight, true},
        {"a superset equal to the PPD list", header(eight), six, eight, true},
        {"a superset followed by OR and GR in the PPD", header(eight), six, eightOrGr, true},
        {"a superset that is a known set, no PPD", header(eight), six, std::nullopt, true},
        {"a superset that is no known set, no PPD", header(odd), six, std::nullopt, false},
        {"a superset unlike the PPD list", header(eight), six, six, false},
        {"a fitted ink missing from the file", header(six), Inks{"K", "LK"}, std::nullopt, false},
        {"the same inks in another order", "## QuadToneRIP C,K,M,Y,LC,LM", six, std::nullopt, false},
        {"no header", "# K Curve\n0\n", six, std::nullopt, false},
        {"an empty file", "", six, std::nullopt, false},
        {"Latin-1 text", header(six) + "\n# caf\xe9\n", six, std::nullopt, true},
    };
    for (const auto& c : cases) EXPECT_EQ(keepExistingQuad(write(c.text), c.fitted, c.printer), c.kept) << c.what;
    EXPECT_FALSE(keepExistingQuad(dir / "missing.quad", six, std::nullopt));
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // it like a plain file would hang this test instead of failing it.
    const fs::path fifo = dir / "fifo.quad";
    // Must stop the test on failure: without the FIFO the next check would pass merely because the
    // file is missing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(keepExistingQuad(fifo, six, std::nullopt));  // refused at once, nothing waits
}

TEST(QuadProfileBuilder, GrayInputKeepsLabelledInkedChannelsTheLaterWinning) {
    // Labels and curves pair up by index. The first K curve {0, 5} gives way to the later {0, 7},
    // C is dropped because it lays down no ink, "# Curve" because it names no ink, and the sixth
    // label because there are only five curves.
    const std::vector<std::vector<double>> curves{{0, 5}, {0, 0}, {0, 7}, {1, 2}, {3, 3}};
    const Inks inks{"# K Curve", "# C Curve", "# K Curve", "# Curve", "# LK Curve", "# LLK Curve"};
    const InkCurves gray = grayInputChannels(inks, curves);
    EXPECT_EQ(gray, (InkCurves{{"K", {0, 7}}, {"LK", {3, 3}}}));
    EXPECT_TRUE(grayInputChannels({}, curves).empty());
}

TEST(QuadProfileBuilder, TheThreeGeneratedProfiles) {
    // sys_days counts in UTC, so the expected timestamp does not depend on the machine's time
    // zone.
    const TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{7};
    VarnelRIPQueue queue;
    queue.name = "Varnel_Fixture";
    queue.driver = "p900";
    queue.channels = 10;
    queue.inkCodes = {"K", "C"};
    // The C curve is all zero on purpose: it must survive in quadCurves yet be left out of the
    // Gray input channels.
    const PredictedQuad quad{{{0, 9}, {0, 0}}, {"# K Curve", "# C Curve"}, {{90, 1, 2}}};

    const VarnelChromeProfile installed = installAndPrintProfile("warm tone", quad, queue, now);
    EXPECT_EQ(installed.version, 2);
    EXPECT_EQ(installed.profileName, "warm_tone");
    EXPECT_EQ(installed.name, "warm_tone");
    EXPECT_EQ(installed.createdISO8601, "2026-12-18T07:00:00Z");
    EXPECT_EQ(installed.notes, "PLM Predictor output");
    EXPECT_EQ(installed.kind, VarnelChromeProfile::Kind::quad);
    EXPECT_EQ(installed.quadCurves, quad.curves);
    EXPECT_EQ(installed.inkList, quad.inkList);
    EXPECT_EQ(installed.softProofLab, quad.target);
    EXPECT_EQ(installed.format, "VarnelChromeProfile");
    EXPECT_EQ(installed.mode, "grayscale");
    // Stops here when the device is absent, since the next lines dereference it.
    ASSERT_TRUE(installed.device);
    EXPECT_EQ(installed.device->driver, "p900");
    EXPECT_EQ(installed.device->channels, 10);
    EXPECT_EQ(installed.device->inks, queue.inkCodes);
    EXPECT_EQ(installed.inputs, (std::map<std::string, InkCurves>{{"Gray", {{"K", {0, 9}}}}}));
    EXPECT_EQ(installed.generator, "Palomir-Pro");
    EXPECT_FALSE(installed.linearization || installed.curveName || installed.printer);
    // It survives the file format.
    ASSERT_TRUE(installed.jsonData());
    EXPECT_EQ(VarnelChromeProfile::decode(*installed.jsonData()).inputs, installed.inputs);

    // Unlike the installed profile, the preset keeps the profile name apart from the curve name,
    // and it leaves the fields for inputs, device and format unset.
    const VarnelChromeProfile preset = quadToneRIPPreset("Predictor", "Warm_NT", "QTR Fixture", quad, now);
    EXPECT_EQ(preset.version, 1);
    EXPECT_EQ(preset.profileName, "Predictor");
    EXPECT_EQ(preset.curveName, "Warm_NT");
    EXPECT_EQ(preset.printer, "QTR Fixture");
    EXPECT_EQ(preset.quadCurves, quad.curves);
    EXPECT_FALSE(preset.inputs || preset.device || preset.format || preset.generator || preset.notes);

    const std::vector<CIELab> measured{{88, 0, 0}};
    // No queue is passed in, so there is no device to describe; the measurements are what bring
    // the linearization block into being.
    const VarnelChromeProfile bare =
        profileFromQuadData("My curve", quad.curves, quad.inkList, quad.target, measured, now);
    EXPECT_EQ(bare.version, 2);
    EXPECT_EQ(bare.profileName, "My_curve");
    EXPECT_FALSE(bare.notes || bare.device);
    EXPECT_EQ(bare.measuredLab, measured);
    ASSERT_TRUE(bare.linearization);
    EXPECT_EQ(bare.linearization->measured, measured);
    EXPECT_EQ(bare.linearization->target, quad.target);
    // Without measurements the linearization stays unset.
    EXPECT_FALSE(profileFromQuadData("x", quad.curves, {}, {}, std::nullopt, now).linearization);
}

TEST(TargetSwatch, SquaresRunDownEachColumnFromTheTop) {
    std::vector<CIELab> target(256);
    // A gray ramp from L 0 at index 0 to L 100 at index 255. The three coloured entries set below
    // replace grays so that a swapped row and column would show.
    for (int i = 0; i < 256; ++i) target[static_cast<std::size_t>(i)] = CIELab(100.0 * i / 255, 0, 0);
    target[0] = CIELab(50, 60, 0);    // reddish
    target[1] = CIELab(50, -60, 0);   // greenish
    target[16] = CIELab(50, 0, -60);  // bluish
    const auto swatch = targetSwatchBitmap(target);
    ASSERT_TRUE(swatch);
    // Sixteen squares of 96 pixels a side: 16 * 96 = 1536.
    EXPECT_EQ(swatch->width, 1536);
    EXPECT_EQ(swatch->height, 1536);
    EXPECT_EQ(swatch->format, BitmapFormat::RGBA8Premultiplied);
    const auto pixel = [&](int x, int y) {
        const std::uint8_t* p = swatch->row(y) + x * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Rounds to the nearest byte and clamps, because strongly coloured Lab values can fall outside
    // sRGB. Alpha is 255, so premultiplied and plain colour values are the same.
    const auto expected = [](const CIELab& lab) {
        const CIEXYZ xyz = labToXYZ(lab.L, lab.a, lab.b);
        const auto rgb = xyzToSRGB(xyz.x, xyz.y, xyz.z);
        std::array<int, 4> out{0, 0, 0, 255};
        for (int c = 0; c < 3; ++c) out[c] = static_cast<int>(std::clamp(std::round(rgb[c] * 255), 0.0, 255.0));
        return out;
    };
    EXPECT_EQ(pixel(0, 0), expected(target[0]));
    // The far corner of the first square; one pixel further down or right starts another.
    EXPECT_EQ(pixel(95, 95), expected(target[0]));
    EXPECT_EQ(pixel(0, 96), expected(target[1]));
    // Index 16 opens the second column, since 16 / 16 = 1 with remainder 0. The last pixel
    // likewise lies in column 15, row 15: 15 * 16 + 15 = 255.
    EXPECT_EQ(pixel(96, 0), expected(target[16]));
    EXPECT_EQ(pixel(1535, 1535), expected(target[255]));
    // These two comparisons do not use the conversion helper, so they also catch red, green and
    // blue in the wrong order.
    EXPECT_GT(pixel(0, 0)[0], pixel(0, 0)[1]);
    EXPECT_GT(pixel(96, 0)[2], pixel(96, 0)[0]);
    // With 255 values the grid cannot be filled, and no bitmap is made, just as for an empty
    // target.
    target.pop_back();
    EXPECT_FALSE(targetSwatchBitmap(target));
    EXPECT_FALSE(targetSwatchBitmap({}));
}

}  // namespace
}  // namespace palomir
