/*
 * Checks the tab-separated Lab readers and the density reader from text lines to finished
 * measurements. Most cases build a reader from a fixture or from lines made in the test, call
 * parse() and then compare its public fields. Between them they cover where L* is found, when
 * replicates are averaged, how an unreadable value refuses a whole file, how densities become L*,
 * and how a calibration target is passed on. The expected numbers depend on the fixture files, so
 * the two must change together.
 */
#include <gtest/gtest.h>

#include "measurements/measurement_text.h"
#include "measurements/readers/data_tool_cie_lab_file.h"
#include "measurements/readers/density_measurement_file.h"
#include "measurements/readers/plm_measurement_file.h"
#include "measurements/readers/qtr_stepwedge_tool_measurement_file.h"
#include "measurements/readers/spyder_print_measurement_file.h"
#include "measurements/test_support/measurement_fakes.h"

namespace palomir {
namespace {

using U = MeasurementDataUsage;

class TabSeparatedReaders : public testing::MeasurementTest {
protected:
    static std::vector<std::string> linesOf(const std::string& name) {
        return MeasurementText::lines(fixture(name), true);
    }
    // Returns the reader already parsed, so a test that uses this helper must not call parse()
    // again. Readers built directly from lines in the tests need their own call.
    template <class Reader>
    static std::shared_ptr<Reader> read(const std::string& name, U usage) {
        auto reader = std::make_shared<Reader>(linesOf(name), usage);
        reader->parse();
        return reader;
    }
};

// The usages in the table are chosen so that no reader averages: Partitioning for the two readers
// that can average, Correction for the two that never do. That is why one loop can expect
// averagedMeasurements to equal measuredLab throughout.
TEST_F(TabSeparatedReaders, LabIndexAndFirstRowPerReader) {
    struct Case {
        std::string fixture;
        // The readers have different types, so each case hides its own behind a callable that
        // returns the shared base, and the file is read only when the loop reaches it.
        std::function<std::shared_ptr<MeasurementData>()> read;
        int64_t labLIndex;
        size_t readings;
        CIELab first;
    } cases[] = {
        {"data_tool.txt",
         [] { return read<DataToolCIELabFile>("data_tool.txt", U::Partitioning); },
         1,
         2,
         {95.1, 0.2, 1.1}},
        {"spyder_print.txt",
         [] { return read<SpyderPrintMeasurementFile>("spyder_print.txt", U::Correction); },
         1,
         21,
         {95, 0, 0}},
        {"spyder_print_three_fields.txt",
         [] { return read<SpyderPrintMeasurementFile>("spyder_print_three_fields.txt", U::Correction); },
         0,
         21,
         {95, 0, 0}},
        {"misc_with_header.txt",
         [] { return read<SpyderPrintMeasurementFile>("misc_with_header.txt", U::Correction); },
         0,
         21,
         {95, 0, 0}},
        {"stepwedge.txt",
         [] { return read<QTRStepwedgeToolMeasurementFile>("stepwedge.txt", U::Partitioning); },
         2,
         21,
         {95, 0.1, -0.2}},
        {"plm_measurement.txt",
         [] { return read<PLMMeasurementFile>("plm_measurement.txt", U::Correction); },
         1,
         21,
         {95, 0, 0}},
        {"plm_measurement_empty.txt",
         [] { return read<PLMMeasurementFile>("plm_measurement_empty.txt", U::Correction); },
         1,
         0,
         {}},
    };
    for (const auto& c : cases) {
        auto reader = c.read();
        EXPECT_EQ(reader->labLIndex, c.labLIndex) << c.fixture;
        ASSERT_EQ(reader->measuredLab.size(), c.readings) << c.fixture;
        EXPECT_EQ(reader->averagedMeasurements, reader->measuredLab) << c.fixture;
        EXPECT_TRUE(reader->warnings.empty()) << c.fixture;
        // front() and back() on an empty vector are undefined, so the fixture without readings
        // stops at the size check.
        if (c.readings) {
            EXPECT_EQ(reader->measuredLab.front(), c.first) << c.fixture;
            EXPECT_EQ(reader->allLocatedSamples.size(), c.readings) << c.fixture;
            // readIndex counts from 0, so the last of 21 readings has index 20.
            EXPECT_EQ(reader->allLocatedSamples.back().readIndex, int64_t(c.readings - 1)) << c.fixture;
        }
    }
    // A second row with a negative b* shows that the sign survives and that the rows keep their
    // order.
    auto dataTool = read<DataToolCIELabFile>("data_tool.txt", U::Partitioning);
    EXPECT_EQ(dataTool->measuredLab[1], CIELab(8.3, 0.1, -0.5));
}

TEST_F(TabSeparatedReaders, ReplicatesAveragedOnlyWhereTheUsageAsks) {
    // Three passes over 21 steps make 63 rows below one header, with L* falling from 95 to 95 - 4
    // * 20 = 15 in each pass.
    std::vector<std::string> lines = {"GRAY\tLab_L\tA\tB"};
    for (int pass = 0; pass < 3; ++pass)
        for (int s = 0; s < 21; ++s)
            lines.push_back(std::to_string(s * 5) + "\t" + std::to_string(95 - 4 * s) + "\t0\t0");
    DataToolCIELabFile correction(lines, U::Correction);
    correction.parse();
    // Averaging reduces 63 readings to 21 in averagedMeasurements, while measuredLab keeps all 63.
    EXPECT_EQ(correction.samplesPerStep, 3);
    EXPECT_EQ(correction.measuredLab.size(), 63u);
    EXPECT_EQ(correction.averagedMeasurements.size(), 21u);
    // The same lines under Partitioning stay at 63, so it is the usage and not the data that
    // decides.
    DataToolCIELabFile partitioning(lines, U::Partitioning);
    partitioning.parse();
    EXPECT_EQ(partitioning.averagedMeasurements.size(), 63u);

    std::vector<std::string> spyder;
    // Starting at 1 drops the header, and cutting after the first tab drops the step label. The
    // rows then have three fields, such as "95", "0", "0", which makes the reader take L* from
    // field 0.
    for (size_t i = 1; i < lines.size(); ++i) spyder.push_back(lines[i].substr(lines[i].find('\t') + 1));
    SpyderPrintMeasurementFile never(spyder, U::Correction);
    never.parse();
    EXPECT_EQ(never.averagedMeasurements.size(), 63u);
}

TEST_F(TabSeparatedReaders, UnreadableLabRowsRefuseTheFile) {
    // The word in L* (line 3) is the first unreadable value; nothing of the file is kept.
    auto reader = read<DataToolCIELabFile>("data_tool_unreadable.txt", U::Partitioning);
    EXPECT_EQ(reader->refusal, "Line 3 has \u201Cword\u201D where L* should be, which is not a number.");
    EXPECT_TRUE(reader->measuredLab.empty());
    EXPECT_TRUE(reader->averagedMeasurements.empty());
    EXPECT_TRUE(reader->allLocatedSamples.empty());
    // Missing or empty a* and b* still read as 0 (L*-only lists are typed by hand); a
    // decimal comma does not read.
    DataToolCIELabFile lists({"GRAY\tL", "0\t95.1\t0.2\t1.1", "20\t70.0\t\t", "25\t60.0"}, U::Partitioning);
    // The second row ends in two empty fields and the third stops after L*. They reach 0 by
    // different branches of readTabLabRows, and both must give a* = b* = 0.
    lists.parse();
    EXPECT_FALSE(lists.refusal);
    EXPECT_EQ(lists.measuredLab, (std::vector<CIELab>{{95.1, 0.2, 1.1}, {70, 0, 0}, {60, 0, 0}}));
    DataToolCIELabFile comma({"GRAY\tL", "15\t80.0\t0,2\t0.1"}, U::Partitioning);
    comma.parse();
    EXPECT_EQ(comma.refusal, "Line 2 has \u201C0,2\u201D where a* should be, which is not a number.");
}

// Expected L* values follow lightnessFromDensity. Density 0.05 gives Y = 0.891 and L* = 95.63,
// while 2.5 gives Y = 0.00316, which lies on the straight part of the curve, and L* = 2.86.
TEST_F(TabSeparatedReaders, DensityLists) {
    auto lab = read<DensityMeasurementFile>("density.txt", U::Partitioning);
    ASSERT_EQ(lab->measuredLab.size(), 3u);
    EXPECT_NEAR(lab->measuredLab[0].L, 95.63, 0.005);
    EXPECT_NEAR(lab->measuredLab[1].L, 76.14, 0.005);
    EXPECT_NEAR(lab->measuredLab[2].L, 2.86, 0.005);
    for (const auto& l : lab->measuredLab) {
        EXPECT_EQ(l.a, 0);
        EXPECT_EQ(l.b, 0);
    }

    // For transmissive work the same file is kept as plain densities, and no Lab values are
    // derived from it.
    auto transmissive = read<DensityMeasurementFile>("density.txt", U::TransmissiveCorrection);
    EXPECT_EQ(transmissive->densityMeasurements, (std::vector<double>{0.05, 0.30, 2.5}));
    EXPECT_TRUE(transmissive->measuredLab.empty());
    EXPECT_TRUE(transmissive->averagedMeasurements.empty());

    DensityMeasurementFile values({"0", "1", "3", "4", "1,250.5"}, U::Partitioning);
    values.parse();
    // Five lines give four readings, because the line with a comma in its number yields none.
    ASSERT_EQ(values.measuredLab.size(), 4u);
    EXPECT_NEAR(values.measuredLab[0].L, 100, 1e-9);
    EXPECT_NEAR(values.measuredLab[1].L, 37.84, 0.005);
    EXPECT_NEAR(values.measuredLab[2].L, 0.90, 0.005);
    EXPECT_NEAR(values.measuredLab[3].L, 0.09, 0.005);

    std::vector<std::string> sixtyThree = {"density"};
    for (int pass = 0; pass < 3; ++pass)
        for (int s = 0; s < 21; ++s) sixtyThree.push_back(std::to_string(0.1 * s));
    DensityMeasurementFile averaged(sixtyThree, U::Correction);
    averaged.parse();
    // Here measuredLab itself holds the 21 averaged steps, unlike DataToolCIELabFile, whose
    // measuredLab keeps all the replicates.
    EXPECT_EQ(averaged.measuredLab.size(), 21u);
    EXPECT_EQ(averaged.averagedMeasurements.size(), 21u);
    EXPECT_EQ(averaged.allLocatedSamples.size(), 21u);
}

TEST_F(TabSeparatedReaders, CalibrationTargetByReadingOrder) {
    auto target = installTarget();
    std::vector<std::string> lines = {"GRAY\tLab_L\tA\tB"};
    // The sheet has 18 * 18 = 324 patches. The remainder keeps L* between 95 and 6, where a plain
    // countdown would fall below 0.
    for (int i = 0; i < 324; ++i) lines.push_back(std::to_string(i) + "\t" + std::to_string(95 - (i % 90)) + "\t0\t0");
    DataToolCIELabFile reader(lines, U::VarnelDN86x3);
    reader.parse();
    EXPECT_TRUE(reader.calibrationTargetRamps);
    EXPECT_FALSE(reader.calibrationTargetGroupingError);
    // The 21 values are the ramp that the fake service hands back, not an average of replicates.
    EXPECT_EQ(reader.averagedMeasurements.size(), 21u);
    ASSERT_EQ(target->lastSamples.size(), 324u);
    // This format carries no patch names, so the service has only the reading order to place a
    // sample by.
    EXPECT_EQ(target->lastSamples[5].sampleName, "");
    EXPECT_EQ(target->lastSamples[5].readIndex, 5);
}

}  // namespace
}  // namespace palomir
