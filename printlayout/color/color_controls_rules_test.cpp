/*
 * Checks the widget-free colour rules, mostly with tables of inputs and expected results. Whole
 * CheckboxState and TicketColorFlags values are compared, so a wrong tool tip or an unwanted
 * change to the other flag fails a row as well. Expected texts are written out here instead of
 * being taken from the code under test. The locale test changes process-wide state and puts it
 * back at its end.
 */
#include "printlayout/color/color_controls_rules.h"

#include <gtest/gtest.h>

#include <clocale>

namespace palomir {
namespace {

using Intent = VarnelRenderingIntent;

TEST(ColorControlsRulesTest, TheIntentMenuAndItsHelpTexts) {
    std::vector<std::string> titles;
    for (const auto& item : renderingIntentMenu()) {
        titles.push_back(item.title);
        // The title is pushed first, so size minus one is the item's own index: 0 for the first, 3
        // for the last. An intent not found gives an empty optional and fails.
        EXPECT_EQ(renderingIntentPosition(item.intent), int(titles.size()) - 1);
    }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Relative Colorimetric", "Perceptual", "Saturation", "Absolute Colorimetric"}));
    // Looked up by intent, typos as the window has always shown them.
    EXPECT_EQ(renderingIntentHelp(Intent::relativeColorimetric),
              "Mainains in-gamut colors exactly, and clips out of gamut color to nearest printable color.");
    EXPECT_NE(renderingIntentHelp(Intent::perceptual).find("tones.For images"), std::string::npos);
}

TEST(ColorControlsRulesTest, BlackPointCompensationFollowsTheIntent) {
    const std::string relativeTip =
        "Scales the image's black to the paper's black instead of clipping everything darker than it. Leave it on "
        "unless you have a reason not to \u2014 off is how shadows block up.";
    const std::string absoluteTip =
        "Not available with Absolute Colorimetric: that intent reproduces measured values including the media "
        "black, so black point compensation would contradict it.";
    auto builtIn = [](const std::string& title) {
        return "Built into this intent: " + title +
               " already scales black to the destination in the profile's own tables, so there is nothing to switch "
               "here.";
    };
    // Where an intent overrides the flag, the row passes the opposite value: absolute must drop a
    // true, perceptual and saturation must raise a false.
    const struct {
        Intent intent;
        bool bpc, managed;
        CheckboxState expected;
    } cases[] = {
        {Intent::relativeColorimetric, true, true, {true, true, relativeTip}},
        {Intent::relativeColorimetric, false, true, {true, false, relativeTip}},
        {Intent::relativeColorimetric, true, false, {false, true, relativeTip}},  // state whatever the path
        {Intent::absoluteColorimetric, true, true, {false, false, absoluteTip}},
        {Intent::perceptual, false, true, {false, true, builtIn("Perceptual")}},
        {Intent::saturation, false, false, {false, true, builtIn("Saturation")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.intent)) + (c.managed ? " managed" : " other path"));
        EXPECT_EQ(blackPointCheckbox(c.intent, c.bpc, c.managed), c.expected);
    }
}

TEST(ColorControlsRulesTest, AdvancedBlackAndWhiteNeedsThePPDsChoiceAndACookedPath) {
    MediaPresetCapture::PPDColorModes abw;
    abw.blackAndWhite = "AdvancedBW";
    const MediaPresetCapture::PPDColorModes none;
    const std::string offeredTip =
        "Print through the driver's Advanced B&W Photo mode (Print Tool's Epson ABW). With an ABW ICC profile chosen "
        "under Application Managed, the image is converted through the profile first, then handed to the driver's "
        "own mode.";
    const std::string missingTip = "This printer's driver has no Advanced B&W mode.";
    // modes is a reference, so abw and none have to be declared before the table and outlive it.
    const struct {
        const MediaPresetCapture::PPDColorModes& modes;
        bool raw, flag;
        CheckboxState expected;
    } cases[] = {
        {abw, false, true, {true, true, offeredTip}},
        {abw, false, false, {true, false, offeredTip}},
        {abw, true, true, {false, false, offeredTip}},
        {none, false, true, {false, false, missingTip}},
    };
    for (const auto& c : cases) EXPECT_EQ(advancedBlackAndWhiteCheckbox(c.modes, c.raw, c.flag), c.expected);
}

TEST(ColorControlsRulesTest, TheTicketsColourModelSetsOnlyWhatThePrinterOffers) {
    MediaPresetCapture::PPDColorModes both;
    both.blackAndWhite = "AdvancedBW";
    both.calibration = "Calibration";
    MediaPresetCapture::PPDColorModes abwOnly;
    abwOnly.blackAndWhite = "AdvancedBW";
    const MediaPresetCapture::PPDColorModes none;
    // The last two values are the flags before and after, Advanced B&W first and Calibration Mode
    // second. The two choices differ, so one model matches at most one of them: in the first row
    // turning Advanced B&W on turns Calibration Mode off.
    const struct {
        const char* name;
        const MediaPresetCapture::PPDColorModes& modes;
        std::optional<std::string> colorModel;
        bool hasDomain;
        TicketColorFlags current, expected;
    } cases[] = {
        {"ABW model turns the flag on", both, "AdvancedBW", false, {false, true}, {true, false}},
        {"another model turns both off", both, "RGB", false, {true, true}, {false, false}},
        {"no model turns both off", both, std::nullopt, false, {true, true}, {false, false}},
        {"calibration model without a RIP side", both, "Calibration", false, {false, false}, {false, true}},
        {"a RIP side keeps Calibration Mode", both, "RGB", true, {true, true}, {false, true}},
        {"no ABW choice leaves the flag", none, "RGB", false, {true, true}, {true, true}},
        {"no calibration choice leaves the mode", abwOnly, "AdvancedBW", false, {false, true}, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintTicket ticket;
        // The key is written only when the row has a model, so nullopt tests a ticket without the
        // entry, not one with an empty model.
        if (c.colorModel) ticket.settings["ColorModel"] = *c.colorModel;
        EXPECT_EQ(colorFlagsFromTicket(c.modes, ticket, c.hasDomain, c.current), c.expected);
    }
}

TEST(ColorControlsRulesTest, ThePaperTitleReadsTheSameInEveryLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string restore = saved ? saved : "C";
    // German number format has a decimal comma, which would turn 8.5 into 8,5 if the title
    // followed the locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    PrintTicket letter;
    letter.paperName = "US Letter";
    // No size is set on this ticket, so the check also pins the default of 8.5 by 11 inches.
    EXPECT_EQ(paperPopupTitle(letter), "US Letter \u00b7 8.5 \u00d7 11 in");
    PrintTicket custom;
    // Sizes are in points, 72 to the inch: 144 / 72 is 2, and 216.5 / 72 is 3.00694, which four
    // significant digits round to 3.007.
    custom.paperSize = {144, 216.5};
    EXPECT_EQ(paperPopupTitle(custom), "Custom \u00b7 2 \u00d7 3.007 in");
    // A failed EXPECT does not leave the function, so this line is still reached. An ASSERT above
    // it could return with the changed locale in force.
    std::setlocale(LC_NUMERIC, restore.c_str());
}

}  // namespace
}  // namespace palomir
