/*
 * Builds a tile's label text, tells how long it may be, and shortens a text to a width. The
 * shortening knows no font: it relies on the caller's `measure`.
 */
#include "sheet/profile_label.h"

#include <vector>

namespace palomir {

std::string profileLabelText(const PlacedImage& image, const SheetDocument& document,
                             const std::optional<std::string>& conditions) {
    std::string text = image.sourceURL.path().stem().string();
    if (const auto profile = document.effectiveProfile(image)) text += " \u2014 " + profile->name;
    if (conditions && !conditions->empty()) text += "  \u00b7  " + *conditions;
    return text;
}

double profileLabelRoom(const PlacedImage& image, const RectD& picture, double border) {
    return (image.quarterTurns() % 2 == 1 ? picture.height : picture.width) + 2 * border;
}

std::string elidedToWidth(std::string_view text, double width, const std::function<double(std::string_view)>& measure) {
    if (measure(text) <= width) return std::string(text);
    static constexpr std::string_view ellipsis = "\u2026";
    // Where a character starts (UTF-8 continuation bytes are 10xxxxxx).
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    // `cut` is a byte offset, taken from `cuts` so that no UTF-8 sequence is split.
    auto candidate = [&](std::size_t cut) {
        std::string_view start = text.substr(0, cut);
        while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
        return std::string(start) + std::string(ellipsis);
    };
    // The longest start that fits; the text grows with every character.
    std::size_t low = 0, high = cuts.size();  // cuts[low] fits once checked; cuts[high] is too long
    if (measure(candidate(cuts.empty() ? 0 : cuts[0])) > width) return {};
    // With one unit per character, "Coast 3 — Baryta" in 10 starts with low 0 and high 16. Cut 8
    // fits, 12 does not, 10 gives "Coast 3 —…" and fits, 11 does not, so low stays at 10.
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        if (measure(candidate(cuts[middle])) <= width)
            low = middle;
        else
            high = middle;
    }
    return candidate(cuts.empty() ? 0 : cuts[low]);
}

}  // namespace palomir
