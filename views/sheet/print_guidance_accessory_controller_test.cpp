/*
 * Pins the wording and the shape of the print guidance. A table of cases runs through the choice
 * of branch and compares heading, line count, tab word and summary; a second test compares single
 * lines word for word, finding them by index; a third checks the title, the cached view and how
 * its labels wrap. The expected texts are written out here instead of being taken from the code,
 * so an edit to the wording has to be made in both places.
 */
#include "views/sheet/print_guidance_accessory_controller.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "views/sheet/app_display_name.h"

namespace palomir {
namespace {

// One row of the table: the fields to set on the controller, then what guidance() must give. The
// rows are filled by position, so a new member means touching them all. name appears only in
// failure messages.
struct Case {
    const char* name;
    SheetOutputMode mode;
    std::optional<PixelColorMode> colour;
    bool varnel;
    std::optional<std::string> curve;
    bool preset;
    std::optional<std::string> profile;
    const char* heading;
    std::size_t lines;
    const char* tabWord;
    std::vector<std::pair<std::string, std::string>> summary;
};

TEST(PrintGuidanceAccessory, ContentFollowsTheColourPathThenTheOutputMode) {
    // Spelled out again because the constants in the implementation are private to that file. Both
    // colour modes must produce these same two values.
    const std::string vendor = "Vendor option (e.g. EPSON Color Controls) \u2014 not colour profiles";
    const std::string driver = "Color Mode: Off (No Color Adjustment)";
    // Several rows carry fields that should lose. The "unmanaged" row sets qtrPositive, the RIP
    // flag, a curve and a preset, and must still give the chart text, since the colour mode is
    // tested first. The rows with printerManagedRGB and grayGamma22 show the opposite: those modes
    // leave the decision to outputMode.
    const Case cases[] = {
        {"app-managed with profile",
         SheetOutputMode::positivePrint,
         PixelColorMode::appManagedRGB,
         false,
         {},
         false,
         "P900 Baryta",
         "Color managed by the app \u2014 don't convert twice",
         6,
         "Color Managed",
         {{"Color", "Converted by the app through P900 Baryta"}, {"Color Matching", vendor}, {"Driver color", driver}}},
        {"app-managed without",
         SheetOutputMode::negativeFilm,
         PixelColorMode::appManagedRGB,
         false,
         {},
         false,
         {},
         "Color managed by the app \u2014 don't convert twice",
         6,
         "Color Managed",
         {{"Color", "Converted by the app through the selected profile"},
          {"Color Matching", vendor},
          {"Driver color", driver}}},
        {"unmanaged",
         SheetOutputMode::qtrPositive,
         PixelColorMode::unmanagedDeviceRGB,
         true,
         "x",
         true,
         {},
         "No Color Management \u2014 profiling chart",
         5,
         "Calibration Chart",
         {{"Color", "None \u2014 raw device values (profiling chart)"},
          {"Color Matching", vendor},
          {"Driver color", driver}}},
        {"printer-managed positive",
         SheetOutputMode::positivePrint,
         PixelColorMode::printerManagedRGB,
         false,
         {},
         false,
         {},
         "Direct positive printing",
         1,
         "Positive Print",
         {{"Output", "Direct positive \u2014 sent exactly as composed"}}},
        {"negative",
         SheetOutputMode::negativeFilm,
         std::nullopt,
         false,
         {},
         false,
         {},
         "Frozen print path \u2014 match your calibration",
         6,
         "Digital Negative",
         {{"Color mode",
           "The setting you calibrated with (Off / vendor color / ABW \u2014 set in the printer's panes)"},
          {"Media & quality", "Must match the calibration print exactly"}}},
        {"VarnelRIP preset",
         SheetOutputMode::qtrPositive,
         PixelColorMode::grayGamma22,
         true,
         "Warm Baryta",
         true,
         {},
         "Printing through VarnelRIP",
         8,
         "VarnelRIP",
         {{"Printer", "The VarnelRIP queue"}, {"Profile", "Warm Baryta"}}},
        {"VarnelRIP name",
         SheetOutputMode::qtrPositive,
         std::nullopt,
         true,
         "Warm Baryta",
         false,
         {},
         "Printing through VarnelRIP",
         8,
         "VarnelRIP",
         {{"Printer", "The VarnelRIP queue"}, {"Profile", "Warm Baryta"}}},
        {"VarnelRIP nothing",
         SheetOutputMode::qtrPositive,
         std::nullopt,
         true,
         {},
         false,
         {},
         "Printing through VarnelRIP",
         8,
         "VarnelRIP",
         {{"Printer", "The VarnelRIP queue"}, {"Profile", "The installed VarnelChrome Profile for this paper/toning"}}},
        {"QTR preset",
         SheetOutputMode::qtrPositive,
         std::nullopt,
         false,
         "Selenium",
         true,
         {},
         "Printing through QuadToneRIP",
         7,
         "QuadToneRIP",
         {{"Printer", "The QuadToneRIP (Quad\u2026) queue"}, {"Curve", "Selenium"}}},
        {"QTR name",
         SheetOutputMode::qtrPositive,
         std::nullopt,
         false,
         "Selenium",
         false,
         {},
         "Printing through QuadToneRIP",
         7,
         "QuadToneRIP",
         {{"Printer", "The QuadToneRIP (Quad\u2026) queue"}, {"Curve", "Selenium"}}},
        {"QTR nothing",
         SheetOutputMode::qtrPositive,
         std::nullopt,
         false,
         {},
         false,
         {},
         "Printing through QuadToneRIP",
         7,
         "QuadToneRIP",
         {{"Printer", "The QuadToneRIP (Quad\u2026) queue"}, {"Curve", "The installed quad for this paper/toning"}}},
    };
    // A fresh controller for each row keeps fields from leaking into the next. EXPECT, unlike
    // ASSERT, lets the loop go on, so one run reports all the rows that fail.
    for (const Case& c : cases) {
        PrintGuidanceAccessoryController a;
        a.outputMode = c.mode;
        a.pixelColorMode = c.colour;
        a.isVarnelRIP = c.varnel;
        a.quadCurveName = c.curve;
        a.curvePreset = c.preset;
        a.colorProfileName = c.profile;
        const PrintGuidance g = a.guidance();
        EXPECT_EQ(g.heading, c.heading) << c.name;
        // Only the number of lines is compared here. It catches a dropped or added entry, which
        // would also shift the indices used in the next test.
        EXPECT_EQ(g.lines.size(), c.lines) << c.name;
        EXPECT_EQ(g.tabWord, c.tabWord) << c.name;
        // Asks through the public override instead of g.summaryItems, so the forwarding is covered
        // too. Pairs are compared in order.
        EXPECT_EQ(a.localizedSummaryItems(), c.summary) << c.name;
        EXPECT_TRUE(a.keyPathsForValuesAffectingPreview().empty());
    }

    // A plain printer is named as what it is, not as a QuadToneRIP queue.
    PrintGuidanceAccessoryController plain;
    // isVarnelRIP stays false, which leads to the branch that reads plainPrinterName. The curve
    // entry must not be affected by it.
    plain.outputMode = SheetOutputMode::qtrPositive;
    plain.quadCurveName = "Selenium";
    plain.plainPrinterName = "Office Laser";
    EXPECT_EQ(plain.localizedSummaryItems(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Printer", "\u201cOffice Laser\u201d \u2014 not a RIP printer"}, {"Curve", "Selenium"}}));
}

// The table cannot tell a preset curve from a merely named one, because both give the same summary
// and line count. The difference lies in the wording of one line, so that line is compared in full
// here.
TEST(PrintGuidanceAccessory, CurveProfileAndPlatformWordLinesAreExact) {
    PrintGuidanceAccessoryController qtr;
    qtr.outputMode = SheetOutputMode::qtrPositive;
    qtr.quadCurveName = "Selenium";
    // Index 2 is the curve entry: the introduction and the printer entry come before it.
    EXPECT_EQ(qtr.guidance().lines[2],
              "\u2022  Curve: select \"Selenium\" in the QuadToneRIP pane (Printer Features / Curve 1)");
    // The same controller is changed step by step, which works because guidance() keeps nothing
    // between calls.
    qtr.curvePreset = true;
    EXPECT_EQ(qtr.guidance().lines[2],
              "\u2022  Curve: Curve 1 is pre-set to \"Selenium\" as this printer's default \u2014 just confirm it's "
              "selected in the QuadToneRIP pane (Printer Features / Curve 1)");
    // curvePreset is still true here. Without a name the text must fall back to the general
    // wording instead of quoting nothing.
    qtr.quadCurveName.reset();
    EXPECT_EQ(qtr.guidance().lines[2],
              "\u2022  Curve: select the quad you installed in the QuadToneRIP pane (Printer Features / Curve 1)");

    PrintGuidanceAccessoryController varnel;
    varnel.outputMode = SheetOutputMode::qtrPositive;
    varnel.isVarnelRIP = true;
    varnel.quadCurveName = "Warm";
    varnel.curvePreset = true;
    const auto v = varnel.guidance().lines;
    EXPECT_EQ(v[2],
              "\u2022  Profile: \"Warm\" is pre-set as this queue's default \u2014 just confirm it's selected "
              "in the Printer Features pane (Profile)");
    // Index 6 is the last bullet, just before the closing sentence about a profile that is not
    // listed.
    EXPECT_EQ(v[6],
              "\u2022  Color Matching: VarnelRIP (pre-set when the queue offers it) \u2014 never colour "
              "profiles, which would convert the gray before the profile's curves see it");

    PrintGuidanceAccessoryController managed;
    managed.pixelColorMode = PixelColorMode::appManagedRGB;
    // The same advice sits at index 2 here but at index 1 for the chart below: this list puts the
    // converted-sheet and no-preview entries before it, the chart only its introduction.
    EXPECT_NE(managed.guidance().lines[2].find("\u2014 NOT colour profiles. A colour profile selection is the one "
                                               "setting"),
              std::string::npos);
    PrintGuidanceAccessoryController chart;
    chart.pixelColorMode = PixelColorMode::unmanagedDeviceRGB;
    EXPECT_NE(chart.guidance().lines[1].find("\u2014 NOT colour profiles. Colour profiles convert the chart"),
              std::string::npos);
    // No field is set, so this also pins the default, negativeFilm without a colour mode.
    PrintGuidanceAccessoryController negative;
    const auto n = negative.guidance().lines;
    EXPECT_EQ(n[1],
              "\u2022  Color mode: the exact setting you calibrated with (Off, colour profiles, vendor color, or "
              "ABW \u2014 all valid when frozen)");
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix; the rest of the line is left open.
    EXPECT_EQ(n[4].rfind("\u2022  Driverless (IPP Everywhere) queues work as a last resort", 0), 0u);
}

TEST(PrintGuidanceAccessory, TitleAndView) {
    // The display name is global to the application, so it is put back right after the title has
    // been read.
    const QString saved = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Palomir-Pro v2.1"));
    PrintGuidanceAccessoryController a;
    // The version part of the display name must not show up in the tab title.
    EXPECT_EQ(a.title(), "Palomir-Pro \u00b7 Digital Negative");
    QGuiApplication::setApplicationDisplayName(saved);
    EXPECT_EQ(displayNameWithoutVersion("  Palomir-Pro v2.1 "), "Palomir-Pro");
    // A name that consists only of a version is kept, since stripping it would leave nothing. A
    // blank name, tested next, becomes "Print".
    EXPECT_EQ(displayNameWithoutVersion("v2"), "v2");
    EXPECT_EQ(displayNameWithoutVersion("   "), "Print");

    QWidget* view = a.accessoryView();
    ASSERT_TRUE(view);
    EXPECT_EQ(a.accessoryView(), view);  // made once
    EXPECT_EQ(view->width(), 410);
    EXPECT_EQ(view->height(), 230);
    auto* layout = qobject_cast<QVBoxLayout*>(view->layout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->spacing(), 6);
    EXPECT_EQ(layout->contentsMargins(), QMargins(14, 12, 14, 12));
    const auto labels = view->findChildren<QLabel*>();
    // One heading and the six lines of the negative text. The labels come in the order they were
    // added, so index 0 is the heading and index 1 the introduction.
    ASSERT_EQ(labels.size(), 7);
    EXPECT_TRUE(labels[0]->font().bold());
    EXPECT_EQ(labels[0]->font().pointSize(), 12);
    EXPECT_EQ(labels[1]->font().pointSize(), 11);
    EXPECT_TRUE(labels[1]->wordWrap());
    // Wrapping at 380 at the least, then as wide as the tab: the same text takes fewer lines.
    view->layout()->activate();
    EXPECT_GE(labels[1]->width(), 380);
    // The two side margins of 14 take 28, which leaves 382 of the 410.
    EXPECT_LE(labels[1]->width(), 410 - 28);
    // Taken before the layout is widened, as the value to compare with below.
    const int narrowHeight = labels[1]->heightForWidth(labels[1]->width());
    view->layout()->setGeometry(QRect(0, 0, 700, 440));  // the print panel's tab
    // 700 less the margins is 672. At that width the same text needs fewer lines, so its height
    // must come out smaller than before.
    EXPECT_EQ(labels[1]->width(), 700 - 28);
    EXPECT_LT(labels[1]->heightForWidth(labels[1]->width()), narrowHeight);
}

}  // namespace
}  // namespace palomir
