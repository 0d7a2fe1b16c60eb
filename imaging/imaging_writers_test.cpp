/*
 * Checks that registration fills the six writers and that each one reaches its builder, by looking
 * at sizes, signatures, names and errors. The registry is shared by the process, so the test saves
 * it first, empties it, and puts it back at the end.
 */
#include "imaging/imaging_writers.h"

#include <gtest/gtest.h>

#include "imaging/gray_ramp_icc_builder.h"
#include "imaging/soft_proof_icc.h"
#include "linearization/linearization_writers.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Holds a copy of the registry and restores it on destruction, which also happens when an ASSERT
// leaves the test early.
struct RegistryGuard {
    LinearizationWriters saved = linearizationWriters();
    ~RegistryGuard() {
        updateLinearizationWriters([this](LinearizationWriters& writers) { writers = saved; });
    }
};

// Lightness falls evenly from 95 to 10: ramp(16) steps by 85 / 15, about 5.67. Needs n of at least
// 2, since n - 1 divides.
std::vector<CIELab> ramp(int n) {
    std::vector<CIELab> r;
    for (int i = 0; i < n; ++i) r.emplace_back(95.0 - i * 85.0 / (n - 1), 1, 2);
    return r;
}

TEST(ImagingWriters, FillTheLinearizationRegistry) {
    RegistryGuard guard;
    // Emptied first, so a writer found below can only come from the registration.
    updateLinearizationWriters([](LinearizationWriters& writers) { writers = {}; });
    registerImagingWriters();
    const LinearizationWriters w = linearizationWriters();
    ASSERT_TRUE(w.acvFromLab && w.acvFromCorrection && w.saveCubeWithPanel && w.grayRampICC && w.softProofICC &&
                w.softProofFileName);

    EXPECT_EQ(w.acvFromLab(ramp(21)).size(), 162u);
    std::vector<double> identity;
    // 256 values from 0 / 2.55 = 0 to 255 / 2.55 = 100, the scale of a correction curve.
    for (int v = 0; v < 256; ++v) identity.push_back(v / 2.55);
    EXPECT_EQ(w.acvFromCorrection(identity, true).size(), 54u);  // a straight curve: its two ends

    std::string icc = w.grayRampICC(ramp(16), "r-Lab PCS + TRC", 9, std::vector<double>{0, 0.5, 1});
    // An ICC header carries this signature at byte 36.
    EXPECT_EQ(icc.substr(36, 4), "acsp");
    // Fifteen steps are refused where sixteen passed above.
    EXPECT_THROW(w.grayRampICC(ramp(15), "r", 33, std::nullopt), ICCBuildError);
    EXPECT_EQ(w.softProofICC(ramp(16), true, "r.ti3").size(),
              SoftProofICC::profileData(ramp(16), SoftProofICCKind::final, "r.ti3").size());
    EXPECT_THROW(w.softProofICC(ramp(3), false, "r"), SoftProofICCError);
    EXPECT_EQ(w.softProofFileName("r.ti3", false), "r-measured-softproof.icc");

    palomir::testing::TempDir dir;
    palomir::testing::Installed<palomir::testing::FakeFilePanelService, FilePanelService> panels;
    palomir::testing::Installed<palomir::testing::FakeAlertService, AlertService> alerts;
    // The fakes are installed after registration, which works because the cube writer looks its
    // services up when called.
    panels.shared()->enqueueSaveResponse(dir / "c.cube");
    w.saveCubeWithPanel(identity, 33);
    EXPECT_NE(readFile(dir / "c.cube").find("LUT_1D_SIZE 33\n"), std::string::npos);
}

}  // namespace
}  // namespace palomir
