/*
 * Carries a profile from JSON bytes to the preview's document through a struct of optionals.
 * decode fills the struct and leaves absent keys empty, so that later steps can tell a missing
 * field from an empty one. channelCurves then picks the curves from it, and
 * readVarnelChromeProfile runs both and settles the other fields.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "preview/ql_document.h"

namespace palomir {

// The part of a VarnelChrome profile the preview reads.
struct QLVCPJSON {
    struct Device {
        std::optional<std::string> driver;
        std::optional<std::int64_t> channels;
    };
    struct Print {
        std::optional<std::string> resolution;
    };
    // Alternative source for ramp and correction: target ranks above measuredLab, measured below
    // it, and correction gives way to correctionCurve.
    struct Linearization {
        std::optional<std::vector<double>> correction;
        std::optional<std::vector<QLLab>> measured;
        std::optional<std::vector<QLLab>> target;
    };

    std::optional<std::int64_t> version;
    std::optional<std::string> name;
    std::optional<std::string> profileName;
    std::optional<std::string> kind;
    std::optional<std::string> mode;
    std::optional<Device> device;
    std::optional<Print> print;
    std::optional<std::vector<std::vector<double>>> quadCurves;
    std::optional<std::vector<std::string>> inkList;
    // Byte order of UTF-8 keys is code-point order.
    std::optional<std::map<std::string, std::map<std::string, std::vector<double>>>> inputs;
    std::optional<std::vector<QLLab>> softProofLab;
    std::optional<std::vector<QLLab>> measuredLab;
    std::optional<std::vector<double>> correctionCurve;
    std::optional<Linearization> linearization;
    std::optional<std::string> printer;
    std::optional<std::string> paper;

    // Throws QLDocumentError::decodeFailed("VarnelChrome Profile").
    static QLVCPJSON decode(std::string_view bytes);

    // Parallel lists of channel names and curves.
    std::pair<std::vector<std::string>, std::vector<std::vector<double>>> channelCurves() const;
};

// `baseName` is used when the profile has neither name nor profileName. Throws what decode throws.
QLDocument::Vcp readVarnelChromeProfile(std::string_view bytes, const std::string& baseName);

}  // namespace palomir
