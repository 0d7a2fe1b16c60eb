// Readings of the built-in target through the measurement readers: Argyll's simulated
// instrument, and a scan of the printable target sampled cell by cell.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "measurements/chart_reference.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/readers/data_tool_cie_lab_file.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"
#include "targets/built_in_calibration_target_service.h"
#include "targets/lab_data_to_string.h"
#include "targets/patch_sampler.h"
#include "targets/plm_cal_target_v1.h"
#include "targets/printable_target.h"
#include "targets/test_support/calibration_target_fakeread.h"
#include "targets/varnel_dn_target_grouping.h"

namespace palomir {
namespace {

// A newline at the end adds no empty last line: "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The readers get their grouping from the current service, so it is registered before each test.
// Clearing it afterwards keeps it from reaching tests that expect none.
class CalibrationTargetReading : public ::testing::Test {
protected:
    void SetUp() override { registerCalibrationTargetService(); }
    void TearDown() override { CalibrationTargetService::setCurrent(nullptr); }
};

std::string fakeread(const testing::TempDir& dir, const std::vector<std::string>& extra) {
    return testing::fakereadCalibrationTarget(dir, extra);
}

void expectCentreRamp(const VarnelDNTargetRamps& ramps, const std::vector<CIELab>& averaged) {
    // One entry for each cell of the 18 by 18 grid.
    EXPECT_EQ(ramps.table.entries.size(), 324u);
    // An ASSERT, because front() and back() below need a ramp that is not empty. It returns from
    // this helper only; the calling test goes on.
    ASSERT_EQ(ramps.centre.lab.size(), 86u);
    EXPECT_EQ(ramps.border.lab.size(), 51u);
    EXPECT_EQ(ramps.top.lab.size(), 16u);
    EXPECT_GT(ramps.centre.lab.front().L, 99);
    EXPECT_NEAR(ramps.centre.lab.back().L, 20, 0.5);
    // Each step must be strictly darker than the one before, so two equal neighbours fail as well.
    for (std::size_t i = 1; i < ramps.centre.lab.size(); ++i)
        EXPECT_LT(ramps.centre.lab[i].L, ramps.centre.lab[i - 1].L);
    // Compared exactly: for this usage the reader has to pass on the centre ramp itself, without
    // rounding or reordering.
    EXPECT_EQ(averaged, ramps.centre.lab);
}

TEST_F(CalibrationTargetReading, ArgyllMeasurements) {
    testing::TempDir dir;
    const std::string ti3 = fakeread(dir, {});
    {
        ArgyllCIELab reader(linesOf(ti3), MeasurementDataUsage::VarnelDN86x3);
        reader.parse();
        ASSERT_TRUE(reader.calibrationTargetRamps) << reader.calibrationTargetGroupingError.value_or("");
        EXPECT_EQ(reader.calibrationTargetRamps->mapping, VarnelDNTargetGrouping::Mapping::byReadingOrder);
        expectCentreRamp(*reader.calibrationTargetRamps, reader.averagedMeasurements);
    }
    {
        std::string named = ti3;
        // Only the first SAMPLE_ID, nine characters long, is replaced. The readings stay the same,
        // so the renamed column alone must switch the mapping from reading order to grid names. If
        // the word were absent, replace would throw.
        named.replace(named.find("SAMPLE_ID"), 9, "SAMPLE_NAME");
        ArgyllCIELab reader(linesOf(named), MeasurementDataUsage::VarnelDN86x3);
        reader.parse();
        ASSERT_TRUE(reader.calibrationTargetRamps) << reader.calibrationTargetGroupingError.value_or("");
        EXPECT_EQ(reader.calibrationTargetRamps->mapping, VarnelDNTargetGrouping::Mapping::byGridName);
        expectCentreRamp(*reader.calibrationTargetRamps, reader.averagedMeasurements);
    }
    {
        // With these extra arguments only the size of the centre ramp is checked, not the strict
        // fall or the end points that expectCentreRamp asks for.
        ArgyllCIELab reader(linesOf(fakeread(dir, {"-R", "2", "-S", "1"})), MeasurementDataUsage::VarnelDN86x3);
        reader.parse();
        ASSERT_TRUE(reader.calibrationTargetRamps) << reader.calibrationTargetGroupingError.value_or("");
        EXPECT_EQ(reader.calibrationTargetRamps->centre.lab.size(), 86u);
    }
}

// Follows the target all the way round without a printer: rendered levels become a scan, the
// sampler reads each cell, the readings are written as text, and the reader has to group that text
// into ramps again.
TEST_F(CalibrationTargetReading, ScannedPrintableTarget) {
    const PrintableTarget target;
    const auto levels = target.render();
    Rgba16Raster raster(target.width(), target.height());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        std::uint16_t* p = raster.samples.data() + i * 4;
        // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 1 becomes 257
        // and 255 becomes 65535. Equal channels keep the pixel neutral.
        p[0] = p[1] = p[2] = static_cast<std::uint16_t>(levels[i] * 257);
        p[3] = 65535;
    }
    PatchSampler sampler;
    sampler.ciSampleImage = std::make_shared<const ScanImage>(std::move(raster));

    std::vector<CIELab> readings;
    // Row by row, left to right. The mapping checked below is by reading order, so swapping these
    // loops would assign readings to the wrong patches.
    for (int row = 0; row < 18; ++row)
        for (int col = 0; col < 18; ++col) {
            const RectD px = target.pixelRect(PLMCalTargetV1::sampleSquare(row, col));
            // pixelRect counts y from the top, the sampler from the bottom, so the rectangle is
            // flipped. In an image 1000 high, a rectangle with y 0 and height 100 starts at 900.
            ASSERT_TRUE(sampler.averageColor({px.x, target.height() - px.y - px.height, px.width, px.height}));
            const auto lab = sampler.colorSample.toLab();
            readings.emplace_back(lab[0], lab[1], lab[2]);
        }
    LabDataToString text(readings);
    text.convert();
    // labString is filled by convert(), so it is read only after that call.
    const auto lines = linesOf(*text.labString);

    DataToolCIELabFile reader(lines, MeasurementDataUsage::VarnelDN86x3);
    reader.parse();
    ASSERT_TRUE(reader.calibrationTargetRamps) << reader.calibrationTargetGroupingError.value_or("");
    const auto& ramps = *reader.calibrationTargetRamps;
    EXPECT_EQ(ramps.centre.lab.size(), 86u);
    EXPECT_EQ(ramps.mapping, VarnelDNTargetGrouping::Mapping::byReadingOrder);
    const auto report = linesOf(ramps.readBackReport());
    ASSERT_EQ(report.size(), 10u) << ramps.readBackReport();
    // Level 0 has no luminance at all in this ideal scan, so the density range is infinite and is
    // printed as inf.
    const std::string third = "paper white L* 100.0, maximum density L* 0.0, density range inf";
    // Compares the end of the line only; whatever stands before it is left open.
    EXPECT_EQ(report[2].substr(report[2].size() - third.size()), third);
    EXPECT_EQ(report[3], "Border ring   51 steps   typically 0.1 L* from the centre grid");
    EXPECT_EQ(report[9], "Nothing looks wrong.");

    // The same lines read for another usage must give all the readings back in their original
    // order, not grouped into ramps.
    DataToolCIELabFile correction(lines, MeasurementDataUsage::Correction);
    correction.parse();
    ASSERT_EQ(correction.measuredLab.size(), readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // 0.0005 is half a unit in the third decimal, which leaves room for rounding when the
        // values are written as text.
        EXPECT_NEAR(correction.measuredLab[i].L, readings[i].L, 0.0005);
        EXPECT_NEAR(correction.measuredLab[i].a, readings[i].a, 0.0005);
        EXPECT_NEAR(correction.measuredLab[i].b, readings[i].b, 0.0005);
    }

    const auto reference = parseChartReference(PrintableTarget::referenceText());
    // Checks the device values directly, then that the parser reached the same verdict by itself.
    EXPECT_TRUE(matchesBuiltInCalibrationTarget(reference.deviceValueByPatchName));
    EXPECT_TRUE(reference.isCalibrationTarget);
}

TEST_F(CalibrationTargetReading, PrintableTargetFiles) {
    testing::TempDir dir;
    {
        const auto previous = std::filesystem::current_path();
        // An empty folder name must be refused. Joined with a file name it would mean the working
        // directory, so the test moves into the temporary folder, where a stray file would be
        // noticed.
        std::filesystem::current_path(dir.path());
        EXPECT_THROW(PrintableTarget().writeFiles(""), FileWriteError);
        // EXPECT_THROW goes on after a failure, so the working directory is put back in either
        // case.
        std::filesystem::current_path(previous);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    PrintableTarget().writeFiles(dir.path());
    const auto image = ScanImage::load(dir.path() / PrintableTarget::imageFileName);
    // At the 360 pixels per inch checked below, 2736 pixels print 7.6 inches wide.
    EXPECT_EQ(image->width(), 2736);
    EXPECT_TRUE(image->iccProfile().empty());
    // Every cell is uniform over its whole 144 × 144 square.
    const PrintableTarget target;
    for (int row = 0; row < 18; ++row)
        for (int col = 0; col < 18; ++col) {
            const int x0 = target.gridOrigin() + col * target.cellPitch();
            const int y0 = target.gridOrigin() + row * target.cellPitch();
            // Two opposite corners and a point near the middle stand for the whole cell. A pitch
            // or origin that is off by one pixel would put a corner into a neighbour.
            for (auto [x, y] : {std::pair{x0, y0}, std::pair{x0 + 143, y0 + 143}, std::pair{x0 + 71, y0 + 71}})
                ASSERT_EQ(image->raster().pixel(x, y)[0], PLMCalTargetV1::dv8(row, col) * 257) << row << "," << col;
        }
    // tiffinfo reads the tags independently of ScanImage, so an error shared by our writer and
    // loader would not hide here.
    ProcessRunner tiffinfo;
    tiffinfo.executable = "tiffinfo";
    tiffinfo.arguments = {(dir.path() / PrintableTarget::imageFileName).string()};
    const auto info = tiffinfo.run().standardOutput;
    EXPECT_NE(info.find("Resolution: 360, 360 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    // npos means the text was not found: the file must carry no colour profile.
    EXPECT_EQ(info.find("ICC"), std::string::npos) << info;
    EXPECT_EQ(readFile(dir.path() / PrintableTarget::referenceFileName), PrintableTarget::referenceText());
}

}  // namespace
}  // namespace palomir
