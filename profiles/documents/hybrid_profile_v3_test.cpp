/*
 * Checks version 3 documents from text to disk: which reader a document reaches, what strict
 * decoding refuses, how the written text is laid out, the conversion to a PLM_Profile and the save
 * panel. The tests share one small profile, and many inputs are made by editing its encoded text,
 * so the search strings depend on the writer's " : " spacing. The save tests use fake panels and a
 * temporary directory.
 */
#include "profiles/documents/hybrid_profile_v3.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "profiles/documents/profile_files.h"

namespace palomir {
namespace {

HybridProfileV3 sampleProfile() {
    HybridProfileV3 p;
    p.profileName = "Warm Split";
    p.inkList = {"# K Curve", "# C Curve"};
    // The last b is negative zero, which compares equal to 0, so only a sign check can tell
    // whether it survived a round trip.
    p.samples = {{0, 0, 1, 0, 0, 0, 95.5, 0.25, 1.5}, {7, 12.5, 0.5, 0.5, 0, 0, 40, -3, -0.0}};
    p.inkComponents = {{"K", {{0, 1, 2}, {3, 4, 5}}}, {"C", {{0, 0, 0}, {9, 9, 9}}}};
    return p;
}

// Dereferences without a check, which holds because the sample has only finite numbers and no
// page-2 mode.
std::string sampleText() { return *sampleProfile().encoded(); }

TEST(HybridProfileV3Test, ProbeRoutesVersions) {
    const std::string v1Members = R"("PLMInkComponents":{})";
    struct Case {
        const char* name;
        std::string text;
        int expectedIndex;  // 0 version 3, 1 version 1, -1 unreadable
    };
    // The argument is raw JSON, so a string version has to bring its own quotes.
    auto withVersion = [&](const std::string& version) {
        std::string text = sampleText();
        auto at = text.find("\"version\" : 3");
        return text.replace(at, std::string("\"version\" : 3").size(), "\"version\" : " + version);
    };
    // Insertion at 1 lands just after the opening brace. The added member lets the version 1
    // reader accept the text, so the resulting index shows the routing and not a failed decode.
    auto v3WithV1Members = [&](const std::string& version) {
        std::string text = withVersion(version);
        return text.insert(1, v1Members + ",");
    };
    // The last case carries the version 1 member as well, so -1 proves that a refused version 3
    // document is not retried as version 1. The 3.5 and "3" cases have the other version 3 members
    // and still reach version 1, because their probe fails.
    const Case cases[] = {
        {"version 3", sampleText(), 0},
        {"version 3.0", withVersion("3.0"), 0},
        {"version \"3\"", v3WithV1Members("\"3\""), 1},
        {"version 1 with all v3 members", v3WithV1Members("1"), 1},
        {"version 3.5", v3WithV1Members("3.5"), 1},
        {"no version", R"({"PLMInkComponents":{}})", 1},
        {"invalid JSON", R"({"PLMInkComponents":{})", -1},
        {"version 3 missing members", R"({"version":3,"PLMInkComponents":{}})", -1},
    };
    for (const auto& c : cases) {
        auto document = decodePLMDocument(c.text);
        if (c.expectedIndex < 0) {
            EXPECT_FALSE(document) << c.name;
        } else {
            ASSERT_TRUE(document) << c.name;
            EXPECT_EQ(static_cast<int>(document->index()), c.expectedIndex) << c.name;
        }
    }
    // 3.0 counts as the integer 3, a string fails the probe, and null gives a probe whose version
    // is empty.
    EXPECT_EQ(PLMVersionProbe::decode(R"({"version":3.0})")->version, 3);
    EXPECT_FALSE(PLMVersionProbe::decode(R"({"version":"3"})"));
    EXPECT_FALSE(PLMVersionProbe::decode(R"({"version":null})")->version);
    // Read directly, a version 1 file with every version 3 member still decodes.
    EXPECT_TRUE(HybridProfileV3::decode(v3WithV1Members("1")));
}

TEST(HybridProfileV3Test, StrictDecoding) {
    // Edits the first match only. The check names a search string that is not found; without a
    // match, replace would throw std::out_of_range right after.
    auto replaced = [](std::string from, std::string to) {
        std::string text = sampleText();
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Each entry breaks one member of an otherwise valid document, so a refusal points at that
    // member. Searching for patch index 7 picks the second sample, since the first has index 0.
    const std::pair<const char*, std::string> refused[] = {
        {"Mid Gamut", replaced("\"version\" : 3", "\"version\" : 3, \"page2Mode\" : \"Mid Gamut\"")},
        {"sample without b", replaced("\"b\" : 1.5,", "")},
        {"fractional patch index", replaced("\"patchIndex\" : 7", "\"patchIndex\" : 7.5")},
        {"name not a string", replaced("\"name\" : \"K\"", "\"name\" : 1")},
        {"no samples", replaced("\"samples\"", "\"samplez\"")},
    };
    for (const auto& [name, text] : refused) EXPECT_FALSE(HybridProfileV3::decode(text)) << name;

    auto notes = replaced("\"version\" : 3", "\"version\" : 3, \"notes\" : \"x\"");
    // Replacing zero characters inserts in front of the match, so after these steps the root, the
    // first sample and the first component each hold an unknown member. Decoding has to ignore
    // them and give the same profile.
    notes = notes.replace(notes.find("\"patchIndex\""), 0, "\"notes\" : [1], ");
    notes = notes.replace(notes.find("\"name\""), 0, "\"notes\" : {}, ");
    auto decoded = HybridProfileV3::decode(notes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, sampleProfile());
    EXPECT_EQ(HybridProfileV3::decode(replaced("\"patchIndex\" : 7", "\"patchIndex\" : 7.0"))->samples[1].patchIndex,
              7);
}

ProcessResult jq(std::vector<std::string> arguments) {
    ProcessRunner runner;
    runner.executable = "jq";
    runner.arguments = std::move(arguments);
    runner.timeout = std::chrono::seconds(30);
    return runner.run();
}

TEST(HybridProfileV3Test, WritesSortedPrettyDocuments) {
    testing::TempDir dir;
    auto withMode = sampleProfile();
    withMode.page2Mode = "Low Gamut V3";
    auto text = withMode.encoded();
    ASSERT_TRUE(text);
    auto back = HybridProfileV3::decode(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->page2Mode, "Low Gamut V3");
    EXPECT_EQ(back->encoded(), text);
    EXPECT_TRUE(std::signbit(back->samples[1].b));

    writeFileAtomically(dir / "p.plm", *text);
    // jq keeps the key order of its input unless told to sort, so the two outputs agree only when
    // the file's keys are already sorted. The exit check keeps two equally empty failures from
    // passing.
    auto sorted = jq({"--sort-keys", ".", (dir / "p.plm").string()});
    auto plain = jq({".", (dir / "p.plm").string()});
    ASSERT_EQ(plain.exitStatus, 0) << plain.standardError;
    EXPECT_EQ(sorted.standardOutput, plain.standardOutput);
    // Pins the two-space indent and the space before the colon, which the jq comparison cannot
    // show because jq reformats the text.
    EXPECT_NE(text->find("\n  \"inkComponents\" : ["), std::string::npos);

    auto noMode = sampleProfile().encoded();
    EXPECT_EQ(noMode->find("page2Mode"), std::string::npos);
    EXPECT_FALSE(HybridProfileV3::decode(*noMode)->page2Mode);

    // The two bad profiles fail at different points: the mode before the tree is built, the NaN
    // when the writer meets it.
    auto badMode = sampleProfile();
    badMode.page2Mode = "Mid Gamut";
    EXPECT_FALSE(badMode.encoded());
    auto nan = sampleProfile();
    nan.samples[0].L = std::nan("");
    EXPECT_FALSE(nan.encoded());
}

TEST(HybridProfileV3Test, MakeProfile) {
    auto p = sampleProfile();
    p.inkComponents = {{"K", {{1}}}, {"C", {{2}}}, {"M", {{3}}}, {"Y", {{4}}}};
    auto profile = p.makeProfile();
    ASSERT_EQ(profile->inkComponents.size(), 4u);
    const char* names[] = {"K", "C", "M", "Y"};
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = *profile->inkComponents[i];
        EXPECT_EQ(c.name, names[i]);
        EXPECT_EQ(c.inkList, p.inkList);
        EXPECT_EQ(c.curveArray, (QuadCurveSet{{double(i + 1)}}));
        EXPECT_FALSE(c.labArray);
        EXPECT_FALSE(c.notes);
    }
    // Stays 0 despite four components, because makeProfile() does not set it.
    EXPECT_EQ(profile->componentCount, 0);
    EXPECT_EQ(profile->profileName, "Warm Split");
    EXPECT_EQ(profile->inkList, p.inkList);
    EXPECT_FALSE(profile->printerModelCode);
    EXPECT_FALSE(profile->presets);
    EXPECT_TRUE(profile->inkTypeDict.empty());
}

class SaveWithPanelTest : public ::testing::Test {
protected:
    testing::InstalledFilePanelService panels;
    testing::TempDir dir;
};

TEST_F(SaveWithPanelTest, ProposesTheNameAndWrites) {
    auto target = dir / "Warm Split.plm";
    // Queued before the call, because the panel is modal and needs its answer while
    // saveWithPanel() runs.
    panels->enqueueSaveResponse(target);
    EXPECT_EQ(saveWithPanel(sampleProfile(), "Warm Split"), target);
    const auto& request = panels->saveRequests().at(0);
    EXPECT_EQ(request.title, "Save V3 PLM Profile");
    EXPECT_EQ(request.nameFieldStringValue, "Warm Split.plm");
    EXPECT_EQ(request.allowedExtensions, std::vector<std::string>{"plm"});
    EXPECT_FALSE(request.directory);
    EXPECT_EQ(HybridProfileV3::load(target), sampleProfile());
    auto routed = readPLMDocument(target);
    ASSERT_TRUE(routed);
    EXPECT_EQ(routed->index(), 0u);
}

TEST_F(SaveWithPanelTest, CancelAndFailedWritesReturnNothing) {
    panels->enqueueSaveResponse(std::nullopt);
    EXPECT_FALSE(saveWithPanel(sampleProfile(), "Warm Split"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    auto target = dir / "Warm Split.plm";
    writeFileAtomically(target, "earlier");
    panels->enqueueSaveResponse(target);
    std::optional<std::filesystem::path> result;
    {
        // The inner scope ends the limit before the file is read back. The encoded profile is far
        // longer than the limit, so the write fails and the earlier contents must remain.
        testing::FileSizeLimit limit(8);
        result = saveWithPanel(sampleProfile(), "Warm Split");
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(readFile(target), "earlier");
}

}  // namespace
}  // namespace palomir
