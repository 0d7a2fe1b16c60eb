#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printing/print_ticket.h"
#include "store/media_preset_store.h"

namespace palomir {

class PPDFilterProbe;

// Summaries of a print ticket (paper, media, quality), their comparison with a stored preset,
// what the printer's PPD offers (media names, colour models, 16-bit switching), and the
// operations that switch a ticket between those choices. Every operation may be called from
// any thread; the answers read from a PPD are cached per printer name for the process's life.
struct MediaPresetCapture {
    // What the "*ColorModel" option of a PPD offers; the empty value stands for a printer
    // without a readable PPD.
    struct PPDColorModes {
        std::optional<std::string> blackAndWhite;  // the Advanced B&W choice
        std::optional<std::string> defaultChoice;  // "*DefaultColorModel:", need not be a choice
        std::optional<std::string> calibration;    // the choice that prints calibration targets
        bool hasVarnelCurveSet = false;            // a VarnelRIP queue that takes curve sets
        std::set<std::string> choices;
        bool operator==(const PPDColorModes&) const = default;
    };

    // How the driver switches 16-bit output: an option of its own, a pair of colour models,
    // or both. The two colour models are both present or both absent.
    struct PPDBitDepthOption {
        struct VendorSwitch {
            std::string keyword;  // without the leading "*"
            std::string offChoice;
            std::string onChoice;
            bool operator==(const VendorSwitch&) const = default;
        };
        std::optional<VendorSwitch> vendorSwitch;
        std::optional<std::string> colorModelOn;   // its code sets "cupsBitsPerColor 16"
        std::optional<std::string> colorModelOff;  // the 8-bit choice to return to
        bool operator==(const PPDBitDepthOption&) const = default;
    };

    struct Capture {
        std::string paper;
        std::optional<std::string> media;
        std::optional<std::string> quality;
        bool operator==(const Capture&) const = default;
    };

    // The colour path a preset or job names in its profile text; any other text is the path
    // of an ICC printer profile, and none is the grayscale path.
    static constexpr const char* printerManagedProfile = "Printer Managed";
    static constexpr const char* unmanagedProfile = "No Color Management";
    // The ticket keys that carry a custom colour-matching profile.
    static constexpr std::array<const char*, 2> customProfileKeys = {"APCustomColorMatchingProfile",
                                                                     "PMCustomProfileDictionaryStr"};

    static Capture capture(const PrintTicket& ticket);
    static std::vector<std::string> driftMessages(const MediaPreset& preset, const PrintTicket& ticket);

    // The PPD of the first CUPS queue whose display name or queue name equals the printer
    // name, decoded as UTF-8 (else ISO Latin-1); a gzip file counts as no PPD. Cached per name.
    static std::optional<std::string> ppdText(const std::string& printer);
    static std::map<std::string, std::string> mediaTypeNames(const std::string& printer);
    static std::optional<std::string> mediaTypeDisplayName(const std::string& printer, const std::string& choice);
    static PPDColorModes colorModes(const std::string& printer);
    static std::optional<PPDBitDepthOption> bitDepthOption(const std::string& printer);
    // A "ColorModel" setting the printer does not offer becomes the PPD's default when that
    // is offered, else it is removed. True when the ticket changed.
    static bool normalizeColorModel(PrintTicket& ticket, const std::string& printer);

    // The pieces under the operations above.
    static std::optional<std::string> decodePpdBytes(std::string_view bytes);
    static std::vector<std::string> ppdLines(std::string_view text);
    static std::map<std::string, std::string> parseMediaTypeNames(std::string_view text);
    static PPDColorModes parseColorModes(std::string_view text);
    static std::optional<PPDBitDepthOption> parseBitDepthOption(std::string_view text);

    // Ticket operations; each changes the ticket in place. `printer` is the ticket's own
    // printer (display or queue name).
    static void applyCalibrationMode(bool on, PrintTicket& ticket, const std::string& printer);
    static void applyAdvancedBlackAndWhite(bool on, PrintTicket& ticket, const std::string& printer);
    static void applySixteenBit(bool on, PrintTicket& ticket, const std::string& printer);
    // "AP_ColorMatchingMode" for the printer's RIP kind and the colour path.
    static void applyColorMatching(PrintTicket& ticket, bool applicationMatching, bool advancedBlackAndWhite);
    static void applyColorMatching(PrintTicket& ticket, bool applicationMatching, bool advancedBlackAndWhite,
                                   PPDFilterProbe& probe);
    // The ticket's printer type: its queue's live make-and-model, else the type it recorded.
    static std::string printerType(const PrintTicket& ticket);

    // A preset of the ticket's paper, media and quality, holding the whole ticket in its
    // own stored form (none when the ticket cannot be stored).
    static MediaPreset makePreset(const std::string& name, const PrintTicket& ticket,
                                  std::optional<std::string> profile, std::optional<std::string> intent);
    // The preset's ticket read strictly; any other content gives none.
    static std::optional<PrintTicket> unarchiveSettings(const MediaPreset& preset);
    // Every field of `from` into `to` (a source without a printer keeps the destination's),
    // the settings replaced as a whole.
    static void copyPrintInfo(const PrintTicket& from, PrintTicket& to);

    static void resetCachesForTesting();
};

}  // namespace palomir
