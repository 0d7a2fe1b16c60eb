#include "measurements/readers/argyll_cie_lab.h"

#include <gtest/gtest.h>

#include <sstream>

#include "measurements/chart_reference.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/cgats_cie_lab.h"
#include "measurements/readers/measurement_formats.h"
#include "measurements/test_support/measurement_fakes.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"

namespace palomir {
namespace {

using U = MeasurementDataUsage;

std::shared_ptr<ArgyllCIELab> readTi3(const std::string& text, U usage) {
    auto reader = std::make_shared<ArgyllCIELab>(MeasurementText::lines(text, false), usage);
    reader->parse();
    return reader;
}

// Makes Argyll files in a private folder with fixed seeds.
class ArgyllFiles : public testing::MeasurementTest {
protected:
    void SetUp() override {
        MeasurementTest::SetUp();
        if (!std::filesystem::exists("/usr/bin/targen") || !std::filesystem::exists(sRGB))
            GTEST_SKIP() << "Argyll is not installed";
    }
    void run(const std::string& tool, std::vector<std::string> arguments) {
        testing::runTool(dir.path(), tool, std::move(arguments));
    }
    // A 21-step neutral ramp with repeated blacks, measured by fakeread: "ramp.ti3".
    std::string fakeMeasuredRamp() {
        run("targen", {"-v0", "-d2", "-G", "-g21", "-e0", "-s0", "-f21", "ramp"});
        run("fakeread", {"-l", "-I", "r", "-A", "12,0,0", "-0", "1.6", "-1", "1.6", "-2", "1.6", sRGB, "ramp"});
        return readFile(dir / "ramp.ti3");
    }
    std::shared_ptr<MeasurementFile> fileAt(const std::string& name, const std::string& text) {
        writeFileAtomically(dir / name, text);
        return MeasurementFile::load(dir / name);
    }
    static std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
            text.replace(at, what.size(), with);
        return text;
    }

    const std::string sRGB = "/usr/share/color/argyll/ref/sRGB.icm";
    palomir::testing::TempDir dir;
};

TEST_F(ArgyllFiles, FakereadRampReadForCorrection) {
    auto text = fakeMeasuredRamp();
    testing::CapturedLog log;
    auto reader = readTi3(text, U::Correction);
    EXPECT_EQ(reader->lumIndex, 1);
    EXPECT_EQ(reader->labLIndex, 4);
    EXPECT_EQ(reader->nameIndex, -1);
    EXPECT_EQ(reader->measuredLab.size(), 24u);
    ASSERT_EQ(reader->averagedMeasurements.size(), 21u);
    EXPECT_TRUE(std::is_sorted(reader->averagedMeasurements.begin(), reader->averagedMeasurements.end(),
                               [](auto& x, auto& y) { return x.L > y.L; }));
    EXPECT_NEAR(reader->averagedMeasurements.back().L, 12, 1e-6);

    // Every token before BEGIN_DATA_FORMAT logs once.
    size_t tokensBefore = 0;
    for (const auto& line : MeasurementText::lines(text, false)) {
        if (line.rfind("BEGIN_DATA_FORMAT", 0) == 0) break;
        tokensBefore += ArgyllCIELab::tokens(line).size();
    }
    EXPECT_EQ(log.count("Finding Data Format Index"), tokensBefore);
    EXPECT_EQ(log.countStartingWith("All Measured CIELab: ["), 1u);

    auto blanks = readTi3(replaceAll(text, " ", " \t  "), U::Correction);
    EXPECT_EQ(blanks->averagedMeasurements, reader->averagedMeasurements);

    auto icc = readTi3(text, U::ICCProfiling);
    EXPECT_EQ(icc->averagedMeasurements, icc->measuredLab);
}

TEST_F(ArgyllFiles, DisplayFileRefusedOnceInWords) {
    // fakeread through a display profile writes what a display reading does: DEVICE_CLASS
    // "DISPLAY", XYZ and no Lab.
    run("targen", {"-v0", "-d2", "-G", "-g21", "-e0", "-s0", "-f21", "xyz"});
    run("fakeread", {"-I", "r", "-0", "1.6", "-1", "1.6", "-2", "1.6", sRGB, "xyz"});
    auto file = MeasurementFile::load(dir / "xyz.ti3");
    ASSERT_TRUE(file);
    ASSERT_NE(readFile(dir / "xyz.ti3").find("DEVICE_CLASS \"DISPLAY\""), std::string::npos);
    MeasurementDataFileProcessor processor;
    processor.process(file, U::Correction);
    EXPECT_TRUE(processor.measurementDataLoadingError);
    EXPECT_EQ(processor.failureReason, "This file holds display measurements, not readings of a printed chart.");
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Failed to Load Measurement Data");
    EXPECT_EQ(alerts->shown[0].informativeText.rfind(*processor.failureReason, 0), 0u);

    // The calibration-target probe of the same file refuses it without a word of its own.
    auto probe = MeasurementDataFileProcessor::calibrationTargetDecoder(*file);
    ASSERT_TRUE(probe);
    probe->parse();
    EXPECT_TRUE(probe->averagedMeasurements.empty());
    EXPECT_EQ(probe->refusal, processor.failureReason);
    EXPECT_EQ(alerts->shown.size(), 1u);
}

TEST_F(ArgyllFiles, TabSeparatedCgatsReadsLikeTheTi3) {
    auto text = fakeMeasuredRamp();
    auto ti3 = readTi3(text, U::Correction);
    // Runs of blanks become tabs; the first line becomes CGATS.17.
    std::string cgats = "CGATS.17";
    auto lines = MeasurementText::lines(text, false);
    for (size_t i = 1; i < lines.size(); ++i) {
        cgats += "\n";
        auto tokens = ArgyllCIELab::tokens(lines[i]);
        for (size_t k = 0; k < tokens.size(); ++k) cgats += (k ? "\t" : "") + tokens[k];
    }
    auto file = fileAt("ramp-cgats.txt", cgats);
    MeasurementDataFileProcessor processor;
    processor.process(file, U::Correction);
    ASSERT_FALSE(processor.measurementDataLoadingError);
    EXPECT_EQ(*processor.rawMeasurements, ti3->averagedMeasurements);
}

TEST_F(ArgyllFiles, LgoRowLengthFileAndItsTxt2ti3Conversion) {
    std::filesystem::copy_file(fixturePath("lgo_row_length.txt"), dir / "lgo.txt");
    run("txt2ti3", {"lgo.txt", "lgo"});
    CgatsCIELab cgats(MeasurementText::lines(fixture("lgo_row_length.txt"), true), U::Correction);
    cgats.parse();
    auto ti3 = readTi3(readFile(dir / "lgo.ti3"), U::Correction);
    ASSERT_EQ(cgats.measuredLab.size(), 21u);
    EXPECT_EQ(cgats.measuredLab, ti3->measuredLab);
    EXPECT_EQ(cgats.averagedMeasurements, ti3->averagedMeasurements);
    ASSERT_EQ(cgats.deviceSamples.size(), ti3->deviceSamples.size());
    for (size_t i = 0; i < cgats.deviceSamples.size(); ++i) {
        EXPECT_EQ(cgats.deviceSamples[i].device, ti3->deviceSamples[i].device);
        EXPECT_EQ(cgats.allLocatedSamples[i].sampleName, ti3->allLocatedSamples[i].sampleName);
    }
    EXPECT_EQ(ti3->allLocatedSamples[0].sampleName, "A1");
}

TEST_F(ArgyllFiles, LocatedReadingsResolvedByTheChartReference) {
    run("targen", {"-v0", "-d2", "-g21", "-e0", "-B0", "-s0", "-f0", "loc"});
    run("printtarg", {"-v0", "-iSS", "-pA4", "-R7", "loc"});
    run("fakeread", {"-l", "-A", "12,0,0", "-0", "1.6", "-1", "1.6", "-2", "1.6", sRGB, "loc"});
    auto measured = readTi3(readFile(dir / "loc.ti3"), U::Correction);
    auto ti2Rows = ArgyllCIELab::tokenRows(MeasurementText::lines(readFile(dir / "loc.ti2"), false));

    // The instrument's file: SAMPLE_ID, SAMPLE_LOC and Lab, in sheet order, read twice.
    std::map<int64_t, std::string> nameById;
    for (const auto& row : ti2Rows)
        if (row.size() > 2 && !row[1].empty() && row[1].front() == '"' && std::isdigit((unsigned char)row[0][0]))
            nameById[std::stoll(row[0])] = row[1];
    std::map<std::string, std::string> labByName;
    for (const auto& row : measured->dataSets)
        labByName[nameById.at(std::stoll(std::string(row[0])))] =
            std::string(row[4]) + " " + std::string(row[5]) + " " + std::string(row[6]);
    ASSERT_EQ(labByName.size(), 21u);
    std::ostringstream out;
    out << "CTI3\n\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n"
        << "NUMBER_OF_SETS 42\nBEGIN_DATA\n";
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= 21; ++i) {
            std::string name = "\"A" + std::to_string(i) + "\"";
            out << pass * 21 + i << " " << name << " " << labByName.at(name) << "\n";
        }
    out << "END_DATA\n";

    auto file = fileAt("sheet.ti3", out.str());
    MeasurementDataFileProcessor processor;
    processor.process(file, U::Correction);
    ASSERT_FALSE(processor.measurementDataLoadingError);
    EXPECT_TRUE(processor.requiresReferenceSelection);

    auto reference = loadChartReferenceFile(dir / "loc.ti2");
    EXPECT_EQ(reference.deviceColumn, "RGB_R");
    EXPECT_EQ(reference.descriptor, "Argyll Calibration Target chart information 2");
    ASSERT_EQ(reference.deviceValueByPatchName.size(), 21u);
    int64_t matched = 0, unmatched = 0;
    std::set<std::string> distinct;
    for (const auto& s : *processor.parser->pendingLocatedSamples) distinct.insert(s.sampleName);
    for (const auto& name : distinct) (reference.deviceValueByPatchName.count(name) ? matched : unmatched) += 1;
    EXPECT_EQ(chartReferenceMatchSummary(matched, unmatched), "All 21 measured patches are named in this reference.");

    processor.applyChartReference(reference.deviceValueByPatchName);
    EXPECT_FALSE(processor.requiresReferenceSelection);
    const auto& expected = measured->averagedMeasurements;
    ASSERT_EQ(processor.rawMeasurements->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR((*processor.rawMeasurements)[i].L, expected[i].L, 1e-9);
        EXPECT_NEAR((*processor.rawMeasurements)[i].a, expected[i].a, 1e-9);
        EXPECT_NEAR((*processor.rawMeasurements)[i].b, expected[i].b, 1e-9);
    }

    MeasurementDataFileProcessor grouped;
    grouped.process(file, U::Correction);
    grouped.groupByLightness();
    ASSERT_EQ(grouped.rawMeasurements->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR((*grouped.rawMeasurements)[i].L, expected[i].L, 1e-9);
}

class Ti3Reader : public testing::MeasurementTest {};

TEST_F(Ti3Reader, UnreadableLabValuesRefuseTheFile) {
    // A word in L* refuses the file, naming the line; decimal commas read.
    auto reader = readTi3(fixture("ramp.ti3"), U::Partitioning);
    EXPECT_EQ(reader->measuredLab.size(), 24u);
    auto text = [](const std::string& row) {
        return "CTI3\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 3\n"
               "BEGIN_DATA\n1 100 95.1 0.2 1.1\n" +
               row + "\n3 60 95,1 0,2 0.1\nEND_DATA\n";
    };
    auto word = readTi3(text("2 80 word 0 0"), U::Partitioning);
    EXPECT_EQ(word->refusal, "Line 8 has \u201Cword\u201D in the LAB_L column, which is not a number.");
    EXPECT_TRUE(word->measuredLab.empty());
    EXPECT_TRUE(word->allLocatedSamples.empty());
    auto percent = readTi3(text("2 80 50 0 %"), U::Partitioning);
    EXPECT_EQ(percent->refusal, "Line 8 has \u201C%\u201D in the LAB_B column, which is not a number.");
    auto mixed = readTi3(text("2 80 50 0 0"), U::Partitioning);
    ASSERT_EQ(mixed->measuredLab.size(), 3u);
    EXPECT_EQ(mixed->measuredLab[2], CIELab(95.1, 0.2, 0.1));
    EXPECT_FALSE(mixed->refusal);
}

TEST_F(Ti3Reader, AReaderOfALoadedFileReadsItsLinesWhereTheyAreAndKeepsThem) {
    testing::TempDir dir;
    writeFileAtomically(dir.path() / "ramp.ti3", fixture("ramp.ti3"));
    std::shared_ptr<MeasurementFile> file = MeasurementFile::load(dir.path() / "ramp.ti3");
    ASSERT_TRUE(file);
    const auto copied = readTi3(fixture("ramp.ti3"), U::TransmissiveCorrection);

    MeasurementDataFileProcessor processor;
    processor.process(file, U::TransmissiveCorrection);
    ASSERT_FALSE(processor.measurementDataLoadingError);
    auto reader = std::dynamic_pointer_cast<ArgyllCIELab>(processor.parser);
    ASSERT_TRUE(reader);
    // The lines were lent, not copied; the reader holds the file after the caller lets it go.
    EXPECT_TRUE(reader->rawData->empty());
    const std::vector<std::string> lines = *file->measurementData;
    file.reset();
    EXPECT_EQ(reader->readDataSets(), copied->readDataSets());
    EXPECT_EQ(reader->measuredLab, copied->measuredLab);
    EXPECT_EQ(reader->averagedMeasurements, copied->averagedMeasurements);
    ASSERT_EQ(reader->deviceSamples.size(), copied->deviceSamples.size());
    for (size_t i = 0; i < copied->deviceSamples.size(); ++i) {
        EXPECT_EQ(reader->deviceSamples[i].device, copied->deviceSamples[i].device);
        EXPECT_EQ(reader->deviceSamples[i].lab, copied->deviceSamples[i].lab);
    }
    EXPECT_EQ(reader->rawStringMeasurement2DArray, copied->rawStringMeasurement2DArray);
    EXPECT_EQ(reader->readDeviceSamples().size(), copied->deviceSamples.size());

    // A file no shared pointer holds is copied into the reader.
    MeasurementFile alone;
    alone.measurementData = lines;
    auto copyReader =
        std::dynamic_pointer_cast<ArgyllCIELab>(measurementFormatNamed("TI3")->make(alone, U::TransmissiveCorrection));
    ASSERT_TRUE(copyReader);
    EXPECT_EQ(*copyReader->rawData, lines);
    copyReader->parse();
    EXPECT_EQ(copyReader->measuredLab, copied->measuredLab);
}

TEST_F(Ti3Reader, RowsWithQuotedNamesCommentsAndCarriageReturnsReadFieldByField) {
    auto text = [](const std::string& lastRow) {
        return "CTI3\r\n\r\nNUMBER_OF_FIELDS 6\r\nBEGIN_DATA_FORMAT\r\n"
               "SAMPLE_ID SAMPLE_NAME RGB_R LAB_L LAB_A LAB_B\r\nEND_DATA_FORMAT\r\nNUMBER_OF_SETS 3\r\n"
               "BEGIN_DATA\r\n1 \"patch one\" 100 95.1 0.2 -0.5 # the white\r\n# a comment between rows\r\n"
               "2\t\"A 2\"\t50   50.5 0,5 -1\r\n" +
               lastRow + "\r\nEND_DATA\r\n";
    };
    auto reader = readTi3(text("  3 \"\" 0 5.25 0 0  "), U::Partitioning);
    ASSERT_FALSE(reader->refusal) << *reader->refusal;
    const std::vector<std::vector<std::string>> expected = {{"1", "\"patch one\"", "100", "95.1", "0.2", "-0.5"},
                                                            {"2", "\"A 2\"", "50", "50.5", "0,5", "-1"},
                                                            {"3", "\"\"", "0", "5.25", "0", "0"}};
    EXPECT_EQ(reader->readDataSets(), expected);
    ASSERT_EQ(reader->dataSets.size(), 3u);
    EXPECT_EQ(reader->dataSets[1][1], "\"A 2\"");
    EXPECT_EQ(reader->measuredLab,
              (std::vector<CIELab>{CIELab(95.1, 0.2, -0.5), CIELab(50.5, 0.5, -1), CIELab(5.25, 0, 0)}));
    std::vector<std::string> names;
    for (const auto& sample : reader->allLocatedSamples) names.push_back(sample.sampleName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"", "A 2", "patch one"}));
    // The other lines' fields stay as text; the data rows' places are empty.
    ASSERT_EQ(reader->rawStringMeasurement2DArray.size(), 14u);
    EXPECT_EQ(reader->rawStringMeasurement2DArray[6], (std::vector<std::string>{"NUMBER_OF_SETS", "3"}));
    EXPECT_TRUE(reader->rawStringMeasurement2DArray[8].empty());

    auto shortRow = readTi3(text("3 \"\" 0 5.25 0 # no b*"), U::Partitioning);
    EXPECT_EQ(shortRow->refusal, "Line 12 has 5 fields where NUMBER_OF_FIELDS says 6.");
}

}  // namespace
}  // namespace palomir
