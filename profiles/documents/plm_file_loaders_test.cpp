/*
 * Runs the profile and component loaders on real files in a temporary home, with scripted panels
 * and alerts in place of the user. Each test queues the answers it expects to be asked for, calls
 * a loader, then checks the result, the alert text and the recent documents. Queued answers, shown
 * alerts and recent documents build up within a test, so later expectations depend on the steps
 * before them. The cases range from good files through damaged and missing ones to files refused
 * for their kind or size.
 */
#include "profiles/documents/plm_file_loaders.h"

#include <gtest/gtest.h>

#include "core/quad/test_support/file_loaders_test_fixture.h"
#include "core/quad/test_support/quad_files.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/refused_files.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/profile_files.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Starts with the closing quote, because expectReadError puts it straight after the file name.
const std::string kDamaged =
    "\u201d. The file may be damaged or saved in a format this window can't open. Choose a different file.";

// Adds file copying and one alert check to the shared loader fixture, which supplies the home
// folder, the panels, the alerts and the recent documents.
class PLMFileLoaders : public palomir::testing::FileLoaderTest {
protected:
    void TearDown() override {
        FileLoaderTest::TearDown();
        // A queued answer that nobody used means an expected alert never appeared, so every test
        // fails on a leftover even if it does not count alerts itself.
        EXPECT_EQ(alerts->pendingResponses(), 0u);
    }

    // A fixture copied under the given name, so that names and extensions can vary.
    fs::path copy(const fs::path& fixture, const std::string& name) {
        auto target = home.root() / name;
        fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
        return target;
    }
    fs::path fixture(const std::string& name) { return fs::path(PALOMIR_TESTDATA_DIR) / name; }

    void expectReadError(const std::string& kind, const std::string& fileName) {
        // Guards the call to back() below, which needs at least one alert. Only the latest alert
        // is examined, so call this right after the load that should have failed.
        ASSERT_FALSE(alerts->alerts().empty());
        const auto& alert = alerts->alerts().back();
        EXPECT_EQ(alert.messageText, "Can't open " + kind + " File");
        EXPECT_EQ(alert.informativeText, "Could not read \u201c" + fileName + kDamaged);
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    }
};

TEST_F(PLMFileLoaders, ProfileThroughPanel) {
    // The doubled extension shows that the name loses both: "my.plm.plm" opens as "my".
    const auto good = copy(fixture("warm_v1.plm"), "my.plm.plm");
    panels->enqueueOpenResponse({good});
    auto opened = openPLMProfileWithPanel();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->name, "my");
    EXPECT_EQ(opened->document, decodePLMInkProfileStruct(*readWholeFile(good)));
    // The name inside the document is independent of the one taken from the file, "Warm" here
    // against "my" above.
    EXPECT_EQ(opened->document.profileName, "Warm");
    ASSERT_EQ(panels->openRequests().size(), 1u);
    const auto& request = panels->openRequests()[0];
    EXPECT_EQ(request.title, "Choose a PLM Profile file");
    EXPECT_EQ(request.allowedExtensions, std::vector<std::string>{"plm"});
    EXPECT_TRUE(request.canChooseFiles);
    EXPECT_FALSE(request.canChooseDirectories || request.canCreateDirectories || request.allowsMultipleSelection);
    EXPECT_EQ(recents.recentDocuments(), Paths{good});

    // The panel form enters the file before decoding it, so a damaged one is entered too.
    const auto bad = copy(fixture("wrong_type.plm"), "bad.plm");
    panels->enqueueOpenResponse({bad});
    alerts->enqueueResponse(0);
    EXPECT_FALSE(openPLMProfileWithPanel());
    expectReadError("PLM Profile", "bad.plm");
    // The newest file comes first, so the damaged one now stands before the good one.
    EXPECT_EQ(recents.recentDocuments(), (Paths{bad, good}));

    // choosePLMProfileFile alone hands over the bytes undecoded.
    panels->enqueueOpenResponse({bad});
    auto chosen = choosePLMProfileFile();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->url, bad);
    EXPECT_EQ(chosen->bytes, *readWholeFile(bad));

    // A cancel and a file gone since it was chosen: nothing, silently.
    const auto alertCount = alerts->alerts().size();
    // An empty list of files stands for a cancelled panel.
    panels->enqueueOpenResponse({});
    EXPECT_FALSE(openPLMProfileWithPanel());
    // The panel hands over a path that does not exist, so the read itself fails, and without a
    // refusal sentence there is no alert.
    panels->enqueueOpenResponse({home.root() / "gone.plm"});
    EXPECT_FALSE(openPLMProfileWithPanel());
    EXPECT_EQ(alerts->alerts().size(), alertCount);
    // The damaged file has been read twice by now but is listed once, and neither the cancel nor
    // the missing file has changed the list.
    EXPECT_EQ(recents.recentDocuments(), (Paths{bad, good}));
}

TEST_F(PLMFileLoaders, ProfileByURL) {
    const auto good = copy(fixture("warm_v1.plm"), "warm.plm");
    auto document = readPLMProfile(good);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->PLMInkComponents.count("Neutral"), 1u);
    EXPECT_EQ(document->PLMInkComponents.at("Neutral").quad, (QuadCurveSet{{0, 100, 65535}}));
    EXPECT_EQ(recents.recentDocuments(), Paths{good});

    // Without the panel, a document that does not decode is not entered.
    const auto bad = copy(fixture("wrong_type.plm"), "bad.plm");
    alerts->enqueueResponse(0);
    EXPECT_FALSE(readPLMProfile(bad));
    expectReadError("PLM Profile", "bad.plm");
    EXPECT_FALSE(readPLMProfile(home.root() / "gone.plm"));
    // The single alert belongs to the damaged file; the missing one added none.
    EXPECT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(recents.recentDocuments(), Paths{good});

    // With no recent documents registered the read still succeeds.
    setRecentDocumentNoter(nullptr);
    // Kept for the end of the test, because with the noter gone no later read would show up in the
    // recent documents.
    EXPECT_TRUE(readPLMProfile(good));
}

TEST_F(PLMFileLoaders, ComponentFromPlmc) {
    const auto plmc = copy(fixture("warm.plmc"), "Warm Tone.plmc");
    auto component = readPLMComponent(plmc);
    ASSERT_TRUE(component);
    // A component keeps the extension in its name, unlike a profile opened through the panel.
    EXPECT_EQ(component->name, "Warm Tone.plmc");
    EXPECT_EQ(component->inkList, (std::vector<std::string>{"# K Curve", "# C Curve"}));
    EXPECT_EQ(component->curveArray, (QuadCurveSet{{0, 1000, 2000}, {0, 5, 10}}));
    EXPECT_EQ(component->labArray, (std::vector<CIELab>{{95, 0.5, 1}, {50, 1, 2}}));  // short row dropped
    EXPECT_EQ(component->notes, "warm tone");
    EXPECT_EQ(recents.recentDocuments(), Paths{plmc});

    const auto missingKey = copy(fixture("no_lab.plmc"), "no_lab.plmc");
    alerts->enqueueResponse(0);
    EXPECT_EQ(readPLMComponent(missingKey), nullptr);
    expectReadError("PLM Component", "no_lab.plmc");
    // A component file is entered only after it decodes, so the list still holds just the first
    // one.
    EXPECT_EQ(recents.recentDocuments(), Paths{plmc});
}

TEST_F(PLMFileLoaders, ComponentFromQuad) {
    const auto quad = copy(fs::path(PALOMIR_SOURCE_DIR) / "core/quad/testdata/roundtrip.quad", "six.quad");
    auto component = readPLMComponent(quad);
    ASSERT_TRUE(component);
    EXPECT_EQ(component->name, "six.quad");
    EXPECT_EQ(component->inkList, (std::vector<std::string>{"# K Curve", "# C Curve", "# M Curve", "# Y Curve",
                                                            "# LC Curve", "# LM Curve"}));
    ASSERT_TRUE(component->curveArray);
    ASSERT_EQ(component->curveArray->size(), 6u);
    // Each of the six curves must have all 256 entries, so a block cut short would show here even
    // though the number of curves is right.
    for (const auto& curve : *component->curveArray) EXPECT_EQ(curve.size(), 256u);
    // A .quad holds no measurements, so the component carries the fixed ramp.
    EXPECT_EQ(component->labArray, placeholderQuadLabRamp());
    EXPECT_TRUE(component->notes);

    // A header QuadToneRIP does not write: a component without curves, still usable by name.
    const auto odd = home.root() / "odd.quad";
    writeFileAtomically(odd, "## Something else\r\n# K Curve\r\n0\r\n");
    auto bare = readPLMComponent(odd);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "odd.quad");
    EXPECT_FALSE(bare->curveArray);
    ASSERT_TRUE(bare->labArray);
    // The count and the three values below pin the ramp: its first step is 4, from 99 to 95, and
    // it ends at 1, not 0.
    ASSERT_EQ(bare->labArray->size(), 21u);
    EXPECT_EQ(bare->labArray->front(), (CIELab{99, 0, 0}));
    EXPECT_EQ((*bare->labArray)[1], (CIELab{95, 0, 0}));
    EXPECT_EQ(bare->labArray->back(), (CIELab{1, 0, 0}));
    // A .quad without usable curves still counts as loaded and is entered.
    EXPECT_EQ(recents.recentDocuments(), (Paths{odd, quad}));

    // Markers out of the header's order: read in the header's order, and the user is told.
    const auto swapped = home.root() / "swapped.quad";
    std::string swappedText;
    // The header lists K first while the first block is marked C, so the two orders disagree in
    // the first two places and agree in the other four.
    for (const auto& line : quad_test::quadLines("## QuadToneRIP K,C,M,Y,LC,LM", {"C", "K", "M", "Y", "LC", "LM"}))
        swappedText += line + "\n";
    writeFileAtomically(swapped, swappedText);
    // The notice is an alert as well, so it needs an answer although the file loads.
    alerts->enqueueResponse(0);
    auto reordered = readPLMComponent(swapped);
    ASSERT_TRUE(reordered && reordered->curveArray);
    // The ink list keeps the markers as they stand in the file; only the reading of the curves
    // goes by the header.
    EXPECT_EQ(reordered->inkList, (std::vector<std::string>{"# C Curve", "# K Curve", "# M Curve", "# Y Curve",
                                                            "# LC Curve", "# LM Curve"}));
    EXPECT_EQ((*reordered->curveArray)[0][1], 100);  // the first block, the header's K
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts().back().messageText, "Curves Read in the Header\u2019s Order");
    EXPECT_NE(alerts->alerts().back().informativeText.find("marks the C curve where the header lists K"),
              std::string::npos);

    // No text in a readable .quad: the .quad reader's own alert.
    const auto empty = home.root() / "empty.quad";
    writeFileAtomically(empty, "");
    alerts->enqueueResponse(0);
    EXPECT_EQ(readPLMComponent(empty), nullptr);
    EXPECT_EQ(alerts->alerts().back().messageText, "Can't open Quad File");
    // The list keeps the three files that loaded, the reordered one included, and leaves out the
    // one the reader turned down.
    EXPECT_EQ(recents.recentDocuments(), (Paths{swapped, odd, quad}));
}

TEST_F(PLMFileLoaders, ComponentRefusedSilently) {
    // One file name and the fixture to copy under it; a case without a source is never created,
    // which makes it the missing file.
    struct Case {
        std::string name;
        fs::path source;
    };
    const Case cases[] = {
        {"upper.PLMC", fixture("warm.plmc")},  // the extension must match exactly
        {"upper.Quad", fs::path(PALOMIR_SOURCE_DIR) / "core/quad/testdata/roundtrip.quad"},
        {"profile.plm", fixture("warm_v1.plm")},
        {"noextension", fixture("warm.plmc")},
        {"gone.plmc", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto url = c.source.empty() ? home.root() / c.name : copy(c.source, c.name);
        EXPECT_EQ(readPLMComponent(url), nullptr);
    }
    // Checked once after the loop, which is enough because no case may raise an alert or enter a
    // file.
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_TRUE(recents.recentDocuments().empty());
}

// A FIFO, a link to /dev/zero and a file over the format's limit are answered at once; the
// loaders that speak say what the file is, the quiet ones stay quiet.
TEST_F(PLMFileLoaders, FifosDevicesAndOversizedFilesAreRefusedAtOnce) {
    // One way of loading, with the extension and size limit used to make its refused files and the
    // kind its alert must name.
    struct Loader {
        std::string extension;
        std::uint64_t limit;
        std::string kind;  // of the alert; none for the quiet readers
        std::function<bool(const fs::path&)> load;
    };
    // Both .plm and .plmc go by the 64 MiB limit, a .quad by 1 MiB. The first read in
    // readPLMComponent allows a .quad the larger limit, so the sentence about 1 MiB has to come
    // from the .quad reader.
    const Loader loaders[] = {
        {"plm", plmFileSizeLimit, "PLM Profile", [](const fs::path& file) { return bool(readPLMProfile(file)); }},
        {"plm", plmFileSizeLimit, "PLM Profile",
         [&](const fs::path& file) {
             panels->enqueueOpenResponse({file});
             return bool(openPLMProfileWithPanel());
         }},
        {"plmc", plmFileSizeLimit, "PLM Component", [](const fs::path& file) { return bool(readPLMComponent(file)); }},
        {"quad", quadFileSizeLimit, "Quad", [](const fs::path& file) { return bool(readPLMComponent(file)); }},
        {"plm", plmFileSizeLimit, "", [](const fs::path& file) { return bool(readPLMDocument(file)); }},
        {"plm", plmFileSizeLimit, "", [](const fs::path& file) { return bool(HybridProfileV3::load(file)); }},
    };
    int n = 0;
    for (const auto& loader : loaders) {
        // Several loaders share an extension, so each gets a numbered folder and their files
        // cannot collide.
        const auto folder = home.root() / std::to_string(++n);
        fs::create_directory(folder);
        const auto files = testing::makeRefusedFiles(folder, loader.extension, loader.limit);
        const std::string over = loader.limit == quadFileSizeLimit ? "1 MiB" : "64 MiB";
        const std::pair<fs::path, std::string> cases[] = {
            {files.fifo, "is not a regular file, so it cannot be opened."},
            {files.zero, "is not a regular file, so it cannot be opened."},
            {files.huge, "is larger than " + over + ", too large for a file of this kind, so it was not opened."},
        };
        for (const auto& [file, sentence] : cases) {
            SCOPED_TRACE(file);
            // Alerts pile up over all loaders and cases, so each case compares with the count
            // taken just before it.
            const auto shown = alerts->alerts().size();
            // Only loaders that speak get an answer queued; one queued for a quiet loader would be
            // left over and fail TearDown.
            if (!loader.kind.empty()) alerts->enqueueResponse(0);
            EXPECT_FALSE(loader.load(file));
            if (loader.kind.empty()) {
                EXPECT_EQ(alerts->alerts().size(), shown);
                continue;
            }
            // Exactly one more alert: a .quad passes through two reads, and only one of them may
            // report the refusal.
            ASSERT_EQ(alerts->alerts().size(), shown + 1);
            EXPECT_EQ(alerts->alerts().back().messageText, "Can't open " + loader.kind + " File");
            EXPECT_EQ(alerts->alerts().back().informativeText,
                      "\u201c" + file.filename().string() + "\u201d " + sentence);
        }
    }
    // Refused files never reach the recent documents, not even through the panel route, which
    // enters a file before decoding but after reading.
    EXPECT_TRUE(recents.recentDocuments().empty());
}

TEST_F(PLMFileLoaders, ComponentThroughPanel) {
    const auto plmc = copy(fixture("warm.plmc"), "warm.plmc");
    panels->enqueueOpenResponse({plmc});
    auto component = openPLMComponentOrQuadWithPanel();
    ASSERT_TRUE(component);
    EXPECT_EQ(component->name, "warm.plmc");
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Choose a PLM Profile or QTR Quad file");
    // The panel offers both formats, and the extension of the chosen file then decides which
    // reader runs.
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, (std::vector<std::string>{"quad", "plmc"}));

    panels->enqueueOpenResponse({});
    // A cancel ends before any read, so the alerts and the recent documents below are those of the
    // first load alone.
    EXPECT_EQ(openPLMComponentOrQuadWithPanel(), nullptr);
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_EQ(recents.recentDocuments(), Paths{plmc});
}

}  // namespace
}  // namespace palomir
