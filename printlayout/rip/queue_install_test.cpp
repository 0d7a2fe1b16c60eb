// A profile's quad curve installed into a QuadToneRIP printer folder and preset on the
// queue, on a real window with a temporary QuadToneRIP root, a recording curve installer
// and lpoptions standing in as the fake RIP tool (or the real one on the private cupsd).

#include "printlayout/rip/test_support/rip_side_fixture.h"
#include "printlayout/testing/layout_diagnostic_capture.h"

#include <QLabel>

#include <fstream>
#include <sstream>

#include "core/quad/quad_curve_installer.h"
#include "platform/foundation/process_runner.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/private_cupsd.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/rip/target_hash.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

// Registered by a namespace-scope initializer, so it is in place before the tests run. GoogleTest
// takes ownership of the environment; the pointer must not be deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

namespace fs = std::filesystem;
using Curves = std::vector<std::vector<double>>;
using Args = std::vector<std::string>;

// Notes each install request as printer folder and curve name and reports success, so the code
// under test goes on to the preset without a real installer being run.
struct RecordingInstaller : QuadCurveInstaller {
    std::vector<std::pair<std::string, std::string>> installs;
    bool installQuadCurve(const std::string& printerFolder, const std::string& curveName) override {
        installs.emplace_back(printerFolder, curveName);
        return true;
    }
};

// The soft-proof Lab values handed to the installs. Tests later compare them, or their hash, with
// what the domain and the sheet kept.
const std::vector<CIELab> proof{{95, 0, 2}, {50, 0, 1}, {8, 0, 0}};
// In the order the written header is expected to show: K,C,M,Y,LC,LM.
const Args sixInks{"# K Curve", "# C Curve", "# M Curve", "# Y Curve", "# LC Curve", "# LM Curve"};

// Each channel gets its own slope, so swapped channels would differ. Entry i of channel c is i *
// (100 + c): channel 0 ends at 255 * 100 = 25500 and channel 5 at 255 * 105 = 26775. All start at
// zero and have ink above it.
Curves ramps(std::size_t count) {
    Curves curves(count, std::vector<double>(256, 0));
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t i = 0; i < 256; ++i) curves[c][i] = double(i) * double(100 + c);
    return curves;
}

// Sets up a QuadToneRIP queue and a plain one over temporary folders. A test first calls open,
// which fills layout and domain, and then install. Tests that change ctx install the domain
// factory again before opening a window.
class QueueInstallTest : public testing::RipSideTest {
protected:
    void SetUp() override {
        RipSideTest::SetUp();
        folderOfQueue = ctx.paths.quadToneCurvesFolder() / "QTR_Fixture";
        // The queue's curve folder is created up front, as tests place files in it before
        // installing.
        fs::create_directories(folderOfQueue);
        ctx.paths.lpoptions = rip.path() / "lpoptions";
        // A copy inside the temporary folder lets one test delete the tool without touching the
        // source tree.
        fs::copy_file(fs::path(PALOMIR_SOURCE_DIR) / "scripts" / "fake-rip" / "fake-tool", ctx.paths.lpoptions);
        ::setenv("FAKE_RIP_LOG", (rip.path() / "tool.log").c_str(), 1);
        ctx.printers = print_test::fakePrinters({{"QTR_Fixture", "QTR Fixture Printer", "QuadToneRIP"},
                                                 {"Plain_Fixture", "Plain Fixture Printer", "Plain"}});
        // Comes after the paths and printers are set, so the factory receives a complete context.
        installSheetLayoutPLMDomainFactory(ctx);
        // The installer registration is shared beyond this fixture, so the current one is
        // remembered here and put back in TearDown.
        savedInstaller_ = currentQuadCurveInstaller();
        registerQuadCurveInstaller(installer);
    }
    void TearDown() override {
        // Restored before the base class tears down, so a later test does not find this test's
        // recorder registered.
        registerQuadCurveInstaller(savedInstaller_);
        ::unsetenv("FAKE_RIP_LOG");
        RipSideTest::TearDown();
    }

    // A failed ASSERT here leaves only this helper, not the calling test. The printer name is set
    // last, on the layout that has just been opened.
    void open(const std::string& printer = "QTR_Fixture") {
        layout = openLayout();
        ASSERT_TRUE(layout);
        domain = dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
        ASSERT_TRUE(domain);
        layout->printInfo().printerName = printer;
    }
    // Passes no measurements and no profile, so the domain has to work from the name, the curves
    // and the ink list alone.
    void install(const std::string& name, std::optional<Curves> curves, std::optional<Args> inks = sixInks) {
        domain->installProfileForQueue(name, curves, inks, proof, std::nullopt, std::nullopt);
    }
    // Each lpoptions run's arguments.
    std::vector<Args> lpoptionsRuns() const {
        // The log holds one argument per line and "--" after each run. The list starts with one
        // open entry, and each "--" opens another, so lines "-p", "Q", "--" leave one run and one
        // empty entry.
        std::vector<Args> runs(1);
        std::ifstream log(rip.path() / "tool.log");
        for (std::string line; std::getline(log, line);)
            if (line == "--")
                runs.emplace_back();
            else
                runs.back().push_back(line);
        // Drops the entry still open after the last "--". With no log file this removes the
        // initial entry and gives no runs.
        runs.pop_back();
        return runs;
    }
    std::string status() const { return layout->statusLabel()->text().toStdString(); }
    // A missing file gives an empty string, so the comparisons on the text fail instead of the
    // read.
    std::string quadText(const std::string& name) const {
        std::ifstream in(folderOfQueue / (name + ".quad"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> out;
        for (const auto& alert : alerts->alerts()) out.push_back(alert.messageText);
        return out;
    }

    fs::path folderOfQueue;
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    SheetLayoutViewController* layout = nullptr;
    SheetLayoutPLMDomain* domain = nullptr;

private:
    std::shared_ptr<QuadCurveInstaller> savedInstaller_;
};

// Follows one install through its effects: the file on disk, the installer request, the lpoptions
// call, the status line, and the state kept by the sheet and the domain. It then repeats the
// install to show which steps are left out the second time.
TEST_F(QueueInstallTest, AQuadToneRIPCurveIsWrittenInstalledAndPreset) {
    open();
    // Eight-bit output is what makes the first preset use ColorModel=QTRIP; the second install
    // switches to 16 bits.
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.use16BitOutput = false; });
    install("Warm Tone", ramps(6));
    const std::string text = quadText("Warm_Tone");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The header names the six inks without "# " and " Curve".
    EXPECT_EQ(text.rfind("## QuadToneRIP K,C,M,Y,LC,LM\n# PLM VarnelChrome preset\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\n# LM Curve\n"), std::string::npos);
    EXPECT_EQ(installer->installs, (std::vector<std::pair<std::string, std::string>>{{"QTR_Fixture", "Warm_Tone"}}));
    EXPECT_EQ(lpoptionsRuns(), (std::vector<Args>{{"-p", "QTR_Fixture", "-o", "ripCurve1=Warm_Tone", "-o",
                                                   "ColorModel=QTRIP", "-o", "stpDither=Ordered"}}));
    EXPECT_EQ(
        status(),
        "Profile \u201cWarm_Tone\u201d ready \u2014 curve installed and preset as Curve 1 for QTR Fixture Printer");
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_EQ(layout->sheetView().document().layout.outputMode, SheetOutputMode::qtrPositive);
    EXPECT_EQ(domain->qtrProfileName(), "Warm_Tone");
    EXPECT_EQ(domain->installedCurveName(), "Warm_Tone");
    // The hash ties the installed curve to the soft proof it was installed with.
    EXPECT_EQ(domain->installedTargetHash(), targetHash(proof));
    EXPECT_TRUE(domain->qtrCurveWasPreset());
    ASSERT_TRUE(layout->sheetView().document().defaultProfile);
    EXPECT_EQ(layout->sheetView().document().defaultProfile->name, "Warm_Tone");

    // The same inks again: the file stays, the queue is preset again, now for 16 bits.
    fs::last_write_time(folderOfQueue / "Warm_Tone.quad", fs::file_time_type{});
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.use16BitOutput = true; });
    install("Warm Tone", ramps(6));
    EXPECT_EQ(fs::last_write_time(folderOfQueue / "Warm_Tone.quad"), fs::file_time_type{});
    // Still the one request from the first install: a kept file is not handed to the installer
    // again, while the queue is preset a second time.
    EXPECT_EQ(installer->installs.size(), 1u);
    ASSERT_EQ(lpoptionsRuns().size(), 2u);
    // Index 5 is the value after the second -o: -p, queue, -o, ripCurve1, -o, ColorModel.
    EXPECT_EQ(lpoptionsRuns()[1][5], "ColorModel=QTRIP16");
}

// The queue's name reaches lpoptions as an operand; one it would read as an option is not
// preset, and nothing is started.
TEST_F(QueueInstallTest, QueueNamesThatReadAsOptionsAreNotPreset) {
    // The names cover a short option, a long option and the end-of-options mark.
    auto printers = print_test::fakePrinters(
        {{"-x", "Dash X", "QuadToneRIP"}, {"--help", "Dash Help", "QuadToneRIP"}, {"--", "Dashes", "QuadToneRIP"}});
    ctx.printers = printers;
    // Installed again because the printers have changed since SetUp.
    installSheetLayoutPLMDomainFactory(ctx);
    testing::LayoutDiagnosticCapture diagnostics;
    std::vector<std::string> expected;
    for (const char* queue : {"-x", "--help", "--"}) {
        SCOPED_TRACE(queue);
        // Each queue gets its curve folder, so the install itself goes through and the preset is
        // the step that is refused.
        fs::create_directories(ctx.paths.quadToneCurvesFolder() / queue);
        open(queue);
        // The answer is queued before the call that raises the alert.
        alerts->enqueueButton("OK");
        install("Warm Tone", ramps(6));
        EXPECT_EQ(alerts->alerts().back().messageText, "Curve not preset");
        EXPECT_EQ(alerts->alerts().back().informativeText,
                  "The curve is installed, but the queue name \u201c" + std::string(queue) +
                      "\u201d cannot be passed to lpoptions, so it was not preset as Curve 1 for the queue.");
        EXPECT_EQ(status().find("ready"), std::string::npos);
        // One diagnostic line is expected per queue, in loop order.
        expected.push_back("[SheetLayout] lpoptions preset refused: the queue name \u201c" + std::string(queue) +
                           "\u201d cannot be passed to lpoptions");
    }
    // The fake tool logs its runs, so an empty log shows that no process was started for any of
    // the three names.
    EXPECT_TRUE(lpoptionsRuns().empty());
    std::vector<std::string> refused;
    // Other diagnostics may be captured as well; only the lines that mention lpoptions are
    // compared.
    for (const auto& line : diagnostics.lines())
        if (line.find("lpoptions") != std::string::npos) refused.push_back(line);
    EXPECT_EQ(refused, expected);
    EXPECT_FALSE(domain->qtrCurveWasPreset());
}

// A leading digit and a letter outside ASCII both pass qtrCurveName unchanged, so the refusal
// comes from the install step that follows it.
TEST_F(QueueInstallTest, NamesThatTheInstallRefusesStopBeforeThePreset) {
    open();
    for (const std::string name : {"2abc", "M\u00fcller"}) {
        SCOPED_TRACE(name);
        // A marker text, so the check below can tell whether the status line was set again during
        // the install.
        layout->statusLabel()->setText("before");
        alerts->enqueueButton("OK");
        install(name, ramps(6));
        EXPECT_EQ(alerts->alerts().back().messageText, "Invalid Curve Name");
        EXPECT_NE(status().find("before"), 0u);  // refreshed, but no "ready" message
        EXPECT_EQ(status().find("ready"), std::string::npos);
        // The profile name is already recorded when the install is refused; the preset flag
        // checked after the loop is what stays false.
        EXPECT_EQ(domain->qtrProfileName(), name);
    }
    EXPECT_TRUE(lpoptionsRuns().empty());
    EXPECT_TRUE(installer->installs.empty());
    EXPECT_FALSE(domain->qtrCurveWasPreset());
}

// Covers installs that cannot write a file: no curves at all, and curves whose inks fit no set.
// The outcome then depends on whether a file of that name is already in the queue's folder.
TEST_F(QueueInstallTest, ExistingFilesAndFitProblemsDecideThePreset) {
    open();
    // A header line alone is enough here; neither of the two installs brings curves that could
    // replace the file.
    std::ofstream(folderOfQueue / "Kept.quad") << "## QuadToneRIP K,C,M,Y,LC,LM\n";
    // No curves, the file present: preset without a question. Curves that fit no ink set
    // (a Q channel) use the file already there.
    install("Kept", std::nullopt);
    install("Kept", ramps(2), Args{"# K Curve", "# Q Curve"});
    EXPECT_TRUE(alerts->alerts().empty());
    // One preset for each of the two installs of "Kept".
    EXPECT_EQ(lpoptionsRuns().size(), 2u);
    EXPECT_NE(status().find("ready"), std::string::npos);

    // Without the file both stop.
    alerts->enqueueButton("OK");
    install("Missing", std::nullopt);
    alerts->enqueueButton("OK");
    install("Other", ramps(2), Args{"# K Curve", "# Q Curve"});
    // Both cases share the title and differ in the text: the first says that the profile has no
    // quad data, the second that the curve was not installed.
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Curve not installed", "Curve not installed"}));
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "\u201cMissing\u201d isn\u2019t installed for QTR Fixture Printer and this profile carries no quad data "
              "\u2014 install the original .quad, then choose the profile again.");
    EXPECT_NE(
        alerts->alerts()[1].informativeText.find("\u201cOther\u201d was not installed for QTR Fixture Printer.\n\n"),
        std::string::npos);
    // The count has not moved since "Kept", so neither failed install reached lpoptions.
    EXPECT_EQ(lpoptionsRuns().size(), 2u);
}

// The PPD lists CMYK inks while the curves put ink on LC and LM as well. A file with the matching
// six-ink header already exists, yet it does not rescue the preset as the existing file does for
// an ink set that cannot be fitted.
TEST_F(QueueInstallTest, InkOnChannelsThePrinterLacksIsNeverPreset) {
    fs::create_directories(rip.path() / "ppd");
    std::ofstream(rip.path() / "ppd" / "QTR_Fixture.ppd") << "*PPD-Adobe: \"4.3\"\n*%Inks CMYK\n";
    ctx.ppds = std::make_shared<FolderPpdSource>(rip.path() / "ppd");
    // Installed again so that the domain is made with the PPD folder set just above.
    installSheetLayoutPLMDomainFactory(ctx);
    open();
    std::ofstream(folderOfQueue / "Six.quad") << "## QuadToneRIP K,C,M,Y,LC,LM\n";
    alerts->enqueueButton("OK");
    install("Six", ramps(6));
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Curve not installed"});
    // The wording is "was not preset", unlike the "was not installed" given when no file is there.
    EXPECT_NE(alerts->alerts()[0].informativeText.find("\u201cSix\u201d was not preset for QTR Fixture Printer.\n\n"),
              std::string::npos)
        << alerts->alerts()[0].informativeText;
    EXPECT_TRUE(lpoptionsRuns().empty());
    EXPECT_FALSE(domain->qtrCurveWasPreset());
}

// A queue of neither RIP kind gets no curve, but the choice is not undone: the output mode and the
// default profile stay, so the sheet still shows the proof.
TEST_F(QueueInstallTest, APrinterWithoutARIPKeepsTheSoftProof) {
    open("Plain_Fixture");
    alerts->enqueueButton("OK");
    install("Warm", ramps(6));
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Select the RIP printer"});
    EXPECT_EQ(
        alerts->alerts()[0].informativeText,
        "The soft proof is active, but \u201cPlain Fixture Printer\u201d isn\u2019t a QuadToneRIP or VarnelRIP "
        "queue \u2014 select your Quad\u2026 or Varnel\u2026 printer, then choose this profile again to install and "
        "preset the curve.");
    EXPECT_EQ(layout->sheetView().document().layout.outputMode, SheetOutputMode::qtrPositive);
    ASSERT_TRUE(layout->sheetView().document().defaultProfile);
    // The default profile's ramps carry the Lab values passed to the install, which is what the
    // soft proof is drawn from.
    EXPECT_EQ(layout->sheetView().document().defaultProfile->ramps->target, proof);
    EXPECT_TRUE(lpoptionsRuns().empty());
}

// The preset is a step after the curve install, so a tool that fails to start is logged and does
// not turn the result into an error.
TEST_F(QueueInstallTest, AnLpoptionsThatCannotStartIsLoggedAndTheCurveIsStillReady) {
    // Removes the copy made in SetUp; the path in ctx now names no file.
    fs::remove(ctx.paths.lpoptions);
    installSheetLayoutPLMDomainFactory(ctx);
    open();
    ::testing::internal::CaptureStdout();
    install("Warm", ramps(6));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The diagnostic is looked for on captured standard output, so the capture must begin before
    // the install and end before this check.
    EXPECT_NE(out.find("[SheetLayout] lpoptions preset failed: "), std::string::npos) << out;
    EXPECT_NE(status().find("\u201cWarm\u201d ready"), std::string::npos);
}

// Uses the real lpoptions against a private CUPS server and reads the options back, which checks
// that the arguments are understood and not just passed. It is skipped, with the reason, where no
// such server can be attached.
TEST_F(QueueInstallTest, TheQueuePresetReachesThePrivateCupsd) {
    std::string why;
    auto cupsd = testing::PrivateCupsd::attach(&why);
    if (!cupsd) GTEST_SKIP() << why;
    // A bare command name in place of the fake tool's path.
    ctx.paths.lpoptions = "lpoptions";
    installSheetLayoutPLMDomainFactory(ctx);
    open();
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.use16BitOutput = true; });
    install("Cool Gloss", ramps(6));
    ProcessRunner lpoptions{"lpoptions", {"-p", "QTR_Fixture"}};
    // The added space lets the searches below demand a space before each option name, so the first
    // option in the listing matches too and a longer name with the same ending does not.
    const std::string listing = " " + lpoptions.run().standardOutput;
    EXPECT_NE(listing.find(" ripCurve1=Cool_Gloss"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" ColorModel=QTRIP16"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" stpDither=Ordered"), std::string::npos) << listing;
}

// ---- VarnelRIP queues, over the fake RIP tools and a fixture PPD whose curves root lies in
// the temporary VarnelRIP root.

class VarnelQueueInstallTest : public testing::PrintLayoutTest {
protected:
    // Prepares a VarnelRIP queue whose PPD points into the temporary folder, then opens the layout
    // on it. The PPD, the queue folder and the tool are in place before the factory and the window
    // are created, so the domain finds them complete.
    void SetUp() override {
        PrintLayoutTest::SetUp();
        rip.printers->list = {{"Varnel_Fixture", "Varnel Fixture Printer", "Varnel Fixture VarnelRIP 2.1.3"}};
        std::ifstream in(fs::path(PALOMIR_SOURCE_DIR) / "rip" / "testdata" / "ppd" / "Varnel_Fixture.ppd");
        std::string ppd{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string root = "/Library/Printers/VarnelRIP/Curves";
        // The fixture PPD must contain this root: with no match, find gives npos and replace
        // throws out_of_range, which stops the test in SetUp.
        ppd.replace(ppd.find(root), root.size(), rip.ctx.paths.varnelCurvesFolder().string());
        std::ofstream(rip.dir / "ppd" / "Varnel_Fixture.ppd") << ppd;
        queueFolder = rip.ctx.paths.varnelCurvesFolder() / "Varnel_Fixture";
        fs::create_directories(queueFolder);
        rip.installTool(rip.dir.path(), "lpoptions");
        installSheetLayoutPLMDomainFactory(rip.ctx);
        layout = openLayout();
        ASSERT_TRUE(layout);
        layout->printInfo().printerName = "Varnel_Fixture";
        // Eight-bit output leads to ColorModel=VarnelGray8 in the expected arguments.
        layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.use16BitOutput = false; });
        domain = dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
        ASSERT_TRUE(domain);
    }
    // Keeps the calls whose first argument is -p, as the preset calls start that way; other logged
    // calls are left out.
    std::vector<Args> lpoptionsCalls() const {
        std::vector<Args> runs;
        for (const Args& call : rip.calls())
            if (!call.empty() && call[0] == "-p") runs.push_back(call);
        return runs;
    }

    rip_test::FakeRip rip;
    fs::path queueFolder;
    SheetLayoutViewController* layout = nullptr;
    SheetLayoutPLMDomain* domain = nullptr;
};

// With the curve already in the queue's folder and no curve data passed, the preset is the only
// lpoptions call. The resolution "1440x720hq" reaches lpoptions as 1440x720dpi, while the domain
// keeps the full "1440x720hq".
TEST_F(VarnelQueueInstallTest, AnInstalledCurveIsOnlyPresetWithTheProfilesResolution) {
    // The content is an empty JSON object: the install is expected to go by the file being there,
    // not by the curves in it.
    std::ofstream(queueFolder / "Warm.vcp") << "{}";
    VarnelChromeProfile profile;
    profile.profileName = "Warm";
    profile.kind = VarnelChromeProfile::Kind::quad;
    profile.setPrintResolution("1440x720hq");
    domain->installProfileForQueue("Warm", std::nullopt, std::nullopt, proof, std::nullopt, profile);
    EXPECT_EQ(lpoptionsCalls(), (std::vector<Args>{{"-p", "Varnel_Fixture", "-o", "VarnelCurveSet=Warm", "-o",
                                                    "ColorModel=VarnelGray8", "-o", "Resolution=1440x720dpi"}}));
    EXPECT_EQ(domain->varnelProfileResolution(), "1440x720hq");
    EXPECT_EQ(domain->installedCurveName(), "Warm");
    EXPECT_EQ(layout->statusLabel()->text().toStdString(),
              "Profile \u201cWarm\u201d ready \u2014 installed and preset as the Profile for Varnel Fixture Printer");
    EXPECT_TRUE(alerts->alerts().empty());
}

// Curves without a profile are wrapped in a generated version-2 profile and written under the
// sanitized name, "Sepia Toner" becoming Sepia_Toner.vcp.
TEST_F(VarnelQueueInstallTest, BareQuadDataBecomesAProfileOfItsInkedChannels) {
    Curves curves = ramps(3);
    // Clears the LK channel, so the written profile should list K and LLK alone under its Gray
    // input.
    curves[1].assign(256, 0);
    domain->installProfileForQueue("Sepia Toner", curves, Args{"# K Curve", "# LK Curve", "# LLK Curve"}, proof,
                                   std::nullopt, std::nullopt);
    const fs::path installed = queueFolder / "Sepia_Toner.vcp";
    // On failure the first alert's text is printed, since it says why nothing was written.
    ASSERT_TRUE(fs::exists(installed)) << (alerts->alerts().empty() ? "" : alerts->alerts()[0].informativeText);
    std::ifstream in(installed);
    const std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // jq's keys are sorted, so the expected order does not depend on how the channels were stored.
    EXPECT_EQ(rip_test::jq({"-c", "[.version, (.inputs.Gray | keys)]"}, json), "[2,[\"K\",\"LLK\"]]\n");
    ASSERT_EQ(lpoptionsCalls().size(), 1u);
    EXPECT_EQ(lpoptionsCalls()[0][3], "VarnelCurveSet=Sepia_Toner");

    // No profile and no curves: nothing to install.
    alerts->enqueueButton("OK");
    domain->installProfileForQueue("Gone", std::nullopt, std::nullopt, proof, std::nullopt, std::nullopt);
    // The first install raised no alert, so this one is the only entry.
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Profile not installed");
    // Still the one call from the first install; a refused install does not change the queue's
    // preset.
    EXPECT_EQ(lpoptionsCalls().size(), 1u);
}

}  // namespace
}  // namespace palomir
