/*
 * Drives the RIP side of a sheet window through notifications and checks what reaches the
 * document, the print ticket, the status notes and the print guidance. A test opens a window,
 * whose domain comes from the factory installed in SetUp(), writes an output mode into the
 * document, posts a payload and reads the results back. The mode decides how far a payload goes:
 * targets and installed curves are remembered in negativeFilm, but change the default profile only
 * in qtrPositive. Two tests without a window cover the target hash and the lookup of a printer's
 * curves folder.
 */
#include "printlayout/rip/test_support/rip_side_fixture.h"

#include <sys/stat.h>
#include <cmath>
#include <fstream>

#include "core/quad/quad_curve_saving.h"
#include "platform/printing/print_ticket.h"
#include "platform/printing/test_support/fake_printers.h"
#include "predictor/engine/predictor_notifications.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/rip/target_hash.h"
#include "views/sheet/print_guidance_accessory_controller.h"

namespace palomir {
namespace {

// Initialized before main() for the sake of the registration; maybe_unused keeps the compiler
// quiet about a pointer that is never read.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

namespace fs = std::filesystem;
using Ramps = std::vector<std::vector<CIELab>>;

class PLMDomainTest : public testing::RipSideTest {
protected:
    void SetUp() override {
        RipSideTest::SetUp();
        fs::create_directories(ctx.paths.quadToneCurvesFolder());
        installSheetLayoutPLMDomainFactory(ctx);
    }

    // A loaded window and its RIP side.
    std::pair<SheetLayoutViewController*, SheetLayoutPLMDomain*> window() {
        // The domain is null both when no window opened and when it has another type, so
        // ASSERT_TRUE(domain) in a test covers the two cases and makes layout usable as well.
        SheetLayoutViewController* layout = openLayout();
        if (!layout) return {nullptr, nullptr};
        return {layout, dynamic_cast<SheetLayoutPLMDomain*>(layout->domain())};
    }

    // Changes the document only; a test that wants the reaction to a mode change calls
    // outputModeDidChange() itself.
    static void setMode(SheetLayoutViewController& layout, SheetOutputMode mode) {
        layout.sheetView().modifyDocument([&](SheetDocument& d) { d.layout.outputMode = mode; });
    }

    // std::any gives its value back only as the exact type put in, so callers wrap names in
    // std::string; a bare literal would arrive as const char*.
    static void post(const char* name, std::any payload) {
        NotificationCenter::shared().post(name, std::move(payload));
    }
};

// Runs from light to dark with three different values, so a reversed copy cannot pass for the
// original.
const std::vector<CIELab> target{{95, 0.5, 1}, {50, 0.2, 0.4}, {10, 0, 0}};

TEST_F(PLMDomainTest, TheInstalledFactoryGivesEachWindowItsOwnDomain) {
    auto [first, domain] = window();
    ASSERT_TRUE(domain);
    SheetLayoutViewController second;
    second.loadViewIfNeeded();
    auto* other = dynamic_cast<SheetLayoutPLMDomain*>(second.domain());
    ASSERT_TRUE(other);
    EXPECT_NE(domain, other);
    EXPECT_EQ(domain->qtrProfileName(), "QTR quad");
    EXPECT_FALSE(domain->curveNameKnown());
    EXPECT_FALSE(domain->installedTargetHash());
}

TEST_F(PLMDomainTest, WrongOrEmptyPayloadsChangeNothing) {
    auto [layout, domain] = window();
    ASSERT_TRUE(domain);
    // In this mode targets and installs reach the sheet, so a payload accepted by mistake would
    // show in the document.
    setMode(*layout, SheetOutputMode::qtrPositive);
    // A copy, because a reference would follow the very changes it is meant to reveal.
    const SheetDocument before = layout->sheetView().document();
    for (const char* name : {correctionCurveNotification, colorInkArraysNotification,
                             didUpdatePredictorTargetNotification, kDidInstallQuadCurve}) {
        SCOPED_TRACE(name);
        // Each of the four names gets all six payloads: no value, a wrong type, and empty values
        // of the types in use. Empty values of the right type must be ignored too, or an empty
        // string would become the curve name.
        for (const std::any& payload : {std::any{}, std::any{42}, std::any{std::vector<double>{}}, std::any{Ramps{}},
                                        std::any{std::vector<CIELab>{}}, std::any{std::string()}})
            post(name, payload);
    }
    EXPECT_EQ(layout->sheetView().document(), before);
    EXPECT_TRUE(domain->latestPredictorTarget().empty());
    EXPECT_EQ(domain->qtrProfileName(), "QTR quad");
    EXPECT_FALSE(domain->installedCurveName());
    EXPECT_FALSE(domain->curveNameKnown());
}

TEST_F(PLMDomainTest, ACurveBecomesTheDefaultProfileAndRampsFollowIt) {
    auto [layout, domain] = window();
    ASSERT_TRUE(domain);
    // Ramps without a default profile change nothing.
    post(colorInkArraysNotification, Ramps{target, target});
    EXPECT_FALSE(layout->sheetView().document().defaultProfile);

    // The name serves one curve only: the first post takes "Custom", and the second falls back to
    // "Linearization curve".
    layout->setCurveName(std::string("Custom"));
    post(correctionCurveNotification, std::vector<double>{0, 50, 100});
    auto profile = layout->sheetView().document().defaultProfile;
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->curve, (std::vector<double>{0, 50, 100}));
    EXPECT_EQ(profile->name, "Custom");
    post(correctionCurveNotification, std::vector<double>{0, 40, 100});
    EXPECT_EQ(layout->sheetView().document().defaultProfile->name, "Linearization curve");

    // The target ramp is the second, reversed; one ramp gives an empty target.
    post(colorInkArraysNotification, Ramps{{target[0]}, target});
    profile = layout->sheetView().document().defaultProfile;
    ASSERT_TRUE(profile && profile->ramps);
    EXPECT_EQ(profile->ramps->measured, std::vector<CIELab>{target[0]});
    EXPECT_EQ(profile->ramps->target, (std::vector<CIELab>{target[2], target[1], target[0]}));
    // New ramps replace the old ones whole, so the target from the post before must be gone.
    post(colorInkArraysNotification, Ramps{target});
    profile = layout->sheetView().document().defaultProfile;
    EXPECT_EQ(profile->ramps->measured, target);
    EXPECT_TRUE(profile->ramps->target.empty());
}

TEST_F(PLMDomainTest, TargetsAndInstallsReachTheSheetOnlyInQtrPositive) {
    auto [layout, domain] = window();
    ASSERT_TRUE(domain);
    setMode(*layout, SheetOutputMode::negativeFilm);
    post(didUpdatePredictorTargetNotification, target);
    EXPECT_EQ(domain->latestPredictorTarget(), target);
    EXPECT_FALSE(layout->sheetView().document().defaultProfile);

    post(kDidInstallQuadCurve, std::string("Warm_Matte"));
    EXPECT_EQ(domain->qtrProfileName(), "Warm_Matte");
    EXPECT_EQ(domain->installedCurveName(), "Warm_Matte");
    // The install records the hash of the target held at that moment, which lets a later target be
    // compared with the one the curve was installed for.
    EXPECT_EQ(domain->installedTargetHash(), targetHash(target));
    EXPECT_TRUE(domain->curveNameKnown());
    EXPECT_FALSE(layout->sheetView().document().defaultProfile);

    setMode(*layout, SheetOutputMode::qtrPositive);
    // The target is not posted again; it comes from the copy stored while the sheet was in
    // negativeFilm.
    post(kDidInstallQuadCurve, std::string("Cool_Gloss"));
    auto profile = layout->sheetView().document().defaultProfile;
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, "Cool_Gloss");
    EXPECT_EQ(profile->processKind, ProcessKind::positive);
    // An install brings a name and a target but no curve values, and this empty curve is why the
    // profile is taken off when the mode ends.
    EXPECT_TRUE(profile->curve.empty());
    ASSERT_TRUE(profile->ramps);
    EXPECT_EQ(profile->ramps->target, target);

    // Leaving the mode takes a curve-less positive profile off, and keeps one with a curve.
    setMode(*layout, SheetOutputMode::negativeFilm);
    domain->outputModeDidChange();
    EXPECT_FALSE(layout->sheetView().document().defaultProfile);
    layout->setCorrectionCurve(std::vector<double>{0, 100});
    layout->applyCorrectionCurveToSheet();
    // The process kind is forced to positive so that the curve is what saves the profile. The
    // curve must be on the sheet first, since defaultProfile is dereferenced here.
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.defaultProfile->processKind = ProcessKind::positive; });
    domain->outputModeDidChange();
    EXPECT_TRUE(layout->sheetView().document().defaultProfile);
}

TEST_F(PLMDomainTest, QuadToneRIPKeysInQtrPositiveNameTheCurveOnlyOnceKnown) {
    auto [layout, domain] = window();
    ASSERT_TRUE(domain);
    // Each call fills a fresh ticket, so keys from one mode cannot linger into the next. MediaType
    // is set beforehand to show that the domain adds its keys and leaves the existing ones alone.
    const auto keys = [&](SheetOutputMode mode, bool sixteenBit) {
        layout->sheetView().modifyDocument([&](SheetDocument& d) {
            d.layout.outputMode = mode;
            d.layout.use16BitOutput = sixteenBit;
        });
        PrintTicket ticket;
        ticket.printerName = "QTR_Fixture";
        ticket.settings["MediaType"] = "Matte";
        domain->applyRIPPrintSettings(ticket);
        return ticket.settings;
    };
    using Keys = std::map<std::string, std::string>;
    EXPECT_EQ(
        keys(SheetOutputMode::qtrPositive, false),
        (Keys{{"MediaType", "Matte"}, {"ColorModel", "QTRIP"}, {"stpDither", "Ordered"}, {"Resolution", "2880"}}));
    // 16-bit output is on, yet no key is added, so the output mode decides and not the bit depth.
    EXPECT_EQ(keys(SheetOutputMode::negativeFilm, true), (Keys{{"MediaType", "Matte"}}));
    EXPECT_EQ(keys(SheetOutputMode::positivePrint, true), (Keys{{"MediaType", "Matte"}}));
    // The document is still in positivePrint when the install arrives. The name is kept all the
    // same and reaches the ticket once the mode is qtrPositive.
    post(kDidInstallQuadCurve, std::string("Warm_Matte"));
    EXPECT_EQ(keys(SheetOutputMode::qtrPositive, true), (Keys{{"MediaType", "Matte"},
                                                              {"ripCurve1", "Warm_Matte"},
                                                              {"ColorModel", "QTRIP16"},
                                                              {"stpDither", "Ordered"},
                                                              {"Resolution", "2880"}}));
}

TEST_F(PLMDomainTest, StatusNotesFollowTheModeWithCalibrationFirst) {
    auto [layout, domain] = window();
    ASSERT_TRUE(domain);
    const auto note = [&](SheetOutputMode mode, bool calibration) {
        layout->sheetView().modifyDocument([&](SheetDocument& d) {
            d.layout.outputMode = mode;
            d.layout.ripCalibration = calibration;
        });
        return domain->printConditionNotes();
    };
    // A note starts with its own separator, so further notes can be appended as they are.
    const std::string calibrationNote = " \u00b7 CALIBRATION MODE \u2014 prints unmanaged (no color management)";
    EXPECT_EQ(note(SheetOutputMode::negativeFilm, false), std::nullopt);
    EXPECT_EQ(note(SheetOutputMode::qtrPositive, false), " \u00b7 printing through quad: QTR quad");
    EXPECT_EQ(note(SheetOutputMode::qtrPositive, true), calibrationNote);
    EXPECT_EQ(note(SheetOutputMode::positivePrint, true), calibrationNote);
    // An install in qtrPositive names the soft-proof profile, which the note then shows.
    note(SheetOutputMode::qtrPositive, false);
    post(kDidInstallQuadCurve, std::string("Warm_Matte"));
    EXPECT_EQ(note(SheetOutputMode::qtrPositive, false), " \u00b7 printing through quad: Warm_Matte");
}

TEST_F(PLMDomainTest, PrintGuidanceNamesTheCurveAndTheRIPInQtrPositiveOnly) {
    // The first string is the name a print job selects, the second is the one shown to the user,
    // and the third carries the RIP's name.
    ctx.printers = print_test::fakePrinters({{"Varnel_Fixture", "Varnel Fixture", "VarnelRIP 2.1 Epson P900"},
                                             {"QTR_Fixture", "QTR Fixture", "QuadToneRIP 3.0 Epson P900"},
                                             {"Plain_Fixture", "Plain Fixture", "Generic PCL Laser"}});
    // Installed again because ctx.printers changed after SetUp() had installed the factory; it
    // must happen before the window opens.
    installSheetLayoutPLMDomainFactory(ctx);
    auto [layout, domain] = window();
    ASSERT_TRUE(domain);
    const auto guidance = [&](SheetOutputMode mode, const std::string& printer) {
        setMode(*layout, mode);
        layout->printInfo().printerName = printer;
        PrintGuidanceAccessoryController accessory;
        // Starts as true, so a false afterwards can only come from the domain.
        accessory.isVarnelRIP = true;
        domain->configurePrintGuidance(accessory);
        return std::tuple(accessory.quadCurveName, accessory.curvePreset, accessory.isVarnelRIP);
    };
    using Fields = std::tuple<std::optional<std::string>, bool, bool>;
    // A plain printer: named as no RIP printer in the summary and the status note.
    setMode(*layout, SheetOutputMode::qtrPositive);
    layout->printInfo().printerName = "Plain_Fixture";
    PrintGuidanceAccessoryController plain;
    domain->configurePrintGuidance(plain);
    EXPECT_EQ(plain.plainPrinterName, "Plain Fixture");
    EXPECT_EQ(domain->printConditionNotes(), " \u00b7 printing through quad: QTR quad \u00b7 not a RIP printer");
    layout->printInfo().printerName = "QTR_Fixture";
    EXPECT_EQ(domain->printConditionNotes(), " \u00b7 printing through quad: QTR quad");
    EXPECT_EQ(guidance(SheetOutputMode::negativeFilm, "Varnel_Fixture"), Fields(std::nullopt, false, true));
    EXPECT_EQ(guidance(SheetOutputMode::qtrPositive, "QTR_Fixture"), Fields(std::nullopt, false, false));
    // "Gone" is not among the printers, and an unknown printer must count as no VarnelRIP.
    EXPECT_EQ(guidance(SheetOutputMode::qtrPositive, "Gone"), Fields(std::nullopt, false, false));
    // The last case prepares all that the fields report: a profile on the sheet, a curve preset
    // from the last render and a VarnelRIP printer in qtrPositive.
    domain->applyPredictorProfileToSheet();
    domain->setLastRenderCurvePreset(true);
    EXPECT_EQ(guidance(SheetOutputMode::qtrPositive, "Varnel_Fixture"), Fields("QTR quad", true, true));
}

TEST(TargetHash, RoundsEachCoordinateAndKeepsTheOrder) {
    const std::vector<CIELab> a{{50, 2.344, -1}, {20, 0, 0}};
    // Times 100 and rounded, 2.344 and 2.336 both become 234, while 2.326 becomes 233 and must
    // change the hash.
    EXPECT_EQ(targetHash(a), targetHash({{50, 2.336, -1}, {20, 0, 0}}));
    EXPECT_NE(targetHash(a), targetHash({{50, 2.326, -1}, {20, 0, 0}}));
    EXPECT_NE(targetHash(a), targetHash({{20, 0, 0}, {50, 2.344, -1}}));
    // Three zero coordinates still multiply the hash three times, so a single black value differs
    // from an empty target, which leaves the starting constant untouched.
    EXPECT_NE(targetHash({}), targetHash({{0, 0, 0}}));
    EXPECT_EQ(targetHash({}), targetHash({}));
    // Values llround cannot take all feed one marker, and no undefined rounding.
    const double nan = std::nan(""), inf = HUGE_VAL;
    // NaN fails every comparison and infinity exceeds the limit, so both take the marker branch,
    // as does -1e300 by its magnitude.
    EXPECT_EQ(targetHash({{nan, 0, 0}}), targetHash({{inf, 0, 0}}));
    EXPECT_EQ(targetHash({{nan, 0, 0}}), targetHash({{-1e300, 0, 0}}));
    EXPECT_NE(targetHash({{nan, 0, 0}}), targetHash({{0, 0, 0}}));
    EXPECT_NE(targetHash({{nan, 0, 0}}), targetHash({{0, nan, 0}}));
}

TEST(RipTarget, OnlyAFolderDirectlyInsideTheCurvesFolderIsAQuadToneRIPTarget) {
    testing::TempDir root;
    RipContext ctx;
    ctx.paths.quadToneRIPRoot = root.path() / "QTR";
    ctx.paths.varnelRIPRoot = root.path() / "VarnelRIP";
    const fs::path curves = ctx.paths.quadToneCurvesFolder();
    fs::create_directories(curves / "QTR_Fixture");
    fs::create_directories(root.path() / "outside");
    fs::create_directories(root.path() / "x");
    // The link lies directly in the curves folder but leads out of it, so checking the name alone
    // would let it through.
    fs::create_directory_symlink(root.path() / "outside", curves / "Escape");
    std::ofstream(curves / "Plain") << "not a folder";
    // Opening a FIFO for reading can block until a writer appears, so the lookup has to turn it
    // down by its type.
    ASSERT_EQ(mkfifo((curves / "Fifo").c_str(), 0600), 0);

    const auto target = ripTarget(ctx, "QTR_Fixture");
    ASSERT_TRUE(target && std::holds_alternative<QuadToneRIPTarget>(*target));
    EXPECT_EQ(std::get<QuadToneRIPTarget>(*target).folder, curves / "QTR_Fixture");
    // The length 13 keeps the NUL and the x after the 11 letters of QTR_Fixture. A lookup that
    // stopped at the NUL, as C string calls do, would find the real folder.
    for (const std::string& name :
         std::vector<std::string>{"Missing", "../x", "../../outside", "a/b", ".", "..", "", "Escape", "Plain", "Fifo",
                                  std::string("QTR_Fixture\0x", 13)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ripTarget(ctx, name));
    }
}

TEST_F(PLMDomainTest, ADestroyedWindowHearsNothing) {
    {
        // The inner scope destroys the window before the posts. Their payloads are valid, so a
        // handler left registered would go on to use a dead domain; getting to the end without a
        // crash is the whole check.
        SheetLayoutViewController layout;
        layout.loadViewIfNeeded();
        ASSERT_TRUE(dynamic_cast<SheetLayoutPLMDomain*>(layout.domain()));
    }
    post(correctionCurveNotification, std::vector<double>{0, 100});
    post(colorInkArraysNotification, Ramps{target, target});
    post(didUpdatePredictorTargetNotification, target);
    post(kDidInstallQuadCurve, std::string("Gone"));
}

}  // namespace
}  // namespace palomir
