/*
 * Pins the contents of the built calibration reference: ids, roles, percents, device values, notes
 * and sample squares. It checks chosen patches first, then the whole grid, then the rules behind
 * the device value table, so a change to a single cell is caught. The remaining tests cover
 * parsing of role and source names and shared access to the one reference object.
 */
#include "targets/plm_cal_target_v1.h"

#include <cmath>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "targets/plm_calibration_patch_table.h"

namespace palomir {
namespace {

using Role = PLMCalibrationPatchRole;

TEST(PLMCalTargetV1, SelectedPatches) {
    struct Case {
        int index;
        Role role;
        int row, col;
        double percent;
        int dv8;
        const char* note;
    };
    // The indices sit at the seams: ring corners such as 17, 34 and 51, and the first and last ids
    // of the inner block (52, 307) and the top ramp (308, 323). Ring percents come from the index,
    // so patch 17 has 34 although its device value 168 alone would give 34.1176.
    const Case cases[] = {
        {0, Role::corner, 0, 0, 0, 255, ""},        {17, Role::corner, 17, 0, 34, 168, ""},
        {34, Role::corner, 17, 17, 68, 82, ""},     {35, Role::border, 16, 17, 70, 77, ""},
        {50, Role::border, 1, 17, 100, 0, ""},      {51, Role::corner, 0, 17, 0, 255, "duplicate white (top-right)"},
        {52, Role::center, 1, 1, 25.8824, 189, ""}, {307, Role::center, 16, 16, 30.5882, 177, ""},
        {308, Role::ramp, 0, 1, 0, 255, ""},        {323, Role::ramp, 0, 16, 100, 0, ""},
    };
    const auto& patches = PLMCalTargetV1::reference().patches;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto& p = patches.at(static_cast<std::size_t>(c.index));
        EXPECT_EQ(p.role, c.role);
        EXPECT_EQ(p.row, c.row);
        EXPECT_EQ(p.col, c.col);
        EXPECT_EQ(p.percent, c.percent);
        EXPECT_EQ(p.dv8, c.dv8);
        EXPECT_EQ(p.note, c.note);
    }
}

TEST(PLMCalTargetV1, EveryCellOnceAndRoleCounts) {
    const auto& reference = PLMCalTargetV1::reference();
    ASSERT_EQ(reference.patches.size(), 324u);
    std::set<std::pair<int, int>> cells;
    std::map<Role, int> roles;
    int notes = 0;
    for (std::size_t i = 0; i < reference.patches.size(); ++i) {
        const auto& p = reference.patches[i];
        EXPECT_EQ(p.id, static_cast<int>(i));
        EXPECT_EQ(p.dv8, PLMCalTargetV1::dv8(p.row, p.col));
        // The set drops repeats, so its size of 324 proves that no cell is listed twice.
        cells.insert({p.row, p.col});
        ++roles[p.role];
        notes += !p.note.empty();
    }
    EXPECT_EQ(cells.size(), 324u);
    EXPECT_EQ(roles[Role::corner], 4);
    // Left, right and bottom edges without their corners: 3 × 16 = 48.
    EXPECT_EQ(roles[Role::border], 48);
    EXPECT_EQ(roles[Role::ramp], 16);
    EXPECT_EQ(roles[Role::center], 256);
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(reference.name, "PLM-CalTarget-v1");
    EXPECT_EQ(reference.format, "plm-calibration-target-reference");
    EXPECT_EQ(reference.version, 2);
    EXPECT_EQ(reference.seed, 20260704);
}

TEST(PLMCalTargetV1, SampleSquaresAreBitExact) {
    const auto& patches = PLMCalTargetV1::reference().patches;
    EXPECT_EQ(patches[0].normalizedRect,
              (RectD{-0.020588235294117647, -0.020588235294117647, 0.041176470588235294, 0.041176470588235294}));
    // Patch 34 is cell (17, 17), whose centre is at 1, so its square starts half a side earlier.
    // EXPECT_EQ on doubles allows no tolerance.
    EXPECT_EQ(patches[34].normalizedRect.x, 0.9794117647058823);
    EXPECT_EQ(patches[34].normalizedRect.y, 0.9794117647058823);
}

TEST(PLMCalTargetV1, TopRampPercents) {
    const double expected[] = {0,       6.6667, 13.3333, 20,      26.6667, 33.3333, 40,      46.6667,
                               53.3333, 60,     66.6667, 73.3333, 80,      86.6667, 93.3333, 100};
    const auto& patches = PLMCalTargetV1::reference().patches;
    // percent rounds by dividing a whole number by 10000, which yields the same double as the
    // literal, so exact comparison works: 238 gives 6.6667.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(patches[static_cast<std::size_t>(308 + i)].percent, expected[i]) << i;
    EXPECT_EQ(PLMCalTargetV1::percent(std::nullopt, 3), 98.8235);
    EXPECT_EQ(PLMCalTargetV1::percent(std::nullopt, 252), 1.1765);
}

TEST(PLMCalTargetV1, TableProperties) {
    for (int col = 1; col <= 16; ++col) EXPECT_EQ(PLMCalTargetV1::dv8(0, col), 255 - 17 * (col - 1));
    const auto& ring = PLMCalTargetV1::ringOrder();
    ASSERT_EQ(ring.size(), 52u);
    for (int i = 0; i < 52; ++i) {
        // The ring index decides the percent and the device value passed here is ignored. Ring
        // cell 1 has 2 percent, 255 × 0.98 = 249.9, so its table entry must be 250.
        const double p = PLMCalTargetV1::percent(i, 0);
        const int expected = static_cast<int>(std::floor(255.0 * (1.0 - p / 100.0) + 0.5));
        EXPECT_EQ(PLMCalTargetV1::dv8(ring[static_cast<std::size_t>(i)].row, ring[static_cast<std::size_t>(i)].col),
                  expected)
            << i;
    }
    std::map<int, int> levels;
    for (int row = 1; row <= 16; ++row)
        for (int col = 1; col <= 16; ++col) ++levels[PLMCalTargetV1::dv8(row, col)];
    // Multiples of 3 from 0 to 255 make 86 levels; 85 of them three times and 255 once fill the
    // 256 inner cells.
    EXPECT_EQ(levels.size(), 86u);
    for (const auto& [level, count] : levels) {
        EXPECT_EQ(level % 3, 0);
        EXPECT_EQ(count, level == 255 ? 1 : 3) << level;
    }
    EXPECT_EQ(PLMCalTargetV1::dv8(8, 9), 255);
}

TEST(PLMCalTargetV1, RoleFromRawValue) {
    EXPECT_EQ(plmCalibrationPatchRole("border"), Role::border);
    // Matching is by exact, case-sensitive name, and an unknown or empty one gives no role.
    for (const char* bad : {"Border", "", "edge"}) EXPECT_FALSE(plmCalibrationPatchRole(bad)) << bad;
    for (auto role : allPLMCalibrationPatchRoles) EXPECT_EQ(plmCalibrationPatchRole(rawValue(role)), role);
}

TEST(PLMCalTargetV1, TableSourceFromRawValue) {
    using Source = PLMCalibrationPatchTable::Source;
    EXPECT_EQ(plmCalibrationPatchTableSource("cameraStill"), Source::cameraStill);
    for (const char* bad : {"CameraStill", "", "scanner"}) EXPECT_FALSE(plmCalibrationPatchTableSource(bad)) << bad;
    for (auto source : {Source::flatbedScan, Source::cameraStill, Source::merged, Source::spectrophotometer})
        EXPECT_EQ(plmCalibrationPatchTableSource(rawValue(source)), source);
}

TEST(PLMCalTargetV1, FirstReadFromManyThreadsGivesOneObject) {
    // Sized up front so each thread writes its own element without a lock; join makes those writes
    // visible before the comparison.
    std::vector<const PLMCalibrationTargetReference*> seen(16);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &PLMCalTargetV1::reference(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
}  // namespace palomir
