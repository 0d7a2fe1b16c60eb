/*
 * Turns the fields that describe one print into checklist text and shows it as a column of labels.
 * guidance() does the choosing: pixelColorMode is tested first and two of its values settle the
 * answer; otherwise outputMode decides, with isVarnelRIP splitting the qtrPositive case. title()
 * and localizedSummaryItems() call guidance() afresh, so they follow later field changes, while
 * accessoryView() reads it once and keeps the labels it made. The fields therefore have to be set
 * before the first accessoryView() call.
 */
#include "views/sheet/print_guidance_accessory_controller.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/qt_text.h"
#include "views/sheet/app_display_name.h"

namespace palomir {

namespace {

// Marks the checklist items. Sentences that introduce or close a list go without it, which sets
// them apart in plain-text labels.
const std::string kBullet = "\u2022  ";
// Shared by the summaries of both colour branches, so the two cannot drift apart.
const std::string kVendorMatching = "Vendor option (e.g. EPSON Color Controls) \u2014 not colour profiles";
const std::string kDriverColour = "Color Mode: Off (No Color Adjustment)";

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// view_ is a QPointer: if a parent widget has already destroyed the view, it reads null here and
// the delete does nothing. If the view still exists, deleting it also takes it out of its parent.
PrintGuidanceAccessoryController::~PrintGuidanceAccessoryController() { delete view_; }

// Works from the fields alone and stores nothing, so it can be called as often as needed and
// reflects the fields as they stand at that moment.
PrintGuidance PrintGuidanceAccessoryController::guidance() const {
    PrintGuidance g;
    // An unset pixelColorMode compares unequal to both modes tested here and falls through to the
    // switch on outputMode, as does printerManagedRGB. A match returns at once, so a profiling
    // chart gets the chart text even when outputMode is qtrPositive and a curve name is set.
    if (pixelColorMode == PixelColorMode::appManagedRGB) {
        g.heading = "Color managed by the app \u2014 don't convert twice";
        // The profile name is optional. Both wordings fill the same first entry, so the list has
        // six entries either way and the Color Matching item stays at index 2.
        g.lines = {colorProfileName
                       ? kBullet + "The app converted this sheet through " + quoted(*colorProfileName) +
                             ". Nothing else should convert it."
                       : kBullet + "The app already converted this sheet through the selected printer profile.",
                   kBullet +
                       "This dialog shows no preview for this mode: the sheet is packaged as printer-ready ink "
                       "values, which a screen preview cannot display honestly. Use the layout window's Softproof "
                       "view to judge the print.",
                   kBullet +
                       "Color Matching: choose the printer VENDOR's option (e.g. EPSON Color Controls) \u2014 NOT "
                       "colour profiles. A colour profile selection is the one setting that would still convert "
                       "this sheet on its way to the printer.",
                   kBullet +
                       "Printer color settings (the driver's Color / Print Settings pane): Color Mode Off (No "
                       "Color Adjustment). That switches the vendor's own correction off, completing the path.",
                   kBullet +
                       "Media type, quality, resolution: the settings the profile was built for \u2014 the profile "
                       "is only valid for that combination.",
                   "Save these as a Media Preset once they are right: the print is only as repeatable as the settings "
                   "behind it."};
        g.tabWord = "Color Managed";
        // Each pair is a label and its value. The profile name stands unquoted here, unlike in the
        // checklist above.
        g.summaryItems = {{"Color", colorProfileName ? "Converted by the app through " + *colorProfileName
                                                     : "Converted by the app through the selected profile"},
                          {"Color Matching", kVendorMatching},
                          {"Driver color", kDriverColour}};
        return g;
    }
    if (pixelColorMode == PixelColorMode::unmanagedDeviceRGB) {
        g.heading = "No Color Management \u2014 profiling chart";
        // The opening sentence promises two dialog settings, and the two bullets right after it
        // are those two. Keep the count and the order in step when editing.
        g.lines = {
            "The app sends RAW device values (no edits, no marks, nearest-neighbor). The values leave the app "
            "untouched \u2014 two dialog settings decide whether they reach the printer that way:",
            kBullet + "Color Matching: if this pane is greyed out (" + quoted("handled by application") +
                "), it is already correct. If it is still selectable, choose the printer VENDOR's option (e.g. "
                "EPSON Color Controls) \u2014 NOT colour profiles. Colour profiles convert the chart through the "
                "selected profile; the vendor option hands the values to the driver unchanged.",
            kBullet +
                "Printer color settings (the driver's Print Settings / Color pane): set Color Mode to Off "
                "(No Color Adjustment). That switches the vendor's own correction off, completing the raw "
                "path.",
            kBullet +
                "Media type, quality, resolution: EXACTLY the settings you are profiling \u2014 the profile "
                "is only valid for this combination.",
            "Record these settings (save them as a Media Preset) \u2014 every print through the finished profile "
            "must use the same ones."};
        g.tabWord = "Calibration Chart";
        g.summaryItems = {{"Color", "None \u2014 raw device values (profiling chart)"},
                          {"Color Matching", kVendorMatching},
                          {"Driver color", kDriverColour}};
        return g;
    }
    // Each case fills all four parts of g, because the heading, the tab title and the summary are
    // read from the same result.
    switch (outputMode) {
    case SheetOutputMode::negativeFilm:
        g.heading = "Frozen print path \u2014 match your calibration";
        // This text prescribes no particular driver setting, unlike the colour branches above. It
        // asks for whatever the calibration target was printed with, because the correction curve
        // holds for that one path.
        g.lines = {"The correction curve linearizes ONE exact print path. Any driver configuration works \u2014 " +
                       quoted("No Color Adjustment") + ", " + quoted("Printer Manages Colors") +
                       ", or Epson Advanced B&W \u2014 as long as this print uses the SAME settings the calibration "
                       "target was printed with:",
                   kBullet +
                       "Color mode: the exact setting you calibrated with (Off, colour profiles, vendor color, or "
                       "ABW \u2014 all valid when frozen)",
                   kBullet + "Media type: the calibrated setting (e.g. a premium glossy as the film stand-in)",
                   kBullet + "Print quality / resolution: the calibrated setting",
                   kBullet +
                       "Driverless (IPP Everywhere) queues work as a last resort, but expose very few of these "
                       "settings \u2014 prefer the manufacturer driver for full control",
                   "Changing ANY of these invalidates the linearization until you recalibrate through the new "
                   "settings."};
        g.tabWord = "Digital Negative";
        g.summaryItems = {
            {"Color mode",
             "The setting you calibrated with (Off / vendor color / ABW \u2014 set in the printer's panes)"},
            {"Media & quality", "Must match the calibration print exactly"}};
        break;
    case SheetOutputMode::qtrPositive:
        // The flag alone picks the branch. plainPrinterName is read only in the other one.
        if (isVarnelRIP) {
            g.heading = "Printing through VarnelRIP";
            // Three wordings, from most to least known. A preset curve with a name, say "Warm",
            // only needs confirming; a name without a preset has to be selected by hand; without a
            // name the text points to the installed profile. curvePreset on its own is not enough,
            // since there would be no name to quote.
            const std::string profile =
                curvePreset && quadCurveName
                    ? kBullet + "Profile: " + quoted(*quadCurveName) +
                          " is pre-set as this queue's default \u2014 just confirm it's selected in the Printer "
                          "Features pane (Profile)"
                : quadCurveName
                    ? kBullet + "Profile: select " + quoted(*quadCurveName) + " in the Printer Features pane (Profile)"
                    : kBullet + "Profile: select the profile you installed in the Printer Features pane (Profile)";
            // The profile item is the third entry in all three wordings, so the list has eight
            // entries whatever is known about the profile.
            g.lines = {
                "The toning correction lives in the installed VarnelChrome Profile (.vcp) \u2014 the image itself "
                "is sent as straight grayscale. In this dialog:",
                kBullet + "Printer: your VarnelRIP queue (not the vendor driver)",
                profile,
                kBullet +
                    "Paper Feed: for roll printers, choose the roll and cut option in the Printer Features "
                    "pane \u2014 the app doesn't set this",
                kBullet +
                    "Resolution: the resolution the profile was made at \u2014 the driver warns when a print "
                    "uses another one",
                kBullet + "Print Mode: 16-bit Grayscale (pre-set to match the sheet's output depth)",
                kBullet +
                    "Color Matching: VarnelRIP (pre-set when the queue offers it) \u2014 never colour "
                    "profiles, which would convert the gray before the profile's curves see it",
                "If the profile isn't listed, it hasn't been installed for this queue yet \u2014 choose it again "
                "from the profile menu, or use Install & Print, then reopen this dialog."};
            g.tabWord = "VarnelRIP";
            // The summary gives just the name, or a general phrase when none is set. Whether the
            // curve is preset makes no difference here.
            g.summaryItems = {
                {"Printer", "The VarnelRIP queue"},
                {"Profile", quadCurveName.value_or("The installed VarnelChrome Profile for this paper/toning")}};
        } else {
            g.heading = "Printing through QuadToneRIP";
            // The same three-way choice as for the profile above, worded for the Curve 1 setting.
            // The nested conditional tests preset and name together first, then the name alone.
            const std::string curve =
                curvePreset && quadCurveName ? kBullet + "Curve: Curve 1 is pre-set to " + quoted(*quadCurveName) +
                                                   " as this printer's default \u2014 just confirm it's selected in "
                                                   "the QuadToneRIP pane (Printer "
                                                   "Features / Curve 1)"
                : quadCurveName
                    ? kBullet + "Curve: select " + quoted(*quadCurveName) +
                          " in the QuadToneRIP pane (Printer Features / Curve 1)"
                    : kBullet +
                          "Curve: select the quad you installed in the QuadToneRIP pane (Printer Features / Curve 1)";
            g.lines = {
                "The toning correction lives in the installed .quad curve \u2014 the image itself is sent as "
                "straight grayscale. In this dialog:",
                kBullet + "Printer: your Quad\u2026 queue (the QuadToneRIP printer, not the vendor driver)",
                curve,
                kBullet +
                    "Paper Feed / Cut: for roll printers, choose Sheet or Roll (Cutter On/Off) in the "
                    "QuadToneRIP pane \u2014 the app doesn't set this",
                kBullet + "Resolution / speed: the settings your quad was profiled at (e.g. 2880 dpi)",
                kBullet +
                    "Color management: none \u2014 QuadToneRIP expects unmanaged grayscale, exactly what the "
                    "app sends",
                "If the curve isn't listed, it hasn't been installed for this printer yet \u2014 use Install & "
                "Print (QTR), then reopen this dialog."};
            g.tabWord = "QuadToneRIP";
            g.summaryItems = {
                {"Printer", plainPrinterName ? "\u201c" + *plainPrinterName + "\u201d \u2014 not a RIP printer"
                                             : "The QuadToneRIP (Quad\u2026) queue"},
                {"Curve", quadCurveName.value_or("The installed quad for this paper/toning")}};
        }
        break;
    case SheetOutputMode::positivePrint:
        g.heading = "Direct positive printing";
        // A single entry without a bullet: there is no calibrated path or installed curve to match
        // in this mode.
        g.lines = {
            "The image is sent exactly as composed \u2014 no inversion, no correction curve. Choose the media "
            "type, quality, and color settings for this paper in the printer's panes."};
        g.tabWord = "Positive Print";
        g.summaryItems = {{"Output", "Direct positive \u2014 sent exactly as composed"}};
        break;
    }
    return g;
}

// Builds the view on the first call and returns the same one afterwards. If something else
// destroys it, view_ turns null and the next call builds a new one from the fields as they are
// then.
QWidget* PrintGuidanceAccessoryController::accessoryView() {
    if (view_) return view_;
    const PrintGuidance g = guidance();
    view_ = new QWidget;
    view_->resize(410, 230);
    // The labels need 380 and the side margins 14 each, 408 in all, which just fits into 410.
    // Raising one of these numbers means checking the others.
    view_->setMinimumWidth(410);
    auto* layout = new QVBoxLayout(view_);
    layout->setSpacing(6);
    layout->setContentsMargins(14, 12, 14, 12);
    // The labels wrap at 380 points at the least and take the width the print panel's tab gives them, so the
    // checklist reads in full lines rather than a narrow column beside empty space.
    auto label = [&](const std::string& text, bool heading) {
        auto* l = new QLabel(toQString(text));
        l->setWordWrap(true);
        l->setMinimumWidth(380);
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Profile and curve names end up in this text. Plain format stops Qt from taking a name
        // that looks like markup for rich text.
        l->setTextFormat(Qt::PlainText);
        QFont font = l->font();
        font.setPointSize(heading ? 12 : 11);
        font.setBold(heading);
        l->setFont(font);
        // The layout sits on view_, so adding the label makes it a child of view_, which then
        // frees it.
        layout->addWidget(l);
    };
    label(g.heading, true);
    for (const auto& line : g.lines) label(line, false);
    // Takes up the spare height, so the labels stay together at the top of a tall tab.
    layout->addStretch(1);
    return view_;
}

// Joins the application's name and the tab word with a middle dot. With the default fields the
// word is "Digital Negative".
std::string PrintGuidanceAccessoryController::title() const {
    return appDisplayName() + " \u00b7 " + guidance().tabWord;
}

// Computed anew on each call, so it can be read before the view exists.
std::vector<std::pair<std::string, std::string>> PrintGuidanceAccessoryController::localizedSummaryItems() const {
    return guidance().summaryItems;
}

}  // namespace palomir
