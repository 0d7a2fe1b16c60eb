/*
 * Takes a finished profile out of memory: as .quad text, as a .vcp file in the profile library,
 * and with its print resolution edited beforehand. quadText prefers the stored curve set and
 * otherwise derives one from the "Gray" input. save serializes the whole document before it
 * touches the disk, so a profile that can't be written as JSON leaves an existing file alone.
 * Failures come back as nothing; only a failed write is also logged.
 */
#include <cmath>

#include "core/quad/curve_names.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/unicode_text.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {

namespace {

constexpr size_t kCurveLength = 256;

// A curve value as a .quad integer: clamped to 0...65535, halves rounded up. NaN is
// written as 0 rather than reaching an undefined float-to-integer conversion.
long quadValue(double v) {
    // NaN fails every ordered comparison, so the range tests would let it through. The infinities
    // need no test of their own: one ends at 0, the other at 65535.
    if (std::isnan(v) || v <= 0) return 0;
    if (v > 65535) return 65535;
    // 12.5 becomes 13 and 12.49 becomes 12. At this point v is above 0 and at most 65535, so the
    // conversion can't overflow.
    return static_cast<long>(std::floor(v + 0.5));
}

}  // namespace

std::optional<std::string> VarnelChromeProfile::quadText() const {
    std::vector<std::string> markers;
    const std::vector<std::vector<double>>* curves = nullptr;
    // Declared outside the branch because curves may point into it until the text is finished.
    std::optional<CurveSet> derived;
    // A stored set whose two lists differ in length is not cut to fit; it is passed over for the
    // "Gray" input. The mode is not consulted when the stored set is used.
    if (quadCurves && inkList && !quadCurves->empty() && quadCurves->size() == inkList->size()) {
        markers = *inkList;
        curves = &*quadCurves;
    } else {
        // An absent mode counts as grayscale, so only a profile that names another mode stops
        // here.
        if (mode.value_or("grayscale") != "grayscale") return std::nullopt;
        if (!inputs || inputs->empty()) return std::nullopt;
        auto gray = inputs->find("Gray");
        if (gray == inputs->end() || gray->second.empty()) return std::nullopt;
        const std::optional<std::vector<std::string>> noInks;
        derived = quadCurvesFromGrayInputs(gray->second, device ? device->inks : noInks);
        if (!derived) return std::nullopt;
        markers = derived->first;
        curves = &derived->second;
    }
    for (const auto& curve : *curves)
        if (curve.size() != kCurveLength) return std::nullopt;

    std::vector<std::string> labels;
    labels.reserve(markers.size());
    // A marker without a label still takes its place as an empty string, which keeps labels and
    // curves aligned by index.
    for (const std::string& marker : markers) labels.push_back(curveLabel(marker).value_or(std::string()));

    std::string text = "## QuadToneRIP ";
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text += ',';
        text += labels[i];
    }
    text += '\n';

    std::string comment;
    if (notes && !notes->empty())
        comment = *notes;
    else
        comment = "VarnelChrome Profile " + (name ? *name : profileName);
    // Each line of the notes gets its own "# ", so a line break in them can't put bare text among
    // the curve values.
    for (const auto& line :
         splitLines(comment, {.carriageReturns = CarriageReturns::keep, .keepEmptyLastLine = true})) {
        text += "# ";
        text += line;
        text += '\n';
    }

    const size_t channelCount = std::min(labels.size(), curves->size());
    // A value takes at most six characters, "65535" and its newline; the 16 allow for the heading
    // line.
    text.reserve(text.size() + channelCount * (kCurveLength * 6 + 16));
    for (size_t c = 0; c < channelCount; ++c) {
        text += "# " + labels[c] + " Curve\n";
        for (double v : (*curves)[c]) {
            text += std::to_string(quadValue(v));
            text += '\n';
        }
    }
    return text;
}

std::optional<std::filesystem::path> VarnelChromeProfile::save(std::string_view fileName) const {
    auto folder = profilesFolderURL();
    if (!folder) return std::nullopt;
    // A NUL would cut the path short at the system call, so it goes the way of "/".
    std::string base(fileName);
    for (char& c : base)
        if (c == '/' || c == '\0') c = '-';
    const std::filesystem::path path = *folder / (base + ".vcp");
    auto bytes = jsonData();
    if (!bytes) return std::nullopt;
    try {
        writeFileAtomically(path, *bytes);
    } catch (const std::exception& error) {
        // The exception stops here: callers see only an empty result, and the log keeps the cause.
        SystemLog::write(LogLevel::error, "VarnelChromeProfile",
                         std::string("VarnelChromeProfile save failed: ") + error.what());
        return std::nullopt;
    }
    return path;
}

void VarnelChromeProfile::setPrintResolution(std::optional<std::string> resolution) {
    if (!print) {
        if (resolution) {
            VCPPrint block;
            block.resolution = std::move(resolution);
            print = std::move(block);
        }
        return;
    }
    // Clearing the resolution when nothing else is set removes the whole block, so the document
    // doesn't keep an empty "print". One other setting, such as 16 bits, keeps the block.
    if (!resolution && !print->bits && !print->inkType && !print->dropSizes && !print->dither && !print->direction &&
        !print->passes) {
        print.reset();
        return;
    }
    print->resolution = std::move(resolution);
}

}  // namespace palomir
