// Files in the shapes instruments and colour programs write, made here, read through the loader
// and the processor as a user's file is, and checked against Argyll and Little CMS reading
// the same files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/readers/cgats_cie_lab.h"
#include "measurements/test_support/measurement_fakes.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"

namespace palomir {
namespace {

using U = MeasurementDataUsage;

// Straight-line distance in Lab, so the order of the two colours makes no difference.
double deltaE76(const CIELab& x, const CIELab& y) { return std::hypot(x.L - y.L, x.a - y.a, x.b - y.b); }

// Blank-separated tokens; a quoted string (Argyll writes names as """Step 1""") is one.
std::vector<std::string> blankTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    for (char c : line) {
        // The quote character toggles the state and is still added to the token. Three quotes in a
        // row toggle three times and so leave the state switched: in """Step 1""" the blank counts
        // as quoted, and the closing three switch back. Tokens keep their quotes, which lets a
        // line be joined again from them. A quote left open runs to the end of the line.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!token.empty()) tokens.push_back(std::move(token));
            // A string that was moved from has unspecified contents, so clear() is needed before
            // the next token is gathered.
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// The LAB_L, LAB_A and LAB_B columns of a CGATS text an outside tool wrote, read plainly.
std::vector<CIELab> peerLab(const std::string& text) {
    std::vector<CIELab> readings;
    std::vector<std::string> header;
    bool inFormat = false, inData = false;
    for (const auto& line : MeasurementText::lines(text, false)) {
        const auto tokens = blankTokens(line);
        if (tokens.empty()) continue;
        if (tokens[0] == "BEGIN_DATA_FORMAT") {
            inFormat = true;
        } else if (tokens[0] == "END_DATA_FORMAT") {
            inFormat = false;
        } else if (inFormat) {
            // Names are gathered across lines, so a header broken over several lines still gives
            // one list whose positions match the data fields.
            header.insert(header.end(), tokens.begin(), tokens.end());
        } else if (tokens[0] == "BEGIN_DATA") {
            inData = true;
        } else if (tokens[0] == "END_DATA") {
            // Stops at the first END_DATA, so a second table in the same text would not be read.
            break;
        } else if (inData) {
            auto column = [&](const char* name) {
                // The position of the name in the header picks the field in the row. A name that
                // is not there gives the header's size as index, and at() then throws when the row
                // has no more fields than the header, so the test fails loudly instead of
                // comparing a wrong column.
                return std::stod(tokens.at(size_t(std::find(header.begin(), header.end(), name) - header.begin())));
            };
            readings.emplace_back(column("LAB_L"), column("LAB_A"), column("LAB_B"));
        }
    }
    return readings;
}

// The same CGATS text without the columns whose names start with `prefix`.
std::string withoutColumns(const std::string& text, const std::string& prefix) {
    std::ostringstream out;
    // One flag per column, in header order. For SAMPLE_ID XYZ_X LAB_L and the prefix LAB_ the
    // flags are true, true, false.
    std::vector<bool> keep;
    bool inFormat = false, inData = false;
    for (const auto& line : MeasurementText::lines(text, false)) {
        const auto tokens = blankTokens(line);
        // Reads the flags as they stand at the moment of the call, so the header line has to add
        // its flags before it is joined. Tokens past the last flag are kept. Fields are joined by
        // one blank, whatever stood between them before.
        auto kept = [&] {
            std::string joined;
            for (size_t i = 0; i < tokens.size(); ++i)
                if (i >= keep.size() || keep[i]) joined += (joined.empty() ? "" : " ") + tokens[i];
            return joined;
        };
        if (!tokens.empty() && tokens[0] == "BEGIN_DATA_FORMAT") {
            inFormat = true;
        } else if (!tokens.empty() && tokens[0] == "END_DATA_FORMAT") {
            inFormat = false;
        } else if (inFormat) {
            // Flags are matched to tokens by position from the start of a line, so the column
            // names are expected on a single line.
            for (const auto& token : tokens) keep.push_back(token.rfind(prefix, 0) != 0);
            out << kept() << "\n";
            continue;
        } else if (!tokens.empty() && tokens[0] == "BEGIN_DATA") {
            inData = true;
        } else if (!tokens.empty() && tokens[0] == "END_DATA") {
            inData = false;
        } else if (inData && !tokens.empty()) {
            out << kept() << "\n";
            continue;
        } else if (!tokens.empty() && tokens[0] == "NUMBER_OF_FIELDS") {
            continue;  // written below, once the kept columns are known
        }
        out << line << "\n";
    }
    std::string result = out.str();
    // The count is known only after the header has been read, so the line is inserted afterwards,
    // right before the format block. In the example of three columns above it says 2. The text
    // must have a format block, because insert() throws when the search finds nothing.
    const size_t format = result.find("BEGIN_DATA_FORMAT");
    result.insert(format, "NUMBER_OF_FIELDS " + std::to_string(std::count(keep.begin(), keep.end(), true)) + "\n");
    return result;
}

// Smooth reflectances of a print (0...1): paper, a warm and a cool tone, a deep shadow.
double reflectance(int patch, double nm) {
    // Patch numbers wrap after four, so patch 4 is paper again. The values follow from the
    // wavelength alone, which lets files with different band spacing sample the same curves. At
    // 420 nm, for instance, paper dips from 0.86 to 0.80.
    switch (patch % 4) {
    case 0: return 0.86 - 0.06 * std::exp(-std::pow((nm - 420) / 30.0, 2));
    case 1: return 0.30 + 0.25 * std::exp(-std::pow((nm - 620) / 80.0, 2));
    case 2: return 0.18 + 0.20 * std::exp(-std::pow((nm - 470) / 60.0, 2));
    default: return 0.025 + 0.004 * (nm - 380) / 350.0;
    }
}

// Shared ground for tests that write a file, let Argyll or Little CMS compute its Lab, and read
// the same text through the processor. The files of a test lie together in its own temporary
// directory, where the tools are given them by bare name.
class InstrumentFiles : public testing::MeasurementTest {
protected:
    void SetUp() override {
        // The base class sets up first, so its state exists before the tool check may leave this
        // method.
        MeasurementTest::SetUp();
        // A skip raised in SetUp keeps the test body from running, so the tests need not check for
        // these four tools themselves.
        for (const char* tool : {"/usr/bin/spec2cie", "/usr/bin/txt2ti3", "/usr/bin/fakeread", "/usr/bin/transicc"})
            if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    void run(const std::string& tool, std::vector<std::string> arguments) {
        testing::runTool(dir.path(), tool, std::move(arguments));
    }
    // The file as the user opens it, through the processor; its readings in file order (the
    // usage that takes every chart without a question and keeps that order).
    std::vector<CIELab> readThroughProcessor(const std::string& name, const std::string& text) {
        // The name is part of the input: the loader receives the path with its extension, and one
        // test changes nothing but the name.
        writeFileAtomically(dir / name, text);
        auto file = MeasurementFile::load(dir / name);
        EXPECT_TRUE(file) << name;
        // ASSERT macros work only in functions that return void, so a failed load is recorded by
        // EXPECT and ends here with an empty list, which expectClose then reports.
        if (!file) return {};
        MeasurementDataFileProcessor processor;
        processor.process(file, U::TransmissiveCorrection);
        EXPECT_FALSE(processor.measurementDataLoadingError) << name << ": " << processor.failureReason.value_or("");
        // The alerts are not cleared here, so one left from an earlier read in the same test fails
        // this check too.
        EXPECT_TRUE(alerts->shown.empty()) << name;
        // Overwritten on each call that loads its file, so a test has to look at the condition
        // before it reads another one.
        lastCondition = processor.parser ? processor.parser->measurementCondition : std::nullopt;
        return processor.rawMeasurements.value_or(std::vector<CIELab>{});
    }
    static void expectClose(const std::vector<CIELab>& ours, const std::vector<CIELab>& peer, double bar,
                            const std::string& what) {
        // The sizes are compared first because the loop indexes both lists by the length of one.
        // Two empty lists would match, so emptiness is refused as well. A failed ASSERT leaves
        // only this helper, and the calling test goes on.
        ASSERT_EQ(ours.size(), peer.size()) << what;
        ASSERT_FALSE(ours.empty()) << what;
        double worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, deltaE76(ours[i], peer[i]));
        EXPECT_LE(worst, bar) << what << ": worst \u0394E76 " << worst;
    }

    palomir::testing::TempDir dir;
    // Condition of the file read last, or no value when the processor ended without a parser.
    std::optional<std::string> lastCondition;
};

// An Argyll print reading of `bands` bands from 380 to 730 nm, spectra only, in percent, as
// the print-reading tool lays it out (its names round the wavelengths: SPEC_383 for 383.33).
std::string argyllSpectralTi3(int bands, int patches) {
    std::ostringstream out;
    // The keywords have to agree with the data below: SPECTRAL_NORM 100 goes with values in
    // percent, and the field count is the band count plus five for the two sample fields and RGB.
    // With 106 bands that is 111.
    out << "CTI3   \n\nDESCRIPTOR \"Argyll Calibration Target chart information 3\"\n"
        << "ORIGINATOR \"Argyll chartread\"\nCREATED \"Sat Dec 19 17:01:15 2026\"\nKEYWORD \"DEVICE_CLASS\"\n"
        << "DEVICE_CLASS \"OUTPUT\"\nTARGET_INSTRUMENT \"X-Rite i1 Pro 2\"\nKEYWORD \"INSTRUMENT_TYPE_REFLECTIVE\"\n"
        << "INSTRUMENT_TYPE_REFLECTIVE \"YES\"\nKEYWORD \"SPECTRAL_BANDS\"\nSPECTRAL_BANDS \"" << bands << "\"\n"
        << "KEYWORD \"SPECTRAL_START_NM\"\nSPECTRAL_START_NM \"380.000000\"\nKEYWORD \"SPECTRAL_END_NM\"\n"
        << "SPECTRAL_END_NM \"730.000000\"\nKEYWORD \"SPECTRAL_NORM\"\nSPECTRAL_NORM \"100.000000\"\n"
        << "COLOR_REP \"RGB_XYZ\"\n\nNUMBER_OF_FIELDS " << 5 + bands << "\nBEGIN_DATA_FORMAT\n"
        << "SAMPLE_ID SAMPLE_LOC RGB_R RGB_G RGB_B";
    // The band count sets the spacing: 106 bands lie 350/105, or 3.33 nm, apart, and 36 bands lie
    // 10 nm apart.
    auto nm = [&](int i) { return 380.0 + 350.0 * i / (bands - 1); };
    // Adding 0.5 before the cut to an integer rounds to the nearest, so the second and third of
    // 106 bands, at 383.33 and 386.67 nm, become SPEC_383 and SPEC_387.
    for (int i = 0; i < bands; ++i) out << " SPEC_" << std::setw(3) << std::setfill('0') << int(nm(i) + 0.5);
    out << " \nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " << patches << "\nBEGIN_DATA\n" << std::setfill(' ');
    for (int p = 0; p < patches; ++p) {
        // Device values run evenly from 100 down to 0; eight patches give 100, 85.714 and so on.
        // The lower limit of 1 keeps a single patch from dividing by zero, and it then gets 100.
        const double device = 100.0 - 100.0 * p / std::max(1, patches - 1);
        out << p + 1 << " \"A" << p + 1 << "\" " << std::fixed << std::setprecision(3) << device << " " << device << " "
            << device;
        // Argyll types a field by its text, so no value is written as a bare integer.
        for (int i = 0; i < bands; ++i) out << " " << std::setprecision(5) << 100.0 * reflectance(p, nm(i)) + 1e-5;
        out << " \n";
    }
    out << "END_DATA\n";
    return out.str();
}

TEST_F(InstrumentFiles, ArgyllPrintReadingWithXyzAndSpectraAt333nm) {
    // What Argyll's print-reading tool writes: XYZ and 106 spectral bands, no Lab. The XYZ
    // is Argyll's own, from spec2cie; the file's Lab columns are dropped again.
    writeFileAtomically(dir / "spectra.ti3", argyllSpectralTi3(106, 8));
    run("spec2cie", {"-i", "D50", "spectra.ti3", "argyll.ti3"});
    const std::string argyll = readFile(dir / "argyll.ti3");
    // The reference is taken before the Lab columns go, since it comes from those same columns.
    const auto reference = peerLab(argyll);
    ASSERT_EQ(reference.size(), 8u);
    const std::string chartread = withoutColumns(argyll, "LAB_");
    // Makes sure that the stripped text holds XYZ and no Lab. Otherwise the reader could copy
    // Argyll's Lab and the comparison would prove nothing.
    ASSERT_EQ(chartread.find("LAB_L"), std::string::npos);
    ASSERT_NE(chartread.find("XYZ_X"), std::string::npos);
    // Going from XYZ to Lab is a plain formula, so the bar is 0.01. The readings from spectra
    // below integrate bands themselves and are given 0.1.
    expectClose(readThroughProcessor("print.ti3", chartread), reference, 0.01, "XYZ beside the spectra");

    // The spectra alone, resampled from 3.33 nm to 10 nm.
    expectClose(readThroughProcessor("spectra.ti3", readFile(dir / "spectra.ti3")), reference, 0.1,
                "spectra at 3.33 nm");
    // At 10 nm nothing is resampled.
    writeFileAtomically(dir / "ten.ti3", argyllSpectralTi3(36, 8));
    // The reference is computed anew from the 36 bands, so both sides start from the same samples
    // and the 3.33 nm file plays no part.
    run("spec2cie", {"-i", "D50", "ten.ti3", "ten-argyll.ti3"});
    expectClose(readThroughProcessor("ten.ti3", readFile(dir / "ten.ti3")), peerLab(readFile(dir / "ten-argyll.ti3")),
                0.1, "spectra at 10 nm");
}

TEST_F(InstrumentFiles, ReflectiveXyzOnlyTi3AgreesWithLittleCms) {
    // fakeread's XYZ-only reading, with its padded CTI3 line, made a print's: the class of an
    // output device. spec2cie refuses such a file (it has no spectra); transicc converts
    // its XYZ.
    run("targen", {"-v0", "-d2", "-G", "-g11", "-e0", "-s0", "-f11", "ramp"});
    run("fakeread", {"-I", "r", "-0", "1.6", "-1", "1.6", "-2", "1.6", "/usr/share/color/argyll/ref/sRGB.icm", "ramp"});
    std::string text = readFile(dir / "ramp.ti3");
    // Makes sure that the tool still pads its first line with blanks, since reading that shape is
    // part of what is tested.
    ASSERT_EQ(text.rfind("CTI3   \n", 0), 0u);
    const size_t at = text.find("DEVICE_CLASS \"DISPLAY\"");
    ASSERT_NE(at, std::string::npos);
    // As a display's file it would be refused, as the next test shows, so the class is changed
    // while the numbers stay.
    text.replace(at, std::string("DEVICE_CLASS \"DISPLAY\"").size(), "DEVICE_CLASS \"OUTPUT\"");
    std::ostringstream xyz;
    size_t patches = 0;
    bool inData = false;
    for (const auto& line : MeasurementText::lines(text, false)) {
        const auto tokens = blankTokens(line);
        // END_DATA is checked before the row is used and BEGIN_DATA after it, so neither marker
        // line is taken for a reading.
        if (!tokens.empty() && tokens[0] == "END_DATA") inData = false;
        if (inData) {
            // Fields 4 to 6 are XYZ, after the sample number and three device values.
            xyz << tokens[4] << " " << tokens[5] << " " << tokens[6] << "\n";
            ++patches;
        }
        if (!tokens.empty() && tokens[0] == "BEGIN_DATA") inData = true;
    }
    const auto rows = testing::transiccRows({"-i*XYZ", "-o*Lab4", "-n"}, xyz.str());
    // One converted row per patch is required, because the comparison pairs the two lists by
    // position.
    ASSERT_EQ(rows.size(), patches);
    std::vector<CIELab> reference;
    for (const auto& row : rows) reference.emplace_back(row.at(0), row.at(1), row.at(2));
    expectClose(readThroughProcessor("ramp.ti3", text), reference, 0.01, "XYZ only");
    // With no class and no emissive keyword the file is a print's too.
    text.erase(text.find("DEVICE_CLASS \"OUTPUT\""), std::string("DEVICE_CLASS \"OUTPUT\"").size());
    expectClose(readThroughProcessor("ramp-unclassed.ti3", text), reference, 0.01, "XYZ only, no class");
}

TEST_F(InstrumentFiles, DisplayAndEmissiveReadingsAreRefusedInWords) {
    // The table itself is complete and well formed, so only the keywords put before it can cause
    // the refusal.
    const std::string data =
        "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
        "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 95.04 100.0 108.9\n2 19.3 20.3 22.1\nEND_DATA\n";
    // Three ways to say that light was measured and not a print: two device classes, and the
    // emissive instrument keyword with no class at all.
    for (const char* keywords : {"DEVICE_CLASS \"DISPLAY\"\n", "DEVICE_CLASS \"EMISINPUT\"\n",
                                 "KEYWORD \"INSTRUMENT_TYPE_EMISSIVE\"\nINSTRUMENT_TYPE_EMISSIVE \"YES\"\n"}) {
        // Cleared on each round, so the count below is exactly one alert per file.
        alerts->shown.clear();
        writeFileAtomically(dir / "display.ti3", std::string("CTI3\n\n") + keywords + "\n" + data);
        MeasurementDataFileProcessor processor;
        processor.process(MeasurementFile::load(dir / "display.ti3"), U::Correction);
        EXPECT_TRUE(processor.measurementDataLoadingError) << keywords;
        EXPECT_EQ(processor.failureReason, "This file holds display measurements, not readings of a printed chart.")
            << keywords;
        ASSERT_EQ(alerts->shown.size(), 1u) << keywords;
        // The alert has to begin with the failure reason; what follows it is left open.
        EXPECT_EQ(alerts->shown[0].informativeText.rfind(*processor.failureReason, 0), 0u);
    }
    // A CGATS text says the same in its own keywords.
    alerts->shown.clear();
    writeFileAtomically(dir / "display.txt",
                        "CGATS.17\nDEVICE_CLASS\t\"DISPLAY\"\nNUMBER_OF_FIELDS\t4\n"
                        "BEGIN_DATA_FORMAT\nSAMPLE_ID\tXYZ_X\tXYZ_Y\tXYZ_Z\nEND_DATA_FORMAT\n"
                        "NUMBER_OF_SETS\t1\nBEGIN_DATA\n1\t19.3\t20.3\t22.1\nEND_DATA\n");
    MeasurementDataFileProcessor cgats;
    cgats.process(MeasurementFile::load(dir / "display.txt"), U::Correction);
    EXPECT_EQ(cgats.failureReason, "This file holds display measurements, not readings of a printed chart.");
}

TEST_F(InstrumentFiles, SpaceSeparatedCgatsWithQuotedStringsReadsLikeArgyllsConversion) {
    // CGATS.17 as an i1Pro 2 export writes it: blanks between fields, quoted strings that hold
    // blanks, comments.
    std::ostringstream text;
    // The quoted descriptor holds a # that must stay part of the text, while the line that begins
    // with # and the note after row 5 have to be dropped.
    text << "CGATS.17\nORIGINATOR \"i1Profiler\"\nDESCRIPTOR \"Grey ramp  # not a comment\"\n"
         << "CREATED \"December 19, 2023\"\n# measured on the second sheet\nINSTRUMENTATION \"i1Pro 2\"\n"
         << "MEASUREMENT_SOURCE \"Illumination=D50 ObserverAngle=2 WhiteBase=Abs Filter=No\"\n"
         << "NUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\nSampleID SAMPLE_NAME RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\n"
         << "END_DATA_FORMAT\nNUMBER_OF_SETS 11\nBEGIN_DATA\n";
    for (int i = 0; i <= 10; ++i) {
        // Steps of 25 lead from 255 to 5 at the last row, and the extra 5 brings that row to 0,
        // full black.
        const int device = 255 - 25 * i - (i == 10 ? 5 : 0);
        text << i + 1 << "   \"Step " << i + 1 << "\"  " << device << " " << device << " " << device << "  "
             << std::fixed << std::setprecision(2) << 95.3 - 8.7 * i << " " << 0.31 - 0.02 * i << " " << -1.2 + 0.1 * i
             << (i == 4 ? "  # re-read" : "") << "\n";
    }
    text << "END_DATA\n";
    writeFileAtomically(dir / "i1pro.txt", text.str());
    run("txt2ti3", {"i1pro.txt", "i1pro"});
    const auto reference = peerLab(readFile(dir / "i1pro.ti3"));
    const auto ours = readThroughProcessor("i1pro.txt", text.str());
    // The Lab values are already in the file and both sides only read them, so nothing beyond
    // floating-point noise is allowed.
    expectClose(ours, reference, 1e-9, "space-separated CGATS");
    // The condition comes from Filter=No inside the quoted MEASUREMENT_SOURCE.
    EXPECT_EQ(lastCondition, "M0");

    MeasurementDataFileProcessor names;
    // The file is read again for correction, the usage in which names and device values are
    // checked here.
    names.process(MeasurementFile::load(dir / "i1pro.txt"), U::Correction);
    ASSERT_TRUE(names.parser);
    // The fifth row also carries the trailing comment. Its name must arrive whole, with the blank
    // and without the quotes.
    EXPECT_EQ(names.parser->allLocatedSamples[4].sampleName, "Step 5");
    EXPECT_EQ(names.parser->deviceSamples.back().device, 0);
    EXPECT_EQ(names.rawMeasurements->size(), 11u);
}

// An i1Profiler spectral export: one condition, named in MEASUREMENT_SOURCE; 36 bands from 380
// to 730 nm in 0...1; a tab after the last field of the header and of every row, and cells
// padded with blanks.
std::string i1ProfilerSpectral(const std::string& filter, double uvLift) {
    std::ostringstream out;
    // The quoted source string has tabs inside it, so cutting the line at each tab without regard
    // to quotes would separate Filter from its keyword. The 41 fields are five for sample and
    // device, and 36 bands.
    out << "CGATS.17\nORIGINATOR\t\"i1Profiler\"\nCREATED\t\"December 19, 2023\"\nKEYWORD\t\"MEASUREMENT_SOURCE\"\n"
        << "MEASUREMENT_SOURCE\t\"Illumination=D50\tObserverAngle=2\tWhiteBase=Abs\tFilter=" << filter << "\"\n"
        << "NUMBER_OF_FIELDS\t41\nBEGIN_DATA_FORMAT\nSampleID\tSAMPLE_NAME\tRGB_R\tRGB_G\tRGB_B\t";
    for (int nm = 380; nm <= 730; nm += 10) out << "SPECTRAL_NM" << nm << "\t";
    out << "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t8\nBEGIN_DATA\n";
    for (int p = 0; p < 8; ++p) {
        const int device = 255 - 36 * p;
        out << p + 1 << "\tA" << p + 1 << "\t" << device << "\t" << device << "\t" << device << "\t";
        for (int nm = 380; nm <= 730; nm += 10) {
            // The lift is full at 380 nm and fades to nothing at 450 nm: a uvLift of 0.04 adds
            // 0.04 at 380 and 0.02 at 415.
            const double lift = nm < 450 ? uvLift * (450 - nm) / 70.0 : 0;
            out << " " << std::fixed << std::setprecision(5) << reflectance(p, nm) + lift + 1e-6 << " \t";
        }
        out << "\n";
    }
    out << "END_DATA\n";
    return out.str();
}

TEST_F(InstrumentFiles, I1ProfilerSpectralExportsOfTwoConditionsAgreeWithArgyll) {
    // Pairs each filter text with the condition that the reader should report for it.
    const std::pair<const char*, const char*> conditions[] = {{"No", "M0"}, {"UVcut", "M2"}};
    for (const auto& [filter, condition] : conditions) {
        SCOPED_TRACE(condition);
        const std::string name = std::string("ramp-") + condition;
        // Only the M0 file gets the lift at short wavelengths, so the two files hold different
        // spectra and need references of their own.
        const std::string text = i1ProfilerSpectral(filter, condition == std::string("M0") ? 0.04 : 0);
        writeFileAtomically(dir / (name + ".txt"), text);
        // The text goes through two tools: the first turns the export into Argyll's own format,
        // the second computes Lab under D50 from its spectra.
        run("txt2ti3", {name + ".txt", name});
        run("spec2cie", {"-i", "D50", name + ".ti3", name + "-lab.ti3"});
        expectClose(readThroughProcessor(name + ".txt", text), peerLab(readFile(dir / (name + "-lab.ti3"))), 0.1,
                    std::string("i1Profiler ") + condition);
        EXPECT_EQ(lastCondition, condition);
    }

    // A Spectrolino reading through its measure tool: wavelengths in nmNNN column names.
    std::ostringstream spectrolino;
    // The text opens with a keyword and not with a CGATS line, so the reader has to recognise it
    // without that mark.
    spectrolino << "LGOROWLENGTH\t4\nORIGINATOR\t\"GretagMacbeth ProfileMaker Measure Tool\"\n"
                << "INSTRUMENTATION\t\"Spectrolino\"\nNUMBER_OF_FIELDS\t41\nBEGIN_DATA_FORMAT\n"
                << "SAMPLE_ID\tSAMPLE_NAME\tRGB_R\tRGB_G\tRGB_B";
    for (int nm = 380; nm <= 730; nm += 10) spectrolino << "\tnm" << nm;
    spectrolino << "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t4\nBEGIN_DATA\n";
    // Four patches use each of the four reflectance curves once, with device values 255, 175, 95
    // and 15.
    for (int p = 0; p < 4; ++p) {
        spectrolino << p + 1 << "\tA" << p + 1 << "\t" << 255 - 80 * p << "\t" << 255 - 80 * p << "\t" << 255 - 80 * p;
        for (int nm = 380; nm <= 730; nm += 10)
            spectrolino << "\t" << std::fixed << std::setprecision(5) << reflectance(p, nm) + 1e-6;
        spectrolino << "\n";
    }
    spectrolino << "END_DATA\n";
    writeFileAtomically(dir / "spectrolino.txt", spectrolino.str());
    run("txt2ti3", {"spectrolino.txt", "spectrolino"});
    run("spec2cie", {"-i", "D50", "spectrolino.ti3", "spectrolino-lab.ti3"});
    expectClose(readThroughProcessor("spectrolino.txt", spectrolino.str()),
                peerLab(readFile(dir / "spectrolino-lab.ti3")), 0.1, "Spectrolino");
}

// A CxF3 export as i1Profiler names it (.mxf): prefixed elements, each object's spectrum at
// 10 nm from 380 nm, the block saying how the spectra were measured, and an M2 reading of
// every patch after the M0 ones.
std::string i1ProfilerCxf(int patches) {
    const std::string how = std::string("ColorSpec") + "ification";
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n"
        << "  <cc:FileInformation><cc:Creator>i1Profiler</cc:Creator></cc:FileInformation>\n"
        << "  <cc:Resources>\n    <cc:ObjectCollection>\n";
    // Runs on through both conditions, so no Id is used twice: six patches give 0 to 5 for M0 and
    // 6 to 11 for M2.
    int id = 0;
    // The M0 objects have to come first, since the test cuts the reference down to its leading
    // part. Both conditions use the same rows and columns, so only the object type tells the two
    // readings of a patch apart.
    for (const char* condition : {"M0_Measurement", "M2_Measurement"}) {
        for (int p = 0; p < patches; ++p) {
            // The second character of the condition, 0 or 2, picks the measuring block that the
            // spectrum refers to and also decides about the lift.
            out << "      <cc:Object ObjectType=\"" << condition << "\" Name=\"A" << p + 1 << "\" Id=\"" << id++
                << "\">\n        <cc:TagCollection Name=\"Location\">\n          <cc:Tag Name=\"Row\" Value=\"1\"/>\n"
                << "          <cc:Tag Name=\"Column\" Value=\"" << p + 1 << "\"/>\n        </cc:TagCollection>\n"
                << "        <cc:ColorValues>\n          <cc:ReflectanceSpectrum " << how << "=\"CS"
                << (condition[1] == '0' ? 0 : 2) << "\" StartWL=\"380\">";
            // The M0 spectra are raised by 0.03 at 380 to 410 nm. Without that the two conditions
            // would give the same Lab, and reading the wrong one would go unnoticed.
            for (int nm = 380; nm <= 730; nm += 10)
                out << (nm > 380 ? " " : "") << std::fixed << std::setprecision(6)
                    << reflectance(p, nm) + (condition[1] == '0' && nm < 420 ? 0.03 : 0);
            out << "</cc:ReflectanceSpectrum>\n        </cc:ColorValues>\n      </cc:Object>\n";
        }
    }
    out << "    </cc:ObjectCollection>\n    <cc:" << how << "Collection>\n";
    // Writes a block for CS0 and one for CS2, so each reference made by the objects above has its
    // target.
    for (int cs : {0, 2})
        out << "      <cc:" << how << " Id=\"CS" << cs << "\"><cc:MeasurementSpec>"
            << "<cc:MeasurementType>Spectrum_Reflectance</cc:MeasurementType>"
            << "<cc:WavelengthRange StartWL=\"380\" Increment=\"10\"/></cc:MeasurementSpec></cc:" << how << ">\n";
    out << "    </cc:" << how << "Collection>\n  </cc:Resources>\n</cc:CxF>\n";
    return out.str();
}

TEST_F(InstrumentFiles, CxfNamedMxfOrCxfReadsItsM0SpectraLikeArgyll) {
    // This tool is not among those that SetUp looks for, so the test checks for it itself.
    if (!std::filesystem::exists("/usr/bin/cxf2ti3")) GTEST_SKIP() << "cxf2ti3 is not installed";
    const std::string text = i1ProfilerCxf(6);
    // Argyll's converter writes the M0 spectra as a CGATS .cie; as an output device's CTI3
    // spec2cie gives their Lab.
    writeFileAtomically(dir / "chart.cxf", text);
    run("cxf2ti3", {"chart.cxf", "chart"});
    std::ostringstream ti3;
    // Changes header, field count and rows together, because each gains three zero device fields
    // after the first two columns.
    for (const auto& line : MeasurementText::lines(readFile(dir / "chart.cie"), false)) {
        const auto tokens = blankTokens(line);
        if (line.rfind("CGATS", 0) == 0) {
            ti3 << "CTI3\nDEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"RGB_LAB\"\n";
        } else if (!tokens.empty() && tokens[0] == "NUMBER_OF_FIELDS") {
            // Three more fields for the RGB columns added below; a count left as it was would not
            // match the rows.
            ti3 << "NUMBER_OF_FIELDS " << std::stoi(tokens[1]) + 3 << "\n";
        } else if (!tokens.empty() && tokens[0] == "SAMPLE_ID") {
            ti3 << "SAMPLE_ID SAMPLE_LOC RGB_R RGB_G RGB_B";
            for (size_t i = 2; i < tokens.size(); ++i) ti3 << " " << tokens[i];
            ti3 << "\n";
        } else if (tokens.size() > 3 && std::isdigit(static_cast<unsigned char>(tokens[0][0]))) {
            ti3 << tokens[0] << " " << tokens[1] << " 0 0 0";
            for (size_t i = 2; i < tokens.size(); ++i) ti3 << " " << std::fixed << std::stod(tokens[i]);
            ti3 << "\n";
        } else {
            ti3 << line << "\n";
        }
    }
    writeFileAtomically(dir / "spectral.ti3", ti3.str());
    run("spec2cie", {"-n", "-i", "D50", "spectral.ti3", "reference.ti3"});
    // The converter takes every object in document order: the M0 readings, then the M2 ones.
    auto reference = peerLab(readFile(dir / "reference.ti3"));
    // Six patches under two conditions make twelve rows. The count is checked before the cut, so a
    // converter that left some objects out would be noticed.
    ASSERT_EQ(reference.size(), 12u);
    reference.resize(6);
    // The text stays the same and only the name changes: three extensions, one of them in capitals
    // too. Each must lead to the same M0 readings.
    for (const char* name : {"chart.mxf", "chart.cxf", "CHART.MXF", "chart.cmxf"}) {
        expectClose(readThroughProcessor(name, text), reference, 0.1, name);
        EXPECT_EQ(lastCondition, "M0") << name;
    }
}

}  // namespace
}  // namespace palomir
