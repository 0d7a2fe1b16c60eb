#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/clock.h"

namespace palomir {

// The largest VarnelChrome profile or curve set read or handed to the RIP: real ones are a
// few hundred KiB.
inline constexpr std::uint64_t vcpFileSizeLimit = 64u << 20;

// Per ink name, the curve an input drives. std::map keeps the names in byte order,
// which is code-point order: the order the file is written in and the order every check
// and derivation walks.
using InkCurves = std::map<std::string, std::vector<double>>;

// The VarnelChrome profile (.vcp): the document VarnelRIP prints with. A plain value.
// A default-constructed value is the document {}.
struct VarnelChromeProfile {
    enum class Kind { quad, correction };

    struct VCPDevice {
        std::optional<std::string> driver;
        std::optional<std::int64_t> channels;
        std::optional<std::vector<std::string>> inks;
    };

    struct VCPPrint {
        std::optional<std::string> resolution;
        std::optional<std::int64_t> bits;
        std::optional<std::int64_t> inkType;
        std::optional<std::string> dropSizes;
        std::optional<std::string> dither;
        std::optional<std::string> direction;
        std::optional<std::int64_t> passes;
    };

    struct VCPChannel {
        std::string ink;
        std::optional<double> density;
    };

    struct VCPLinearization {
        std::optional<std::int64_t> iteration;
        std::optional<std::vector<double>> correction;
        std::optional<std::string> correctionType;
        std::optional<std::vector<CIELab>> measured;
        std::optional<std::vector<CIELab>> target;
    };

    // One role-tagged component of a toning profile, for fromComponents.
    struct VCPComponentCurves {
        std::string role;
        std::vector<std::string> inkMarkers;
        std::vector<std::vector<double>> curves;
    };

    using CurveSet = std::pair<std::vector<std::string>, std::vector<std::vector<double>>>;

    std::int64_t version = 1;
    std::string profileName;
    std::optional<std::string> curveName;
    std::optional<std::string> createdISO8601;
    std::optional<std::string> printer;
    std::optional<std::string> paper;
    std::optional<std::string> notes;
    Kind kind = Kind::correction;
    std::optional<std::vector<std::vector<double>>> quadCurves;
    std::optional<std::vector<std::string>> inkList;
    std::optional<std::vector<double>> correctionCurve;
    std::optional<std::string> correctionCurveType;
    std::vector<CIELab> softProofLab;
    std::optional<std::vector<CIELab>> measuredLab;
    std::optional<std::string> format;
    std::optional<std::string> name;
    std::optional<std::string> mode;
    std::optional<VCPDevice> device;
    std::optional<VCPPrint> print;
    std::optional<std::map<std::string, InkCurves>> inputs;
    std::optional<std::map<std::string, VCPChannel>> channels;
    std::optional<VCPLinearization> linearization;
    std::optional<std::string> generator;

    // "quad" / "correction"; nothing for any other text.
    static std::string_view kindText(Kind kind);
    static std::optional<Kind> kindFromText(std::string_view text);

    // ---- The document ----

    // Reads a .vcp and applies its defaults and the curve-set derivation from a "Gray"
    // input. Throws DecodingError naming the first failing key.
    static VarnelChromeProfile decode(std::string_view bytes);
    // The bytes of the file; nothing when any number is not finite.
    std::optional<std::string> jsonData() const;

    // The curve set of a grayscale input: ink list ("# K Curve", ...) and curves of equal
    // length, in the first of grayChannelOrders() that holds every ink; nothing when no
    // order fits or a curve is not 256 values long.
    static std::optional<CurveSet> quadCurvesFromGrayInputs(const InkCurves& gray,
                                                            const std::optional<std::vector<std::string>>& deviceInks);
    // The ink code an input's ink name stands for ("Black" -> "K", or "PK" when the head
    // lists PK first); the name itself when it stands for none.
    static std::string inkCode(std::string_view inputKey, const std::optional<std::vector<std::string>>& deviceInks);
    static const std::vector<std::vector<std::string>>& grayChannelOrders();

    // ---- Building a cmyk profile from four toning components ----

    // (channel code, curve) of every labelled, used channel with a value above 0.
    static std::vector<std::pair<std::string, std::vector<double>>> usableChannelCurves(
        const std::vector<std::string>& markers, const std::vector<std::vector<double>>& curves);
    // Nothing when a "black", "cyan", "magenta" or "yellow" component is missing.
    static std::optional<VarnelChromeProfile> fromComponents(
        std::string_view name, const std::vector<VCPComponentCurves>& components,
        const std::optional<std::string>& driver, std::optional<std::int64_t> channels,
        const std::optional<std::vector<std::string>>& inks, const std::optional<std::string>& resolution,
        std::vector<CIELab> softProofLab, const std::optional<std::string>& notes,
        const std::optional<std::string>& generator, const Clock& clock = Clock::system());

    // ---- Export and the profile library ----

    // The profile as QuadToneRIP .quad text; nothing without a complete curve set.
    std::optional<std::string> quadText() const;
    // Writes the profile into the profile library as "<name>.vcp" ("/" and NUL become
    // "-"), replacing a file of that name. The file's path, or nothing.
    std::optional<std::filesystem::path> save(std::string_view name) const;
    void setPrintResolution(std::optional<std::string> resolution);
    // The .vcp entries of the profile library, sorted by name; empty when unavailable.
    static std::vector<std::filesystem::path> savedProfileURLs();

    // ---- Checks against a VarnelRIP head ----

    // The inputs the profile effectively has: `inputs`, or a "Gray" input made from a
    // quad curve set; nothing for a correction profile or no usable curve set.
    std::optional<std::map<std::string, InkCurves>> resolvedInputs() const;
    // One sentence per reason VarnelRIP would refuse the profile for the given head; empty
    // when it passes. Absent facts skip the tests that need them.
    std::vector<std::string> varnelRIPIssues(const std::optional<std::vector<std::string>>& inkCodes,
                                             const std::optional<std::string>& driver,
                                             std::optional<std::int64_t> channels) const;
};

}  // namespace palomir
