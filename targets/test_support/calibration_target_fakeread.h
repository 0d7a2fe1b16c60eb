#pragma once

// The built-in target's 324 patches as Argyll's simulated instrument reads them: shared by
// the tests that read the target through the measurement readers and through the windows,
// and by make screenshots.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"
#include "targets/plm_cal_target_v1.h"

namespace palomir::testing {

// The patches as a CTI1 target in row-major order, read by fakeread into "target.ti3" in
// the folder; the .ti3 text.
inline std::string fakereadCalibrationTarget(const TempDir& dir, const std::vector<std::string>& extra = {}) {
    std::string ti1 =
        "CTI1\n\nDESCRIPTOR \"Calibration target\"\nORIGINATOR \"Palomir-Pro tests\"\nKEYWORD \"COLOR_REP\"\n"
        "COLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n\n"
        "NUMBER_OF_SETS 324\nBEGIN_DATA\n";
    for (int row = 0; row < 18; ++row)
        for (int col = 0; col < 18; ++col) {
            const std::string v = formatFixed(PLMCalTargetV1::dv8(row, col) / 255.0 * 100.0, 4);
            ti1 += std::string(1, static_cast<char>('A' + row)) + std::to_string(col + 1) + ' ' + v + ' ' + v + ' ' +
                   v + '\n';
        }
    ti1 += "END_DATA\n";
    writeFileAtomically(dir.path() / "target.ti1", ti1);
    ProcessRunner runner;
    runner.executable = "fakeread";
    runner.arguments = extra;
    for (const char* a : {"-l", "-I", "r", "-A", "20,0,0", "/usr/share/color/argyll/ref/sRGB.icm", "target"})
        runner.arguments.push_back(a);
    runner.workingDirectory = dir.path();
    const auto result = runner.run();
    if (result.exitStatus != 0) throw std::runtime_error("fakeread failed: " + result.standardError);
    return readFile(dir.path() / "target.ti3");
}

}  // namespace palomir::testing
