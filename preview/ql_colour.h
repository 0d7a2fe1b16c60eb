#pragma once

#include <array>
#include <string_view>

namespace palomir {

// A CIELab colour (D50 white).
struct QLLab {
    double L = 0;
    double a = 0;
    double b = 0;
    friend bool operator==(const QLLab&, const QLLab&) = default;
};

// sRGB components on 0...1.
struct QLColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    friend bool operator==(const QLColor&, const QLColor&) = default;
};

// The displayable colour of a Lab value. Any step that cannot give a finite number gives 0,
// so an unrepresentable value is drawn black rather than as an undefined colour.
QLColor labToSRGBColor(double L, double a, double b, double alpha);
inline QLColor labToSRGBColor(const QLLab& lab, double alpha = 1) { return labToSRGBColor(lab.L, lab.a, lab.b, alpha); }

// The 14 curve colours, black first.
extern const std::array<QLColor, 14> seriesPalette;

// Palette row chosen by a channel name's key; black for names the table does not know.
int channelPaletteRow(std::string_view name);
QLColor channelColor(std::string_view name);

}  // namespace palomir
