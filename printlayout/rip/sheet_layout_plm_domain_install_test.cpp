// Install & Print on a real window, with temporary QuadToneRIP and VarnelRIP roots and the
// fake RIP tools (quadinstall, varnel-queue, lpoptions) logging their arguments.

#include "printlayout/rip/test_support/rip_side_fixture.h"

#include <QPushButton>
#include <fstream>

#include "core/printers/printer_models.h"
#include "core/quad/quad_curve_installer.h"
#include "core/quad/quad_curve_saving.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/testing/private_cupsd.h"
#include "platform/ui/testing/scripted_print_panel.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "printlayout/printing/layout_diagnostics.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/rip/target_hash.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

// The initializer runs before main, so GoogleTest knows the environment before the first test.
// GoogleTest owns the object; the pointer exists to make the call happen.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Reads in binary so the bytes compare exactly. A file that cannot be opened yields an empty
// string, which then fails the caller's content checks.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A prediction inking the six inks of the QuadToneRIP fixture and none of LK and LLK.
QuadCurves sixInkCurves() {
    // Eight channels of 256 steps, zero at first; channels 6 and 7 stay zero and so need no ink
    // from the printer.
    QuadCurves curves(8, std::vector<double>(256, 0));
    // Straight ramps, steeper for later channels: at step 255 channel 0 reaches 5100 and channel 5
    // reaches 30600.
    for (std::size_t c = 0; c < 6; ++c)
        for (std::size_t i = 0; i < 256; ++i) curves[c][i] = double(i * (c + 1) * 20);
    return curves;
}

// Shares one fake RIP, one predictor session and the current window among the helpers. A test
// calls window() first, then scripts the tool output and queues the alert answers before it starts
// an install.
class InstallAndPrintTest : public testing::PrintLayoutTest {
protected:
    // Builds a complete, ready prediction and RIP, so a test has to change just the condition it
    // is about.
    void SetUp() override {
        PrintLayoutTest::SetUp();
        // One queue for each outcome of the target lookup: QuadToneRIP, VarnelRIP and neither.
        rip.printers->list = {{"QTR_Fixture", "QTR Fixture Printer", "Fixture Inkjet"},
                              {"Varnel_Fixture", "Varnel Fixture Printer", "Varnel Fixture VarnelRIP 2.1.3"},
                              {"Plain_Fixture", "Plain Fixture Printer", "Plain Fixture PostScript"}};
        const fs::path fixtures = fs::path(PALOMIR_SOURCE_DIR) / "rip" / "testdata" / "ppd";
        fs::copy_file(fixtures / "QTR_Fixture.ppd", rip.dir / "ppd" / "QTR_Fixture.ppd");
        std::string varnel = slurp(fixtures / "Varnel_Fixture.ppd");
        const std::string root = "/Library/Printers/VarnelRIP/Curves";
        // The PPD names the system curves folder; pointing it at the temporary one keeps the test
        // off the real installation. If the text were absent, replace would throw and the setup
        // would fail loudly.
        varnel.replace(varnel.find(root), root.size(), rip.ctx.paths.varnelCurvesFolder().string());
        std::ofstream(rip.dir / "ppd" / "Varnel_Fixture.ppd") << varnel;
        fs::create_directories(rip.ctx.paths.quadToneCurvesFolder() / "QTR_Fixture");
        fs::create_directories(rip.ctx.paths.varnelCurvesFolder() / "Varnel_Fixture");
        rip.installQuadInstall();
        // The VarnelRIP tools are not put in place here; tests that need them call
        // installVarnelTools themselves.
        rip.installTool(rip.dir.path(), "lpoptions");
        ::setenv("PALOMIR_QTR_ROOT", rip.ctx.paths.quadToneRIPRoot.c_str(), 1);
        registerQuadCurveInstaller(std::make_shared<QuadToneRIPInstaller>());
        installSheetLayoutPLMDomainFactory(rip.ctx);
        // This prediction has equal a and b of 0, so its tone code is "NT", and its target has two
        // Lab points, light and dark.
        session->setQuadCurve(sixInkCurves());
        session->setTargetLab({simdCIELab(CIELab(95, 0, 0)), simdCIELab(CIELab(10, 0, 0))});
        session->setTargetA(0);
        session->setTargetB(0);
        PredictorQuadBroker::shared().setSession(session);
    }
    // The broker's session, the curve installer and the environment variable belong to the whole
    // process and would leak into later tests. They are undone before the base class takes its own
    // parts down.
    void TearDown() override {
        PredictorQuadBroker::shared().setSession(nullptr);
        registerQuadCurveInstaller(nullptr);
        ::unsetenv("PALOMIR_QTR_ROOT");
        PrintLayoutTest::TearDown();
    }

    // A loaded window in QuadToneRIP positive output on `queue`, and its RIP side.
    SheetLayoutPLMDomain* window(const std::string& queue, bool sixteenBit = false) {
        // Returns null if the window does not open or its domain is of another type, so callers
        // assert on the result before using it.
        layout = openLayout();
        if (!layout) return nullptr;
        layout->printInfo().printerName = queue;
        layout->sheetView().modifyDocument([&](SheetDocument& d) {
            d.layout.outputMode = SheetOutputMode::qtrPositive;
            d.layout.use16BitOutput = sixteenBit;
        });
        return dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
    }
    // The tool runs whose program was `name`: lpoptions runs start with "-p", quadinstall's
    // with the model, varnel-queue's with "install".
    std::vector<Args> lpoptionsCalls() const {
        // Logged calls hold the arguments without the program name, so the runs are told apart by
        // their first argument.
        std::vector<Args> runs;
        for (const Args& call : rip.calls())
            if (!call.empty() && call[0] == "-p") runs.push_back(call);
        return runs;
    }
    // Scripts a success report that names the curve; the name passed matches what the test enters
    // in the dialog, once trimmed.
    void scriptInstalledQuad(const std::string& name) const {
        rip.scenario({{"output", "Installing curves for QTR_Fixture\n    Curve " + name + "\n"}});
    }

    rip_test::FakeRip rip;
    // Both callbacks drop the work handed to them, so that work does not run and the session shows
    // the values set by the tests.
    std::shared_ptr<HybridPredictorSession> session =
        HybridPredictorSession::create({[](std::function<void()>) {}, [](std::function<void()>) {}});
    // Set by window(); a second call replaces it, so a test that opens several windows deletes the
    // earlier one first.
    SheetLayoutViewController* layout = nullptr;
};

// Goes through the conditions of needsQuadInstall one after another on a single window, so the
// order of the steps matters.
TEST_F(InstallAndPrintTest, NeedsInstallUntilTheTargetIsInstalled) {
    SheetLayoutPLMDomain* domain = window("QTR_Fixture");
    ASSERT_TRUE(domain);
    EXPECT_TRUE(domain->needsQuadInstall());                                            // the first install
    // Switching the output mode does not retitle the button by itself; the title changes at the
    // refresh below.
    EXPECT_EQ(layout->printRoad().printButton()->text().toStdString(), "Print\u2026");  // not refreshed yet
    layout->refreshPrintButtonTitle();
    EXPECT_EQ(layout->printRoad().printButton()->text().toStdString(),
              "Install && Print\u2026");  // drawn "Install & Print…"

    // The install hash is the window's copy of the target: equal to the predictor's, no install.
    NotificationCenter::shared().post(didUpdatePredictorTargetNotification,
                                      PredictorQuadBroker::shared().latestTargetLab());
    // The handler hashes the target the window holds at this moment, so the target has to be
    // posted first.
    NotificationCenter::shared().post(kDidInstallQuadCurve, std::string("Warm"));
    EXPECT_FALSE(domain->needsQuadInstall());
    // Moving a from 0 to 2 in one point is enough to change the hash.
    session->setTargetLab({simdCIELab(CIELab(95, 2, 0)), simdCIELab(CIELab(10, 0, 0))});
    EXPECT_TRUE(domain->needsQuadInstall());  // a different target

    // From here on the target still differs from the installed one, so each false below comes from
    // the condition just changed and not from a matching hash.
    session->setQuadCurve({});
    EXPECT_FALSE(domain->needsQuadInstall());  // an empty curve
    session->setQuadCurve(sixInkCurves());
    PredictorQuadBroker::shared().setSession(nullptr);
    EXPECT_FALSE(domain->needsQuadInstall());  // no predictor
    PredictorQuadBroker::shared().setSession(session);
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.outputMode = SheetOutputMode::negativeFilm; });
    EXPECT_FALSE(domain->needsQuadInstall());
    EXPECT_TRUE(domain->confirmInstalledQuad());
}

TEST_F(InstallAndPrintTest, DefaultNamesCarryTheTargetsToneCode) {
    SheetLayoutPLMDomain* domain = window("QTR_Fixture");
    ASSERT_TRUE(domain);
    // Pairs of a and b with the code expected for them. The sign of a matters: (3, -3) gives "Sel"
    // and (-3, -3) gives "Cl".
    const struct {
        double a, b;
        std::string code;
    } cases[] = {{0, 0, "NT"},   {2, 3, "WN"},   {6, 10, "Sep"}, {3, -3, "Sel"},
                 {-3, -3, "Cl"}, {-2, 8, "Spl"}, {0, 5, "Cst"}};
    for (const auto& c : cases) {
        session->setTargetA(c.a);
        session->setTargetB(c.b);
        EXPECT_EQ(domain->defaultCurveName(), "Predictor-" + c.code);
    }
    PredictorQuadBroker::shared().setSession(nullptr);
    // Without a session there is no a or b to classify, so the name ends in the fallback code.
    EXPECT_EQ(domain->defaultCurveName(), "Predictor-Cst");
}

// Follows one QuadToneRIP install from the dialog to the .quad file, the tool calls, the window's
// state and the library preset.
TEST_F(InstallAndPrintTest, AQuadToneRIPInstallWritesInstallsAndPresetsOnce) {
    SheetLayoutPLMDomain* domain = window("QTR_Fixture", true);
    ASSERT_TRUE(domain);
    scriptInstalledQuad("Warm");
    // The spaces around the name check the trimming: files and options below must say "Warm".
    alerts->enqueueButton("Install & Print", {"  Warm "}, true);
    alerts->enqueueResponse(0);  // QuadToneRIP's "Installed" report
    // The lambda builds its text when the assertion fails, showing the alerts and the tool log
    // that explain the refusal.
    ASSERT_TRUE(domain->installPredictorCurve()) << [&] {
        std::string shown;
        for (const auto& a : alerts->alerts()) shown += a.messageText + " / " + a.informativeText + "\n";
        return shown + slurp(rip.dir / "tool.log");
    }();

    const std::string quad = slurp(rip.ctx.paths.quadToneCurvesFolder() / "QTR_Fixture" / "Warm.quad");
    // Searching backwards from position 0 can match just at the start, so this tests a prefix. The
    // header lists six inks, as the two zero channels were dropped in the fit.
    EXPECT_EQ(quad.rfind("## QuadToneRIP K,C,M,Y,LC,LM\n# PLM Predictor Output\n", 0), 0u) << quad.substr(0, 200);
    for (const char* marker : {"# K Curve", "# C Curve", "# M Curve", "# Y Curve", "# LC Curve", "# LM Curve"})
        EXPECT_NE(quad.find(std::string("\n") + marker + "\n"), std::string::npos) << marker;
    const auto calls = rip.calls();
    // The whole install makes two tool runs, in this order: quadinstall for the queue, then the
    // lpoptions preset.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Args{"QTR_Fixture"}));
    // The window was opened in 16-bit output, hence QTRIP16 rather than QTRIP.
    EXPECT_EQ(calls[1], (Args{"-p", "QTR_Fixture", "-o", "ripCurve1=Warm", "-o", "ColorModel=QTRIP16", "-o",
                              "stpDither=Ordered"}));
    EXPECT_EQ(domain->installedCurveName(), "Warm");
    EXPECT_EQ(domain->qtrProfileName(), "Warm");
    EXPECT_TRUE(domain->qtrCurveWasPreset());
    const auto preset = readFile(*profilesFolderURL() / "Warm.vcp");
    // The curve name is the one typed, the profile name is the predictor's own, and the printer is
    // the display name rather than the queue name.
    EXPECT_EQ(rip_test::jq({"-c", "[.version, .curveName, .printer, .profileName]"}, preset),
              "[1,\"Warm\",\"QTR Fixture Printer\",\"Predictor\"]\n");

    // The window holds the predictor's target now: the next print installs nothing.
    NotificationCenter::shared().post(didUpdatePredictorTargetNotification,
                                      PredictorQuadBroker::shared().latestTargetLab());
    // Announced again because the handler records a hash of the target the window holds, and the
    // window received it just above.
    NotificationCenter::shared().post(kDidInstallQuadCurve, std::string("Warm"));
    EXPECT_FALSE(domain->needsQuadInstall());
}

// The VarnelRIP counterpart: the profile goes through the tool, and the library gets a copy of it
// with version 2 instead of 1.
TEST_F(InstallAndPrintTest, AVarnelRIPInstallKeepsAVersionTwoPreset) {
    SheetLayoutPLMDomain* domain = window("Varnel_Fixture");
    ASSERT_TRUE(domain);
    rip.installVarnelTools();
    // The fake tool copies the profile into the curves folder as well as printing its answer, so
    // the installed file can be read back below.
    rip.scenario({{"output", "installed Cool\n"}, {"copy-to", rip.ctx.paths.varnelCurvesFolder().string()}});
    alerts->enqueueButton("Install & Print", {"Cool"}, true);
    ASSERT_TRUE(domain->installPredictorCurve());
    bool throughTheTool = false;
    for (const Args& call : rip.calls())
        throughTheTool = throughTheTool || (!call.empty() && call[0] == "install-curves");
    EXPECT_TRUE(throughTheTool) << "varnel-queue installed it";
    const fs::path installed = rip.ctx.paths.varnelCurvesFolder() / "Varnel_Fixture" / "Cool.vcp";
    // jq's keys come sorted, so this compares the set of inks and not their order. LK and LLK are
    // absent because their curves are zero.
    EXPECT_EQ(rip_test::jq({"-c", "[.version, .notes, .device.driver, (.inputs.Gray | keys)]"}, readFile(installed)),
              "[2,\"PLM Predictor output\",\"escp2-p900\",[\"C\",\"K\",\"LC\",\"LM\",\"M\",\"Y\"]]\n");
    // A single run carries both options, and 8-bit output selects VarnelGray8.
    EXPECT_EQ(
        lpoptionsCalls(),
        (std::vector<Args>{{"-p", "Varnel_Fixture", "-o", "VarnelCurveSet=Cool", "-o", "ColorModel=VarnelGray8"}}));
    EXPECT_EQ(domain->installedCurveName(), "Cool");
    // Installing posted the notice, and the handler stored the hash of the window's target at that
    // time.
    EXPECT_EQ(domain->installedTargetHash(), targetHash(domain->latestPredictorTarget()));
    // Installing the predictor's curve leaves no remembered resolution, so none is carried over to
    // the print.
    EXPECT_FALSE(domain->varnelProfileResolution());
    const auto preset = readFile(*profilesFolderURL() / "Cool.vcp");
    EXPECT_EQ(rip_test::jq({"-c", "[.version, .curveName, .printer]"}, preset),
              "[2,\"Cool\",\"Varnel Fixture Printer\"]\n");
}

TEST_F(InstallAndPrintTest, AMissingLibraryStillPrints) {
    SheetLayoutPLMDomain* domain = window("Varnel_Fixture");
    ASSERT_TRUE(domain);
    const fs::path library = *profilesFolderURL();
    // A plain file at the folder's path makes the preset save fail while the RIP install is
    // unaffected.
    fs::remove_all(library);
    std::ofstream(library) << "a file where the folder belongs";
    alerts->enqueueButton("Install & Print", {"Cool"}, true);
    alerts->enqueueResponse(0);
    EXPECT_TRUE(domain->installPredictorCurve());
    // The name dialog and the warning. The install still returned true, so the print would go on.
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Preset not saved");
    // Without the check box nothing is written and nothing is said.
    alerts->enqueueButton("Install & Print", {"Cool"}, false);
    EXPECT_TRUE(domain->installPredictorCurve());
    // One more than before, the second name dialog: with the box cleared the save is not tried,
    // although the library is still blocked.
    EXPECT_EQ(alerts->alerts().size(), 3u);
}

// Each row stops installPredictorCurve at a different step. Whatever the step, no curve may be
// recorded, no preset flagged and no lpoptions run made.
TEST_F(InstallAndPrintTest, EachFailureStopsThePrint) {
    const struct {
        const char* what;
        std::string queue;
        std::function<void()> arrange;
        std::string title;  // empty: no alert at all
    } cases[] = {
        {"not a RIP", "Plain_Fixture", {}, "Not a QuadToneRIP or VarnelRIP printer"},
        {"no prediction", "QTR_Fixture", [this] { session->setQuadCurve({}); }, "No prediction yet"},
        {"cancelled", "QTR_Fixture", [this] { alerts->enqueueButton("Cancel"); }, ""},
        {"VarnelRIP refuses", "Varnel_Fixture",
         [this] {
             rip.installVarnelTools();
             // Exit status 1 makes the tool's run a refusal, so the install yields no file and the
             // queue defaults are not set.
             rip.scenario({{"output", "varnel-queue: queue is paused\n"}, {"status", "1"}});
             alerts->enqueueButton("Install & Print");
         },
         "Profile not installed"},
        {"the curve fits no ink set", "QTR_Fixture",
         [this] {
             QuadCurves curves = sixInkCurves();
             // Six channels still match the printer; the one extra inked channel makes the fit
             // throw before a file is written.
             curves[7].assign(256, 100);  // LLK, which the fixture printer lacks
             session->setQuadCurve(curves);
             alerts->enqueueButton("Install & Print");
         },
         "Curve not installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SheetLayoutPLMDomain* domain = window(c.queue);
        ASSERT_TRUE(domain);
        if (c.arrange) c.arrange();
        // Queued after arrange, so the name dialog takes its answer first and this one closes the
        // error alert.
        if (!c.title.empty()) alerts->enqueueResponse(0);
        // The alert list grows over the cases, so the cancelled case compares with the count at
        // its own start.
        const std::size_t before = alerts->alerts().size();
        rip.clearCalls();
        EXPECT_FALSE(domain->installPredictorCurve());
        // Holds because each case opens a new window, which has no install recorded yet.
        EXPECT_FALSE(domain->installedCurveName());
        EXPECT_FALSE(domain->qtrCurveWasPreset());
        EXPECT_TRUE(lpoptionsCalls().empty());
        const auto& shown = alerts->alerts();
        if (c.title.empty()) {
            EXPECT_EQ(shown.size(), before + 1);  // only the name dialog
        } else {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back().messageText, c.title);
        }
        // Two of the cases replaced the curves; the next one must start from a prediction that
        // fits.
        session->setQuadCurve(sixInkCurves());
        delete layout->window();
    }
}

// Calls presetQueueCurve directly, without an install, to isolate what happens when the program
// cannot start.
TEST_F(InstallAndPrintTest, ALaunchFailureOfLpoptionsIsOnlyLogged) {
    SheetLayoutPLMDomain* domain = window("QTR_Fixture");
    ASSERT_TRUE(domain);
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so it is replaced below before the vector
    // goes out of scope.
    setLayoutDiagnosticSink([&](const std::string& line) { lines.push_back(line); });
    fs::remove(rip.dir / "lpoptions");
    domain->presetQueueCurve("QTR_Fixture", "Warm");
    setLayoutDiagnosticSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[SheetLayout] lpoptions preset failed: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

namespace fs = std::filesystem;

// Against the suite's private cupsd and its fixture queues, with the real lpoptions.
class RipOnPrivateCupsTest : public testing::RipSideTest {
protected:
    // The check for cupsd comes before the base setup, so a skipped test has built nothing that
    // needs taking down.
    void SetUp() override {
        std::string why;
        cupsd = testing::PrivateCupsd::attach(&why);
        if (!cupsd) GTEST_SKIP() << why;
        RipSideTest::SetUp();
        ctx.printers = std::make_shared<LibCupsPrinters>();
        ctx.ppds = std::make_shared<CupsPpdSource>();
        ctx.paths.lpoptions = "lpoptions";
        fs::create_directories(ctx.paths.varnelCurvesFolder());
        // Both queues get a QuadToneRIP folder, so Varnel_Fixture could count as either RIP and
        // the test can see which one is chosen.
        for (const char* queue : {"QTR_Fixture", "Varnel_Fixture"})
            fs::create_directories(ctx.paths.quadToneCurvesFolder() / queue);
        installSheetLayoutPLMDomainFactory(ctx);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skip in SetUp, and then the base setup has not
        // run.
        if (!cupsd) return;
        RipSideTest::TearDown();
        // lpoptions saves its defaults in the server root when run as root and under the home
        // folder otherwise. Both are removed so that saved options do not reach a later test.
        fs::remove(cupsd->serverRoot() / "lpoptions");
        fs::remove(fs::path(std::getenv("HOME")) / ".cups" / "lpoptions");
    }
    static std::string lpoptionsListing(const std::string& queue) {
        ProcessRunner runner{"lpoptions", {"-p", queue}};
        // The leading space lets a search for " name=value" find the first option of the listing
        // too.
        return " " + runner.run().standardOutput;
    }

    std::unique_ptr<testing::PrivateCupsd> cupsd;
};

// Checks the lookup against real CUPS queues and PPDs, then that the options written by
// presetQueueCurve can be read back with lpoptions.
TEST_F(RipOnPrivateCupsTest, VarnelRIPWinsAndTheQuadToneRIPPresetReachesTheQueue) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    auto* domain = dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
    ASSERT_TRUE(domain);
    const auto varnel = domain->ripTarget("Varnel_Fixture");
    ASSERT_TRUE(varnel);
    ASSERT_TRUE(std::holds_alternative<VarnelRIPQueue>(*varnel)) << "a QuadToneRIP folder of that name loses";
    EXPECT_EQ(std::get<VarnelRIPQueue>(*varnel).driver, "escp2-p900");
    const auto qtr = domain->ripTarget("QTR_Fixture");
    ASSERT_TRUE(qtr && std::holds_alternative<QuadToneRIPTarget>(*qtr));
    EXPECT_FALSE(domain->ripTarget("Plain_Fixture"));

    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.use16BitOutput = true; });
    domain->presetQueueCurve("QTR_Fixture", "Warm_NT");
    const std::string listing = lpoptionsListing("QTR_Fixture");
    // The spaces keep a value from matching the start of a longer one, such as "Warm_NT" in
    // "Warm_NT2". The last option has no space after it, so it is also found at the end of the
    // listing.
    for (const char* option : {" ripCurve1=Warm_NT ", " ColorModel=QTRIP16 ", " stpDither=Ordered"})
        EXPECT_NE(listing.find(option), std::string::npos) << option << " in" << listing;
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

// Checks the ticket rather than the queue defaults: an installed profile must also shape the
// settings sent with the print.
TEST_F(InstallAndPrintTest, AVarnelRIPPrintCarriesTheCurveSetAndTheProfilesResolution) {
    SheetLayoutPLMDomain* domain = window("Varnel_Fixture", true);
    ASSERT_TRUE(domain);
    // The file holds an empty JSON object, so the resolution checked below comes from the profile
    // passed to installProfileForQueue.
    std::ofstream(rip.ctx.paths.varnelCurvesFolder() / "Varnel_Fixture" / "Cool.vcp") << "{}";
    VarnelChromeProfile profile;
    profile.kind = VarnelChromeProfile::Kind::quad;
    profile.print = VarnelChromeProfile::VCPPrint{};
    profile.print->resolution = "1440x720hq";
    domain->installProfileForQueue("Cool", std::nullopt, std::nullopt, {}, std::nullopt, profile);
    // The window keeps the profile's own spelling; the ticket below turns "1440x720hq" into
    // "1440x720dpi".
    EXPECT_EQ(domain->varnelProfileResolution(), "1440x720hq");

    PrintTicket ticket;
    ticket.printerName = "Varnel_Fixture";
    domain->applyRIPPrintSettings(ticket);
    // Comparing the whole map also shows that no QuadToneRIP option such as ripCurve1 slips into a
    // VarnelRIP ticket.
    EXPECT_EQ(ticket.settings,
              (std::map<std::string, std::string>{
                  {"VarnelCurveSet", "Cool"}, {"ColorModel", "VarnelGray16"}, {"Resolution", "1440x720dpi"}}));
}

// Runs the real print path twice. The hash stored by the first print is what keeps the second from
// asking for a name and installing again.
TEST_F(InstallAndPrintTest, PrintingTwiceWithTheSameTargetInstallsOnce) {
    testing::Installed<testing::ScriptedPrintPanel, PrintPanelService> panel;
    SheetLayoutPLMDomain* domain = window("QTR_Fixture");
    ASSERT_TRUE(domain);
    addAndWait(*layout, {image("a.tif", 300, 200, 128, true)});
    // The frame of 144 by 96 keeps the 3:2 shape of the 300 by 200 image and fills the page width.
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.paperSize = {144, 216};
        d.layout.imageableBounds = {0, 0, 144, 216};
        d.images[0].frame = {0, 0, 144, 96};
    });
    layout->printInfo().paperSize = {144, 216};
    // The window needs the target before the first print, because the install during that print
    // hashes the window's copy.
    NotificationCenter::shared().post(didUpdatePredictorTargetNotification,
                                      PredictorQuadBroker::shared().latestTargetLab());
    // Queues a cancel for the panel before printing, then waits for the rendering to end. A failed
    // ASSERT leaves just this lambda, so the counts at the end also guard the result.
    const auto print = [&] {
        panel->cancel();
        layout->printRoad().printSheet();
        ASSERT_TRUE(testing::processEventsUntil([&] { return !layout->printRoad().isRendering(); }, 120000));
        QCoreApplication::processEvents();
    };
    scriptInstalledQuad("Warm");
    // Answers for one install are queued: the name dialog here and the report below. The second
    // print is expected to need neither.
    alerts->enqueueButton("Install & Print", {"Warm"}, false);
    alerts->enqueueResponse(0);  // QuadToneRIP's report
    print();
    print();
    std::size_t installs = 0;
    // quadinstall's logged arguments are just the queue name, so the lpoptions runs, which start
    // with "-p", are not counted.
    for (const Args& call : rip.calls()) installs += call == Args{"QTR_Fixture"};
    EXPECT_EQ(installs, 1u);
    // Both prints reached the panel, and the second ticket names the curve although nothing was
    // installed that time.
    ASSERT_EQ(panel->requests().size(), 2u);
    for (const auto& request : panel->requests()) {
        EXPECT_EQ(request.ticket.settings.at("ripCurve1"), "Warm");
        EXPECT_EQ(request.ticket.settings.at("ColorModel"), "QTRIP");
    }
}

}  // namespace
}  // namespace palomir
