// Readings with arbitrary names, indices and finite Lab values, matched to the built-in
// calibration target: a result or one GroupingError, and a report for every result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "targets/plm_cal_target_v1.h"
#include "targets/varnel_dn_target_grouping.h"

namespace {

// Turns the input into a chart of readings, groups them against the built-in reference and traps
// when a result has an empty report or an error an empty description. Bytes hands the input out in
// order and yields zeros once it runs out, so a short input still fills every reading. The first
// byte holds the flags, and the order of the next() calls decides what later bytes mean.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    Bytes in{data, size};
    const uint8_t flags = in.next();
    // Mostly the target's own count, so that matching and the ramps are reached.
    const size_t count = (flags & 3) == 0 ? 324 - (in.next() % 3) + 1 : 324;
    std::vector<LocatedLabSample> samples;
    samples.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        LocatedLabSample s;
        // i = 19 gives row 1, col 1 and the name B2; i = 324, reached only when count is 325,
        // starts row 18 as S1.
        const int row = static_cast<int>(i / 18), col = static_cast<int>(i % 18);
        s.sampleName = std::string(1, static_cast<char>('A' + row % 26)) + std::to_string(col + 1);
        s.readIndex = static_cast<int64_t>(i);
        if (!in.empty() && (flags & 4)) {
            const uint8_t op = in.next();
            if (op < 16) {
                const size_t length = in.next() % 8;
                s.sampleName.clear();
                for (size_t k = 0; k < length; ++k) s.sampleName += static_cast<char>(in.next());
            }
            // The signed byte moves the index either way, so it can repeat another reading's or
            // turn negative: byte 255 at i = 3 gives -4.
            if (op >= 240)
                s.readIndex = static_cast<int64_t>(static_cast<int8_t>(in.next())) * 7 + static_cast<int64_t>(i);
        }
        // With the input used up, L follows the target's own value: dv8 of 255 gives 0, and 0
        // gives 100. The row wraps at 18, so S1 takes row 0.
        const double L = in.empty() ? 100.0 - static_cast<double>(PLMCalTargetV1::dv8(row % 18, col)) / 2.55
                                    : in.next() * 100.0 / 255.0;
        s.lab = CIELab(L, static_cast<int8_t>(in.next()) / 2.0, static_cast<int8_t>(in.next()) / 2.0);
        samples.push_back(std::move(s));
    }
    try {
        const auto ramps = VarnelDNTargetGrouping::group(samples, PLMCalTargetV1::reference(),
                                                         PLMCalibrationPatchTable::Source::spectrophotometer, {});
        if (ramps.readBackReport().empty()) __builtin_trap();
    } catch (const VarnelDNTargetGrouping::GroupingError& error) {
        if (error.description().empty()) __builtin_trap();
    }
    return 0;
}
