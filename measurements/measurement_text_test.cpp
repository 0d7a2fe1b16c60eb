#include "measurements/measurement_text.h"

#include <gtest/gtest.h>

#include "measurements/measurement_file.h"

namespace palomir {
namespace {

using namespace std::string_literals;

TEST(MeasurementTextDecoding, ByMarkUnmarkedUtf16AndFallbacks) {
    struct Case {
        std::string name, bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBFGRAY", "GRAY"},
        {"UTF-16LE mark", "\xFF\xFEG\0R\0A\0Y\0"s, "GRAY"},
        {"UTF-16BE mark", "\xFE\xFF\0G\0R\0A\0Y"s, "GRAY"},
        {"unmarked BE", "\0G\0R\0A\0Y"s, "GRAY"},
        {"unmarked LE", "G\0R\0A\0Y\0"s, "GRAY"},
        {"too short for UTF-16", "\0A\0"s, "\0A\0"s},
        {"lone E9", "\xE9", "\xC3\xA9"},
        {"undefined in Windows-1252", "A\x81", "A\xC2\x81"},
        {"empty", "", std::nullopt},
        {"marked UTF-16 with odd length", "\xFF\xFEG\0R"s, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MeasurementText::decodeText(c.bytes), c.text) << c.name;
    EXPECT_FALSE(MeasurementText::looksLikeUnmarkedUTF16("\0\0\0"s));
    EXPECT_TRUE(MeasurementText::looksLikeUnmarkedUTF16("abcd\0"s));
    EXPECT_FALSE(MeasurementText::looksLikeUnmarkedUTF16("abcde\0"s));
}

TEST(MeasurementTextBytes, AControlCharacterAnywhereRefusesTheFileNamingItsLine) {
    const std::string row = "1 A1 100.00000 95.00000 0.25000 -0.50000";
    struct Case {
        std::string bytes;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"CTI3\n" + row + "\n" + row + "\n", std::nullopt},
        {"CTI3\r\n" + row + "\t" + row + "\r\n\u00E9\u00C5 \u5199\n", std::nullopt},
        {"CTI3\n" + row + "\n" + row.substr(0, 13) + std::string(1, '\0') + row, "Line 3 holds a NUL character"},
        {"CTI3\n" + row + "\x7F" + row + "\n", "Line 2 holds a control character (U+007F)"},
        {"CTI3\n\n\n" + row.substr(0, 9) + "\x1B" + row, "Line 4 holds a control character (U+001B)"},
        {row + row + "\u0085" + row, "Line 1 holds a control character (U+0085)"},
        {"CTI3\n" + row + "\n1234567\x01" + row, "Line 3 holds a control character (U+0001)"},
    };
    for (const auto& c : cases) {
        const auto reading = MeasurementFile::fromBytes(c.bytes, "a.ti3");
        if (!c.refusal) {
            EXPECT_TRUE(reading.file) << reading.refusal.value_or("");
            continue;
        }
        EXPECT_FALSE(reading.file);
        EXPECT_EQ(reading.refusal,
                  *c.refusal + ", which no measurement text contains; the file may be binary or damaged.");
    }
}

TEST(MeasurementTextLines, NormalisesBreaksAndRemovesOnlySpaces) {
    EXPECT_EQ(MeasurementText::lines("A\r\nB\rC\n", false), (std::vector<std::string>{"A", "B", "C", ""}));
    EXPECT_EQ(MeasurementText::lines("L* a*\tb*\u00A0", true), (std::vector<std::string>{"L*a*\tb*\u00A0"}));
    EXPECT_EQ(MeasurementText::lines("", false), (std::vector<std::string>{""}));
}

TEST(MeasurementTextFormat, TokenByFirstLine) {
    struct Case {
        std::optional<std::string> line, file;
        std::optional<std::string> token;
    } cases[] = {
        {"CGATS.17", {}, "CGATS"},
        {"LGOROWLENGTH\t21", {}, "CGATS"},
        {"BEGIN_DATA_FORMAT", {}, "SpyderPrintCGATS"},
        {"CTI3", {}, "TI3"},
        {"GRAY\tLab_L\tA\tB", {}, "dataTool"},
        {"Name\tL\ta\tb", {}, "ColorMunki File"},
        {"QTR-Linearize-Data", {}, "QTR-Linearize-Data-out file"},
        {"QTR-Create-ICC", {}, "QTR-Create-ICC File"},
        {"1\t95.1\t0.2\t1.1", {}, "SpyderPrint File"},
        {"Patch12.5", {}, "SpyderPrint File"},
        {"Patch\tName\tL", {}, "StepWedgeTool File"},
        {"L*a*b*", {}, "miscWithHeader"},
        {"PalomirMeasurementDataFile", {}, "PLMCIELab"},
        {"density", {}, "Density File"},
        {"DENSITY", {}, "Density File"},
        {" CGATS", {}, std::nullopt},
        {"Hello", {}, std::nullopt},
        {std::nullopt, {}, std::nullopt},
        {"CGATS.17", "chart.CMXF", "CMXF"},
        {"CGATS.17", "chart.cxf", "CMXF"},
        // MXF is a video container too: a .mxf is CxF only when its text starts as XML.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "chart.mxf", "CMXF"},
        {"<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">", "CHART.MXF", "CMXF"},
        {"CGATS.17", "chart.mxf", "CGATS"},
        {std::nullopt, "chart.mxf", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasurementText::formatToken(c.line, c.file), c.token) << c.line.value_or("(none)");
}

TEST(MeasurementTextFormat, UnrecognisedLineMessage) {
    const std::string tail =
        ", which is not the start of any measurement format the app reads.\n\nFiles from i1Profiler, Argyll, "
        "SpyderPrint, ColorMunki, the Scanned Target Reader and the QTR tools are recognized by their own headers. "
        "A hand-typed list of densitometer readings must begin with the word Density on a line of its own, followed "
        "by one reading per line from lightest to darkest.\n\nIf this file came from measuring software, choose "
        "Help \u25B8 Report a Problem\u2026 and attach it.";
    std::string sixty(60, 'x');
    EXPECT_EQ(MeasurementText::unrecognizedFirstLineMessage(sixty + "y"),
              "The first line of the file is \u201C" + sixty + "\u2026\u201D" + tail);
    EXPECT_EQ(MeasurementText::unrecognizedFirstLineMessage(" " + sixty + "\t"),
              "The first line of the file is \u201C" + sixty + "\u201D" + tail);
    EXPECT_EQ(MeasurementText::unrecognizedFirstLineMessage("\t\t\t"),
              "The first line of the file is an empty line" + tail);
    // Characters are grapheme clusters: an accent joined to its letter counts once.
    std::string accented;
    for (int i = 0; i < 60; ++i) accented += "e\u0301";
    EXPECT_EQ(MeasurementText::unrecognizedFirstLineMessage(accented),
              "The first line of the file is \u201C" + accented + "\u201D" + tail);
}

}  // namespace
}  // namespace palomir
