#pragma once

// For tests and pictures: the readings of an Argyll reference file such as
// /usr/share/color/argyll/ref/ColorChecker.cie, read plainly (each data line is a patch
// name, L*, a* and b*) rather than through our own readers, which they help to check.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "measurements/located_lab_sample.h"

namespace palomir::testing {

// Empty when the file cannot be read.
inline std::vector<LocatedLabSample> argyllReferenceSamples(const std::string& path) {
    std::ifstream in(path);
    std::vector<LocatedLabSample> samples;
    bool data = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("BEGIN_DATA_FORMAT", 0) == 0) continue;
        if (line.rfind("BEGIN_DATA", 0) == 0) {
            data = true;
            continue;
        }
        if (line.rfind("END_DATA", 0) == 0) data = false;
        if (!data) continue;
        std::istringstream fields(line);
        LocatedLabSample sample;
        fields >> sample.sampleName >> sample.lab.L >> sample.lab.a >> sample.lab.b;
        sample.readIndex = int64_t(samples.size());
        samples.push_back(sample);
    }
    return samples;
}

}  // namespace palomir::testing
