#pragma once

#include <QColor>
#include <array>
#include <string_view>

namespace palomir {

// One fixed colour per ink channel, so an ink looks the same in every graph and editor.
// Index order: K, C, M, Y, LC, LM, LK, LLK, OR, GR, V, R, B, GL.
inline constexpr std::size_t inkPaletteSize = 14;
enum InkPaletteIndex : std::size_t {
    blackInk = 0,
    cyanInk,
    magentaInk,
    yellowInk,
    lightCyanInk,
    lightMagentaInk,
    lightBlackInk,
    lightLightBlackInk,
    orangeInk,
    greenInk,
    violetInk,
    redInk,
    blueInk,
    glossInk,
};

const std::array<QColor, inkPaletteSize>& inkChannelColors();
// Alpha 0.625, except gloss at index 13, which has no translucent form and stays opaque.
const std::array<QColor, inkPaletteSize>& inkChannelColorsTranslucent();

// Each answers an entry of inkChannelColors(), black when the name is unknown. Only
// U+0020 spaces are dropped before matching (tabs are kept), then the name is lower-cased.
// Channel header lines of a .quad file, "# LC Curve".
const QColor& inkColorForChannelHeader(std::string_view header);
// Channel names of the editors' menus, with or without "#", short or long form.
const QColor& inkColorForChannelName(std::string_view name);
// Ink names of measured channels, "Photo Black".
const QColor& inkColorForInkName(std::string_view name);

}  // namespace palomir
