/*
 * Checks the CGATS reader from text lines to final results, using short texts built in place and
 * fixture files. Most tests parse through the fixture's read() and then look at the reader's
 * public fields: the chosen columns, the readings and the refusal text. They cover column choice,
 * number reading, the declared count, refusals that name a line, and the effect of each usage. The
 * last two tests go further, to the calibration target path shared with the Argyll reader and to
 * the choice of decoder by a file's first line.
 */
#include "measurements/readers/cgats_cie_lab.h"

#include <gtest/gtest.h>

#include "core/colour/colour_conversions.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/readers/data_tool_cie_lab_file.h"
#include "measurements/test_support/measurement_fakes.h"

namespace palomir {
namespace {

using U = MeasurementDataUsage;

// Shared helpers for the tests below. They return the reader even when it refused the text, so a
// test can look at the refusal and at the empty lists beside it.
class CgatsReader : public testing::MeasurementTest {
protected:
    static std::shared_ptr<CgatsCIELab> read(const std::vector<std::string>& lines, U usage) {
        auto reader = std::make_shared<CgatsCIELab>(lines, usage);
        reader->parse();
        return reader;
    }
    static std::shared_ptr<CgatsCIELab> readFixture(const std::string& name, U usage) {
        return read(MeasurementText::lines(fixture(name), true), usage);
    }
    // A minimal CGATS text with the given header fields and rows.
    static std::vector<std::string> cgats(const std::string& header, const std::vector<std::string>& rows,
                                          const std::string& setsLine = "") {
        std::vector<std::string> lines = {
            "CGATS.17",
            "BEGIN_DATA_FORMAT",
            header,
            "END_DATA_FORMAT",
            setsLine.empty() ? "NUMBER_OF_SETS\t" + std::to_string(rows.size()) : setsLine,
            "BEGIN_DATA"};
        lines.insert(lines.end(), rows.begin(), rows.end());
        lines.push_back("END_DATA");
        return lines;
    }
};

TEST_F(CgatsReader, ColumnSelection) {
    auto ramp = readFixture("cgats_ramp.txt", U::Correction);
    EXPECT_EQ(ramp->nameIndex, 1);
    EXPECT_EQ(ramp->lumIndex, 2);
    EXPECT_EQ(ramp->labLIndex, 5);
    EXPECT_EQ(ramp->numOfFields, "8");
    EXPECT_EQ(ramp->totalSamples, 21);
    // A fatal check, because front() and the indexing below would be undefined on an empty list.
    ASSERT_EQ(ramp->averagedMeasurements.size(), 21u);
    EXPECT_EQ(ramp->averagedMeasurements.front(), CIELab(95, 0.5, -1));
    EXPECT_EQ(ramp->deviceSamples.front().device, 255);
    EXPECT_EQ(ramp->deviceSamples[1].device, 242);  // 242.25
    EXPECT_EQ(ramp->allLocatedSamples[3].sampleName, "A4");

    // GRAY stands first in the header, yet RGB_R at index 4 is taken: the device column is chosen
    // by name, not by position.
    auto grayAndRgb = read(cgats("GRAY\tLAB_L\tLAB_A\tLAB_B\tRGB_R", {"10\t50\t0\t0\t200"}), U::Partitioning);
    EXPECT_EQ(grayAndRgb->lumIndex, 4);

    auto densityPicked = readFixture("cgats_density.txt", U::Partitioning);
    EXPECT_EQ(densityPicked->labLIndex, -1);
    EXPECT_EQ(densityPicked->densityIndex, 4);  // "visual_density " wins over "D"
    ASSERT_EQ(densityPicked->measuredLab.size(), 4u);
    EXPECT_NEAR(densityPicked->measuredLab[0].L, 100, 1e-9);
    // Density 3 reflects 0.001 of the light, which lies on the straight part of the CIE lightness
    // curve: 903.3 times 0.001 is about 0.903.
    EXPECT_NEAR(densityPicked->measuredLab[3].L, 0.903, 0.0005);
    EXPECT_EQ(densityPicked->densityMeasurements, (std::vector<double>{0, 0.5, 1, 3}));

    // Without Lab, XYZ on the file's 0-100 scale becomes Lab against D50.
    auto xyzOnly = read(cgats("SAMPLE_ID\tXYZ_X\tXYZ_Y\tXYZ_Z", {"1\t1\t2\t3"}), U::Partitioning);
    ASSERT_EQ(xyzOnly->measuredLab.size(), 1u);
    // The three values are passed on unscaled, so Y 2 means 2 on a scale where white is 100.
    EXPECT_EQ(xyzOnly->measuredLab[0], xyzToLabD50(1, 2, 3));
    EXPECT_FALSE(xyzOnly->refusal);
}

TEST_F(CgatsReader, PercentageNamesServeAsDeviceValues) {
    auto percent = readFixture("cgats_percent.txt", U::Correction);
    // The fixture has no device column of its own, so the name column takes that role and the two
    // indexes are equal.
    EXPECT_EQ(percent->lumIndex, percent->nameIndex);
    ASSERT_EQ(percent->deviceSamples.size(), 11u);
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(percent->deviceSamples[i].device, int64_t(i * 10));

    // The first row's name decides. "A1" is no percentage, so the "50%" in the second row does not
    // turn the names into device values.
    auto named = read(cgats("SAMPLE_NAME\tLAB_L\tLAB_A\tLAB_B", {"A1\t90\t0\t0", "50%\t50\t0\t0"}), U::Correction);
    EXPECT_EQ(named->lumIndex, -1);
    EXPECT_TRUE(named->deviceSamples.empty());

    // Device samples are filled under Partitioning too, since parse() reads them whenever there is
    // a device column, whatever the usage.
    auto comma = read(cgats("GRAY\tLAB_L\tLAB_A\tLAB_B", {"12,5%\t50\t0\t0", "49.5\t40\t0\t0", "0.4\t30\t0\t0"}),
                      U::Partitioning);
    ASSERT_EQ(comma->deviceSamples.size(), 3u);
    EXPECT_EQ(comma->deviceSamples[0].device, 13);  // 12.5 rounds away from zero
    EXPECT_EQ(comma->deviceSamples[1].device, 50);
    EXPECT_EQ(comma->deviceSamples[2].device, 0);
    EXPECT_EQ(CgatsCIELab::readCgatsNumber("12,5%"), 12.5);
    // Too large for a double, so it must fail to read instead of becoming infinity. "nan" is
    // likewise no reading.
    EXPECT_FALSE(CgatsCIELab::readCgatsNumber("1e999"));
    EXPECT_FALSE(CgatsCIELab::readCgatsNumber("nan"));
}

TEST_F(CgatsReader, NumberOfSetsAndDataBlock) {
    // The count must be there and be the number of rows between BEGIN_DATA and END_DATA.
    const std::vector<std::string> rows(21, "50\t0\t0");
    struct Case {
        std::string setsLine;
        size_t readings;
        std::string refusal;
    } cases[] = {
        {"NUMBER_OF_SETS21", 21, ""},
        {"NUMBER_OF_SETS\t21", 21, ""},
        {"NUMBER_OF_SETS\tmany", 0,
         "Line 5 gives \u201Cmany\u201D as NUMBER_OF_SETS, which is not a number of readings."},
        {"NUMBER_OF_SETS\t-5", 0, "Line 5 gives \u201C-5\u201D as NUMBER_OF_SETS, which is not a number of readings."},
        {"NUMBER_OF_SETS\t1000000000000", 0, "The file says 1000000000000 readings but holds 21; it may be cut short."},
        {"NUMBER_OF_SETS\t3", 0, "The file says 3 readings but holds 21."},
        {"DESCRIPTOR\t\"no count\"", 0,
         "The file does not say how many readings it holds: it has no NUMBER_OF_SETS line."}};
    for (const auto& c : cases) {
        auto reader = read(cgats("LAB_L\tLAB_A\tLAB_B", rows, c.setsLine), U::Partitioning);
        EXPECT_EQ(reader->measuredLab.size(), c.readings) << c.setsLine;
        // An empty expected text stands for "not refused", so accepted and refused cases share one
        // check.
        EXPECT_EQ(reader->refusal.value_or(""), c.refusal) << c.setsLine;
    }
    // No BEGIN_DATA: nothing is read from the top of the file any more.
    std::vector<std::string> noBegin = {"LAB_L\tLAB_A\tLAB_B", "BEGIN_DATA_FORMAT", "LAB_L\tLAB_A\tLAB_B",
                                        "NUMBER_OF_SETS\t10", "50\t1\t2"};
    auto top = read(noBegin, U::Partitioning);
    EXPECT_TRUE(top->measuredLab.empty());
    EXPECT_EQ(top->refusal, "The file has no BEGIN_DATA line, so its readings cannot be found.");
    // Blank and comment lines inside the block are neither rows nor counted.
    std::vector<std::string> spaced = {"50\t1\t2", "", "# a note", "\t", "40\t1\t2"};
    auto gaps = read(cgats("LAB_L\tLAB_A\tLAB_B", spaced, "NUMBER_OF_SETS\t2"), U::Partitioning);
    EXPECT_FALSE(gaps->refusal);
    ASSERT_EQ(gaps->measuredLab.size(), 2u);
    // The second reading is the fifth line of the block but has index 1: the index counts data
    // rows, not lines.
    EXPECT_EQ(gaps->allLocatedSamples[1].readIndex, 1);
}

TEST_F(CgatsReader, UnreadableLabValuesRefuseTheFileNamingTheLine) {
    // The fixture's first problem in reading order is its short fourth row.
    auto reader = readFixture("cgats_unreadable.txt", U::Partitioning);
    EXPECT_EQ(reader->refusal, "Line 13 has 4 fields where NUMBER_OF_FIELDS says 6.");
    // The rows before the short one give no readings either, because a refusal comes before the
    // lists are filled.
    EXPECT_TRUE(reader->measuredLab.empty());
    EXPECT_TRUE(reader->deviceSamples.empty());
    EXPECT_TRUE(reader->allLocatedSamples.empty());

    const std::string header = "SAMPLE_ID\tSAMPLE_NAME\tRGB_R\tLAB_L\tLAB_A\tLAB_B";
    const std::pair<std::string, std::string> cases[] = {
        {"2\tA2\t200\tword\t0.1\t0.1", "Line 8 has \u201Cword\u201D in the LAB_L column, which is not a number."},
        {"5\tA5\t50\t30.0\tx\t0", "Line 8 has \u201Cx\u201D in the LAB_A column, which is not a number."},
        {"6\tA6\t0\t10.0\t\t0", "Line 8 has no value in the LAB_A column."},
        {"7\tA7\tdark\t10.0\t0\t0", "Line 8 has \u201Cdark\u201D in the RGB_R column, which is not a number."},
        {"3\tA3\t150\t95,1\t0,2\t0.1", ""}};
    for (const auto& [row, refusal] : cases) {
        auto one = read(cgats(header, {"1\tA1\t255\t95.1\t0.2\t1.1", row}), U::Partitioning);
        EXPECT_EQ(one->refusal.value_or(""), refusal) << row;
        // The first row is good in each case, so 0 rather than 1 shows that one bad cell refuses
        // the whole file.
        EXPECT_EQ(one->measuredLab.size(), refusal.empty() ? 2u : 0u) << row;
    }
    auto comma = read(cgats(header, {"3\tA3\t150\t95,1\t0,2\t0.1"}), U::Partitioning);
    ASSERT_EQ(comma->measuredLab.size(), 1u);
    EXPECT_EQ(comma->measuredLab[0], CIELab(95.1, 0.2, 0.1));
}

TEST_F(CgatsReader, UsageDecidesTheResult) {
    auto icc = readFixture("cgats_ramp.txt", U::ICCProfiling);
    EXPECT_EQ(icc->measuredLab.size(), 21u);
    // Profiling leaves this list empty because parse() does not ask for the readings to be copied
    // there. Partitioning below gets an exact copy of measuredLab.
    EXPECT_TRUE(icc->averagedMeasurements.empty());
    auto partitioning = readFixture("cgats_ramp.txt", U::Partitioning);
    EXPECT_EQ(partitioning->averagedMeasurements, partitioning->measuredLab);
    auto multi = readFixture("cgats_four_channels.txt", U::v3MultiChannelLinearization);
    EXPECT_EQ(multi->averagedMeasurements.size(), 84u);
    auto encoded = readFixture("cgats_256.txt", U::v3Encoded);
    ASSERT_EQ(encoded->averagedMeasurements.size(), 256u);
    EXPECT_EQ(encoded->averagedMeasurements.front(), encoded->measuredLab.back());  // device 255 first
}

TEST_F(CgatsReader, CalibrationTargetPath) {
    auto target = installTarget();
    // The same 18 by 18 sheet is written in two formats, so both readers must hand the target the
    // same patches. The second has blank-separated fields and quoted names under SAMPLE_LOC, the
    // first has tabs and SAMPLE_NAME.
    std::vector<std::string> rows, ti3 = {"CTI3",
                                          "BEGIN_DATA_FORMAT",
                                          "SAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B",
                                          "END_DATA_FORMAT",
                                          "NUMBER_OF_SETS 324",
                                          "BEGIN_DATA"};
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 18; ++c) {
            std::string name = std::string(1, char('A' + r)) + std::to_string(c + 1);
            // Lightness falls by 4 per row and 0.1 per column, from 95 at A1 to 25.3 at R18, so
            // each patch has its own value.
            std::string L = std::to_string(95 - r * 4 - c * 0.1);
            rows.push_back(name + "\t" + L + "\t0\t0");
            ti3.push_back(std::to_string(r * 18 + c + 1) + " \"" + name + "\" " + L + " 0 0");
        }
    auto cgatsReader = read(cgats("SAMPLE_NAME\tLAB_L\tLAB_A\tLAB_B", rows), U::VarnelDN86x3);
    EXPECT_TRUE(cgatsReader->calibrationTargetRamps);
    EXPECT_EQ(cgatsReader->averagedMeasurements.size(), 21u);
    // Index 19 is row 1, column 1 when counted from 0 (1 * 18 + 1), which is named "B2".
    EXPECT_EQ(target->lastSamples[19].sampleName, "B2");

    ti3.push_back("END_DATA");
    ArgyllCIELab ti3Reader(ti3, U::VarnelDN86x3);
    ti3Reader.parse();
    EXPECT_TRUE(ti3Reader.calibrationTargetRamps);
    EXPECT_EQ(ti3Reader.averagedMeasurements.size(), 21u);
    EXPECT_EQ(target->lastSamples[19].sampleName, "B2");

    // Makes the target report a failure from here on. The reader must pass the text on unchanged
    // and leave both the ramps and the averaged readings empty.
    target->groupingError =
        "3 of the target's cells are missing from the measurement. Re-measure the strips that failed.";
    auto failing = read(cgats("SAMPLE_NAME\tLAB_L\tLAB_A\tLAB_B", rows), U::VarnelDN86x3);
    EXPECT_FALSE(failing->calibrationTargetRamps);
    EXPECT_EQ(failing->calibrationTargetGroupingError, *target->groupingError);
    EXPECT_TRUE(failing->averagedMeasurements.empty());

    // Zero rows with a count of 0. The target's own error is still set, so the different text
    // expected here shows that the message does not come from the target.
    auto empty = read(cgats("SAMPLE_NAME\tLAB_L\tLAB_A\tLAB_B", {}), U::VarnelDN86x3);
    EXPECT_EQ(empty->calibrationTargetGroupingError,
              "This file format does not record where each patch sits on the sheet, so it cannot be read as a "
              "calibration target.");
    EXPECT_FALSE(empty->calibrationTargetRamps);

    // Removes the current target, so this has to stay behind the reads above that need one.
    CalibrationTargetService::setCurrent(nullptr);
    auto absent = read(cgats("SAMPLE_NAME\tLAB_L\tLAB_A\tLAB_B", rows), U::VarnelDN86x3);
    EXPECT_EQ(absent->calibrationTargetGroupingError, "The built-in calibration target is not available.");
}

TEST_F(CgatsReader, CalibrationTargetDecoderByFirstLine) {
    // Builds a file from its lines and the CSV flag alone and returns the chosen decoder, which
    // has not been parsed yet.
    auto decoderFor = [](std::vector<std::string> lines, bool csv = false) {
        MeasurementFile file;
        file.measurementData = std::move(lines);
        file.isCSV = csv;
        return MeasurementDataFileProcessor::calibrationTargetDecoder(file);
    };
    auto cgatsDecoder = decoderFor({"CGATS.17", "x"});
    EXPECT_TRUE(std::dynamic_pointer_cast<CgatsCIELab>(cgatsDecoder));
    EXPECT_TRUE(cgatsDecoder->averagedMeasurements.empty());  // unparsed
    EXPECT_EQ(cgatsDecoder->usage, U::VarnelDN86x3);
    EXPECT_TRUE(std::dynamic_pointer_cast<CgatsCIELab>(decoderFor({"LGOROWLENGTH\t3"})));
    EXPECT_TRUE(std::dynamic_pointer_cast<ArgyllCIELab>(decoderFor({"CTI3"})));
    auto dataTool = std::dynamic_pointer_cast<DataToolCIELabFile>(decoderFor({"GRAY\tL"}, true));
    ASSERT_TRUE(dataTool);
    // The file's CSV flag must be carried over to the decoder.
    EXPECT_TRUE(dataTool->isCSV);
    // A first line that belongs to none of the known formats, or no lines at all, gives a null
    // pointer instead of a default decoder.
    EXPECT_FALSE(decoderFor({"Density", "0.1"}));
    EXPECT_FALSE(decoderFor({}));
}

}  // namespace
}  // namespace palomir
