/*
 * Checks how channel markers and their curves are fitted to an ink set, the header line built from
 * them, and the helpers that pull ink names out of markers and header lines. Most input curves
 * hold one constant value that tells them apart, so the first sample of a fitted curve shows which
 * input landed in that slot. Refusals arrive as a thrown QuadCurveProblem and are compared by
 * kind, and in some rows by their full message.
 */
#include "core/quad/fit_quad_channels.h"

#include <gtest/gtest.h>

#include "core/quad/quad_curve_problem.h"

namespace palomir {
namespace {

using Curves = std::vector<std::vector<double>>;
using Inks = std::vector<std::string>;

// One distinguishable curve per ink: curve i holds the value i + 1 (so every curve carries ink).
Curves numbered(size_t count) {
    Curves c;
    for (size_t i = 0; i < count; ++i) c.emplace_back(256, static_cast<double>(i + 1));
    return c;
}

// The order matters: kTenOrGr is kBase with OR and GR appended, so they sit at indexes 8 and 9,
// where tenWithInkInGr sets its curves.
const Inks kBase{"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
const Inks kTenOrGr{"K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "OR", "GR"};

// A row expects either a fit or a refusal. For a fit, problem is unset and inks and curveValues
// run in step; for a refusal, problem is set and both lists stay empty. An empty message means the
// text is not compared, so a row may leave it off.
struct FitCase {
    const char* name;
    Inks markers;
    Curves curves;
    std::optional<Inks> printer;
    Inks inks;                        // expected inks, empty when refused
    std::vector<double> curveValues;  // first value of each fitted curve
    std::optional<QuadCurveProblem::Case> problem;
    std::string message = {};
};

// Curves for kTenOrGr with OR at zero in both variants. Without GR ink the ten channels are
// expected to shrink to kBase; with it, one inked channel is enough to keep both, and OR stays as
// a zero curve.
Curves tenWithInkInGr(bool grInked) {
    auto c = numbered(10);
    c[8].assign(256, 0);
    c[9].assign(256, grInked ? 5.0 : 0.0);
    return c;
}

TEST(FitQuadChannels, FitsRefusesAndPlacesAsATable) {
    // Five curves, one for each marker of the "inkless stray dropped" row. Zeroing the last lets
    // the other four fit the printer's four inks.
    auto straySix = numbered(5);
    straySix[4].assign(256, 0);  // the off-list "Q" carries no ink
    // Curve values show where each input went: markers Y, M, C, K carry 1, 2, 3, 4, so the order
    // K, C, M, Y reads 4, 3, 2, 1. On the printer LK, K, Q, LLK the markers K, LK, Q give 2, 1, 3,
    // and LLK, which has no marker, gets a zero curve. Printer lists of 3 or 11 inks, or with a
    // space in an entry, are expected to act as if no list was given.
    const std::vector<FitCase> cases = {
        {"reordered",
         quadChannelMarkers({"Y", "M", "C", "K"}),
         numbered(4),
         std::nullopt,
         {"K", "C", "M", "Y"},
         {4, 3, 2, 1},
         std::nullopt},
        {"lower case markers",
         {"# k curve", "# c curve", "# m curve", "# y curve"},
         numbered(4),
         std::nullopt,
         {"K", "C", "M", "Y"},
         {1, 2, 3, 4},
         std::nullopt},
        {"10-ink without OR and GR ink",
         quadChannelMarkers(kTenOrGr),
         tenWithInkInGr(false),
         std::nullopt,
         kBase,
         {1, 2, 3, 4, 5, 6, 7, 8},
         std::nullopt},
        {"10-ink with GR ink",
         quadChannelMarkers(kTenOrGr),
         tenWithInkInGr(true),
         std::nullopt,
         kTenOrGr,
         {1, 2, 3, 4, 5, 6, 7, 8, 0, 5},
         std::nullopt},
        {"printer equal to fit",
         quadChannelMarkers(kBase),
         numbered(8),
         kBase,
         kBase,
         {1, 2, 3, 4, 5, 6, 7, 8},
         std::nullopt},
        {"printer is fit plus OR, GR",
         quadChannelMarkers(kBase),
         numbered(8),
         kTenOrGr,
         kBase,
         {1, 2, 3, 4, 5, 6, 7, 8},
         std::nullopt},
        {"placement on the printer",
         quadChannelMarkers({"K", "LK", "Q"}),
         numbered(3),
         Inks{"LK", "K", "Q", "LLK"},
         {"LK", "K", "Q", "LLK"},
         {2, 1, 3, 0},
         std::nullopt},
        {"inkless stray dropped",
         quadChannelMarkers({"K", "C", "M", "Y", "Q"}),
         straySix,
         Inks{"K", "C", "M", "Y"},
         {"K", "C", "M", "Y"},
         {1, 2, 3, 4},
         std::nullopt},
        {"inked stray refused",
         quadChannelMarkers({"K", "Q", "Z"}),
         numbered(3),
         Inks{"K", "C", "M", "Y"},
         {},
         {},
         QuadCurveProblem::Case::inksNotOnPrinter,
         "This curve has ink in Q, Z, which this QuadToneRIP printer does not have (its inks are K, C, M, Y)."},
        {"printer of 3 ignored",
         quadChannelMarkers({"Y", "M", "C", "K"}),
         numbered(4),
         Inks{"K", "C", "M"},
         {"K", "C", "M", "Y"},
         {4, 3, 2, 1},
         std::nullopt},
        {"printer of 11 ignored",
         quadChannelMarkers({"K", "Q"}),
         numbered(2),
         Inks{"K", "Q", "C", "M", "Y", "LC", "LM", "LK", "LLK", "OR", "GR"},
         {},
         {},
         QuadCurveProblem::Case::unknownInks},
        {"spaced printer entry ignored",
         quadChannelMarkers({"K", "Q"}),
         numbered(2),
         Inks{"K", "Q", "C", "M Y"},
         {},
         {},
         QuadCurveProblem::Case::unknownInks},
        {"lower-case printer entry does not match",
         quadChannelMarkers({"K", "Q", "C", "M"}),
         numbered(4),
         Inks{"K", "q", "C", "M"},
         {},
         {},
         QuadCurveProblem::Case::inksNotOnPrinter},
        {"duplicate name",
         {"# K Curve", "# K curve", "# C Curve", "# M Curve"},
         numbered(4),
         Inks{"K", "C", "M", "Y"},
         {},
         {},
         QuadCurveProblem::Case::unknownInks,
         "The ink channels K, K, C, M are not the inks of any QuadToneRIP printer."},
        {"empty names",
         {"#", "Curve", "# C Curve", "# M Curve"},
         numbered(4),
         std::nullopt,
         {},
         {},
         QuadCurveProblem::Case::unknownInks,
         "The ink channels #, Curve, C, M are not the inks of any QuadToneRIP printer."},
        {"spaced name",
         {"# Light K Curve", "# C Curve", "# M Curve", "# Y Curve"},
         numbered(4),
         std::nullopt,
         {},
         {},
         QuadCurveProblem::Case::unknownInks},
        {"no markers", {}, numbered(2), std::nullopt, {}, {}, QuadCurveProblem::Case::noInkChannels},
        {"fewer curves",
         quadChannelMarkers({"K", "C", "M", "Y"}),
         numbered(3),
         std::nullopt,
         {},
         {},
         QuadCurveProblem::Case::missingChannels,
         "The file header lists 4 ink channels but the curve has only 3."},
        {"inked extra",
         quadChannelMarkers({"K", "C", "M", "Y"}),
         numbered(5),
         std::nullopt,
         {},
         {},
         QuadCurveProblem::Case::extraInkedChannels},
    };
    for (const auto& c : cases) {
        // All rows share the assertions below, so the trace is what names the failing row. A
        // failed ASSERT leaves the whole test, and the rows after it do not run.
        SCOPED_TRACE(c.name);
        try {
            auto fit = fitQuadChannels(c.markers, c.curves, c.printer);
            // Reached only when nothing was thrown, so a row that expects a refusal fails here.
            ASSERT_FALSE(c.problem) << "accepted";
            EXPECT_EQ(fit.inks, c.inks);
            // Must stop the test on a mismatch, because the loop indexes curveValues by the number
            // of fitted curves.
            ASSERT_EQ(fit.curves.size(), c.curveValues.size());
            for (size_t i = 0; i < fit.curves.size(); ++i) {
                // Guards the read of the first sample, and also holds zero curves added for
                // missing inks to the full 256 values.
                ASSERT_EQ(fit.curves[i].size(), 256u);
                EXPECT_EQ(fit.curves[i][0], c.curveValues[i]) << i;
            }
        } catch (const QuadCurveProblem& p) {
            // Has to be an ASSERT: the next line dereferences the optional, which is empty in rows
            // that expect a fit.
            ASSERT_TRUE(c.problem) << p.message();
            EXPECT_EQ(p.kind(), *c.problem);
            if (!c.message.empty()) {
                EXPECT_EQ(p.message(), c.message);
            }
        }
    }
}

TEST(FitQuadChannels, HeaderLineOnlyForMarkersAlreadyInOrder) {
    EXPECT_EQ(quadHeaderLine(quadChannelMarkers({"K", "C", "M", "Y"}), numbered(4)), "## QuadToneRIP K,C,M,Y");
    EXPECT_EQ(quadHeaderLine(quadChannelMarkers({"Y", "M", "C", "K"}), numbered(4)), std::nullopt);
    // The inkless OR and GR are left out of the line although the markers name all ten inks.
    EXPECT_EQ(quadHeaderLine(quadChannelMarkers(kTenOrGr), tenWithInkInGr(false)),
              "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    EXPECT_EQ(quadHeaderLine(quadChannelMarkers(kTenOrGr), tenWithInkInGr(true)),
              "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,OR,GR");
    // K and Q fit no set. Here that must give nullopt, where fitQuadChannels throws for the same
    // markers.
    EXPECT_EQ(quadHeaderLine(quadChannelMarkers({"K", "Q"}), numbered(2)), std::nullopt);
}

TEST(FitQuadChannels, NameHelpers) {
    // The ink list ends at the first blank after it, so "note" is not taken as part of C.
    EXPECT_EQ(quadHeaderInks("## QuadToneRIP K,C note"), (Inks{"K", "C"}));
    EXPECT_EQ(quadHeaderInks("## QuadToneRIP K,,C"), (Inks{"K", "", "C"}));
    // No blank is required between the prefix and the first ink.
    EXPECT_EQ(quadHeaderInks("## QuadToneRIPK,C"), (Inks{"K", "C"}));
    EXPECT_EQ(quadHeaderInks("## QuadToneRIP"), std::nullopt);
    // Blanks alone count as no list, not as a list with one empty ink.
    EXPECT_EQ(quadHeaderInks("## QuadToneRIP \t "), std::nullopt);
    EXPECT_EQ(quadHeaderInks("# QuadToneRIP K"), std::nullopt);

    EXPECT_EQ(quadInkName("# LC Curve"), "LC");
    EXPECT_EQ(quadInkName("  #  lc   curve "), "lc");
    // With nothing between "#" and "Curve" the whole marker comes back, so a message still has
    // something to show.
    EXPECT_EQ(quadInkName("# Curve"), "# Curve");
    EXPECT_EQ(quadInkName("# A#B Curve"), "A#B");

    EXPECT_EQ(quadChannelMarkers({"LK"}), Inks{"# LK Curve"});

    EXPECT_EQ(quadChannelName("# lk curve"), "LK");
    // An inner "#" is dropped for comparison, while quadInkName above keeps it in "A#B".
    EXPECT_EQ(quadChannelName("#L#K CURVE"), "LK");
    EXPECT_EQ(quadChannelName("# K\u00A0X Curve"), std::nullopt);  // a no-break space is white space too
    // Upper-casing has to reach beyond ASCII: a small e with acute becomes its capital.
    EXPECT_EQ(quadChannelName("# \u00E9 Curve"), "\u00C9");
    EXPECT_EQ(quadChannelName("#   "), std::nullopt);
}

}  // namespace
}  // namespace palomir
