/*
 * Converts D50 Lab values to sRGB on 0 to 1 and picks curve colours from channel names. A Lab
 * value becomes XYZ, then linear RGB through a matrix, and compand applies the sRGB curve and
 * clips. Overflow is turned into 0 after each of these stages, so it cannot spread into the next
 * one. Channel names are reduced to a key that selects a row of seriesPalette.
 */
#include "preview/ql_colour.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "preview/ql_text.h"

namespace palomir {

namespace {

constexpr double kappa = 903.2962962962963;       // 24389 / 27
constexpr double epsilon = 0.008856451679035631;  // 216 / 24389

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Inverts the Lab curve for X and Z: a cube for larger values, a straight line near black. At f =
// 16 / 116 the line gives 0.
double ratio(double f) {
    const double cube = f * f * f;
    return cube > epsilon ? cube : (116 * f - 16) / kappa;
}

double compand(double c) {
    // Negative input takes the linear branch, so pow never gets a negative base; the result is
    // then clipped to 0.
    const double v = c > 0.0031308 ? 1.055 * std::pow(c, 0.4166666666666667) - 0.055 : 12.92 * c;
    const double finite = finiteOrZero(v);
    return finite <= 0 ? 0.0 : std::min(finite, 1.0);
}

}  // namespace

QLColor labToSRGBColor(double L, double a, double b, double alpha) {
    const double fy = (L + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    // L = 8 is the same boundary as epsilon, since (24 / 116)³ = 216 / 24389.
    const double Y = finiteOrZero(L > 8 ? fy * fy * fy : L / kappa);
    const double X = finiteOrZero(ratio(fx) * 96.42 / 100);
    const double Z = finiteOrZero(ratio(fz) * 82.49 / 100);
    const double R = finiteOrZero(3.134187 * X - 1.617209 * Y - 0.490694 * Z);
    const double G = finiteOrZero(-0.978749 * X + 1.91613 * Y + 0.033433 * Z);
    const double B = finiteOrZero(0.071964 * X - 0.228994 * Y + 1.405754 * Z);
    return {compand(R), compand(G), compand(B), alpha};
}

const std::array<QLColor, 14> seriesPalette = {{
    {0, 0, 0, 1},
    {0.1, 1, 1, 1},
    {1, 0.1, 1, 1},
    {1, 1, 0, 1},
    {0.6, 1, 1, 1},
    {1, 0.6, 1, 1},
    {0.5, 0.5, 0.5, 1},
    {0.7, 0.7, 0.7, 1},
    {1, 0.65, 0, 1},
    {0.2, 1, 0.2, 1},
    {0.5, 0, 1, 1},
    {1, 0, 0, 1},
    {0, 0, 1, 1},
    {0.85, 0.85, 0.85, 1},
}};

// The whole key must match, and an unknown one gives row 0. channelColor indexes the palette
// without a bounds check, so a row added here must stay within its 14 entries.
int channelPaletteRow(std::string_view name) {
    static const std::pair<std::string_view, int> table[] = {
        {"k", 0},   {"mk", 0},
        {"pk", 0},  {"c", 1},
        {"m", 2},   {"y", 3},
        {"lc", 4},  {"lightcyan", 4},
        {"lm", 5},  {"lightmagenta", 5},
        {"lk", 6},  {"lightblack", 6},
        {"llk", 7}, {"lightlightblack", 7},
        {"or", 8},  {"orange", 8},
        {"gr", 9},  {"green", 9},
        {"v", 10},  {"violet", 10},
        {"r", 11},  {"red", 11},
        {"b", 12},  {"blue", 12},
        {"gl", 13}, {"gloss", 13},
    };
    const std::string key = channelKey(name);
    for (const auto& [k, row] : table)
        if (k == key) return row;
    return 0;
}

QLColor channelColor(std::string_view name) { return seriesPalette[static_cast<std::size_t>(channelPaletteRow(name))]; }

}  // namespace palomir
