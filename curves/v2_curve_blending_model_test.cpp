/*
 * Runs the blend on small synthetic components whose curves are straight ramps and whose Lab lists
 * are mostly constant, so expected values can be worked out by hand. The cases cover a single
 * slot, density-based and plain Lab mixing, refused blends and the output file. Several tests keep
 * changing one model and blending again, so later expectations depend on the slots and percentages
 * left by earlier steps.
 */
#include "curves/v2_curve_blending_model.h"

#include <clocale>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/printers/ink_list.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"

namespace palomir {
namespace {

// Builds identical channels from the ramp (i - 10) * scale. Level 10 is exactly 0, and a scale of
// 300 reaches 73500 at level 255, so both ends of the clamp can be hit.
std::shared_ptr<PLM_InkComponent> component(const std::string& name, int channels, double scale,
                                            std::vector<CIELab> lab) {
    auto c = std::make_shared<PLM_InkComponent>(name);
    QuadCurveSet curves(static_cast<std::size_t>(channels), std::vector<double>(256));
    for (auto& curve : curves)
        for (int i = 0; i < 256; ++i) curve[static_cast<std::size_t>(i)] = (i - 10) * scale;  // dips below 0
    c->curveArray = curves;
    c->labArray = std::move(lab);
    c->inkList = std::vector<std::string>{"# K Curve"};
    return c;
}

// The default of 25 entries exceeds the 21 the blend uses, so the surplus must be ignored.
std::vector<CIELab> flatLab(double L, double a = 2, double b = -3, int count = 25) {
    return std::vector<CIELab>(static_cast<std::size_t>(count), CIELab(L, a, b));
}

TEST(v2CurveBlendingModelTest, SlotOneAloneGivesItsClippedCurvesAndLab) {
    v2CurveBlendingModel model;
    std::vector<CIELab> lab;
    for (int s = 0; s < 25; ++s) lab.emplace_back(100 - 3 * s, s, -s);
    model.component1 = component("Warm", 4, 300, lab);
    model.blend();
    ASSERT_TRUE(model.blendedQuad);
    ASSERT_EQ(model.blendedQuad->size(), 4u);
    // At scale 300 level 0 is -3000 and becomes 0, level 228 keeps 65400, and level 229 would be
    // 65700 and is capped.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ((*model.blendedQuad)[2][static_cast<std::size_t>(i)], std::clamp((i - 10) * 300.0, 0.0, 65535.0));
    ASSERT_TRUE(model.blendedLab);
    EXPECT_EQ(*model.blendedLab, std::vector<CIELab>(lab.begin(), lab.begin() + 21));
    EXPECT_FALSE(model.blendError);

    const std::string notes =
        "# Blend of Warm\n# Blend percentages (C1:C2:C3) at 0%: 1.0:0.0:0.0, 25%: 1.0:0.0:0.0, 50%: 1.0:0.0:0.0, "
        "75%: 1.0:0.0:0.0, 100%: 1.0:0.0:0.0\n# Blend Mode: Balanced";
    EXPECT_EQ(model.blendNotes, notes);
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because a later setlocale() call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = previous ? previous : "C";
    // German formatting uses a decimal comma, so identical notes show that the locale has no
    // influence. Where that locale is not installed the call returns null and the check is
    // skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        model.makeBlendNotes();
        EXPECT_EQ(model.blendNotes, notes);
        std::setlocale(LC_ALL, saved.c_str());
    }

    model.component1.reset();
    model.blend();
    // Clearing the last slot gives present but empty results, and the notes of the previous blend
    // remain.
    EXPECT_EQ(model.blendedQuad, v2CurveBlendingModel::Curves{});
    EXPECT_EQ(model.blendedLab, std::vector<CIELab>{});
    EXPECT_EQ(model.blendNotes, notes);
}

TEST(v2CurveBlendingModelTest, AdditiveMode) {
    v2CurveBlendingModel model;
    model.additiveMode = true;
    model.component1 = component("A", 2, 400, flatLab(50));
    model.component2 = component("B", 2, 400, flatLab(60, -4, 6));
    // c2Percent starts at all zeros, so without this the second component would add nothing.
    model.c2Percent.assign(256, 1.0);
    model.blend();
    ASSERT_TRUE(model.blendedQuad);
    EXPECT_EQ((*model.blendedQuad)[0][255], 65535);  // 2 × 98000 capped
    EXPECT_EQ((*model.blendedQuad)[0][50], 2 * 40 * 400.0);
    // Both components hold -4000 at level 0, so the sum of -8000 is clamped to 0.
    EXPECT_EQ((*model.blendedQuad)[1][0], 0);

    model.c1Percent.assign(256, 0.0);
    model.c2Percent.assign(256, 0.0);
    model.blend();
    // Zero weights make the summed density 0: reflectance is 1, L is 100, and a and b come from
    // the plain sums, also 0.
    for (const auto& lab : *model.blendedLab) EXPECT_EQ(lab, CIELab(100, 0, 0));

    struct Case {
        double L, expected;
    };
    // Slot 2 stays filled at weight 0, which forces the density path instead of the
    // single-component copy, so L must survive the round trip. L 5 takes the linear branch both
    // ways. L 0 hits the floor: density 5, reflectance 0.00001, times 903.3 gives 0.009033.
    for (const auto& c : {Case{50, 50}, Case{5, 5}, Case{0, 0.009033}}) {
        model.component1 = component("A", 2, 1, flatLab(c.L));
        model.c1Percent.assign(256, 1.0);
        model.blend();
        ASSERT_EQ(model.blendedLab->size(), 21u);
        EXPECT_NEAR((*model.blendedLab)[7].L, c.expected, c.L > 0 ? 1e-9 : 1e-5) << c.L;
        if (c.L > 0) {
            EXPECT_NEAR((*model.blendedLab)[7].a, 2, 1e-9);
            EXPECT_NEAR((*model.blendedLab)[7].b, -3, 1e-9);
        }
    }
}

TEST(v2CurveBlendingModelTest, BalancedModeSumsWithoutDividing) {
    v2CurveBlendingModel model;
    model.component1 = component("A", 1, 1, flatLab(40, 10, 0));
    model.component2 = component("B", 1, 1, flatLab(80, 0, 10));
    for (int i = 0; i < 256; ++i) model.c2Percent[static_cast<std::size_t>(i)] = i / 255.0;
    model.blend();
    // step 10 reads level 127
    const double w2 = 127 / 255.0;
    // Component 1 keeps its default weight of 1, so L is 40 + 80 * 127/255, about 79.84. Dividing
    // by the total weight would give about 53.3 instead.
    EXPECT_NEAR((*model.blendedLab)[10].L, 40 + 80 * w2, 1e-9);
    EXPECT_NEAR((*model.blendedLab)[10].b, 10 * w2, 1e-9);
    EXPECT_EQ(v2CurveBlendingModel::stepWeights(model.c2Percent)[20], 1.0);
    EXPECT_NEAR(v2CurveBlendingModel::stepWeights(model.c2Percent)[1], 12 / 255.0, 1e-15);
}

// Goes through the ways a blend can come out without curves, without a Lab preview or without
// both, and checks that only the mismatches leave a message.
TEST(v2CurveBlendingModelTest, RefusedBlends) {
    v2CurveBlendingModel model;
    model.component1 = component("A", 4, 1, flatLab(50));
    model.component2 = component("B", 8, 1, flatLab(50));
    model.blend();
    EXPECT_FALSE(model.blendedQuad);
    EXPECT_EQ(model.blendError,
              "Component channel count mismatch:\nComponent 1 has 4 channels\nComponent 2 has 8 channels\n"
              "All components must have the same number of ink channels.");
    EXPECT_TRUE(model.blendedLab);  // Lab and notes still follow

    model.component2.reset();
    // Messages number the components that have curves, not the slots, so the one in slot 3 is
    // reported as Component 2.
    model.component3 = component("C", 6, 1, flatLab(50));
    model.blend();
    EXPECT_EQ(model.blendError,
              "Component channel count mismatch:\nComponent 1 has 4 channels\nComponent 2 has 6 channels\n"
              "All components must have the same number of ink channels.");
    EXPECT_EQ(model.blendedLab, std::vector<CIELab>{});  // slot 2, which the blend reads, is empty

    // This file's short channel gets through the reader and is stopped only by the length check in
    // the blend.
    const auto file = readPLMInkComponent(PALOMIR_TESTDATA_DIR "/short_channel.plmc");
    ASSERT_TRUE(file);
    model.component3.reset();
    model.component1 = std::make_shared<PLM_InkComponent>("Short", *file);
    model.blend();
    EXPECT_FALSE(model.blendedQuad);
    EXPECT_EQ(model.blendError,
              "Component curve length mismatch:\nComponent 1 has a channel with 255 values\n"
              "Every ink channel must have 256 values.");

    model.component1 = component("A", 4, 1, flatLab(50));
    model.blend();
    // A successful blend has to clear the message left by the refused one.
    EXPECT_FALSE(model.blendError);
    EXPECT_TRUE(model.blendedQuad);

    // The preview reads slot 1 first and finds it empty, while the curve blend simply skips it.
    // The curves exist but are all zero, since c2Percent was left at its default.
    v2CurveBlendingModel slotTwoOnly;
    slotTwoOnly.component2 = component("B", 2, 1, flatLab(50));
    slotTwoOnly.blend();
    EXPECT_EQ(slotTwoOnly.blendedLab, std::vector<CIELab>{});
    EXPECT_TRUE(slotTwoOnly.blendedQuad);

    v2CurveBlendingModel shortLab;
    // Twenty entries, one fewer than the steps need.
    shortLab.component1 = component("A", 2, 1, flatLab(50, 0, 0, 20));
    shortLab.blend();
    EXPECT_EQ(shortLab.blendedLab, std::vector<CIELab>{});

    v2CurveBlendingModel noCurves;
    // A component without curves is not an error: there is no result, but no message either.
    noCurves.component1 = std::make_shared<PLM_InkComponent>("Bare");
    noCurves.blend();
    EXPECT_FALSE(noCurves.blendedQuad);
    EXPECT_FALSE(noCurves.blendError);
}

TEST(v2CurveBlendingModelTest, OutputQuadFileCarriesHeaderAndNotes) {
    v2CurveBlendingModel model;
    model.inkList = InkList().inkListforPro10Ink;
    // Set by hand because makeOutputQuadFile() copies the notes without building them.
    model.blendNotes = "# Blend of X";
    const auto file = model.makeOutputQuadFile();
    EXPECT_EQ(file->printerInfo, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK");
    EXPECT_EQ(file->quadHeaders, file->printerInfo);
    EXPECT_EQ(file->inkList, model.inkList);
    EXPECT_EQ(file->quadNotes, "# Blend of X");
    EXPECT_FALSE(file->outputQuadCurveArray);

    // A list with a single unfamiliar ink name falls back to the 8-ink header.
    model.inkList = {"# Q Curve"};
    EXPECT_EQ(model.makeOutputQuadFile()->printerInfo, InkList().headerInfoFor8Ink);
}

}  // namespace
}  // namespace palomir
