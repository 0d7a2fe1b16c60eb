#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "linearization/correction_domain.h"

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

// The first column of a 1D (or 3D) .cube text as a curve on the 0...100 scale: the first
// `size` values, or all of them when there are fewer; nothing without a positive size or
// without readable rows. Non-finite rows are skipped.
std::optional<std::vector<double>> parseCubeLUTCurve(std::string_view text);

}  // namespace palomir
