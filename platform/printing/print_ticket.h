#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// The print settings of one sheet: printer, paper, page layout and the CUPS options chosen
// for it. Jobs and media presets store it as a small versioned JSON document.
struct PrintTicket {
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Rect {  // points, origin at the lower-left of the paper
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Margins {
        double top = 0;
        double left = 0;
        double bottom = 0;
        double right = 0;
        bool operator==(const Margins&) const = default;
    };
    enum class Orientation { portrait, landscape };
    enum class Pagination { automatic, fit, clip };

    std::optional<std::string> printerName;  // the CUPS destination name
    std::optional<std::string> printerType;  // the destination's make-and-model text
    std::optional<std::string> paperName;    // display name; absent for a custom size
    Size paperSize{612, 792};                // as the orientation makes them
    Rect imageableBounds{0, 0, 612, 792};
    Orientation orientation = Orientation::portrait;
    Margins margins{};
    double scalingFactor = 1;
    Pagination horizontalPagination = Pagination::automatic;
    Pagination verticalPagination = Pagination::automatic;
    bool horizontallyCentered = false;
    bool verticallyCentered = false;
    std::map<std::string, std::string> settings;  // CUPS option name to value

    bool operator==(const PrintTicket&) const = default;

    // Turns the paper a quarter turn when the orientation changes: the size swaps its sides
    // and the imageable bounds turn with the paper.
    void setOrientation(Orientation newOrientation);

    // The application's shared print settings: the CUPS default destination with its default
    // media, else the locale's paper (localePaper) portrait with quarter-inch margins. A default-constructed ticket
    // (the whole Letter page imageable) stays as decoding expects it.
    static PrintTicket applicationDefault();

    static constexpr size_t maxDocumentBytes = 65536;

    // Compact UTF-8 JSON; none when a value breaks the document's limits. A job's record adds
    // what was really sent under "sentAs", which reading accepts and leaves out of the ticket.
    std::optional<std::vector<std::uint8_t>> encode(std::string_view sentAs = {}) const;
    // Strict reading of the stored form; anything else (another format, a later version,
    // a value out of its limits) gives none. Never throws.
    static std::optional<PrintTicket> decode(std::string_view bytes);
    static std::optional<PrintTicket> decode(const std::vector<std::uint8_t>& bytes) {
        return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

}  // namespace palomir
