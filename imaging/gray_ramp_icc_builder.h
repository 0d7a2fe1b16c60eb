#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

class ICCBuildError : public std::exception {
public:
    enum Code { invalidRamp, invalidTRC };
    explicit ICCBuildError(Code code) : code_(code) {}
    Code code() const { return code_; }
    const char* what() const noexcept override;
    friend bool operator==(const ICCBuildError& l, const ICCBuildError& r) { return l.code_ == r.code_; }

private:
    Code code_;
};

// An ICC version 2.1 output profile (RGB device, Lab connection space) of a gray ramp ordered
// dark to light: every RGB maps to the ramp's colour at the mean of its channels, every Lab
// back to the level of its lightness. An optional tone curve (values 0...1, evenly spaced)
// is folded into the device side of both directions. Every rendering intent answers with
// these tables, and the gamut tag holds the lightness range the ramp reaches.
struct GrayRampICCBuilder_TRC_LABPCS {
    static constexpr const char* copyrightNotice = "Copyright Palomir-Pro";

    // Throws ICCBuildError: invalidRamp for fewer than 16 entries, a grid outside 5...33 or a
    // value that is not finite; invalidTRC for a curve of fewer than two or non-finite values.
    static std::vector<std::uint8_t> build(const std::vector<CIELab>& ramp, const std::string& description,
                                           int gridPoints, const std::optional<std::vector<double>>& trc);
};

}  // namespace palomir
