/*
 * Checks that correction curves in per cent and Lab ramps become .cube text, that such text turns
 * back into a curve, and that a table can be saved through a file panel. The builders at the top
 * make the input. Written tables are read back either by rows(), for the raw numbers, or by
 * readCubeLUTCurve and parseCubeLUTCurve, for a curve; on the refused texts the first throws a
 * sentence where the second gives nothing. ffmpeg, run on files in a temporary directory, serves
 * as a second opinion on what a table does. The save test forks so that its file-size limit stays
 * out of the test process.
 */
#include "imaging/photoshop_cube_lut.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <sstream>

#include "core/colour/colour_conversions.h"
#include "imaging/test_support/imaging_test_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// getline drops the newline and adds no empty entry after a final one, so the size is the number
// of real lines. The result therefore cannot show whether the last newline was there.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Dividing by n - 1.0 keeps the arithmetic in floating point and puts the last entry at exactly
// 100. n must be at least 2, since n = 1 would divide zero by zero.
std::vector<double> smoothCurve(int n = 256) {
    std::vector<double> c;
    for (int v = 0; v < n; ++v) c.push_back(100.0 * std::pow(v / (n - 1.0), 1.25));
    return c;
}

std::vector<CIELab> ramp21() {
    std::vector<CIELab> r;  // paper white to darkest, slightly warm
    // L falls from 96 to 96 - 20 * 4.4 = 8, while a climbs from 0.5 to 1.5 and b from 2 to 4.
    for (int i = 0; i < 21; ++i) r.emplace_back(96 - i * 4.4, 0.5 + i * 0.05, 2.0 + i * 0.1);
    return r;
}

// Rows of r g b values of a table.
std::vector<std::array<double, 3>> rows(const std::string& text) {
    std::vector<std::array<double, 3>> out;
    for (const auto& line : lines(text)) {
        std::istringstream in(line);
        std::array<double, 3> v;
        // Header and comment lines drop out here without a check of their own: their first
        // character cannot begin a number, so the extraction fails.
        if (in >> v[0] >> v[1] >> v[2]) out.push_back(v);
    }
    return out;
}

TEST(PhotoshopCubeLUT, CorrectionRowsHeaderAndClamping) {
    // The curve has 256 entries. A resolution of 33 or 2 sets the row count; 300, 1 and no
    // resolution at all leave the curve's own 256 rows.
    struct Case {
        std::optional<int> resolution;
        std::size_t rows;
    } cases[] = {{33, 33}, {300, 256}, {1, 256}, {std::nullopt, 256}, {2, 2}};
    for (const auto& c : cases) {
        PhotoshopCubeLUT lut(smoothCurve(), c.resolution, std::nullopt);
        ASSERT_TRUE(lut.outputCube);
        EXPECT_EQ(rows(*lut.outputCube).size(), c.rows);
        // The newline belongs to the search text: without it "LUT_1D_SIZE 2" would also be found
        // in a table of 256 rows.
        EXPECT_NE(lut.outputCube->find("LUT_1D_SIZE " + std::to_string(c.rows) + "\n"), std::string::npos);
    }
    // Per cent becomes 0 to 1 with clamping: -5 gives 0.0, 50 gives 0.5 and 150 gives 1.0. Six
    // header lines and three rows make the nine lines asserted next, which the indexing below
    // relies on.
    PhotoshopCubeLUT negative({-5, 50, 150}, std::nullopt, CorrectionDomain::negative);
    auto text = lines(*negative.outputCube);
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[0], "#Color Lookup Table");
    EXPECT_EQ(text[1], "# PLM-DOMAIN: negative");
    EXPECT_EQ(text[2], "TITLE \"Palomir Color Lookup Table for 3-step Linearity Correction\"");
    EXPECT_EQ(text[3], "LUT_1D_SIZE 3");
    EXPECT_EQ(text[4], "DOMAIN_MIN 0.0 0.0 0.0");
    EXPECT_EQ(text[5], "DOMAIN_MAX 1.0 1.0 1.0");
    EXPECT_EQ(text[6], "0.0 0.0 0.0");
    EXPECT_EQ(text[7], "0.5 0.5 0.5");
    EXPECT_EQ(text[8], "1.0 1.0 1.0");
    // Checked on the raw text, because lines() gives the same result with or without a final
    // newline.
    EXPECT_EQ(negative.outputCube->back(), '\n');
    // Without a domain the PLM-DOMAIN line is left out, so the title moves up to index 1. rfind
    // with position 0 is a test for how the line starts.
    PhotoshopCubeLUT plain({10}, std::nullopt, std::nullopt);
    EXPECT_EQ(lines(*plain.outputCube)[1].rfind("TITLE", 0), 0u);
    // With no entries there is no table at all, rather than a header without rows.
    EXPECT_FALSE(PhotoshopCubeLUT({}, 33, std::nullopt).outputCube);
    EXPECT_FALSE(PhotoshopCubeLUT(std::vector<CIELab>{}).outputCube);
}

TEST(PhotoshopCubeLUT, SoftProofRowsRunDarkToLight) {
    auto ramp = ramp21();
    PhotoshopCubeLUT lut(ramp);
    auto text = lines(*lut.outputCube);
    EXPECT_EQ(text[1], "TITLE \"Palomir Color Lookup Table for 256-step Soft Proof\"");
    EXPECT_EQ(text[2], "LUT_1D_SIZE 21");
    auto table = rows(*lut.outputCube);
    ASSERT_EQ(table.size(), 21u);
    // The ramp runs light to dark and the table dark to light, so row 0 must be the colour of the
    // ramp's last patch. The expected value comes from the same two conversions, left unrounded on
    // a 0 to 1 scale.
    CIEXYZ xyz = labToXYZ(ramp.back().L, ramp.back().a, ramp.back().b);
    auto rgb = xyzToSRGB(xyz.x, xyz.y, xyz.z);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(table[0][c], rgb[c]);
    EXPECT_LT(table[0][0], table[20][0]);
}

TEST(PhotoshopCubeLUT, NumbersAreShortestAndLocaleFree) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.0, "0.0"},     {-0.0, "0.0"},        {1.0, "1.0"},       {0.25, "0.25"},
                 {1e-05, "1e-05"}, {2.5e-07, "2.5e-07"}, {0.0005, "0.0005"}, {0.1 + 0.2, "0.30000000000000004"},
                 {-1.5, "-1.5"}};
    // Whole numbers keep one decimal, negative zero loses its sign, and 0.1 + 0.2 needs all 17
    // digits to read back as the same double.
    for (const auto& c : cases) EXPECT_EQ(formatCubeNumber(c.value), c.text) << c.value;
    std::string english = *PhotoshopCubeLUT(smoothCurve(), 33, CorrectionDomain::positive).outputCube;
    // setlocale returns null where the German locale is not installed, and the comparison is then
    // skipped. Where it exists, its decimal comma would spoil a table written with locale-aware
    // formatting.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(*PhotoshopCubeLUT(smoothCurve(), 33, CorrectionDomain::positive).outputCube, english);
        // The locale belongs to the whole process, so it is put back before later tests run.
        std::setlocale(LC_ALL, "C");
    }
}

TEST(PhotoshopCubeLUT, ReaderTable) {
    struct Case {
        std::string text;
        // In per cent, taken from the first column: the row 0.5 0.1 0.1 gives 50. An empty
        // optional means the text must be refused.
        std::optional<std::vector<double>> curve;
    } cases[] = {
        {"  # comment\nTITLE x\n domain_min 0 0 0\nlut_1d_size 2\n\t0.5 0.1 0.1\n1 1 1\n",
         std::vector<double>{50, 100}},
        {"LUT_1D_SIZE 4\n0.25 0 0\n0.5 0 0\n", std::nullopt},  // fewer rows than the size asks for
        {"0.25 0 0\n0.5 0 0\n", std::nullopt},                 // no size
        {"LUT_1D_SIZE 0\n0.25 0 0\n", std::nullopt},
        {"LUT_1D_SIZE -3\n0.25 0 0\n", std::nullopt},
        {"LUT_1D_SIZE 2\n", std::nullopt},
        {"LUT_1D_SIZE 3\nnan 0 0\ninf 0 0\n0.1 0 0\n0.2 0 0\n0.3 0 0\n", std::vector<double>{10, 20, 30}},
        {"LUT_1D_SIZE 2\n0.5x 0 0\n1 0 0\n", std::nullopt},
        {"LUT_1D_SIZE 2\n1.7e308 0 0\n1 0 0\n", std::nullopt},
        {"LUT_1D_SIZE 2\r\n0.5 0 0\r\n1 0 0\r\n", std::vector<double>{50, 100}},
        {"LUT_1D_SIZE 2\nLUT_1D_SIZE abc\n0.5 0 0\n1 0 0\n0 0 0\n", std::vector<double>{50, 100}},
        {"LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0.0 1.0\nDOMAIN_MAX 1 1 1\n0 0 0\n1 0 0\n", std::vector<double>{0, 100}},
    };
    // Whole curves are compared, so the length counts too. Rows of nan or inf are passed over
    // without using up the size, an unreadable second size line leaves the first in force, and
    // rows beyond the size are ignored.
    for (const auto& c : cases) EXPECT_EQ(parseCubeLUTCurve(c.text), c.curve) << c.text;
}

// A 3-D table as editors write one: rows with red changing fastest, then green, then blue.
std::string cube3D(int n, double (*f)(double, int), const std::string& extra = "") {
    std::string text = "TITLE \"grade\"\n" + extra + "LUT_3D_SIZE " + std::to_string(n) + "\n";
    // Row r + g * n + b * n * n holds the colour (r, g, b), so grey level k lies at row k * (1 + n
    // + n * n). For n = 3 the greys are rows 0, 13 and 26. Another nesting order would swap the
    // channels.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // n must be at least 2 here; for n = 3 the levels are 0, 0.5 and 1.
                const double levels[] = {r / (n - 1.0), g / (n - 1.0), b / (n - 1.0)};
                for (int c = 0; c < 3; ++c) text += formatCubeNumber(f(levels[c], c)) + (c < 2 ? " " : "\n");
            }
    return text;
}

TEST(PhotoshopCubeLUT, ThreeDimensionalTablesActThroughTheirGreyAxis) {
    // A grade that lifts the mid tones and tints: on grey, the grey axis is what it does.
    auto grade = [](double v, int channel) { return std::pow(v, channel == 2 ? 0.7 : 0.8); };
    // The middle entry must come from row 13, whose red is 0.5 to the power 0.8, about 0.574. Blue
    // is graded with 0.7 instead, so a reading taken from blue would miss the expected 57.4.
    const auto three = readCubeLUTCurve(cube3D(3, grade));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_DOUBLE_EQ(three[0], 0);
    EXPECT_NEAR(three[1], 100 * std::pow(0.5, 0.8), 1e-9);
    EXPECT_DOUBLE_EQ(three[2], 100);
    // The old reading took the first rows' red: 0, 50, 100 whatever the grade.
    EXPECT_NE(three[1], 50);

    // ffmpeg applies the 17-point table to grey at its grid levels as the curve read here says.
    palomir::testing::TempDir dir;
    imaging_test::writeGreyGradient16(dir / "grid.pgm", 17);
    writeFileAtomically(dir / "grade.cube", cube3D(17, grade));
    const auto curve = readCubeLUTCurve(readFile(dir / "grade.cube"));
    ASSERT_EQ(curve.size(), 17u);
    const auto out = imaging_test::ffmpegGradient16(dir / "grid.pgm", "lut3d=file=" + (dir / "grade.cube").string());
    ASSERT_EQ(out.size(), 17u);
    // ffmpeg's values are on 0 to 1 and the curve is in per cent. The tolerance of 0.01 per cent
    // is about six and a half steps of a 16-bit scale.
    for (int i = 0; i < 17; ++i) EXPECT_NEAR(out[i] * 100, curve[i], 0.01) << i;
}

TEST(PhotoshopCubeLUT, TablesThatGiveNoCurveAreRefusedNamingTheLine) {
    std::string shaperAnd3D = "TITLE \"log to video\"\nLUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n";
    // Eight rows are the full 2 * 2 * 2 table, so neither table is short of rows and the refusal
    // can only be about the pair.
    for (int i = 0; i < 8; ++i) shaperAnd3D += "0.5 0.5 0.5\n";
    // One row too few, with counts above a thousand so that the sentence has to group digits:
    // 1,300 and 1,299.
    std::string large = "LUT_1D_SIZE 1300\n";
    for (int i = 0; i < 1299; ++i) large += "0.5 0.5 0.5\n";
    const std::pair<std::string, std::string> cases[] = {
        {shaperAnd3D,
         "The file holds a shaper table (Line 2) before a 3-D table (Line 3); a correction curve cannot be "
         "read from the two together."},
        {"LUT_1D_SIZE 2\n0 0 0\n704.3 704.3 704.3\n",
         "Line 3 holds the value 704.3, outside the 0 to 1 that a table\u2019s rows hold."},
        {"LUT_1D_SIZE 2\n-0.1 0 0\n1 1 1\n",
         "Line 2 holds the value -0.1, outside the 0 to 1 that a table\u2019s rows hold."},
        {"# made elsewhere\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n",
         "Line 3 sets the input range to \u201cDOMAIN_MAX 2 2 2\u201d; only tables over 0 to 1 can be read as a "
         "correction curve."},
        {"LUT_1D_SIZE 256\n0 0 0\n0.5 0.5 0.5\n", "Line 1 asks for 256 rows, but the file holds only 2."},
        {large, "Line 1 asks for 1,300 rows, but the file holds only 1,299."},
        {"LUT_3D_SIZE 17\n0 0 0\n1 1 1\n",
         "Line 1 asks for a 17 \u00d7 17 \u00d7 17 table (4,913 rows), but the file holds only 2."},
        {"LUT_3D_SIZE 1\n0 0 0\n", "Line 1 gives the table size 1, too small for a table."},
        {"LUT_1D_SIZE 2\n0 0 0\n0,5 0,5 0,5\n", "Line 3 is not a row of numbers."},
        {"0 0 0\n", "The file has no LUT_1D_SIZE or LUT_3D_SIZE line, so it is not a lookup table."},
    };
    for (const auto& [text, sentence] : cases) {
        try {
            readCubeLUTCurve(text);
            // Reached only when nothing was thrown. The text is cut to 60 characters because the
            // table of 1,299 rows would flood the log.
            ADD_FAILURE() << "read: " << text.substr(0, 60);
        } catch (const CubeLUTReadError& error) {
            EXPECT_EQ(error.what(), sentence);
        }
        EXPECT_FALSE(parseCubeLUTCurve(text));
    }
}

TEST(PhotoshopCubeLUT, WrittenTablesReadBackClampedAndResampled) {
    auto curve = smoothCurve();
    // One entry below 0 and one above 100 must come back as exactly those limits, while their
    // neighbours stay as they were.
    curve[3] = -20;
    curve[250] = 140;
    PhotoshopCubeLUT full(curve, std::nullopt, CorrectionDomain::negative);
    auto back = parseCubeLUTCurve(*full.outputCube);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR((*back)[i], std::clamp(curve[i], 0.0, 100.0), 1e-12) << i;
    auto resampled = parseCubeLUTCurve(*PhotoshopCubeLUT(smoothCurve(), 33, std::nullopt).outputCube);
    ASSERT_EQ(resampled->size(), 33u);
    // Row 16 of 33 falls between entries 127 and 128, so the value is interpolated; 100 * 0.5^1.25
    // is about 42.04.
    EXPECT_NEAR((*resampled)[16], 100.0 * std::pow(0.5, 1.25), 0.05);  // row 16 of 33 sits at level 127.5
}

// A failed ASSERT leaves only this function, so the calling test still goes on to its next table.
void expectFfmpegMatches(const std::string& cube, const char* what) {
    palomir::testing::TempDir dir;
    imaging_test::writeGreyWedge(dir / "wedge.png");
    writeFileAtomically(dir / "t.cube", cube);
    auto out = imaging_test::ffmpegWedge(dir / "wedge.png", "lut1d=file=" + (dir / "t.cube").string());
    ASSERT_TRUE(out) << "ffmpeg is needed";
    // 256 levels of three bytes each; channel c of level v is byte v * 3 + c.
    ASSERT_EQ(out->size(), 768u) << what;
    auto table = rows(cube);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) {
            // Linear interpolation between rows. With 33 rows, level 128 gives x = 128 / 255 * 32,
            // about 16.06, so row 16 counts for 94 % and row 17 for 6 %.
            double x = v / 255.0 * (table.size() - 1);
            std::size_t i = std::min(static_cast<std::size_t>(x), table.size() - 1);
            // At level 255 x reaches the last row, which has no successor; the limit makes j equal
            // i and the row's own value is used.
            std::size_t j = std::min(i + 1, table.size() - 1);
            double ours = (table[i][c] + (x - i) * (table[j][c] - table[i][c])) * 255.0;
            // The bytes arrive as char, which may be signed, so without the cast 200 could read as
            // -56.
            EXPECT_NEAR(static_cast<std::uint8_t>((*out)[v * 3 + c]), std::clamp(ours, 0.0, 255.0), 1.0)
                << what << " level " << v << " channel " << c;
        }
}

TEST(PhotoshopCubeLUT, FfmpegAppliesOurTablesAsWeDo) {
    // With 256 rows each level meets its own row, with 33 most fall between two, and the soft
    // proof has columns that differ from channel to channel.
    expectFfmpegMatches(*PhotoshopCubeLUT(smoothCurve(), std::nullopt, std::nullopt).outputCube, "256 rows");
    expectFfmpegMatches(*PhotoshopCubeLUT(smoothCurve(), 33, CorrectionDomain::positive).outputCube, "33 rows");
    expectFfmpegMatches(*PhotoshopCubeLUT(ramp21()).outputCube, "soft proof");
}

TEST(PhotoshopCubeLUT, SaveWithPanel) {
    palomir::testing::TempDir dir;
    palomir::testing::FakeFilePanelService panels;
    palomir::testing::FakeAlertService alerts;
    PhotoshopCubeLUT lut(smoothCurve(), 33, std::nullopt);

    // Each response has to be queued before the call that uses it. A cancelled panel is still
    // recorded as a request but must leave no file and no alert.
    panels.enqueueSaveResponse(std::nullopt);  // cancelled
    lut.saveWithPanel(panels, alerts);
    ASSERT_EQ(panels.saveRequests().size(), 1u);
    EXPECT_EQ(panels.saveRequests()[0].allowedExtensions, std::vector<std::string>{"cube"});
    EXPECT_TRUE(panels.saveRequests()[0].canCreateDirectories);
    EXPECT_TRUE(panels.saveRequests()[0].nameFieldStringValue.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    auto target = dir / "c.cube";
    panels.enqueueSaveResponse(target);
    lut.saveWithPanel(panels, alerts);
    EXPECT_EQ(readFile(target), *lut.outputCube);
    EXPECT_TRUE(alerts.alerts().empty());

    // A write that fails after the panel (file-size limit in a child) keeps the old file.
    writeFileAtomically(target, "old table\n");
    // The limit set below cannot be raised again by an ordinary process, so it is confined to a
    // child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ ends the process; ignored, the signal lets the write fail
        // with an error that the code under test can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes are less than the 33 rows need, so the table cannot be written whole.
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        palomir::testing::FakeFilePanelService childPanels;
        palomir::testing::FakeAlertService childAlerts;
        childPanels.enqueueSaveResponse(target);
        childAlerts.enqueueResponse(0);
        lut.saveWithPanel(childPanels, childAlerts);
        bool reported =
            childAlerts.alerts().size() == 1 && childAlerts.alerts()[0].messageText == "Could Not Save Lookup Table" &&
            childAlerts.alerts()[0].style == AlertStyle::critical &&
            childAlerts.alerts()[0].informativeText == "The file could not be written to " + target.string() + ".";
        // An assertion failing in the child would not reach the parent's results, so the outcome
        // travels as the exit status. _exit also keeps the child from returning into the test
        // runner.
        _exit(reported ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status has meaning only after a normal exit; a child ended by a signal fails here
    // too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(target), "old table\n");
}

}  // namespace
}  // namespace palomir
