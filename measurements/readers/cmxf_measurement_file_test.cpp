/*
 * Builds CxF documents as strings, parses them with the CxF reader and checks the Lab values or
 * the refusal that results. A test describes its objects as Patch values, cxf() writes them into
 * XML, and read() splits that into lines and runs the parser. The expected Lab comes from Argyll's
 * tools in one test and from lightness worked out for even spectra in others; the rest compare two
 * readings with each other. The refusal test expects both an empty measuredLab and a sentence in
 * refusal, so a document is taken whole or not at all.
 */
#include "measurements/readers/cmxf_measurement_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "measurements/measurement_text.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/test_support/measurement_fakes.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"

namespace palomir {
namespace {

using U = MeasurementDataUsage;

// The spectrum is kept as text and goes into the XML unescaped, so a test can place an entity
// reference or a plain word where numbers belong.
struct Patch {
    std::string type;
    int row, column;
    std::string spectrum;
};

// The default count of 36 fits a spectrum from 380 to 730 nm in steps of 10 nm. An even spectrum
// has a luminance equal to its reflectance, so its L* can be worked out by hand.
std::string flat(double value, int count = 36, const char* separator = " ") {
    std::ostringstream out;
    for (int i = 0; i < count; ++i) out << (i ? separator : "") << value;
    return out.str();
}

// A CxF3 document as measuring software writes it (the block that describes how the spectra
// were measured is what Argyll's converter needs; our reader ignores it).
std::string cxf(const std::vector<Patch>& patches, const std::string& prefix = "cc:", const std::string& doctype = "",
                const std::string& afterFirst = "") {
    const std::string& p = prefix;
    // CxF3's name for the block describing how a spectrum was measured, which each spectrum
    // refers to by its Id.
    const std::string how = std::string("ColorSpec") + "ification";
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << doctype;
    // The declaration names cc whatever the prefix is, so "x:" yields elements with an undeclared
    // prefix, which a test below relies on. An empty prefix leaves the declaration out.
    out << "<" << p << "CxF" << (p.empty() ? "" : " xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\"") << ">\n";
    out << "<" << p << "Resources><" << p << "ObjectCollection>\n";
    for (size_t i = 0; i < patches.size(); ++i) {
        const auto& patch = patches[i];
        // Names follow the list index, so the second object is P1. The refusal test cuts the text
        // at that name and also expects it in a message.
        out << "<" << p << "Object ObjectType=\"" << patch.type << "\" Name=\"P" << i << "\" Id=\"" << i << "\">\n";
        out << "<" << p << "TagCollection Name=\"Location\"><" << p << "Tag Name=\"Row\" Value=\"" << patch.row
            << "\"/><" << p << "Tag Name=\"Column\" Value=\"" << patch.column << "\"/></" << p << "TagCollection>\n";
        out << "<" << p << "ColorValues><" << p << "ReflectanceSpectrum " << how << "=\"CS1\" StartWL=\"380\">"
            << patch.spectrum << "</" << p << "ReflectanceSpectrum></" << p << "ColorValues>\n";
        out << "</" << p << "Object>\n";
        if (i == 0) out << afterFirst;
    }
    out << "</" << p << "ObjectCollection>\n";
    out << "<" << p << how << "Collection><" << p << how << " Id=\"CS1\"><" << p << "MeasurementSpec><" << p
        << "MeasurementType>Spectrum_Reflectance</" << p << "MeasurementType><" << p
        << "WavelengthRange StartWL=\"380\" Increment=\"10\"/></" << p << "MeasurementSpec></" << p << how << "></" << p
        << how << "Collection>\n";
    out << "</" << p << "Resources></" << p << "CxF>\n";
    return out.str();
}

// A refused document still returns a reader, not null, so callers look at refusal and measuredLab
// themselves.
std::shared_ptr<CMXFMeasurementFile> read(const std::string& xml, U usage = U::Partitioning) {
    auto reader = std::make_shared<CMXFMeasurementFile>(MeasurementText::lines(xml, false), usage);
    reader->parse();
    return reader;
}

class CxfReader : public testing::MeasurementTest {};

TEST_F(CxfReader, AgreesWithArgyllsSpectralConversion) {
    if (!std::filesystem::exists("/usr/bin/cxf2ti3") || !std::filesystem::exists("/usr/bin/spec2cie"))
        GTEST_SKIP() << "Argyll is not installed";
    std::ostringstream smooth;
    // A bell curve centred on index 20, which is 580 nm, rising from about 0.2 at the ends to 0.8.
    // It gives the comparison one coloured patch beside the three neutral ones.
    for (int i = 0; i < 36; ++i) smooth << (i ? " " : "") << 0.2 + 0.6 * std::exp(-std::pow((i - 20) / 8.0, 2));
    std::vector<Patch> patches = {{"M0_Measurement", 1, 1, flat(0.85)},
                                  {"M0_Measurement", 1, 2, flat(0.5)},
                                  {"M0_Measurement", 2, 1, flat(0.1)},
                                  {"M0_Measurement", 2, 2, smooth.str()}};
    palomir::testing::TempDir dir;
    writeFileAtomically(dir / "chart.cxf", cxf(patches));
    auto run = [&](const std::string& tool, std::vector<std::string> arguments) {
        testing::runTool(dir.path(), tool, std::move(arguments));
    };
    run("cxf2ti3", {"chart.cxf", "chart"});
    // The converter's .cie as an output-device CTI3 with zero RGB, for spec2cie.
    std::ostringstream ti3;
    // Rewrites the converter's output line by line. Fields 0 and 1 keep their places and three
    // zero RGB fields go in after them, so the header, the field count and the data rows must all
    // change together.
    for (const auto& line : MeasurementText::lines(readFile(dir / "chart.cie"), false)) {
        auto tokens = ArgyllCIELab::tokens(line);
        if (line.rfind("CGATS", 0) == 0) {
            ti3 << "CTI3\nDEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"RGB_LAB\"\n";
        } else if (line.rfind("NUMBER_OF_FIELDS", 0) == 0) {
            ti3 << "NUMBER_OF_FIELDS " << std::stoi(tokens[1]) + 3 << "\n";
        } else if (line.rfind("SAMPLE_ID", 0) == 0) {
            ti3 << "SAMPLE_ID SAMPLE_LOC RGB_R RGB_G RGB_B";
            for (size_t i = 2; i < tokens.size(); ++i) ti3 << " " << tokens[i];
            ti3 << "\n";
        } else if (tokens.size() > 3 && std::isdigit((unsigned char)tokens[0][0])) {
            ti3 << tokens[0] << " " << tokens[1] << " 0 0 0";
            // Fixed notation gives each number a decimal point, so 1 becomes 1.000000.
            for (size_t i = 2; i < tokens.size(); ++i) ti3 << " " << std::fixed << std::stod(tokens[i]);
            ti3 << "\n";
        } else {
            ti3 << line << "\n";
        }
    }
    writeFileAtomically(dir / "spectral.ti3", ti3.str());
    run("spec2cie", {"-n", "-i", "D50", "spectral.ti3", "reference.ti3"});
    ArgyllCIELab reference(MeasurementText::lines(readFile(dir / "reference.ti3"), false), U::Partitioning);
    reference.parse();
    auto ours = read(cxf(patches));
    ASSERT_EQ(reference.measuredLab.size(), 4u);
    ASSERT_EQ(ours->measuredLab.size(), 4u);
    // For an even reflectance of 0.85, L* is 116 times the cube root of 0.85, less 16, which is
    // 93.88. This check needs no outside tool to be right.
    EXPECT_NEAR(ours->measuredLab[0].L, 93.88, 0.005);
    // The first three patches are even spectra and are held to narrow bounds per axis. The
    // coloured fourth is compared below by its overall distance only.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(ours->measuredLab[i].L, reference.measuredLab[i].L, 0.05) << i;
        EXPECT_NEAR(ours->measuredLab[i].a, reference.measuredLab[i].a, 0.2) << i;
        EXPECT_NEAR(ours->measuredLab[i].b, reference.measuredLab[i].b, 0.2) << i;
    }
    const auto& x = ours->measuredLab[3];
    const auto& y = reference.measuredLab[3];
    EXPECT_LT(std::hypot(x.L - y.L, x.a - y.a, x.b - y.b), 0.5);
}

TEST_F(CxfReader, ConditionRowsThenColumnsAndPrefixes) {
    testing::CapturedLog log;
    auto prefixed = read(fixture("patches.cmxf"));
    // The lightnesses 93.88, 76.07 and 51.84 are those of even reflectances 0.85, 0.5 and 0.2, so
    // each value also tells which object landed at which place in the order.
    ASSERT_EQ(prefixed->measuredLab.size(), 3u);            // the M1 object is ignored
    EXPECT_NEAR(prefixed->measuredLab[0].L, 93.88, 0.005);  // row 1, column 1
    EXPECT_NEAR(prefixed->measuredLab[1].L, 76.07, 0.005);  // row 1, column 2
    EXPECT_NEAR(prefixed->measuredLab[2].L, 51.84, 0.005);  // row 2, column 1
    // Counted before the unprefixed file is read, because that file yields the same three readings
    // and could log the same line again.
    EXPECT_EQ(log.count("CMXF: Parsed 3 patches from M0_Measurement condition"), 1u);
    auto unprefixed = read(fixture("patches_unprefixed.cmxf"));
    EXPECT_EQ(unprefixed->measuredLab, prefixed->measuredLab);
    // An undeclared prefix is no error either.
    auto undeclared = read(cxf({{"M0_Measurement", 1, 1, flat(0.5)}}, "x:"));
    EXPECT_EQ(undeclared->measuredLab.size(), 1u);

    auto m1 = read(fixture("m1_m2_only.cmxf"));
    EXPECT_EQ(m1->measuredLab.size(), 2u);
    EXPECT_EQ(log.count("CMXF: Parsed 2 patches from M1_Measurement condition"), 1u);
    // Names stay empty in the located samples, and readIndex is the place in the list of readings,
    // counted from 0.
    for (size_t i = 0; i < m1->allLocatedSamples.size(); ++i) {
        EXPECT_EQ(m1->allLocatedSamples[i].sampleName, "");
        EXPECT_EQ(m1->allLocatedSamples[i].readIndex, int64_t(i));
    }
    auto none = read(cxf({{"Target", 1, 1, flat(0.5)}}));
    EXPECT_TRUE(none->averagedMeasurements.empty());
    EXPECT_EQ(m1->measurementCondition, "M1");
    EXPECT_EQ(prefixed->measurementCondition, "M0");
}

// The same ramp is written with double blanks, with a line break before every sixth value, and
// with tabs. Were an empty piece between two separators counted as a value, the later values would
// move up by 10 nm each time. A ramp shows such a shift where an even spectrum would hide it.
TEST_F(CxfReader, SpectrumLayoutDoesNotMoveWavelengths) {
    std::ostringstream smooth, lines, tabs;
    for (int i = 0; i < 36; ++i) {
        double v = 0.1 + 0.02 * i;
        smooth << (i ? "  " : "") << v;
        lines << (i ? (i % 6 ? " " : "\n      ") : "") << v;
        tabs << (i ? "\t" : "") << v;
    }
    auto one = read(cxf({{"M0_Measurement", 1, 1, smooth.str()}}));
    auto several = read(cxf({{"M0_Measurement", 1, 1, lines.str()}}));
    auto tabbed = read(cxf({{"M0_Measurement", 1, 1, tabs.str()}}));
    ASSERT_EQ(one->measuredLab.size(), 1u);
    EXPECT_EQ(several->measuredLab, one->measuredLab);
    EXPECT_EQ(tabbed->measuredLab, one->measuredLab);
}

TEST_F(CxfReader, ReplicatesAveragedForCorrection) {
    // Each pass fills one row with the same 21 columns, so ordering by row puts a complete second
    // pass after the first. Reflectance falls from 0.9 to 0.1 in steps of 0.04.
    std::vector<Patch> patches;
    for (int pass = 0; pass < 2; ++pass)
        for (int s = 0; s < 21; ++s) patches.push_back({"M0_Measurement", pass + 1, s + 1, flat(0.9 - 0.04 * s)});
    auto correction = read(cxf(patches), U::Correction);
    EXPECT_EQ(correction->samplesPerStep, 2);
    EXPECT_EQ(correction->averagedMeasurements.size(), 21u);
    // Keeps the first pass only. With one reading per step there is nothing to average, so both
    // lists must be equal.
    patches.resize(21);
    auto single = read(cxf(patches), U::Correction);
    EXPECT_EQ(single->averagedMeasurements, single->measuredLab);
}

TEST_F(CxfReader, BrokenAndHostileDocumentsAreRefused) {
    auto full = cxf({{"M0_Measurement", 1, 1, flat(0.5)}, {"M0_Measurement", 1, 2, flat(0.4)}});
    // The cut falls inside the Name of the second object, after the first is complete, so an empty
    // result shows that the good first object is dropped too.
    auto truncated = read(full.substr(0, full.find("P1")));
    EXPECT_TRUE(truncated->measuredLab.empty());
    ASSERT_TRUE(truncated->refusal);
    // Only the start of the sentence is compared, since the line and the parser's own wording
    // follow it.
    EXPECT_EQ(truncated->refusal->rfind("The CxF file is damaged or cut short: line ", 0), 0u) << *truncated->refusal;

    palomir::testing::TempDir dir;
    // The outside file holds a full valid spectrum. If the entity were loaded, the document would
    // parse into two readings, so the empty list proves that it was not.
    writeFileAtomically(dir / "secret.txt", flat(0.7));
    std::string doctype =
        "<!DOCTYPE cc:CxF [<!ENTITY secret SYSTEM \"file://" + (dir / "secret.txt").string() + "\">]>\n";
    auto external =
        read(cxf({{"M0_Measurement", 1, 1, flat(0.5)}, {"M0_Measurement", 1, 2, "&secret;"}}, "cc:", doctype));
    EXPECT_TRUE(external->measuredLab.empty());  // the file's numbers never arrive, and nothing is half read
    EXPECT_TRUE(external->refusal);

    std::string laughs = "<!DOCTYPE cc:CxF [<!ENTITY l0 \"0.5 \">";
    // Each level repeats the one below ten times, so l9 stands for a billion copies of "0.5 ",
    // about four billion characters. The reader has to refuse before expanding that.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>\n";
    auto bomb = read(cxf({{"M0_Measurement", 1, 1, flat(0.5)}, {"M0_Measurement", 1, 2, "&l9;"}}, "cc:", laughs));
    EXPECT_TRUE(bomb->measuredLab.empty());
    EXPECT_TRUE(bomb->refusal);

    // One word among the numbers refuses the whole file, although the first object reads well. The
    // message must name both the object and the word.
    auto word = read(cxf({{"M0_Measurement", 1, 1, flat(0.5)}, {"M0_Measurement", 1, 2, "0.4 0.4 dark 0.4"}}));
    EXPECT_EQ(word->refusal, "The spectrum of object \u201CP1\u201D holds \u201Cdark\u201D, which is not a number.");
    EXPECT_TRUE(word->measuredLab.empty());
    auto none = read(cxf({{"Target", 1, 1, flat(0.5)}}));
    EXPECT_EQ(none->refusal, "The file holds no spectra measured as M0, M1 or M2.");
    // This XML is well formed, so the refusal has to come from the name of the first element and
    // not from the damage check.
    auto other = read("<?xml version=\"1.0\"?>\n<svg width=\"1\"/>\n");
    EXPECT_EQ(other->refusal, "The file is XML but not a CxF colour file: its first element is \u201Csvg\u201D.");
}

}  // namespace
}  // namespace palomir
