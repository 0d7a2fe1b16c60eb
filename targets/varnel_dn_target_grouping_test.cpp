/*
 * Checks the path from measured samples to ramps and report, along with the statistics and ramp
 * adapter beneath it and the service on top. Most cases start from made-up readings whose L* falls
 * in a straight line with tone, so expected values can be worked out by hand, and then spoil one
 * reading or entry to provoke a warning or an error. The readings are made in reference order, and
 * the helpers that alter one by its index depend on that order. Shuffling is therefore done only
 * where matching itself is tested.
 */
#include "targets/varnel_dn_target_grouping.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "targets/built_in_calibration_target_service.h"
#include "targets/plm_cal_target_v1.h"

namespace palomir {
namespace {

namespace Stats = PLMCalibrationStatistics;
namespace Adapter = PLMCalibrationRampAdapter;
namespace Grouping = VarnelDNTargetGrouping;
using Source = PLMCalibrationPatchTable::Source;

// The reverse of gridPosition: (0, 0) gives A1 and (17, 17) gives R18. One letter is enough
// because the target has 18 rows.
std::string gridName(int row, int col) {
    return std::string(1, static_cast<char>('A' + row)) + std::to_string(col + 1);
}

// The tone of a patch; centre patches unrounded, so that the centre ramp is exactly linear.
double exactPercent(const PLMCalibrationPatch& p) {
    // Device value 153, used in several tests below, gives (255 − 153) × 100 / 255 = 40 exactly.
    return p.role == PLMCalibrationPatchRole::center ? (255.0 - p.dv8) * 100.0 / 255.0 : p.percent;
}

// Readings of the built-in target, named by cell, in reference order; L* = 95 − 0.75 × percent.
std::vector<LocatedLabSample> linearReadings() {
    std::vector<LocatedLabSample> out;
    int index = 0;
    // The index is the place in the reference list, which is not row-major, so these readings
    // depend on their names to reach the right cells. A 40% patch gets L* 95 − 30 = 65.
    for (const auto& p : PLMCalTargetV1::reference().patches)
        out.push_back({gridName(p.row, p.col), index++, CIELab(95.0 - 0.75 * exactPercent(p), 0.5, -0.5)});
    return out;
}

VarnelDNTargetRamps groupBuiltIn(const std::vector<LocatedLabSample>& readings) {
    // The empty braces give a default time point, so the results do not depend on the clock.
    return Grouping::group(readings, PLMCalTargetV1::reference(), Source::spectrophotometer, {});
}

// Splits at line breaks and keeps empty lines, so a final break would show up as an extra empty
// string at the end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        // When no break is left, end is npos and the length is far too large; substr cuts it to
        // the rest of the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

TEST(PLMCalibrationStatistics, Cases) {
    EXPECT_EQ(Stats::median({3, 1, 2}), 2);
    // An even count takes the mean of the middle two, here 2 and 3; an empty list gives 0.
    EXPECT_EQ(Stats::median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Stats::median({}), 0);
    const CIELab robust = Stats::robustLab({CIELab(50, 1, 2), CIELab(51, 3, 4), CIELab(60, 100, 100)});
    // The third reading is dropped as an outlier and the other two are averaged: (50 + 51) / 2 =
    // 50.5, (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3.
    EXPECT_EQ(robust, CIELab(50.5, 2, 3));
    // Two equal camps, or just two readings, leave no outlier to drop, so the plain mean comes
    // out.
    EXPECT_EQ(Stats::robustLab({CIELab(0), CIELab(0), CIELab(10), CIELab(10)}).L, 5);
    EXPECT_EQ(Stats::robustLab({CIELab(0), CIELab(100)}).L, 50);
    EXPECT_EQ(Stats::meanLab({}), CIELab(0, 0, 0));
    EXPECT_EQ(Stats::spread({}), 0);
    EXPECT_EQ(Stats::spread({3, -1, 2}), 4);
    const std::vector<double> xs{0, 50, 100}, ys{100, 60, 0};
    // Halfway from 0 to 50, so halfway from 100 to 60. The next two checks show that positions
    // outside the range take the end value and are not extrapolated.
    EXPECT_EQ(Stats::interpolate(25, xs, ys), 80);
    EXPECT_EQ(Stats::interpolate(-5, xs, ys), 100);
    EXPECT_EQ(Stats::interpolate(130, xs, ys), 0);
    // With a repeated position the first of its values is returned, 60 and not 40. The check after
    // it shows that lists of unequal length give 0.
    EXPECT_EQ(Stats::interpolate(50, {0, 50, 50, 100}, {100, 60, 40, 0}), 60);
    EXPECT_EQ(Stats::interpolate(25, {0, 50}, {1, 2, 3}), 0);
}

TEST(PLMCalibrationRampAdapter, CompleteTableGivesThreeRamps) {
    const auto ramps = groupBuiltIn(linearReadings());
    ASSERT_EQ(ramps.centre.lab.size(), 86u);
    ASSERT_EQ(ramps.border.lab.size(), 51u);
    ASSERT_EQ(ramps.top.lab.size(), 16u);
    // One step of 86 spread over 0 to 100 is 100 / 85, the tone of device value 252. The border's
    // 51 steps are 2 apart in the same way, and the top ramp's 16 are 100 / 15 apart.
    EXPECT_EQ(ramps.centre.percents[1], 100.0 / 85);
    EXPECT_EQ(ramps.centre.percents.back(), 100);
    EXPECT_EQ(ramps.border.percents[1], 2);
    EXPECT_EQ(ramps.top.percents[1], 100.0 / 15);
    EXPECT_EQ(ramps.centre.replicateCounts.front(), 4);
    EXPECT_EQ(ramps.centre.replicateCounts.back(), 5);
    EXPECT_EQ(ramps.centre.replicateCounts[1], 3);
    const auto& q = ramps.centre.quality;
    // The readings are linear in tone, so border and top patches lie on the centre ramp's line and
    // only rounding error remains.
    EXPECT_LT(q.borderResidualRMS, 1e-9);
    EXPECT_LT(q.topRampResidualRMS, 1e-9);
    EXPECT_TRUE(q.warnings.empty());
    EXPECT_EQ(ramps.table.entries.size(), 324u);
    // A measurement counts as one shot per patch with no spread and no RGB values; group writes
    // these constants itself.
    for (const auto& e : ramps.table.entries) {
        EXPECT_EQ(e.shotCount, 1);
        EXPECT_EQ(e.shotSpreadL, 0);
        EXPECT_TRUE(e.rgb.empty());
    }
    EXPECT_EQ(ramps.table.targetName, "PLM-CalTarget-v1");
    // Copied from the reference's own version, unlike the table's formatVersion, which group sets
    // to 1.
    EXPECT_EQ(ramps.table.referenceFormatVersion, 2);
    EXPECT_EQ(ramps.mapping, Grouping::Mapping::byGridName);
}

TEST(PLMCalibrationRampAdapter, EndpointPooling) {
    using Entry = Adapter::Entry;
    auto entry = [](int id, double L) {
        Entry e;
        e.id = id;
        e.lab = CIELab(L);
        return e;
    };
    struct Case {
        const char* name;
        std::vector<Entry> group, others;
        std::vector<int> ids;
    };
    // The group's entry at 95 is kept in each case, and the others join by closeness. In the
    // second case 95.3 is 0.3 away and joins, while the two at 97 are 2.0 away and stay out.
    const Case cases[] = {
        {"all within 1.0", {entry(1, 95)}, {entry(2, 95.5), entry(3, 94.6), entry(4, 95.2)}, {1, 2, 3, 4}},
        {"corners 2 L* lighter", {entry(1, 95)}, {entry(2, 97), entry(3, 97), entry(4, 95.3)}, {1, 4}},
        {"all apart", {entry(1, 95)}, {entry(2, 97), entry(3, 99), entry(4, 93)}, {1}},
    };
    for (const auto& c : cases) {
        auto pooled = Adapter::poolEndpoint(c.group, c.others, 1.0);
        // Ids are compared in order, so the group's entry must come first and the others must keep
        // their given order.
        std::vector<int> ids;
        for (const auto& e : pooled) ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST(PLMCalibrationRampAdapter, MissingStepsTexts) {
    const auto& reference = PLMCalTargetV1::reference();
    auto table = groupBuiltIn(linearReadings()).table;

    auto withoutCentreDV = table;
    // Erasing all the centre copies of this device value takes away a whole step, which leaves 85
    // of 86.
    std::erase_if(withoutCentreDV.entries,
                  [](const auto& e) { return e.role == PLMCalibrationPatchRole::center && e.dv8 == 153; });
    try {
        Adapter::centreRamp(withoutCentreDV, reference);
        FAIL();
    } catch (const Adapter::AdapterError& e) {
        EXPECT_STREQ(e.what(),
                     "The measurement covers only 85 of the 86 steps this target defines. Some patches were not read.");
    }

    auto ring53 = reference;
    auto extra = ring53.patches[20];
    extra.id = 999;
    ring53.patches.push_back(extra);
    // The inner catch checks the text and throws again so that the outer check sees the type. If
    // nothing were thrown, the outer check would fail.
    EXPECT_THROW(
        {
            try {
                Adapter::borderRamp(table, ring53);
            } catch (const Adapter::AdapterError& e) {
                EXPECT_STREQ(e.what(),
                             "The measurement covers only 53 of the 52 steps this target defines. Some "
                             "patches were not read.");
                throw;
            }
        },
        Adapter::AdapterError);

    auto withoutRing = table;
    std::erase_if(withoutRing.entries, [](const auto& e) { return e.id == 10; });
    try {
        Adapter::borderRamp(withoutRing, reference);
        FAIL();
    } catch (const Adapter::AdapterError& e) {
        EXPECT_EQ(e.expected(), 51);
        EXPECT_EQ(e.found(), 10);
    }
    EXPECT_STREQ(Adapter::AdapterError::noPaperWhite().what(), "No paper-white patch was measured.");
    EXPECT_STREQ(Adapter::AdapterError::noMaximumDensity().what(), "No maximum-density patch was measured.");
}

// Adds delta to one centre copy of the given device value.
void shiftOneCopy(std::vector<LocatedLabSample>& readings, int dv8, double delta) {
    // Patch i and reading i must belong together, so this works only on readings still in
    // reference order. One copy moves and the others stay, which makes the spread of that tone
    // equal to delta.
    const auto& patches = PLMCalTargetV1::reference().patches;
    for (std::size_t i = 0; i < patches.size(); ++i)
        if (patches[i].role == PLMCalibrationPatchRole::center && patches[i].dv8 == dv8) {
            readings[i].lab.L += delta;
            return;
        }
}

TEST(PLMCalibrationRampAdapter, ReplicateWarningThreshold) {
    auto at4 = linearReadings();
    // The copies now read 69, 65 and 65, a spread of exactly 4.0, which must not yet warn. The
    // worst device value is recorded all the same.
    shiftOneCopy(at4, 153, 4.0);
    const auto quiet = groupBuiltIn(at4).centre.quality;
    EXPECT_TRUE(quiet.warnings.empty());
    EXPECT_EQ(quiet.worstReplicateDeviceValue, 153);

    auto at45 = linearReadings();
    shiftOneCopy(at45, 153, 4.5);
    const auto loud = groupBuiltIn(at45).centre.quality;
    ASSERT_EQ(loud.warnings.size(), 1u);
    EXPECT_EQ(loud.warnings[0],
              "The three copies of the 40.0% tone disagree by 4.5 L*. Uneven lighting when measuring, or "
              "inconsistent coating, exposure and/or processing.");
}

TEST(VarnelDNTargetGrouping, GridPositionNames) {
    const auto& reference = PLMCalTargetV1::reference();
    using GP = Grouping::GridPosition;
    EXPECT_EQ(Grouping::gridPosition("a1", reference), (GP{0, 0}));
    EXPECT_EQ(Grouping::gridPosition(" \"B3\" ", reference), (GP{1, 2}));
    EXPECT_EQ(Grouping::gridPosition("R18", reference), (GP{17, 17}));
    // A no-break space in front and a line ending behind are trimmed, lower case is raised, and
    // the plus sign is accepted: column 4 becomes index 3.
    EXPECT_EQ(Grouping::gridPosition("\u00a0c+4\r\n", reference), (GP{2, 3}));
    // Each name breaks one rule, such as two letters, a column outside 1 to 18, a row past R, a
    // space inside, a negative or overflowing number, or invalid UTF-8. The last is split into two
    // literals because the hex escape would otherwise take the 1 as another digit.
    for (const char* bad : {"AA1", "A0", "A19", "S1", "1A", "A 1", "", "A", "A-1", "\u00e91", "A99999999999999999999",
                            "\xff"
                            "1"})
        EXPECT_FALSE(Grouping::gridPosition(bad, reference)) << bad;
}

TEST(VarnelDNTargetGrouping, MatchingByNameOrReadingOrder) {
    auto readings = linearReadings();
    // A fixed seed keeps the shuffled order the same from run to run with a given library.
    std::mt19937 rng(7);
    std::shuffle(readings.begin(), readings.end(), rng);
    const auto byName = groupBuiltIn(readings);
    EXPECT_EQ(byName.mapping, Grouping::Mapping::byGridName);
    EXPECT_EQ(byName.centre.lab.size(), 86u);

    // Row-major order by index, one name unreadable: placed by reading order.
    std::vector<LocatedLabSample> ordered;
    // 18 rows of 18 cells make 324; each reading gets the tone of the patch at its own row and
    // column.
    for (int i = 0; i < 324; ++i) {
        const int row = i / 18, col = i % 18;
        const auto& p =
            *std::find_if(PLMCalTargetV1::reference().patches.begin(), PLMCalTargetV1::reference().patches.end(),
                          [&](const auto& q) { return q.row == row && q.col == col; });
        ordered.push_back({gridName(row, col), i, CIELab(95.0 - 0.75 * exactPercent(p))});
    }
    std::shuffle(ordered.begin(), ordered.end(), rng);
    auto plainNumber = ordered;
    // No letter in front, so gridPosition refuses it, and this one name sends all 324 samples to
    // reading order.
    plainNumber[5].sampleName = "12";
    auto duplicate = ordered;
    // Both names are valid, but they claim the same cell, which also rules out matching by name.
    duplicate[5].sampleName = duplicate[6].sampleName;
    for (const auto* set : {&plainNumber, &duplicate}) {
        const auto ramps = groupBuiltIn(*set);
        EXPECT_EQ(ramps.mapping, Grouping::Mapping::byReadingOrder);
        // A reading put in the wrong cell would make copies of a tone disagree, so the lack of
        // warnings speaks for the whole placing.
        EXPECT_TRUE(ramps.centre.quality.warnings.empty());
        // Index 19 belongs at row 19 / 18 = 1 and column 19 % 18 = 1, so that entry must hold the
        // colour of the sample read as number 19, wherever shuffling put it.
        const auto& e = *std::find_if(ramps.table.entries.begin(), ramps.table.entries.end(),
                                      [](const auto& x) { return x.row == 1 && x.col == 1; });
        const auto& r = *std::find_if(set->begin(), set->end(), [](const auto& x) { return x.readIndex == 19; });
        EXPECT_EQ(e.lab, r.lab);
    }
}

TEST(VarnelDNTargetGrouping, CountErrors) {
    auto readings = linearReadings();
    readings.pop_back();
    try {
        groupBuiltIn(readings);
        FAIL();
    } catch (const Grouping::GroupingError& e) {
        EXPECT_STREQ(e.what(),
                     "This measurement has 323 patches; the calibration target has 324. Either it is a measurement of "
                     "a different chart, or a strip failed to read and needs measuring again.");
    }
    // 325 rows, row 100 unreadable: indices 0...324 without 100.
    std::vector<LocatedLabSample> rows;
    // There are 325 indices less one, so the count of 324 passes. Index 324 falls on row 18,
    // outside the target, and cell 100 stays empty, which gives one missing cell.
    for (int i = 0; i <= 324; ++i)
        if (i != 100) rows.push_back({"", i, CIELab(50)});
    try {
        groupBuiltIn(rows);
        FAIL();
    } catch (const Grouping::GroupingError& e) {
        EXPECT_STREQ(e.what(),
                     "1 of the target's cells are missing from the measurement. Re-measure the strips that failed.");
    }
}

TEST(VarnelDNTargetRamps, ReadBackReport) {
    const auto clean = groupBuiltIn(linearReadings()).readBackReport();
    const std::vector<std::string> expected{
        "Read as a PLM calibration target \u2014 324 patches, matched by their grid names.",
        "",
        "Centre grid   86 steps   paper white L* 95.0, maximum density L* 20.0, density range 1.47",
        "Border ring   51 steps   typically 0.0 L* from the centre grid",
        "Top ramp      16 steps   typically 0.0 L* from the centre grid",
        "",
        "Widest disagreement between copies of one tone   0.0 L*",
        "Difference between the two paper-white corners   0.0 L*",
        "",
        "Nothing looks wrong.",
    };
    // The whole list is compared, so blank lines, their places and the lack of a final line break
    // are checked too.
    EXPECT_EQ(lines(clean), expected);

    auto readings = linearReadings();
    shiftOneCopy(readings, 153, 4.5);
    // Tone 0 reads 95 at the other white corner, so the corners now differ by 95 − 92 = 3.0.
    readings[51].lab.L = 92;  // the top-right corner, (0, 17)
    const auto flagged = lines(groupBuiltIn(readings).readBackReport());
    // Stops the test here if the report is too short, since the iterator arithmetic below needs at
    // least three lines.
    ASSERT_GE(flagged.size(), 3u);
    const std::vector<std::string> tail(flagged.end() - 3, flagged.end());
    EXPECT_EQ(tail[0], "Worth checking:");
    EXPECT_EQ(tail[1],
              "  \u2022 The three copies of the 40.0% tone disagree by 4.5 L*. Uneven lighting when "
              "measuring, or inconsistent coating, exposure and/or processing.");
    EXPECT_EQ(tail[2],
              "  \u2022 The two paper-white corners differ by 3.0 L*. Lighting may be falling off across the "
              "sheet.");
}

TEST(CalibrationTargetService, ServesTheBuiltInTarget) {
    // Installs the service that current() returns; it must come before the lookup.
    registerCalibrationTargetService();
    auto* service = CalibrationTargetService::current();
    ASSERT_TRUE(service);
    const auto patches = service->builtInPatches();
    ASSERT_EQ(patches.size(), 324u);
    // Place 35 in the list is cell (16, 17), whose row-major index would be 16 × 18 + 17 = 305, so
    // list order and grid order must not be confused.
    EXPECT_EQ(patches[35].row, 16);
    EXPECT_EQ(patches[35].col, 17);
    EXPECT_EQ(patches[35].dv8, 77);
    const auto grouping = service->group(linearReadings(), std::chrono::system_clock::now());
    ASSERT_TRUE(grouping.ramps);
    EXPECT_EQ(grouping.centreLab, grouping.ramps->centre.lab);
    EXPECT_EQ(grouping.ramps->table.source, Source::spectrophotometer);
    try {
        // Zero samples fail the count check like any other wrong number, and the error passes out
        // through the service. Searching backwards from position 0 makes the check below a test of
        // how the text begins.
        service->group({}, {});
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("This measurement has 0 patches", 0), 0u);
    }
    // The current service is global, so it is cleared to keep it from reaching later tests.
    CalibrationTargetService::setCurrent(nullptr);
}

}  // namespace
}  // namespace palomir
