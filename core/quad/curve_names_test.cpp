/*
 * Runs label extraction, name cleaning and name checking over tables of edge cases. The cleaning
 * test also feeds its results to the validator, which ties the two functions to one rule.
 */
#include "core/quad/curve_names.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(CurveNamesTest, CurveLabel) {
    // "K Curves" stays whole because its last five letters are "urves". In "# K\nCurve" the word
    // goes but the line break stays, as trimming does not remove line breaks.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"# K Curve", "K"},          {"## LLK curve", "LLK"},  {"#Not Used", "Not Used"},
        {"# Curve", std::nullopt},   {"#", std::nullopt},      {"K", "K"},
        {"LK CURVE", "LK"},          {"K Curves", "K Curves"}, {"#  # K Curve", "K"},
        {"\t# C Curve \u00a0", "C"}, {"", std::nullopt},       {"# K\nCurve", "K\n"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(curveLabel(input), expected) << input;
}

TEST(CurveNamesTest, SanitizedProfileName) {
    // The precomposed and the combining form of the same accented letter both give one underscore,
    // and so does CR LF. The "\xff" literal is split because the hex escape would otherwise take
    // in the following b.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"my print.vcp", "my_print"},
        {"2024 warm tone", "P2024_warm_tone"},
        {"", "P"},
        {"\u00d6tone", "P_tone"},
        {"O\u0308tone", "P_tone"},
        {".hidden", "P_hidden"},
        {"photo.backup", "photo_backup"},
        {"trailing.", "trailing"},
        {std::string(45, 'a'), std::string(40, 'a')},
        {std::string(40, '7'), "P" + std::string(39, '7')},
        {"\u00a0name\u00a0", "name"},
        {"a\r\nb", "a_b"},
        {"a\xff"
         "b",
         "a_b"},
        {"\u0301x", "P_x"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(sanitizedProfileName(input), expected) << input;
        EXPECT_TRUE(isValidProfileName(sanitizedProfileName(input))) << input;
    }
}

TEST(CurveNamesTest, IsValidProfileName) {
    for (const std::string& name : std::vector<std::string>{"a", "A-1_b", std::string(40, 'x')})
        EXPECT_TRUE(isValidProfileName(name)) << name;
    // Covers an empty name, a wrong first character, forbidden characters and one character over
    // the limit of 40.
    for (const std::string& name :
         std::vector<std::string>{"", "1abc", "a b", "a.b", "\u00e9", std::string(41, 'x'), "_a"})
        EXPECT_FALSE(isValidProfileName(name)) << name;
}

}  // namespace
}  // namespace palomir
