/*
 * Checks the short names profiles get, first on fixed inputs with known results and then on
 * generated ones. The table pins the exact text for the word shortening, the fallbacks and the
 * length limits, and the accent test pins Unicode handling and the way a suffix is counted. The
 * random test has no expected text, so it takes the suffix off again and checks the rules the
 * remaining stem must keep.
 */
#include "predictor/engine/short_profile_name.h"

#include <gtest/gtest.h>

#include <utf8proc.h>
#include <algorithm>
#include <cctype>
#include <random>

namespace palomir {
namespace {

TEST(ShortProfileName, WorkedExampleAndEdgeCases) {
    struct Case {
        std::string name, suffix, expected;
    };
    const std::string fortyFourDigits = "12345678901234567890123456789012345678901234";
    // In the first case the stem fills all 37 characters that the suffix leaves, so its last word
    // is down to "T". In the last, dropping vowels leaves 35 letters and 3 separators, 38 in all
    // and one too many, so the first of the nine-letter words is cut to "Klm" and the rest stay
    // whole.
    const Case cases[] = {
        {"Canson Infinity Platine Fibre Rag 310 Warm Selenium Split Tone", "-P2",
         "Cns_Inf_Plt_Fbr_Rag_310_Wrm_Sln_Spl_T-P2"},
        {"Hahnem\u00fchle Photo Rag 308 Umbra Pro Matte", "-P1", "Hahn_Photo_Rag_308_UBP_MK-P1"},
        {"", "-P1", "Profile-P1"},
        {"\u2013\u00a9\u00df", "-P1", "Profile-P1"},
        {"._-_.", "-P1", "Profile-P1"},
        {"2024 test", "-2c", "Q2024_test-2c"},
        {"Ilford Gold Fibre Gloss", "-P1", "Ilford_Gold_Fibre_PK-P1"},
        {"Ilford Glossier", "-P1", "Ilford_Glossier-P1"},
        {"Platine " + fortyFourDigits, "-P1", "Plt_123-P1"},
        {"Photo Rag 308 \u2013 Selenium (split) \u00fc+", "-P1", "Photo_Rag_308_Selenium_split_u-P1"},
        {"A_-B", "-P1", "A_-B-P1"},
        {"umbraPRO-matte glossy", "-3c", "UBP-MK_PK-3c"},
        {"Printing Paper", std::string(38, 'x'), "Pr" + std::string(38, 'x')},
        {"Printing Paper", std::string(39, 'x'), "P" + std::string(39, 'x')},
        {"Printing Paper", std::string(40, 'x'), "P" + std::string(40, 'x')},
        {"Abcdefghij Klmnopqrst Uvwxyzabcd Efghijklmn", "-P1", "Abcdfghj_Klm_Uvwxyzbcd_Efghjklmn-P1"},
    };
    for (const auto& c : cases) EXPECT_EQ(makeShortProfileName(c.name, c.suffix), c.expected) << c.name;
}

TEST(ShortProfileName, PrecomposedAndDecomposedAccentsFoldAlike) {
    EXPECT_EQ(makeShortProfileName("Gl\u00fcck", "-P1"), "Gluck-P1");
    EXPECT_EQ(makeShortProfileName("Glu\u0308ck", "-P1"), "Gluck-P1");
    // The bytes FF and FE cannot occur in UTF-8; they vanish, and the spaces around them give a
    // single underscore.
    EXPECT_EQ(makeShortProfileName("Caf\u00e9 \xff\xfe Noir", "-P1"), "Cafe_Noir-P1");
    // The suffix is counted in characters: one grapheme of several code points counts once.
    std::string words = "bb";
    for (int i = 0; i < 12; ++i) words += "_bb";  // 38 characters, the budget of a 2-character suffix
    // This suffix is four bytes and three code points but two characters: counting bytes or code
    // points would leave 36 or 37 for the stem and shorten the words.
    EXPECT_EQ(makeShortProfileName(words, "-e\u0301"), words + "-e\u0301");
}

TEST(ShortProfileName, RandomNamesAlwaysGiveSafeShortNames) {
    // The fixed seed and plain remainders give the same names on each run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    const char32_t pool[] = {U'a',      U'E',          U'z',      U'0',      U'9',      U' ',      U'.',
                             U'-',      U'_',          U'\u00fc', U'\u00e9', U'\u0308', U'\u00f8', U'\u00df',
                             U'\u4e2d', U'\U0001F600', U'(',      U'+',      U'\n',     U'u',      U'o'};
    auto utf8 = [](char32_t c) {
        utf8proc_uint8_t bytes[4];
        const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    };
    for (int n = 0; n < 3000; ++n) {
        std::string name;
        const int length = static_cast<int>(rng() % 90);
        for (int i = 0; i < length; ++i) name += utf8(pool[rng() % std::size(pool)]);
        // At most 39 characters, the longest suffix that leaves room for a letter within 40.
        const std::string suffix(rng() % 40, 's');
        const auto result = makeShortProfileName(name, suffix);
        ASSERT_LE(result.size(), 40u) << name;
        ASSERT_EQ(result.substr(result.size() - suffix.size()), suffix);
        const auto stem = result.substr(0, result.size() - suffix.size());
        // ^[A-Za-z][A-Za-z0-9_-]*$
        ASSERT_FALSE(stem.empty()) << name;
        ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(stem.front()))) << name << " -> " << stem;
        ASSERT_TRUE(
            std::all_of(stem.begin(), stem.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }))
            << name << " -> " << stem;
        // A cut can fall right after a separator, which must then go too.
        ASSERT_NE(stem.back(), '-');
        ASSERT_NE(stem.back(), '_');
    }
}

}  // namespace
}  // namespace palomir
