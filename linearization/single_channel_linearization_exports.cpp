// The model's own exports: the measurement text, and the curve and profile files the imaging
// library writes.

#include <algorithm>
#include <charconv>

#include "core/curves/correction_domain.h"
#include "imaging/gray_ramp_icc_builder.h"
#include "imaging/photoshop_cube_lut.h"
#include "imaging/photoshop_curve.h"
#include "imaging/soft_proof_icc.h"
#include "linearization/linearization_writers.h"
#include "linearization/single_channel_linearization_model.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"

namespace palomir {

namespace {

std::string fixed3(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

std::string asString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

SoftProofICCKind kindOf(bool final) { return final ? SoftProofICCKind::final : SoftProofICCKind::measured; }

// Asks for a destination and writes the bytes atomically; a failure shows the export's alert
// and leaves any earlier file untouched.
void saveWithPanel(const std::string& bytes, const std::string& extension, const std::string& name,
                   const std::string& failureMessage) {
    auto* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.allowedExtensions = {extension};
    request.nameFieldStringValue = name;
    request.canCreateDirectories = true;
    panels->beginSavePanel(request, [bytes, failureMessage](std::optional<std::filesystem::path> url) {
        if (!url) return;
        try {
            writeFileAtomically(*url, bytes);
        } catch (const std::exception& error) {
            presentExportFailure(failureMessage, error.what());
        }
    });
}

constexpr const char* kCurveFailure = "Could not save curve file!";
constexpr const char* kProfileFailure = "Could not save profile!";

}  // namespace

std::string SingleChannelLinearizationModel::measurementText(const std::vector<CIELab>& values) {
    std::string text = "Palomir Measurement Data File\nStep\tLab_L\tLab_A\tLab_B";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += '\n';
        text += std::to_string(i + 1);
        text += '\t' + fixed3(values[i].L) + '\t' + fixed3(values[i].a) + '\t' + fixed3(values[i].b);
    }
    return text;
}

void SingleChannelLinearizationModel::exportMeasurementText(const std::string& named) const {
    if (!smoothedMeasurements || smoothedMeasurements->empty()) return;
    saveWithPanel(measurementText(*smoothedMeasurements), "txt", named, "Could not save measurements file!");
}

std::optional<std::vector<double>> SingleChannelLinearizationModel::exportedCorrection() const {
    if (!correctionCurve || !correctionCurve->correctionCurveArray) return std::nullopt;
    // The correction maps a target step (lightest first) to a position on the measured ramp,
    // which for a negative already runs the way the negative's own levels do. A positive
    // print's levels run the other way on both axes, so its image-side curve is the
    // correction turned over, 1 - c(1 - v): rising, like every curve an editor applies.
    const std::vector<double>& curve = *correctionCurve->correctionCurveArray;
    if (correctionCurveType == CorrectionCurveType::positve) return CorrectionCurveOrientation::flip(curve);
    return curve;
}

void SingleChannelLinearizationModel::exportSmoothedACV() const {
    if (!smoothedMeasurements) return;
    std::string bytes;
    try {
        bytes = packACVWords(PhotoshopCurve_UInt16(acvType::softproof, *smoothedMeasurements).acvWords());
    } catch (const std::exception& error) {
        return presentExportFailure(kCurveFailure, error.what());
    }
    saveWithPanel(bytes, "acv", "", kCurveFailure);
}

void SingleChannelLinearizationModel::exportTargetACV() const {
    if (targetCIELab.empty()) return;
    std::string bytes;
    try {
        bytes = packACVWords(PhotoshopCurve_UInt16(acvType::softproof, targetCIELab).acvWords());
    } catch (const std::exception& error) {
        return presentExportFailure(kCurveFailure, error.what());
    }
    saveWithPanel(bytes, "acv", "", kCurveFailure);
}

void SingleChannelLinearizationModel::exportCorrectionACV() const {
    auto curve = exportedCorrection();
    if (!curve) return;
    std::string bytes;
    try {
        const bool isDN = correctionCurveType == CorrectionCurveType::negative;
        bytes = packACVWords(PhotoshopCurve_UInt16(acvType::correction, *curve, isDN).acvWords());
    } catch (const std::exception& error) {
        return presentExportFailure(kCurveFailure, error.what());
    }
    saveWithPanel(bytes, "acv", "", kCurveFailure);
}

void SingleChannelLinearizationModel::exportCorrectionCube() const {
    auto curve = exportedCorrection();
    if (!curve) return;
    FilePanelService* panels = FilePanelService::current();
    AlertService* alerts = AlertService::current();
    if (!panels || !alerts) return;
    // Every level of the correction: an editor interpolates straight between rows, and 33
    // rows cut across a printer's bends (a flat shadow's jump in its last levels most).
    const int resolution = static_cast<int>(curve->size());
    PhotoshopCubeLUT(*curve, resolution, std::nullopt).saveWithPanel(*panels, *alerts);
}

void SingleChannelLinearizationModel::saveICC(const std::string& named) const {
    if (!smoothedMeasurements || smoothedMeasurements->empty()) return;
    if (!correctionCurve || !correctionCurve->correctionCurveArray || correctionCurve->correctionCurveArray->empty())
        return;
    // The device side runs dark to light with the ramp, so the tone curve is the correction
    // turned over (1 - c(1 - v)) whichever model type built it: device level v then reaches
    // the ramp where the linearized print puts v.
    std::vector<double> tone = *correctionCurve->correctionCurveArray;
    if (*std::max_element(tone.begin(), tone.end()) <= 1)
        for (double& v : tone) v *= 100.0;
    tone = CorrectionCurveOrientation::flip(tone);
    for (double& v : tone) v /= 100.0;
    std::vector<CIELab> rampDarkFirst(smoothedMeasurements->rbegin(), smoothedMeasurements->rend());
    std::string bytes;
    try {
        bytes = asString(GrayRampICCBuilder_TRC_LABPCS::build(rampDarkFirst, named + "-Lab PCS + TRC", 33, tone));
    } catch (const std::exception& error) {
        return presentExportFailure(kProfileFailure, error.what());
    }
    saveWithPanel(bytes, "icc", named, kProfileFailure);
}

void SingleChannelLinearizationModel::saveSoftProofICC(bool final, const std::string& named) const {
    const std::vector<CIELab> empty;
    const std::vector<CIELab>& ramp = final ? targetCIELab : (smoothedMeasurements ? *smoothedMeasurements : empty);
    if (ramp.empty()) return;
    std::string bytes;
    try {
        bytes = asString(SoftProofICC::profileData(ramp, kindOf(final), named));
    } catch (const std::exception& error) {
        return presentExportFailure(kProfileFailure, error.what());
    }
    saveWithPanel(bytes, "icc", SoftProofICC::fileName(named, kindOf(final)), kProfileFailure);
}

}  // namespace palomir
