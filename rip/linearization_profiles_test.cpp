/*
 * Checks both profile kinds and the saver request by encoding profiles to JSON and querying that
 * text with jq. One full set of inputs serves as the base, and the quad tests change or clear
 * single fields to see which keys appear. The fixed clock makes the creation time predictable, and
 * decoding followed by encoding must give back the same JSON.
 */
#include "rip/linearization_profiles.h"

#include <gtest/gtest.h>

#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

using rip_test::jq;
using rip_test::jqProblems;
using rip_test::ramp;

// This many seconds after the epoch is 09:30:00 UTC, the time the expected texts hold.
const FixedClock kClock(std::chrono::system_clock::time_point(std::chrono::seconds(1714555800)));

LinearizationProfileInputs barytaInputs() {
    LinearizationProfileInputs in;
    in.processName = "Baryta 2.txt";
    in.notes = "matte paper";
    in.correctionTypeText = "positive";
    in.inkList = std::vector<std::string>{"# K Curve",  "# C Curve",  "# M Curve",  "# Y Curve",
                                          "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"};
    // Eight curves match the eight ink names, so index 6 lines up with the LK entry.
    in.quadToSave = std::vector<std::vector<double>>(8, ramp(30000));
    (*in.quadToSave)[6] = std::vector<double>(256, 0);  // LK is not used
    in.correctionCurve = ramp(100);
    in.smoothedMeasurements = std::vector<CIELab>{{96, 0, 1}, {50, 0, 0}, {4, 0, 0}};
    in.targetCIELab = {{96, 0, 0}, {50, 0, 0}, {4, 0, 0}};
    return in;
}

// jq sorts the keys and prints them compactly, so the expected text does not depend on the order
// of encoding. A profile that fails to encode becomes empty text and fails the comparison.
std::string keysOf(const VarnelChromeProfile& profile, const std::string& filter = "keys") {
    return jq({"-S", "-c", filter}, profile.jsonData().value_or(""));
}

TEST(LinearizationProfilesTest, QuadKindCarriesExactlyItsFieldsAndAGrayInputOfTheInkedChannels) {
    LinearizationProfileInputs in = barytaInputs();
    in.hasBaseCorrection = true;
    VarnelChromeProfile p = linearizationQuadProfile(in, kClock);
    std::string json = p.jsonData().value_or("");
    EXPECT_EQ(jqProblems(json), "");
    EXPECT_EQ(keysOf(p),
              "[\"correctionCurve\",\"correctionCurveType\",\"createdISO8601\",\"format\",\"generator\",\"inkList\","
              "\"inputs\",\"kind\",\"linearization\",\"measuredLab\",\"mode\",\"name\",\"notes\",\"profileName\","
              "\"quadCurves\",\"softProofLab\",\"version\"]\n");
    EXPECT_EQ(jq({"-r",
                  "[.version, .profileName, .name, .kind, .format, .mode, .generator, .createdISO8601, "
                  ".linearization.iteration, (.quadCurves | length), (.inkList | length)] | map(tostring) | "
                  "join(\" \")"},
                 json),
              "2 Baryta_2 Baryta_2 quad VarnelChromeProfile grayscale Palomir-Pro 2024-05-01T09:30:00Z 2 8 8\n");
    // Seven labels from eight channels: LK holds zeros alone and is left out here, though
    // quadCurves and inkList above still count 8.
    EXPECT_EQ(jq({"-c", ".inputs | map_values(keys)"}, json),
              "{\"Gray\":[\"C\",\"K\",\"LC\",\"LLK\",\"LM\",\"M\",\"Y\"]}\n");
    EXPECT_EQ(jq({"-c", ".linearization | keys"}, json),
              "[\"correction\",\"correctionType\",\"iteration\",\"measured\",\"target\"]\n");

    VarnelRIPProfileSaver::Request request = linearizationSaverRequest(p, in);
    // The suggestion keeps the blank and the .txt that the profile name, Baryta_2, has lost.
    EXPECT_EQ(request.suggestedName, "Baryta 2.txt");
    EXPECT_EQ(request.inkCodes, VarnelRIPProfileSaver::inkCodes(p));
    EXPECT_FALSE(request.inkCodes.empty());
    EXPECT_FALSE(request.requiresPrinter);
    EXPECT_TRUE(request.copyToLibrary);
    EXPECT_FALSE(request.directoryURL);

    EXPECT_EQ(VarnelChromeProfile::decode(json).jsonData(), json);
}

TEST(LinearizationProfilesTest, QuadKindWithoutCorrectionOrReadingsHasNoLinearization) {
    LinearizationProfileInputs in = barytaInputs();
    in.correctionCurve.reset();
    in.smoothedMeasurements.reset();
    in.notes.reset();
    VarnelChromeProfile plain = linearizationQuadProfile(in, kClock);
    EXPECT_FALSE(plain.linearization);
    EXPECT_EQ(keysOf(plain, "has(\"correctionCurve\"), has(\"linearization\"), has(\"notes\")"),
              "false\nfalse\nfalse\n");

    // Readings alone bring the linearization block back, and without a base correction it counts
    // as pass 1.
    in.smoothedMeasurements = std::vector<CIELab>{{90, 0, 0}};
    EXPECT_EQ(linearizationQuadProfile(in, kClock).linearization->iteration, 1);

    // Without an input quad the ink list is written empty, and a later equal label wins.
    in.inkList.reset();
    EXPECT_EQ(linearizationQuadProfile(in, kClock).inkList, std::vector<std::string>());
    // Four names meet three curves, so pairing stops at index 2 and the bare # is not reached.
    // Indexes 0 and 1 both give K, and ramp(20) replaces ramp(10).
    in.inkList = std::vector<std::string>{"# K Curve", "K", "no label#", "#"};
    in.quadToSave = std::vector<std::vector<double>>{ramp(10), ramp(20), ramp(30)};
    auto gray = linearizationQuadProfile(in, kClock).inputs->at("Gray");
    ASSERT_EQ(gray.count("K"), 1u);
    EXPECT_EQ(gray.at("K"), ramp(20));
}

TEST(LinearizationProfilesTest, CorrectionKindKeepsTheNameAndOnlyItsFields) {
    VarnelChromeProfile p = linearizationCorrectionProfile(barytaInputs(), kClock);
    std::string json = p.jsonData().value_or("");
    EXPECT_EQ(jqProblems(json), "");
    // The inputs still hold a quad and an ink list, so their absence from the keys shows that this
    // kind ignores them.
    EXPECT_EQ(keysOf(p),
              "[\"correctionCurve\",\"correctionCurveType\",\"createdISO8601\",\"kind\",\"measuredLab\",\"notes\","
              "\"profileName\",\"softProofLab\",\"version\"]\n");
    EXPECT_EQ(jq({"-r", "[.version, .profileName, .kind, .createdISO8601] | map(tostring) | join(\"|\")"}, json),
              "1|Baryta 2.txt|correction|2024-05-01T09:30:00Z\n");
    EXPECT_EQ(VarnelChromeProfile::decode(json).jsonData(), json);
}

}  // namespace
}  // namespace palomir
