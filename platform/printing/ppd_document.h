#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cups/raster.h>

#include "platform/printing/print_ticket.h"

namespace palomir {

// Job options in the order they are added, each one name and one value.
using PrintOptions = std::vector<std::pair<std::string, std::string>>;

// One queue's PPD, parsed by libcups.
class PpdDocument {
public:
    // None when libcups cannot read the text as a PPD.
    static std::optional<PpdDocument> parse(std::string_view text);

    // A raster driver: a cupsFilter or cupsFilter2 line whose source is CUPS raster.
    bool takesCupsRaster() const;
    // cupsManualCopies: True (the driver wants each copy as its own page).
    bool manualCopies() const;
    // +90 or −90, as libcups reads LandscapeOrientation.
    int landscapeTurn() const;
    bool allowsCustomSizes() const;

    struct PageSize {
        std::string keyword;
        std::string text;
        PrintTicket::Size size;
        PrintTicket::Rect imageable;
    };
    std::vector<PageSize> pageSizes() const;

    struct Choice {
        std::string keyword;
        std::string text;
    };
    struct Option {
        enum class Kind { boolean, pickOne, pickMany };
        std::string keyword;
        std::string text;
        Kind kind = Kind::pickOne;
        std::string defaultChoice;
        std::vector<Choice> choices;
    };
    struct Group {
        std::string name;
        std::string text;
        std::vector<Option> options;
    };
    // Every OpenUI option by its group (subgroups flattened into theirs), in file order.
    std::vector<Group> optionGroups() const;

    // The page header libcups makes for a job with these options over the PPD's defaults.
    std::optional<cups_page_header2_t> rasterHeader(const PrintOptions& options) const;

private:
    struct Closer {
        void operator()(void* ppd) const;
    };
    std::shared_ptr<void> ppd_;
};

}  // namespace palomir
