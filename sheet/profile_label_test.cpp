/*
 * Checks the label's shortening, its text and its room. A measure that counts characters stands in
 * for a font, so the expected cuts can be worked out by hand.
 */
#include "sheet/profile_label.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// One unit per character, so that the cut is plain to read.
double characters(std::string_view text) {
    double n = 0;
    // UTF-8 continuation bytes add nothing, so the three bytes of "…" count as one.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// In 15 units, 14 characters and the ellipsis fit. In 0.5 not even the ellipsis does, so the
// result is empty.
TEST(ProfileLabelTest, ALabelIsCutBetweenCharactersToItsRoom) {
    const struct {
        const char* text;
        double width;
        const char* shown;
    } cases[] = {
        {"Coast 3 \u2014 Baryta", 16, "Coast 3 \u2014 Baryta"},  // fits exactly
        {"Coast 3 \u2014 Baryta", 15, "Coast 3 \u2014 Bary\u2026"},
        {"Coast 3 \u2014 Baryta", 10, "Coast 3 \u2014\u2026"},  // the dash is one character, kept whole
        {"Coast 3 \u2014 Baryta", 8, "Coast 3\u2026"},          // no space before the ellipsis
        {"Coast 3 \u2014 Baryta", 1, "\u2026"},
        {"Coast 3 \u2014 Baryta", 0.5, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        EXPECT_EQ(elidedToWidth(c.text, c.width, characters), c.shown);
    }
}

TEST(ProfileLabelTest, TheLabelRunsAlongTheSideItFollows) {
    SheetDocument document;
    PlacedImage image;
    image.sourceURL = URL::fileURL("/photos/Coast 3.tif");
    document.defaultProfile = TileProfile{{0, 100}, "Neutral", ProcessKind::positive, std::nullopt};
    EXPECT_EQ(profileLabelText(image, document, std::nullopt), "Coast 3 \u2014 Neutral");
    EXPECT_EQ(profileLabelText(image, document, "P900"), "Coast 3 \u2014 Neutral  \u00b7  P900");

    const RectD portrait{0, 0, 100, 150};
    // With a border of 5 at both ends, even turns follow the width, 100 + 10 = 110, and odd turns
    // the height, 150 + 10 = 160.
    for (const auto& [turns, room] : {std::pair{0, 110.0}, {1, 160.0}, {2, 110.0}, {3, 160.0}}) {
        image.rotationQuarterTurns = turns;
        EXPECT_EQ(profileLabelRoom(image, portrait, 5), room) << turns;
    }
}

}  // namespace
}  // namespace palomir
