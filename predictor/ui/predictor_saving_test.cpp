// Saving from the predictor window: the .quad with its preset in the profile library, and
// the VarnelRIP cmyk profile of the loaded components, read back with jq.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/quad/curve_names.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/engine/short_profile_name.h"
#include "predictor/engine/test_support/synthetic_chart.h"
#include "predictor/ui/predictor_target_rules.h"
#include "predictor/ui/quad_graph_panel_window_controller.h"
#include "predictor/ui/test_support/predictor_window_harness.h"
#include "rip/test_support/scripted_varnel_rip_save_panel.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir::predictor_ui_testing {
namespace {

using palomir::testing::jqOutput;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The 256 values of the block under `marker`.
std::vector<double> block(const std::vector<std::string>& file, const std::string& marker) {
    std::vector<double> values;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] != marker) continue;
        for (std::size_t k = i + 1; k < file.size() && k <= i + 256; ++k) values.push_back(std::stod(file[k]));
    }
    return values;
}

class PredictorSavingTest : public PredictorWindowTest {
protected:
    // The four-component profile with its JSON edited, its compiled predictor beside it.
    std::filesystem::path editedProfile(const std::string& name, const std::function<void(nlohmann::json&)>& edit) {
        auto json = nlohmann::json::parse(readFile(files().fourComponentV3));
        edit(json);
        const auto path = files().folder / (name + ".plm");
        writeFileAtomically(path, json.dump());
        std::filesystem::copy_file(files().fourComponentV3Sidecar, files().folder / (name + ".plmx"),
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    static std::filesystem::path library(const std::string& file) { return *profilesFolderURL() / file; }

    palomir::testing::TempDir out;
};

TEST_F(PredictorSavingTest, SaveQuadNeedsAPredictionAndRefusesUnknownInks) {
    window->didPressSaveQuad();
    EXPECT_EQ(window->status(), "Run a prediction first — no quad to save");
    openProfile(editedProfile("Odd Inks V3", [](nlohmann::json& j) { j["inkList"].back() = "# Q Curve"; }));
    ASSERT_FALSE(session().quadCurve().empty());
    alerts->enqueueResponse(0);
    window->didPressSaveQuad();
    EXPECT_EQ(window->status().rfind("Quad not saved — ", 0), 0u) << window->status();
    ASSERT_EQ(alerts->alerts().size(), 1u);  // modal: the window is not in a window
    EXPECT_EQ(alerts->alerts()[0].messageText, "Unknown Ink Channels");
    EXPECT_TRUE(panels->saveRequests().empty());
}

// Curves shown on the graph without a profile: the default inks, the name "Predictor", and
// the paper-white question only when the highlights carry ink.
TEST_F(PredictorSavingTest, PaperWhiteQuestionDecidesWhatIsWritten) {
    struct Case {
        double first;
        const char* answer;  // nullptr: no question
        double writtenFirst;
        const char* presetFirst;
        bool written;
    };
    const Case cases[] = {{655.35, nullptr, 655, "655.35", true},
                          {6000, "Zero White Point", 0, "0", true},
                          {6000, "Keep Matched White Point", 6000, "6000", true},
                          {6000, "Cancel", 0, "", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "no question");
        std::vector<std::vector<double>> curves(8, std::vector<double>(256, 0.0));
        for (std::size_t ch = 0; ch < curves.size(); ++ch)
            for (std::size_t i = 0; i < 256; ++i) curves[ch][i] = ch == 0 ? c.first + i * 200.0 : i * 10.0;
        window->quadGraph->quadCurve = curves;
        const std::size_t alertsBefore = alerts->alerts().size();
        if (c.answer) alerts->enqueueButton(c.answer);
        const auto file = out / ("Paper" + std::to_string(++n) + ".quad");
        if (c.written) panels->enqueueSaveResponse(file);
        window->didPressSaveQuad();
        EXPECT_EQ(alerts->alerts().size(), alertsBefore + (c.answer ? 1 : 0));
        if (c.answer) {
            EXPECT_EQ(alerts->alerts().back().messageText, "Hold paper white for plain-paper areas?");
        }
        if (!c.written) {
            EXPECT_EQ(window->status(), "Save cancelled");
            EXPECT_FALSE(std::filesystem::exists(file));
            continue;
        }
        EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, makeShortProfileName("Predictor-NT", ""));
        const auto text = lines(readFile(file));
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text[0], "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
        const auto k = block(text, "# K Curve");
        ASSERT_EQ(k.size(), 256u);
        EXPECT_EQ(k[0], c.writtenFirst);
        EXPECT_EQ(k[12], std::round(c.first + 12 * 200.0));  // the ramp ends where the curve goes on
        EXPECT_EQ(k[200], std::round(c.first + 200 * 200.0));
        // The preset without a profile: the default inks and the name "Predictor".
        const auto preset = library("Paper" + std::to_string(n) + ".vcp");
        EXPECT_EQ(jqOutput({"-r", ".profileName, (.inkList | length), .quadCurves[0][0]"}, preset),
                  std::string("Predictor\n8\n") + c.presetFirst + "\n");
    }
}

// The profile lists its first two inks the other way round: the .quad is written in
// QuadToneRIP's order, the preset keeps the profile's.
TEST_F(PredictorSavingTest, WrittenQuadAndItsPresetReadBack) {
    const auto path = editedProfile("Swapped Inks V3", [](nlohmann::json& j) {
        std::swap(j["inkList"][0], j["inkList"][1]);
        j["profileName"] = "Selenium Warm";
    });
    openProfile(path);
    window->targetATextField->setText("2");
    window->targetATextFieldDidChange();
    window->targetBTextField->setText("3");
    window->targetBTextFieldDidChange();
    deliver();
    settle();
    auto curves = session().quadCurve();
    ASSERT_EQ(curves.size(), 8u);
    if (quadHasTonedHighlights(curves)) {
        alerts->enqueueButton("Zero White Point");
        curves = zeroWhitePoint(curves, 12);
    }
    const auto file = out / "SeleniumWarm.quad";
    panels->enqueueSaveResponse(file);
    window->didPressSaveQuad();
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, makeShortProfileName("Selenium Warm-WN", ""));

    const auto text = lines(readFile(file));
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text[0], "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    EXPECT_EQ(text[1], "# PLM Predictor Output");
    EXPECT_EQ(text[2], "# ");
    EXPECT_EQ(text[3], "# K Curve");
    const auto k = block(text, "# K Curve");
    const auto c = block(text, "# C Curve");
    ASSERT_EQ(k.size(), 256u);
    ASSERT_EQ(c.size(), 256u);
    for (std::size_t i : {0u, 12u, 128u, 255u}) {
        EXPECT_NEAR(k[i], curves[1][i], 1) << i;  // the profile's second channel is its K
        EXPECT_NEAR(c[i], curves[0][i], 1) << i;
    }

    EXPECT_EQ(window->status(),
              "Saved SeleniumWarm.quad + VarnelChrome preset \u201cSeleniumWarm\u201d to the profile library");
    const auto preset = library("SeleniumWarm.vcp");
    EXPECT_EQ(jqOutput({"-r", ".kind, .curveName, (.softProofLab | length), .profileName, .version"}, preset),
              "quad\nSeleniumWarm\n256\nSelenium Warm\n1\n");
    EXPECT_EQ(jqOutput({"-r", "keys | join(\",\")"}, preset),
              "createdISO8601,curveName,inkList,kind,profileName,quadCurves,softProofLab,version\n");
    EXPECT_EQ(jqOutput({"-c", ".inkList[0:2]"}, preset), "[\"# C Curve\",\"# K Curve\"]\n");
    const auto saved = nlohmann::json::parse(jqOutput({"-c", ".quadCurves"}, preset));
    ASSERT_EQ(saved.size(), curves.size());
    for (std::size_t ch = 0; ch < curves.size(); ++ch)
        for (std::size_t i : {0u, 6u, 12u, 13u, 255u})
            EXPECT_NEAR(saved[ch][i].get<double>(), curves[ch][i], 1e-6) << ch << " " << i;
    const auto target = session().targetLab();
    EXPECT_NEAR(std::stod(jqOutput({"-r", ".softProofLab[128].a"}, preset)), target[128].LAB[1], 1e-6);
}

// A version-1 profile saved without ink names holds an empty ink list: the window's graph,
// the Quad Curve panel, the print layout's broker and the saved .quad all name its eight
// channels with the default inks instead of drawing or writing nothing.
TEST_F(PredictorSavingTest, ProfileWithoutInkNamesIsShownAndSavedWithTheDefaultInks) {
    auto json = nlohmann::json::parse(readFile(files().fourComponentV1));
    for (auto& component : json["PLMInkComponents"]) component["inkList"] = nlohmann::json::array();
    const auto path = files().folder / "Unnamed Inks.plm";
    writeFileAtomically(path, json.dump());
    openProfile(path);
    deliver();
    settle();
    ASSERT_TRUE(session().loadedProfile());
    ASSERT_EQ(session().quadCurve().size(), 8u);
    const auto& inks = defaultPredictorInkList();
    auto labels = [](const QuadCurveGraph& graph) {
        std::vector<std::string> out;
        if (graph.data())
            for (const auto& set : graph.data()->dataSets) out.push_back(set.label);
        return out;
    };
    EXPECT_FALSE(window->quadGraph->isHidden());
    EXPECT_EQ(labels(*window->quadGraph), inks);
    auto& panel = QuadGraphPanelWindowController::shared();
    window->showQuadGraphPanel();
    EXPECT_EQ(labels(*panel.graph()), inks);
    panel.hide();
    EXPECT_EQ(PredictorQuadBroker::shared().inkList(), inks);
    // The first component's curves, as shown when the predictor is ready.
    window->showFirstComponentQuad();
    EXPECT_EQ(labels(*window->quadGraph), inks);

    if (quadHasTonedHighlights(session().quadCurve())) alerts->enqueueButton("Keep Matched White Point");
    const auto file = out / "UnnamedInks.quad";
    panels->enqueueSaveResponse(file);
    window->didPressSaveQuad();
    const auto text = lines(readFile(file));
    ASSERT_GE(text.size(), 4u) << window->status();
    EXPECT_EQ(text[0], "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    EXPECT_EQ(block(text, "# LLK Curve").size(), 256u);
}

// The channels of a saved .quad as QuadToneRIP reads them: the header's inks, then 256 values
// for each in that order, every line that begins with '#' a comment.
std::map<std::string, std::vector<double>> quadToneRIPChannels(const std::vector<std::string>& file) {
    std::map<std::string, std::vector<double>> channels;
    if (file.empty() || file[0].rfind("## QuadToneRIP ", 0) != 0) return channels;
    std::vector<std::string> inks;
    std::istringstream header(file[0].substr(15));
    for (std::string ink; std::getline(header, ink, ',');) inks.push_back(ink);
    std::size_t value = 0;
    for (std::size_t k = 1; k < file.size() && value < 256 * inks.size(); ++k) {
        if (file[k].empty() || file[k][0] == '#') continue;
        channels[inks[value / 256]].push_back(std::stod(file[k]));
        ++value;
    }
    return channels;
}

// The predicted quad is what the user prints. Saved from the window for several toning
// targets and printed through the synthetic printer whose chart pages built the predictor:
// it never prints lighter for more input; each input prints the mix the prediction chose for
// it (so the quad holds the schedule exactly); and the printed steps are on average as far
// from the target as the prediction reports. How far each printed step lies from the colour
// the prediction reports for it is the forward model's own error, recorded.
TEST_F(PredictorSavingTest, TheSavedQuadPrintsAsPredicted) {
    openProfile(files().fourComponentV3);
    const synthetic::SyntheticPrinter printer;
    const struct Target {
        const char* a;
        const char* b;
    } targets[] = {{"0", "0"}, {"2.5", "6"}, {"-2", "-4"}, {"1", "9"}, {"-4", "-8"}};
    for (const auto& [a, b] : targets) {
        const std::string name = std::string("a ") + a + " b " + b;
        SCOPED_TRACE(name);
        window->targetATextField->setText(a);
        window->targetATextFieldDidChange();
        window->targetBTextField->setText(b);
        window->targetBTextFieldDidChange();
        settle();
        ASSERT_EQ(window->status().rfind("Prediction complete", 0), 0u) << window->status();
        const auto predicted = session().predictedLab();
        const auto target = session().targetLab();
        const auto schedule = session().blendWeights();
        const double reported = session().avgDeltaE();
        ASSERT_EQ(predicted.size(), 51u);
        ASSERT_EQ(target.size(), 256u);
        ASSERT_EQ(schedule.size(), 256u);

        if (quadHasTonedHighlights(session().quadCurve())) alerts->enqueueButton("Keep Matched White Point");
        std::string fileName = std::string("Toned_") + a + "_" + b;
        std::replace(fileName.begin(), fileName.end(), '.', 'p');
        std::replace(fileName.begin(), fileName.end(), '-', 'm');
        const auto file = out / (fileName + ".quad");
        panels->enqueueSaveResponse(file);
        window->didPressSaveQuad();
        auto channels = quadToneRIPChannels(lines(readFile(file)));
        ASSERT_EQ(channels["K"].size(), 256u) << window->status();
        for (const char* ink : {"C", "M", "Y", "LK"}) channels[ink].resize(256, 0.0);  // an ink left out has none

        std::vector<CIELab> printed;
        for (std::size_t i = 0; i < 256; ++i) {
            const double c = channels["C"][i], m = channels["M"][i], y = channels["Y"][i], lk = channels["LK"][i];
            printed.push_back(printer.printInks(c, m, y, lk));
            const auto& w = schedule[i];
            const CIELab chosen =
                printer.mix(synthetic::SyntheticPrinter::readInks(c, m, y, lk).level, {w.K, w.KC, w.KM, w.KY});
            const CIELab& p = printed.back();
            EXPECT_LE(std::hypot(p.L - chosen.L, p.a - chosen.a, p.b - chosen.b), 0.5) << "input " << i;
            if (i) {
                EXPECT_LE(p.L, printed[i - 1].L + 1e-9) << "input " << i;
            }
        }
        double worst = 0, sum = 0;
        int within = 0;
        for (int s = 0; s < 51; ++s) {
            const CIELab& p = printed[sparseStepIndex(s)];
            const auto& r = predicted[static_cast<std::size_t>(s)].LAB;
            const auto& t = target[sparseStepIndex(s)].LAB;
            const double off = std::hypot(p.L - r[0], p.a - r[1], p.b - r[2]);
            worst = std::max(worst, off);
            if (off <= 3.0) ++within;
            sum += std::hypot(p.L - t[0], p.a - t[1], p.b - t[2]);
        }
        EXPECT_LE(sum / 51, reported + 0.5);
        RecordProperty(name, "mean off the target " + std::to_string(sum / 51) + " (reported " +
                                 std::to_string(reported) + "); steps within 3.0 of their prediction " +
                                 std::to_string(within) + " of 51, the worst " + std::to_string(worst));
    }
}

class CMYKProfileTest : public PredictorSavingTest {
protected:
    // Hands the names it was asked to propose to the test as it goes with its save.
    struct RecordingPanel : palomir::testing::ScriptedVarnelRIPSavePanel {
        std::vector<std::string>* proposed = nullptr;
        ~RecordingPanel() override {
            for (const auto& spec : specs) proposed->push_back(spec.proposedName);
        }
    };

    void SetUp() override {
        PredictorSavingTest::SetUp();
        setenv("PALOMIR_VARNELRIP_ROOT", varnelRoot.path().c_str(), 1);
        window->varnelRIPSavePanelMaker = [this] {
            auto panel = std::make_unique<RecordingPanel>();
            panel->answers = answers;
            panel->proposed = &proposed;
            return panel;
        };
    }
    void TearDown() override {
        unsetenv("PALOMIR_VARNELRIP_ROOT");
        PredictorSavingTest::TearDown();
    }
    palomir::testing::TempDir varnelRoot;
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<std::string> proposed;
};

TEST_F(CMYKProfileTest, NeedsFourComponentsItCanTellApart) {
    const std::string needFour =
        "Load a four-component (K, KC, KM, KY) ink profile first — a cmyk profile needs all four";
    // Before a profile the button cannot act: it is disabled and says what it needs.
    EXPECT_FALSE(window->saveCMYKProfileButton->isEnabled());
    EXPECT_EQ(window->saveCMYKProfileButton->toolTip().toStdString(), needFour);
    window->didPressSaveVarnelCMYKProfile();
    EXPECT_EQ(window->status(), needFour);
    openProfile(files().twoComponentV3);
    EXPECT_FALSE(window->saveCMYKProfileButton->isEnabled());
    EXPECT_EQ(window->saveCMYKProfileButton->toolTip().toStdString(), needFour);
    window->didPressSaveVarnelCMYKProfile();
    EXPECT_EQ(window->status(), needFour);
    // Four components all read as cyan: no black.
    openProfile(editedProfile("All Cool V3", [](nlohmann::json& j) {
        for (auto& component : j["inkComponents"]) component["name"] = "Cool";
    }));
    window->didPressSaveVarnelCMYKProfile();
    EXPECT_EQ(window->status(),
              "Could not tell the K, KC, KM and KY components apart — name them so (or Black/Cyan/Magenta/Yellow) "
              "and try again");
    EXPECT_TRUE(proposed.empty());
}

TEST_F(CMYKProfileTest, SavesThroughTheVarnelRIPSaver) {
    openProfile(files().fourComponentV3);
    EXPECT_TRUE(window->saveCMYKProfileButton->isEnabled());
    EXPECT_TRUE(window->saveCMYKProfileButton->toolTip().isEmpty());
    const std::string name = *session().loadedProfile()->profileName;
    const auto file = out / "WarmFour-CMYK.vcp";
    answers = {file};
    window->didPressSaveVarnelCMYKProfile();
    EXPECT_EQ(proposed, std::vector<std::string>{sanitizedProfileName(name + "-CMYK")});
    EXPECT_EQ(window->status(), "Saved VarnelRIP cmyk profile WarmFour-CMYK.vcp");
    EXPECT_EQ(jqOutput({"-r", ".mode, (.inputs | keys | join(\",\")), .generator, .notes"}, file),
              "cmyk\nBlack,Cyan,Magenta,Yellow\nPalomir-Pro\nVarnelRIP cmyk profile from the ink profile \u201c" +
                  name + "\u201d\n");
    EXPECT_EQ(jqOutput({"-r", ".softProofLab | length"}, file), "256\n");
    EXPECT_TRUE(std::filesystem::exists(library("WarmFour-CMYK.vcp")));  // copied into the library

    // Cancelled in the panel: the status stays.
    answers = {std::nullopt};
    window->didPressSaveVarnelCMYKProfile();
    EXPECT_EQ(window->status(), "Saved VarnelRIP cmyk profile WarmFour-CMYK.vcp");
}

}  // namespace
}  // namespace palomir::predictor_ui_testing
