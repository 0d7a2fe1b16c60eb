#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// A reading with its patch name and its position among the file's data rows.
struct LocatedLabSample {
    std::string sampleName;
    int64_t readIndex = 0;
    CIELab lab;
};

// A sheet position such as "AB12": row label (letters) and column number.
struct SampleGridName {
    std::string rowLabel;
    int64_t column = 0;
    friend bool operator==(const SampleGridName&, const SampleGridName&) = default;
};

struct StepsAndReplicates {
    int64_t steps = 0;
    int64_t replicates = 1;
    friend bool operator==(const StepsAndReplicates&, const StepsAndReplicates&) = default;
};

struct LocatedOrdering {
    std::vector<CIELab> readings;  // one per step, lightest first
    bool convincing = true;
    double score = 1;
};

// Step counts of the charts the readers expect, most steps first.
inline constexpr int64_t candidateStepCounts[] = {256, 129, 128, 101, 86, 51, 21, 11};

std::optional<SampleGridName> parseSampleGridName(std::string_view name);
StepsAndReplicates inferStepsAndReplicates(int64_t count);
std::vector<CIELab> averageConsecutiveRuns(const std::vector<CIELab>& readings, int64_t runLength);
// Fraction of neighbouring steps that move in the list's overall direction.
double monotonicScore(const std::vector<CIELab>& readings);
LocatedOrdering orderLocatedSamples(const std::vector<LocatedLabSample>& samples, double threshold);
std::vector<CIELab> groupLocatedSamplesByLightness(const std::vector<LocatedLabSample>& samples);

// Stable sort by L* descending (lightest first).
void sortLightestFirst(std::vector<CIELab>& readings);

}  // namespace palomir
