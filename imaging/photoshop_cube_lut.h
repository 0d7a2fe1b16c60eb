#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "core/curves/correction_domain.h"

namespace palomir {

class AlertService;
class FilePanelService;

// One-dimensional .cube lookup tables: a soft-proof table of a gray ramp (screen colour of
// each step) or a linearity correction of a curve on the 0...100 scale. The whole text is
// composed at construction.
class PhotoshopCubeLUT {
public:
    std::vector<double> curve;
    std::vector<CIELab> labArray;
    std::optional<int> resolution;
    std::optional<std::string> outputCube;
    std::optional<CorrectionDomain> correctionDomain;

    PhotoshopCubeLUT(std::vector<double> curve, std::optional<int> resolution,
                     std::optional<CorrectionDomain> correctionDomain);
    explicit PhotoshopCubeLUT(std::vector<CIELab> labArray);

    // Asks for a .cube file and writes the table there atomically; a failed write is shown
    // as a critical alert and leaves any old file as it was. Nothing without a table.
    void saveWithPanel(FilePanelService& panels, AlertService& alerts) const;

    std::optional<std::string> softProofHeader() const;
    std::optional<std::string> correctionHeader(int size) const;
    std::optional<std::string> softProofCube(const std::vector<CIELab>& ramp) const;
    std::optional<std::string> correctionCube(const std::vector<double>& values) const;
};

// A .cube number: the shortest text that reads back, whole values with ".0", magnitudes
// below 1e-4 in exponent form ("1e-05"), never locale-dependent.
std::string formatCubeNumber(double value);

// Why a .cube text gives no correction curve: one sentence naming the line at fault.
class CubeLUTReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A .cube text as a correction curve on the 0...100 scale: a 1-D table's first column (its
// first `size` rows), or a 3-D table's grey axis (red of the entries where red, green and
// blue are equal), which is what the table does to a grey image. Throws CubeLUTReadError
// for a shaper and a 3-D table together, an input range other than 0...1, a value outside
// 0...1, a row that is not numbers, a missing or unusable size, or fewer rows than the size
// asks for.
std::vector<double> readCubeLUTCurve(std::string_view text);
// The same, nothing where readCubeLUTCurve throws.
std::optional<std::vector<double>> parseCubeLUTCurve(std::string_view text);

}  // namespace palomir
