// Correction profiles opened on the print layout: from the file manager, the profile
// library and the image's profile menu.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "printlayout/rip/sheet_layout_plm_domain.h"

#include "imaging/photoshop_cube_lut.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/unicode_text.h"
#include "printlayout/rip/correction_file_limits.h"
#include "printlayout/window/sheet_layout_host.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "rip/vdn_process_file.h"

namespace palomir {

namespace {

constexpr const char* cantReadProfile = "Can't read profile";

// Drops the leading dot and lowers the case, so "Film.PLMC" gives "plmc". A name without an
// extension gives an empty string.
std::string lowerCasedExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return lowerCased(extension);
}

// Gives nullopt for any failed read without saying why. The sentence for the user comes from
// refusalSentence, which openCorrectionProfile asks first with the same size limit.
std::optional<std::string> readProfileFile(const std::filesystem::path& file) {
    auto read = readRegularFile(file, correctionFileSizeLimit);
    if (!read) return std::nullopt;
    return std::move(read.bytes);
}

// The word "positive" in any letter case gives positive. A missing type or any other text gives
// negative.
ProcessKind processKindOf(const std::optional<std::string>& curveType) {
    return curveType && lowerCased(*curveType) == "positive" ? ProcessKind::positive : ProcessKind::negative;
}

// Returns the index of the chosen button, or -1 when there is no alert service. Callers must let
// -1 fall through to a sensible outcome, as it matches no button.
int ask(const Alert& alert) {
    AlertService* alerts = AlertService::current();
    return alerts ? alerts->runModal(alert) : -1;
}

}  // namespace

void SheetLayoutPLMDomain::openCorrectionProfile(const std::filesystem::path& file,
                                                 const std::optional<Uuid>& imageID) {
    const std::string extension = lowerCasedExtension(file);
    const std::string title = file.stem().string();
    // Too large, or a FIFO or device: that is the reason, not unreadable contents.
    if (const auto refused = refusalSentence(file, correctionFileSizeLimit)) {
        window_.showAlert(cantReadProfile, *refused);
        return;
    }
    if (extension == "vcp") {
        const auto profile = readVarnelChromeProfile(file);
        if (!profile) {
            window_.showAlert(cantReadProfile, "Could not read a VarnelChrome profile from that file.");
            return;
        }
        // A correction is assigned to the sheet; any other kind of .vcp is treated as a print
        // profile and goes on to the printer's queue.
        if (profile->kind == VarnelChromeProfile::Kind::correction) {
            const int answer =
                ask({AlertStyle::informational,
                     "Apply Correction Profile",
                     "Apply \u201c" + title +
                         "\u201d to this image only, or as the sheet-wide default? Images with their "
                         "own profiles keep them \u2014 the soft proof and print follow each image\u2019s "
                         "profile.",
                     {"This Image", "Whole Sheet", "Cancel"}});
            // The answers are button positions: 0 is this image and 1 the whole sheet. Cancel is 2
            // and a missing alert service -1, and both leave the sheet unchanged.
            if (answer == 0) applyCorrectionProfile(*profile, file, imageID);
            if (answer == 1) applyCorrectionProfile(*profile, file, std::nullopt);
            return;
        }
        // The first name present wins: the curve name, then the profile's name, then the file's
        // stem. A file Warm.vcp with neither name inside is installed as "Warm".
        const std::string curveName = profile->curveName.value_or(profile->name.value_or(title));
        installProfileForQueue(curveName, profile->quadCurves, profile->inkList, profile->softProofLab,
                               profile->measuredLab, *profile);
        return;
    }
    if (extension == "plmc") {
        std::optional<PLMInkComponent> component;
        if (const auto bytes = readProfileFile(file)) component = decodePLMInkComponent(*bytes);
        // One test covers three failures: a file that could not be read, one that did not decode,
        // and one that decoded without a quad curve.
        if (!component || component->quad.empty()) {
            window_.showAlert(cantReadProfile, "Could not read a quad curve from that .plmc file.");
            return;
        }
        std::vector<CIELab> lab;
        // Rows with fewer than three numbers are skipped and extra numbers ignored: {50, 1, 2, 9}
        // becomes Lab 50, 1, 2 while {50, 1} is dropped. The list can therefore be shorter than
        // the file's.
        for (const auto& row : component->lab)
            if (row.size() >= 3) lab.push_back({row[0], row[1], row[2]});
        // A .plmc has no measured ramp and no VarnelChrome profile to hand on, so a VarnelRIP
        // queue has to build its profile from the quad data.
        installProfileForQueue(title, component->quad, component->inkList, lab, std::nullopt, std::nullopt);
        return;
    }
    std::string problem;
    // The problem text is filled in just for cube reading errors. For other failures it stays
    // empty and the alert shows the general sentence alone.
    const auto profile = readCorrectionFile(file, &problem);
    if (!profile) {
        window_.showAlert(cantReadProfile, "Could not read a correction curve from that file." +
                                               (problem.empty() ? std::string() : " " + problem));
        return;
    }
    // Without an image (the file manager with nothing anchored, the library) the file
    // becomes the sheet default, as a VarnelChrome profile's "Whole Sheet" does, instead
    // of being read and then dropped.
    if (imageID)
        window_.assignProfile(*profile, imageID);
    else
        makeSheetDefault(*profile);
}

std::optional<TileProfile> SheetLayoutPLMDomain::readCorrectionFile(const std::filesystem::path& file,
                                                                    std::string* problem) {
    const auto bytes = readProfileFile(file);
    if (!bytes) return std::nullopt;
    TileProfile profile;
    profile.name = file.stem().string();
    if (lowerCasedExtension(file) == "vdn") {
        std::optional<VDNProcessFile> process;
        // Decoding reports damage by throwing. It becomes nullopt here, like the other failures,
        // so callers need no handler.
        try {
            process = VDNProcessFile::decode(*bytes);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!process->correctionCurveArray || process->correctionCurveArray->empty()) return std::nullopt;
        profile.curve = *process->correctionCurveArray;
        profile.processKind = processKindOf(process->correctionCurveType);
        // Measurements come first and the target second. Either may be missing and is then an
        // empty list, so a .vdn profile has ramps in any case, whereas the cube branch sets none.
        profile.ramps = SoftProofRamps{process->smoothedMeasurements.value_or(std::vector<CIELab>{}),
                                       process->targetCIELab.value_or(std::vector<CIELab>{})};
        return profile;
    }
    // Cube files are text, so bytes that are not valid UTF-8 are refused before any parsing.
    if (!isValidUtf8(*bytes)) return std::nullopt;
    const auto marker = CorrectionDomainMarker::domain(*bytes);
    try {
        profile.curve = readCubeLUTCurve(*bytes);
    } catch (const CubeLUTReadError& error) {
        if (problem) *problem = error.what();
        return std::nullopt;
    }
    profile.processKind = ProcessKind::negative;
    // Settled after the curve has been read, so a file that fails to parse does not first ask the
    // user a question.
    profile.curveDomain = resolveCurveDomain(file, marker);
    profile.sourceURL = URL::fileURL(file);
    return profile;
}

// Takes the first source that answers: a marker in the file, the answer remembered for this file,
// then the user. A marker therefore overrides an earlier answer.
CorrectionDomain SheetLayoutPLMDomain::resolveCurveDomain(const std::filesystem::path& file,
                                                          std::optional<CorrectionDomain> marker) {
    if (marker) return *marker;
    const auto stored = CorrectionDomainMemory::storedDomains();
    // A stored value that no longer maps to a domain is passed over, and the question is asked
    // again.
    if (const auto it = stored.find(CorrectionDomainMemory::key(file)); it != stored.end())
        if (const auto domain = correctionDomainFromRawValue(it->second)) return *domain;
    const int answer =
        ask({AlertStyle::informational,
             "Which way was this curve built?",
             "\u201c" + file.filename().string() +
                 "\u201d does not say which image it was made for, and applying it the wrong way round reverses the "
                 "correction.\n\nChoose Negative if it came from the calibration screen. Choose Positive if it is a "
                 "curve you have been applying to your image in Photoshop before inverting it.",
             {"Applied to the Negative", "Applied to the Positive"}});
    // Just the second button, answer 1, means positive. Any other result, including -1 without an
    // alert service, becomes negative.
    const CorrectionDomain domain = answer == 1 ? CorrectionDomain::positive : CorrectionDomain::negative;
    CorrectionDomainMemory::remember(domain, file);
    return domain;
}

// Builds a tile profile from a VarnelChrome correction and gives it to one image, or to the sheet
// when there is no id. The scope is already decided by the caller, so nothing is asked here.
void SheetLayoutPLMDomain::applyCorrectionProfile(const VarnelChromeProfile& profile, const std::filesystem::path& file,
                                                  const std::optional<Uuid>& imageID) {
    // Checked before the output mode is changed, so a profile without a curve leaves the sheet as
    // it was.
    if (!profile.correctionCurve || profile.correctionCurve->empty()) {
        window_.showAlert("Can't use profile", "This VarnelChrome profile has no correction curve.");
        return;
    }
    if (!window_.isViewLoaded()) return;
    // A correction belongs to negative film, so the sheet is switched first. The test avoids
    // running the mode change again on a sheet already in that mode.
    if (window_.sheetView().document().layout.outputMode != SheetOutputMode::negativeFilm)
        window_.applyOutputMode(SheetOutputMode::negativeFilm);
    TileProfile tile;
    tile.curve = *profile.correctionCurve;
    tile.name = file.stem().string();
    tile.processKind = processKindOf(profile.correctionCurveType);
    tile.ramps = SoftProofRamps{profile.measuredLab.value_or(std::vector<CIELab>{}), profile.softProofLab};
    if (imageID)
        window_.assignProfile(tile, imageID);
    else
        makeSheetDefault(tile);
}

// Stores the profile as the sheet's default, switching to negative film if needed. Without a
// loaded view there is no document to write to and nothing happens.
void SheetLayoutPLMDomain::makeSheetDefault(const TileProfile& profile) {
    if (!window_.isViewLoaded()) return;
    SheetView& view = window_.sheetView();
    if (view.document().layout.outputMode != SheetOutputMode::negativeFilm)
        window_.applyOutputMode(SheetOutputMode::negativeFilm);
    // Profile and process kind change in one edit, so the sheet's default kind keeps matching its
    // default profile.
    view.modifyDocument([&](SheetDocument& d) {
        d.defaultProfile = profile;
        d.defaultProcessKind = profile.processKind;
    });
    window_.reloadImageQueue();
    window_.refreshStatusLine();
}

}  // namespace palomir
