/*
 * Checks the reference parser and loader against installed Argyll files, a fixture, inline texts
 * and temporary files. The inline failures pin the order of the checks: format block, name column,
 * device column, then patches. The exact message texts are pinned too, because users see them. The
 * built-in target is absent until a test installs it, and one test relies on both states.
 */
#include "measurements/chart_reference.h"

#include <gtest/gtest.h>

#include "measurements/test_support/measurement_fakes.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using K = ChartReferenceFileError::Kind;

class ChartReferences : public testing::MeasurementTest {};

// An empty result means the text parsed; an exception of another type is not caught and fails the
// calling test.
std::optional<K> failureOf(std::string_view text) {
    try {
        parseChartReference(text);
    } catch (const ChartReferenceFileError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST_F(ChartReferences, ArgyllReferenceFiles) {
    const std::filesystem::path ref = "/usr/share/color/argyll/ref";
    // The Argyll files belong to the system, so a machine without them skips the test rather than
    // failing it.
    if (!std::filesystem::exists(ref / "ColorChecker.ti2")) GTEST_SKIP() << "argyll-ref is not installed";
    auto checker = loadChartReferenceFile(ref / "ColorChecker.ti2");
    EXPECT_EQ(checker.deviceValueByPatchName.size(), 24u);
    EXPECT_EQ(checker.deviceColumn, "RGB_R");
    EXPECT_FALSE(checker.isCalibrationTarget);
    auto kindOf = [&](const char* name) -> std::optional<K> {
        try {
            loadChartReferenceFile(ref / name);
        } catch (const ChartReferenceFileError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    // The name column is looked for first, so noDeviceColumn also shows that a name column was
    // found.
    EXPECT_EQ(kindOf("ECI2002.ti2"), K::noDeviceColumn);
    EXPECT_EQ(kindOf("ColorChecker.cie"), K::noPatchNameColumn);
}

TEST_F(ChartReferences, ParsingRules) {
    auto reference = loadChartReferenceFile(fixturePath("reference.ti2"));
    EXPECT_EQ(reference.descriptor, "Test chart, 4 patches");
    EXPECT_EQ(reference.deviceColumn, "RGB_R");
    // "A1" (quoted) is replaced by the later A1; "A 2" stays one field; the quoted
    // device value of A5 does not read.
    EXPECT_EQ(reference.deviceValueByPatchName, (std::map<std::string, int64_t>{{"A1", 250}, {"A 2", 128}, {"A3", 0}}));

    const std::string head = "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC GRAY\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    // The last row counts without END_DATA or a final line break, and -0.5 rounds away from zero
    // to -1.
    auto noEnd = parseChartReference(head + "1 A1 -0.5\n2 A2 10");
    EXPECT_EQ(noEnd.deviceValueByPatchName, (std::map<std::string, int64_t>{{"A1", -1}, {"A2", 10}}));
    EXPECT_EQ(noEnd.deviceColumn, "GRAY");
    EXPECT_FALSE(noEnd.descriptor);

    // A DESCRIPTOR line without quotes leaves the descriptor absent rather than empty.
    auto crlf = parseChartReference(
        "DESCRIPTOR no quotes\r\nBEGIN_DATA_FORMAT\r\nSAMPLE_NAME RGB_R\r\nBEGIN_DATA\r\n"
        "A1 1\r\nEND_DATA\r\n");
    EXPECT_EQ(crlf.deviceValueByPatchName.size(), 1u);
    EXPECT_FALSE(crlf.descriptor);

    // 1e300 is a readable number but does not fit 64 bits, so its row is dropped, not clamped, and
    // A2 remains.
    auto huge = parseChartReference(head + "1 A1 1e300\n2 A2 3\n");
    EXPECT_EQ(huge.deviceValueByPatchName.size(), 1u);

    EXPECT_EQ(splitReferenceFields("  1\t\"A 1\"   \"x\"y "), (std::vector<std::string>{"1", "\"A 1\"", "\"x\"y"}));
}

// In the last parsing case each row fails for its own reason: an empty name, a missing value field
// and a value that is not a number.
TEST_F(ChartReferences, Failures) {
    struct Case {
        std::string text;
        K kind;
    } cases[] = {
        {"CGATS\nNUMBER_OF_SETS 1\n", K::noDataFormat},
        {"BEGIN_DATA_FORMAT", K::noDataFormat},
        {"BEGIN_DATA_FORMAT\n\n", K::noPatchNameColumn},
        {"BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\n", K::noPatchNameColumn},
        {"BEGIN_DATA_FORMAT\nSAMPLE_NAME LAB_L\n", K::noDeviceColumn},
        {"BEGIN_DATA_FORMAT\nsample_name rgb_r\n", K::noPatchNameColumn},
        {"BEGIN_DATA_FORMAT\nSAMPLE_NAME RGB_R\nEND_DATA_FORMAT\n", K::noPatches},
        {"BEGIN_DATA_FORMAT\nSAMPLE_NAME RGB_R\nBEGIN_DATA\n\"\" 4\nA1\nA2 x\nEND_DATA\n", K::noPatches},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.text), c.kind) << c.text;

    struct Text {
        ChartReferenceFileError error;
        std::string text;
    } texts[] = {
        {ChartReferenceFileError::unreadable("No such file"), "This file could not be read: No such file"},
        {ChartReferenceFileError(K::noDataFormat),
         "This does not look like a chart reference file \u2014 it has no BEGIN_DATA_FORMAT block."},
        {ChartReferenceFileError(K::noPatchNameColumn),
         "This reference has no patch-name column (SAMPLE_NAME or SAMPLE_LOC), so its values cannot be matched to "
         "the measured patches."},
        {ChartReferenceFileError(K::noDeviceColumn),
         "This reference has no device-value column (RGB_R or GRAY), so it says nothing about what was printed."},
        {ChartReferenceFileError(K::noPatches), "This reference contains no patches."},
    };
    for (const auto& t : texts) EXPECT_EQ(std::string(t.error.what()), t.text);

    palomir::testing::TempDir dir;
    EXPECT_THROW(loadChartReferenceFile(dir / "missing.ti2"), ChartReferenceFileError);
    // 0xE9 starts a three-byte sequence in UTF-8, but y cannot continue it, so the loader falls
    // back to Latin-1 and the name comes out with C3 A9.
    writeFileAtomically(dir / "latin1.ti2", "BEGIN_DATA_FORMAT\nSAMPLE_NAME RGB_R\nBEGIN_DATA\nGr\xE9y 7\n");
    auto latin1 = loadChartReferenceFile(dir / "latin1.ti2");
    EXPECT_EQ(latin1.deviceValueByPatchName.count("Gr\xC3\xA9y"), 1u);
    EXPECT_EQ(chartReferenceFileTypes, (std::vector<std::string>{"txt", "ti1", "ti2", "cgats", "cie", "csv"}));
}

TEST_F(ChartReferences, BuiltInCalibrationTarget) {
    // With no target installed the value map is empty, and even an empty reference must not match.
    EXPECT_TRUE(calibrationTargetDeviceValues().empty());
    EXPECT_FALSE(matchesBuiltInCalibrationTarget({}));
    installTarget();
    auto builtIn = calibrationTargetDeviceValues();
    // Names run from A1 to R18: 18 rows of 18 columns make 324.
    ASSERT_EQ(builtIn.size(), 324u);
    EXPECT_EQ(builtIn.at("A1"), 0);
    EXPECT_EQ(builtIn.at("R18"), 255);
    EXPECT_TRUE(matchesBuiltInCalibrationTarget(builtIn));
    auto extra = builtIn;
    extra["S1"] = 3;
    EXPECT_FALSE(matchesBuiltInCalibrationTarget(extra));
    auto changed = builtIn;
    changed["B2"] += 1;
    EXPECT_FALSE(matchesBuiltInCalibrationTarget(changed));

    // Written back as a reference, the target must be recognised through the whole parser; the
    // rows end with the text, as END_DATA is optional.
    std::string text = "BEGIN_DATA_FORMAT\nSAMPLE_NAME RGB_R\nBEGIN_DATA\n";
    for (const auto& [name, value] : builtIn) text += name + " " + std::to_string(value) + "\n";
    EXPECT_TRUE(parseChartReference(text).isCalibrationTarget);
}

TEST_F(ChartReferences, MatchSummaries) {
    EXPECT_EQ(chartReferenceMatchSummary(21, 0), "All 21 measured patches are named in this reference.");
    EXPECT_EQ(chartReferenceMatchSummary(18, 3),
              "18 of 21 measured patches are named in this reference; the other 3 would be discarded.");
    // With nothing measured the "None" wording applies, since "All" needs at least one match.
    EXPECT_EQ(chartReferenceMatchSummary(0, 0), "None of the 0 measured patches are named in this reference.");
}

}  // namespace
}  // namespace palomir
