#pragma once

#include <cstddef>
#include <vector>

namespace palomir {

// The index of the entry equal to x, else the largest index whose entry is below x; 0 for
// an empty list, for x below the first entry and for NaN; n − 1 above the last entry.
// `values` must ascend.
std::size_t floorPosition(double x, const std::vector<double>& values);

// Reads curves at the positions a correction gives, by linear interpolation between
// neighbouring points. Created, filled and run once.
class v2BinaryLinearization {
public:
    using Curves = std::vector<std::vector<double>>;

    int stepIndexForLin = 1;
    Curves inputValuesToLinearize;
    std::vector<double> targetValues;        // positions, in the units of lookupTableIndices
    std::vector<double> lookupTableIndices;  // ascending position of every curve point
    Curves linearizedOutputArray;
    bool forDN = false;  // digital negative: mirror before and after

    // One result curve per input curve, each as long as the first input curve. Curves
    // shorter than the first are read as far as they go (missing points count as 0).
    Curves linearize(const Curves& curves) const;
};

// The lookup table of 256 curve points in percent: 0, 100/255, ..., 100.
std::vector<double> percentLookupTable256();

}  // namespace palomir
