/*
 * Turns a reflectance spectrum into XYZ under D50 by weighting each sample with the illuminant's
 * power and the three observer curves and summing. The curves and the scale factor live in one
 * table set, built on first use and then shared read-only. Samples are taken to be 10 nm apart,
 * and those past the end of the table are dropped.
 */
#include "core/colour/spectrum_to_xyz.h"

#include <algorithm>
#include <array>

namespace palomir {

namespace {

constexpr size_t tableSize = 36;  // 380...730 nm at 10 nm

struct SpectralTables {
    std::array<double, tableSize> xBar, yBar, zBar, d50;
    double normaliser;
};

const SpectralTables& tables() {
    static const SpectralTables t = [] {
        SpectralTables s{
            // CIE 1931 2° standard observer.
            {0.001368, 0.004243, 0.014310, 0.043510, 0.134380, 0.283900, 0.348280, 0.336200, 0.290800,
             0.195360, 0.095640, 0.032010, 0.004900, 0.009300, 0.063270, 0.165500, 0.290400, 0.433450,
             0.594500, 0.762100, 0.916300, 1.026300, 1.062200, 1.002600, 0.854450, 0.642400, 0.447900,
             0.283500, 0.164900, 0.087400, 0.046770, 0.022700, 0.011359, 0.005790, 0.002899, 0.001440},
            {0.000039, 0.000120, 0.000396, 0.001210, 0.004000, 0.011600, 0.023000, 0.038000, 0.060000,
             0.090980, 0.139020, 0.208020, 0.323000, 0.503000, 0.710000, 0.862000, 0.954000, 0.994950,
             0.995000, 0.952000, 0.870000, 0.757000, 0.631000, 0.503000, 0.381000, 0.265000, 0.175000,
             0.107000, 0.061000, 0.032000, 0.017000, 0.008210, 0.004102, 0.002091, 0.001047, 0.000520},
            {0.006450, 0.020050, 0.067850, 0.207400, 0.645600, 1.385600, 1.747060, 1.772110, 1.669200,
             1.287640, 0.812950, 0.465180, 0.272000, 0.158200, 0.078250, 0.042160, 0.020300, 0.008750,
             0.003900, 0.002100, 0.001650, 0.001100, 0.000800, 0.000340, 0.000190, 0.000050, 0.000020,
             0.0,      0.0,      0.0,      0.0,      0.0,      0.0,      0.0,      0.0,      0.0},
            // CIE illuminant D50, relative spectral power.
            {24.488, 29.871, 49.308, 56.513,  60.034,  57.818,  74.825,  87.247, 90.612, 91.368, 95.109, 91.963,
             95.724, 96.613, 97.129, 102.099, 100.755, 102.317, 100.000, 97.735, 98.918, 93.499, 97.688, 99.269,
             99.042, 95.722, 98.857, 95.667,  98.190,  103.003, 99.133,  87.381, 91.604, 92.889, 76.854, 86.511},
            0};
        double sum = 0;
        for (size_t i = 0; i < tableSize; ++i) sum += s.d50[i] * s.yBar[i];
        // Scales a spectrum of all ones over the full range to Y = 100.
        s.normaliser = 100.0 / sum;
        return s;
    }();
    return t;
}

}  // namespace

CIEXYZ spectrumToXYZ(const std::vector<double>& reflectance, int startWavelength) {
    // Starts from 371 to 379 truncate to offset 0; 370 would give -1 and index before the tables.
    if (startWavelength < 371) return {};
    const long offset = (long(startWavelength) - 380) / 10;  // truncates toward zero
    // Clips to the table end: a start of 400 gives offset 2, so of 40 samples 34 are used. A start
    // of 740 or later, or an empty list, leaves nothing to sum.
    const long n = std::min<long>(long(tableSize) - offset, long(reflectance.size()));
    if (n <= 0) return {};
    const auto& t = tables();
    double x = 0, y = 0, z = 0;
    for (long j = 0; j < n; ++j) {
        size_t i = size_t(offset + j);
        double weight = reflectance[size_t(j)] * t.d50[i];
        x += weight * t.xBar[i];
        y += weight * t.yBar[i];
        z += weight * t.zBar[i];
    }
    // The factor is that of the whole table, so a spectrum covering part of the range is not
    // scaled up for what it lacks.
    return {t.normaliser * x, t.normaliser * y, t.normaliser * z};
}

}  // namespace palomir
