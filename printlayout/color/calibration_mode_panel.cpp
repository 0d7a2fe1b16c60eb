// Calibration Mode: its box, when it is offered, the warning before it turns on, the switch
// itself, the embedded-profile warnings and the rules for images just added to the sheet.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/settings.h"
#include "platform/ui/qt_text.h"
#include "printlayout/color/calibration_mode_panel.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printlayout/window/sheet_layout_domain_integrating.h"
#include "printlayout/window/test_chart_recognition.h"
#include "rip/printer_directory.h"
#include "store/media_preset_capture.h"

namespace palomir {

namespace {

// Settings keys for the two "Don't show this again" boxes, kept apart so that silencing one
// warning leaves the other. Renaming a key would forget the user's choice.
constexpr const char* kSuppressModeWarning = "SuppressCalibrationModeWarning";
constexpr const char* kSuppressTaggedWarning = "SuppressCalibrationTaggedImageWarning";

// Any driver kind other than `standard` counts as a RIP, so a kind added later would be offered
// calibration mode too.
bool isRIPCapable(const PrintTicket& ticket) {
    return PrinterDirectory::shared().classify(MediaPresetCapture::printerType(ticket)).kind !=
           PrinterDriverKind::Case::standard;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    // The separator goes before each item but the first: "a" and "b" with ", " give "a, b", and an
    // empty list gives an empty text.
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

}  // namespace

// Judges from the cache alone: an image without an entry is skipped and counts as not grayscale,
// so the answer may change once the entry exists. One grayscale image is enough.
bool CalibrationModePanel::sheetHasGrayscaleImage() const {
    for (const PlacedImage& image : window_.sheetView().document().images) {
        const auto entry = window_.cache()->lookup(image.sourceURL.path());
        if (!entry) continue;
        std::string model = entry->colorModel.value_or("");
        // The unsigned char parameter matters, since std::tolower is undefined for negative
        // values, which a plain char can hold.
        std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return std::tolower(c); });
        // An image stored in another colour model still counts when its entry is marked neutral.
        if (model == "gray" || entry->isNeutral) return true;
    }
    return false;
}

std::vector<std::string> CalibrationModePanel::imagesWithEmbeddedProfiles() const {
    std::vector<URL> urls;
    for (const PlacedImage& image : window_.sheetView().document().images) urls.push_back(image.sourceURL);
    return embeddedProfileEntries(urls);
}

// Yields entries such as "scan.tif (sRGB)". Images without a cache entry or a profile name are
// left out, and a file listed twice appears twice.
std::vector<std::string> CalibrationModePanel::embeddedProfileEntries(const std::vector<URL>& urls) const {
    std::vector<std::string> entries;
    for (const URL& url : urls)
        if (auto entry = window_.cache()->lookup(url.path()); entry && entry->embeddedProfileName)
            entries.push_back(url.path().filename().string() + " (" + *entry->embeddedProfileName + ")");
    return entries;
}

CalibrationModePanel::CalibrationModePanel(PrintLayoutPanelHost& window, QWidget* parent) : window_(window) {
    calibrationModeCheckbox_ = new QCheckBox(tr("Calibration Mode"), parent);
    // `clicked` fires for the user's action but not for setChecked, so the code below can set the
    // box without starting the confirmation again.
    connect(calibrationModeCheckbox_, &QCheckBox::clicked, this, [this](bool on) { calibrationModeChanged(on); });
}

// Brings the box in line with the printer and the document, and may itself switch the mode off.
// The result says whether the printer is RIP capable, not whether the box is shown.
bool CalibrationModePanel::refreshCalibrationModeBox(bool colorPopUpHidden) {
    const SheetLayout layout = window_.sheetView().document().layout;
    const bool ripCapable = isRIPCapable(window_.printInfo());
    // All three must hold: a RIP printer, unmanaged colour or a hidden colour pop-up, and an
    // output other than negative film.
    const bool available = ripCapable &&
                           (layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB || colorPopUpHidden) &&
                           layout.outputMode != SheetOutputMode::negativeFilm;
    const bool grayscale = sheetHasGrayscaleImage();
    // Happens before the box is set, so a grayscale image arriving on a calibration sheet ends the
    // mode itself and not just its tick.
    if (grayscale && layout.ripCalibration) setCalibrationMode(false);
    calibrationModeCheckbox_->setHidden(!available);
    // Unavailable hides the box, whereas a grayscale image only disables it, so that the tooltip
    // can tell the user why.
    calibrationModeCheckbox_->setEnabled(available && !grayscale);
    // Reads the document afresh, because `layout` is a copy taken before the mode may have been
    // switched off above.
    calibrationModeCheckbox_->setChecked(available && !grayscale &&
                                         window_.sheetView().document().layout.ripCalibration);
    calibrationModeCheckbox_->setToolTip(
        grayscale ? tr("Not for a grayscale image: calibration mode prints each channel of an ink-separation "
                       "target straight to an ink. Print a grayscale image through the curve instead.")
                  : tr("Print an ink-separation or encoded-quad target in the RIP's calibration mode \u2014 raw "
                       "channel data, no curve, no color management."));
    return ripCapable;
}

// By now the click has already changed the box. Switching off needs no question; switching on goes
// through confirmCalibrationMode, and a refusal has to take the tick back.
void CalibrationModePanel::calibrationModeChanged(bool on) {
    if (!on) {
        setCalibrationMode(false);
        return;
    }
    if (confirmCalibrationMode()) {
        setCalibrationMode(true);
    } else {
        calibrationModeCheckbox_->setChecked(false);
    }
}

// Returns true at once when the user has silenced the warning. With no alert service to ask
// through, the answer is no, so the mode doesn't turn on unconfirmed.
bool CalibrationModePanel::confirmCalibrationMode() {
    if (Settings::shared().getBool(kSuppressModeWarning).value_or(false)) return true;
    AlertService* alerts = AlertService::current();
    if (!alerts) return false;
    std::string info =
        "The image on the sheet must be an UNMANAGED ink-separation target: no embedded profile, no correction, no "
        "curve. The RIP's calibration mode sends each channel straight to an ink \u2014 an ordinary photograph "
        "printed this way is wasted paper.";
    if (const auto tagged = imagesWithEmbeddedProfiles(); !tagged.empty())
        info += "\n\nOn the sheet now with an embedded profile: " + joined(tagged, ", ");
    Alert alert{
        AlertStyle::warning, "Calibration Mode prints raw ink data.", info, {"Turn On Calibration Mode", "Cancel"}};
    alert.checkbox = AlertCheckbox{"Don't show this again", false};
    const AlertResponse response = alerts->run(alert);
    if (response.checkboxOn) Settings::shared().setBool(kSuppressModeWarning, true);
    // The index into the button list above, where 0 is "Turn On Calibration Mode"; reordering the
    // buttons would change what this means.
    return response.button == 0;
}

// Takes one of two routes. With a domain, the domain carries out the change and nothing below
// runs; without one, the document and the print settings are changed here and the window is
// refreshed.
void CalibrationModePanel::setCalibrationMode(bool on) {
    if (SheetLayoutDomainIntegrating* d = window_.domain()) {
        // The domain must be in the positive output mode before calibration starts; switching off
        // leaves the output mode alone.
        if (on && window_.sheetView().document().layout.outputMode != SheetOutputMode::qtrPositive)
            window_.applyOutputMode(SheetOutputMode::qtrPositive);
        d->setCalibrationMode(on);
        return;
    }
    // Switching on also forces unmanaged colour. Switching off clears just the flag, so colour
    // stays unmanaged until something else changes it.
    window_.sheetView().modifyDocument([on](SheetDocument& d) {
        d.layout.ripCalibration = on;
        if (on) d.layout.pixelColorMode = PixelColorMode::unmanagedDeviceRGB;
    });
    MediaPresetCapture::applyCalibrationMode(on, window_.printInfo(), window_.printInfo().printerName.value_or(""));
    // The refreshes follow both changes, so that controls, labels and canvas are updated with the
    // new state in place.
    window_.updateColorControlsEnabling();
    window_.refreshPrintConditionsLabel();
    window_.sheetView().setNeedsDisplay();
    window_.refreshStatusLine();
}

// Works in two steps: a test chart among the added images turns colour management off for the
// whole sheet, then an ink-separation target may also turn calibration mode on. A sheet that is
// already unmanaged leaves early and gets neither step.
void CalibrationModePanel::applyAutoSettingsForAddedImages(const std::vector<URL>& urls) {
    if (!VarnelFeatureSet::current().chartsPrintUnmanaged) return;
    if (window_.sheetView().document().layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB || urls.empty())
        return;
    // One chart among ordinary images suffices, and the first one found gives its name to the
    // status text.
    const auto chart = std::find_if(urls.begin(), urls.end(), [](const URL& url) { return isTestChart(url.path()); });
    if (chart == urls.end()) return;
    window_.sheetView().modifyDocument(
        [](SheetDocument& d) { d.layout.pixelColorMode = PixelColorMode::unmanagedDeviceRGB; });
    window_.updateColorControlsEnabling();
    window_.refreshPrintConditionsLabel();
    window_.sheetView().setNeedsDisplay();
    window_.refreshStatusLine();
    window_.showStatusText(("\u201c" + chart->path().stem().string() +
                            "\u201d is a test chart \u2014 Color Management set to Off (No Color "
                            "Management) so it prints raw device values"));
    // The second step is just for sheets without a domain, not yet in calibration mode and on a
    // RIP printer.
    if (window_.domain() || window_.sheetView().document().layout.ripCalibration || !isRIPCapable(window_.printInfo()))
        return;
    // Searches all the added images again, since the ink-separation target need not be the chart
    // found above. The first match settles it.
    for (const URL& url : urls) {
        const std::string name = url.path().stem().string();
        if (!isInkSeparationChartName(name)) continue;
        // Goes around confirmCalibrationMode, so no question appears; the status text tells the
        // user what was switched on.
        setCalibrationMode(true);
        window_.showStatusText(("\u201c" + name +
                                "\u201d is an ink-separation target \u2014 Calibration Mode on (unmanaged; "
                                "prints in the RIP's calibration mode with no curve)"));
        return;
    }
}

// Looks at the given images, not the whole sheet, and only informs: the mode stays on whatever the
// user answers. It does nothing when the mode is off, the warning is silenced or no image has a
// known profile.
void CalibrationModePanel::warnEmbeddedProfilesInCalibration(const std::vector<URL>& urls) {
    if (!window_.sheetView().document().layout.ripCalibration) return;
    if (Settings::shared().getBool(kSuppressTaggedWarning).value_or(false)) return;
    const std::vector<std::string> tagged = embeddedProfileEntries(urls);
    if (tagged.empty()) return;
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    Alert alert{
        AlertStyle::warning,
        tagged.size() == 1 ? "This image carries an embedded profile." : "These images carry embedded profiles.",
        "Calibration Mode is on, and a calibration target should be untagged. An embedded profile suggests "
        "this is not a raw ink-separation target, or that it was re-saved through a color-managed app. Check "
        "the file before printing.\n\n" +
            joined(tagged, "\n"),
        {"OK"}};
    alert.checkbox = AlertCheckbox{"Don't show this again", false};
    if (alerts->run(alert).checkboxOn) Settings::shared().setBool(kSuppressTaggedWarning, true);
}

}  // namespace palomir
