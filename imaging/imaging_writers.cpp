/*
 * Connects the writers of the imaging code to the linearization registry, so the exports can call
 * them through function fields. Each lambda turns the registry's plain arguments into a call on a
 * builder and its result into a string, except the cube writer, which saves through a panel.
 * Nothing is built at registration.
 */
#include "imaging/imaging_writers.h"

#include "imaging/gray_ramp_icc_builder.h"
#include "imaging/photoshop_cube_lut.h"
#include "imaging/photoshop_curve.h"
#include "imaging/soft_proof_icc.h"
#include "linearization/linearization_writers.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"

namespace palomir {

namespace {

// Copies by length, so zero bytes inside a binary profile are kept.
std::string asString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Shared by the profile and file name writers, so the same flag gives both the same kind.
SoftProofICCKind kindOf(bool final) { return final ? SoftProofICCKind::final : SoftProofICCKind::measured; }

void fillImagingWriters(LinearizationWriters& writers) {
    writers.acvFromLab = [](const std::vector<CIELab>& ramp) {
        return packACVWords(PhotoshopCurve_UInt16(acvType::softproof, ramp).acvWords());
    };
    writers.acvFromCorrection = [](const std::vector<double>& correction, bool isDN) {
        return packACVWords(PhotoshopCurve_UInt16(acvType::correction, correction, isDN).acvWords());
    };
    writers.saveCubeWithPanel = [](const std::vector<double>& curve, int resolution) {
        // The services are looked up at each call, not at registration, so they may be installed
        // later. Without either one the call does nothing.
        FilePanelService* panels = FilePanelService::current();
        AlertService* alerts = AlertService::current();
        if (!panels || !alerts) return;
        PhotoshopCubeLUT(curve, resolution, std::nullopt).saveWithPanel(*panels, *alerts);
    };
    writers.grayRampICC = [](const std::vector<CIELab>& ramp, const std::string& description, int gridPoints,
                             const std::optional<std::vector<double>>& toneCurve) {
        // A build error is not caught here and reaches the export that called.
        return asString(GrayRampICCBuilder_TRC_LABPCS::build(ramp, description, gridPoints, toneCurve));
    };
    writers.softProofICC = [](const std::vector<CIELab>& ramp, bool final, const std::string& name) {
        return asString(SoftProofICC::profileData(ramp, kindOf(final), name));
    };
    writers.softProofFileName = [](const std::string& sourceName, bool final) {
        return SoftProofICC::fileName(sourceName, kindOf(final));
    };
}

}  // namespace

void registerImagingWriters() { updateLinearizationWriters(fillImagingWriters); }

}  // namespace palomir
