/*
 * Runs a table of texts through the three colour lookups and checks which palette entry each one
 * returns, then compares the translucent palette with the opaque one. The expected entry is given
 * as an index, so the table also pins the agreement between key rows, palette order and
 * InkPaletteIndex. A new key in the lookup table needs a row here.
 */
#include "views/graphs/ink_channel_colors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace palomir {
namespace {

using Lookup = const QColor& (*)(std::string_view);

// One lookup call and the index of the entry it must return; holding the function pointer lets a
// single loop serve all three lookups.
struct Case {
    Lookup lookup;
    std::string text;
    std::size_t index;
};

TEST(InkChannelColors, EveryKeyOfEveryLookupAndTheNearMisses) {
    const Lookup header = inkColorForChannelHeader;
    const Lookup name = inkColorForChannelName;
    const Lookup ink = inkColorForInkName;
    // Near misses are spelled after light cyan because an unknown text gives black: had
    // "LC\tCurve" or the header "LC Curve" matched, index 4 would come back instead of 0. The long
    // form "# Light Cyan Curve" is a miss for headers, although channel names accept it.
    const std::vector<Case> cases = {
        {header, "# K Curve", blackInk},
        {header, "# MK Curve", blackInk},
        {header, "# PK Curve", blackInk},
        {header, "# C Curve", cyanInk},
        {header, "# M Curve", magentaInk},
        {header, "# Y Curve", yellowInk},
        {header, "# LC Curve", lightCyanInk},
        {header, "# LM Curve", lightMagentaInk},
        {header, "# LK Curve", lightBlackInk},
        {header, "# LLK Curve", lightLightBlackInk},
        {header, "# OR Curve", orangeInk},
        {header, "# GR Curve", greenInk},
        {header, "# V Curve", violetInk},
        {header, "# R Curve", redInk},
        {header, "# B Curve", blueInk},
        {header, "# GL Curve", glossInk},
        {header, "LC Curve", blackInk},
        {header, "# Light Cyan Curve", blackInk},

        {name, "K Curve", blackInk},
        {name, "MK Curve", blackInk},
        {name, "PK Curve", blackInk},
        {name, "C Curve", cyanInk},
        {name, "M Curve", magentaInk},
        {name, "Y Curve", yellowInk},
        {name, "LC Curve", lightCyanInk},
        {name, "lc curve", lightCyanInk},
        {name, "#LC Curve", lightCyanInk},
        {name, "LCCurve", lightCyanInk},
        {name, "Light Cyan Curve", lightCyanInk},
        {name, "LM Curve", lightMagentaInk},
        {name, "Light Magenta Curve", lightMagentaInk},
        {name, "LK Curve", lightBlackInk},
        {name, "Light Black Curve", lightBlackInk},
        {name, "LLK Curve", lightLightBlackInk},
        {name, "Light Light Black Curve", lightLightBlackInk},
        {name, "OR Curve", orangeInk},
        {name, "Orange Curve", orangeInk},
        {name, "GR Curve", greenInk},
        {name, "Green Curve", greenInk},
        {name, "V Curve", violetInk},
        {name, "Violet Curve", violetInk},
        {name, "R Curve", redInk},
        {name, "Red Curve", redInk},
        {name, "B Curve", blueInk},
        {name, "Blue Curve", blueInk},
        {name, "GL Curve", glossInk},
        {name, "Gloss Curve", glossInk},
        {name, "LC\tCurve", blackInk},

        {ink, "Black", blackInk},
        {ink, "Photo Black", blackInk},
        {ink, "Matte Black", blackInk},
        {ink, "Cyan", cyanInk},
        {ink, "Magenta", magentaInk},
        {ink, "Yellow", yellowInk},
        {ink, "Light Cyan", lightCyanInk},
        {ink, "Light Magenta", lightMagentaInk},
        {ink, "Light Black", lightBlackInk},
        {ink, "Light Light Black", lightLightBlackInk},
        {ink, "Orange", orangeInk},
        {ink, "Green", greenInk},
        {ink, "Violet", violetInk},
        {ink, "Red", redInk},
        {ink, "Blue", blueInk},
        {ink, "Gloss", glossInk},
        {ink, "Light\tCyan", blackInk},
        {ink, "", blackInk},
        {ink, "Unknown Ink", blackInk},
    };
    // Comparing addresses tells entries apart even where colours might be equal, and fails if a
    // lookup returns a copy.
    for (const Case& c : cases) {
        const QColor& got = c.lookup(c.text);
        // Lookups hand out the shared palette entry itself.
        EXPECT_EQ(&got, &inkChannelColors()[c.index]) << c.text;
    }
    // The loop compares positions and would still pass with the colours reordered, so one index is
    // tied to its actual colour.
    EXPECT_EQ(inkChannelColors()[lightCyanInk], QColor::fromRgbF(0.6f, 1, 1));
    // Different keys in different columns of the same row have to meet in one entry.
    EXPECT_EQ(&inkColorForInkName("Gloss"), &inkColorForChannelName("Gloss Curve"));
}

TEST(InkChannelColors, TranslucentPaletteKeepsGlossOpaque) {
    for (std::size_t i = 0; i < inkPaletteSize; ++i) {
        const QColor& t = inkChannelColorsTranslucent()[i];
        // QColor keeps alpha in 16 bits, so 0.625 comes back as about 0.624994 and needs the
        // tolerance.
        EXPECT_NEAR(t.alphaF(), i == glossInk ? 1.0 : 0.625, 1e-4) << i;
        // rgb() reports an opaque value whatever the alpha is, so this compares red, green and
        // blue alone.
        EXPECT_EQ(t.rgb(), inkChannelColors()[i].rgb()) << i;
    }
}

}  // namespace
}  // namespace palomir
