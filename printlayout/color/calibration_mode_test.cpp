/*
 * Opens a print layout through the fixture, points its ticket at a RIP queue and reads the results
 * back from the check boxes, the sheet document, the status label and the recorded alerts. Steps
 * that change the ticket or the document directly call a refresh before they check a widget. Alert
 * answers are queued before the action that raises the alert. The last test uses the plain fixture
 * and covers the colour path popup instead.
 */
#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "platform/foundation/settings.h"
#include "printlayout/color/color_path_panel.h"

namespace palomir {
namespace {

// Registered while statics are initialised, so the environment is in place before the tests run.
// GoogleTest owns the object, and the pointer is not read.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using testing::PrintLayoutTest;

class CalibrationModeTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        layout = openLayout();
        // A fatal failure here makes GoogleTest skip the test body, so the tests use layout
        // without a null check.
        ASSERT_TRUE(layout);
        useQuadToneRIP();
    }
    void useQuadToneRIP() {
        layout->printInfo().printerType = "Epson P900 QuadToneRIP";
        layout->refreshStatusLine();
    }

    SheetLayoutViewController* layout = nullptr;
};

TEST_F(CalibrationModeTest, IsOfferedForRIPQueuesOutsideNegativeFilm) {
    struct Case {
        const char* printerType;
        SheetOutputMode mode;
        bool offered;
    };
    // The box needs both conditions: the RIP queue loses it under negativeFilm, and the inkjet
    // lacks it even for a positive print.
    const Case cases[] = {
        {"Epson P900 QuadToneRIP", SheetOutputMode::positivePrint, true},
        {"Epson P900 QuadToneRIP", SheetOutputMode::qtrPositive, true},
        {"Epson P900 QuadToneRIP", SheetOutputMode::negativeFilm, false},
        {"Generic Inkjet", SheetOutputMode::positivePrint, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printerType);
        layout->printInfo().printerType = c.printerType;
        layout->sheetView().modifyDocument([&](SheetDocument& d) { d.layout.outputMode = c.mode; });
        layout->refreshStatusLine();
        // isHidden() reads the widget's own state, so the answer does not depend on the window
        // being on screen.
        EXPECT_EQ(!layout->calibrationModeCheckbox()->isHidden(), c.offered);
        // Advanced B&W goes by the printer type alone here, so it stays hidden in the negativeFilm
        // row too. The std::string makes this a comparison of text instead of addresses.
        EXPECT_EQ(layout->colorPath().advancedBWCheckbox()->isHidden(), std::string(c.printerType) != "Generic Inkjet");
    }
}

TEST_F(CalibrationModeTest, TheWarningAndItsSuppression) {
    // "Cancel" with the box checked: still off, but the warning will not come again.
    alerts->enqueueResponse(1, {}, true);
    layout->calibrationModeCheckbox()->click();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.messageText, "Calibration Mode prints raw ink data.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Turn On Calibration Mode", "Cancel"}));
    ASSERT_TRUE(alert.checkbox);
    EXPECT_EQ(alert.checkbox->title, "Don't show this again");
    EXPECT_FALSE(layout->calibrationModeCheckbox()->isChecked());
    EXPECT_FALSE(layout->sheetView().document().layout.ripCalibration);
    EXPECT_TRUE(Settings::shared().getBool("SuppressCalibrationModeWarning").value_or(false));

    // No answer is queued for this click: the alert count staying at 1 shows that the stored
    // setting skips the warning.
    layout->calibrationModeCheckbox()->click();
    EXPECT_EQ(alerts->alerts().size(), 1u);
    // A reference into the live document, so the checks after the third click read the new state
    // through it.
    const SheetLayout& sheet = layout->sheetView().document().layout;
    EXPECT_TRUE(sheet.ripCalibration);
    EXPECT_EQ(sheet.pixelColorMode, PixelColorMode::unmanagedDeviceRGB);
    EXPECT_NE(layout->statusLabel()->text().toStdString().find("Calibration Mode (RIP calibration, no curve)"),
              std::string::npos);

    // Off again without a RIP side: the colour path stays unmanaged.
    layout->calibrationModeCheckbox()->click();
    EXPECT_FALSE(sheet.ripCalibration);
    EXPECT_EQ(sheet.pixelColorMode, PixelColorMode::unmanagedDeviceRGB);
}

TEST_F(CalibrationModeTest, TaggedImagesAreNamedAndAGreyImageTurnsTheModeOff) {
    // Called directly, the switch skips the warning a click brings, so the single alert counted
    // below is the embedded-profile one.
    layout->calibration().setCalibrationMode(true);
    alerts->enqueueResponse(0);
    addAndWait(*layout, {image("red.tif", 300, 200, 90, true), image("green.tif", 300, 200, 160, true)});
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "These images carry embedded profiles.");
    const std::string& text = alerts->alerts()[0].informativeText;
    // The entries follow a blank line, one to a line in the order added. The profile name inside
    // the parentheses is left open.
    EXPECT_NE(text.find("Check the file before printing.\n\nred.tif ("), std::string::npos) << text;
    EXPECT_NE(text.find(")\ngreen.tif ("), std::string::npos) << text;
    EXPECT_TRUE(layout->sheetView().document().layout.ripCalibration);
    EXPECT_NE(layout->statusLabel()->text().toStdString().find("\u26a0\ufe0e embedded profile on red.tif ("),
              std::string::npos);

    alerts->enqueueResponse(0);
    addAndWait(*layout, {image("grey.tif", 300, 200, 128)});
    layout->refreshStatusLine();
    EXPECT_FALSE(layout->sheetView().document().layout.ripCalibration);
    QAbstractButton* box = layout->calibrationModeCheckbox();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    // rfind from position 0 can match at the start only, so a result of 0 means the tool tip
    // begins with this text.
    EXPECT_EQ(box->toolTip().toStdString().rfind("Not for a grayscale image", 0), 0u);
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

TEST_F(PrintLayoutTest, TheColourControlsFollowThePath) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    QComboBox* popup = layout->colorPath().colorModePopUp();
    ASSERT_GE(popup->count(), 3);
    EXPECT_EQ(popup->itemText(0).toStdString(), "Grayscale");

    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
        d.layout.colorProfilePath.reset();
    });
    layout->updateColorControlsEnabling();
    EXPECT_EQ(popup->currentIndex(), 0);  // no path: the entry without one

    // The handler takes the popup's row. It is called without a user moving the popup, so the
    // index checked below must have been set by the code.
    layout->colorPath().colorModeChanged(2);
    const SheetLayout& sheet = layout->sheetView().document().layout;
    EXPECT_EQ(sheet.pixelColorMode, PixelColorMode::unmanagedDeviceRGB);
    EXPECT_EQ(popup->currentIndex(), 2);
    EXPECT_FALSE(layout->colorPath().colorIntentPopUp()->isEnabled());
    layout->colorPath().colorModeChanged(1);
    EXPECT_EQ(sheet.pixelColorMode, PixelColorMode::printerManagedRGB);
}

}  // namespace
}  // namespace palomir
