/*
 * Checks the manager as its user drives it: ramps go in through makeChannels, are named and filed
 * into curve groups, and are then limited, moved or extended. A recording delegate notes the
 * notifications, so the tests can check their order and that ignored requests send none. The
 * channel objects are shared between the list of original channels and the groups, which is why
 * many checks compare pointers. Most of the tests need makeChannels first, since the groups are
 * empty before it.
 */
#include "curves/v2_custom_curve_creation_manager.h"

#include <gtest/gtest.h>

#include "curves/test_support/ramps.h"
#include "curves/test_support/recording_delegate.h"
#include "platform/dispatch/main_queue.h"

namespace palomir {
namespace {

using Manager = v2CustomCurveCreationManager;
using testing::hueRamp;
using testing::labRamp;

// Black, light black, cyan, magenta and yellow strips of a printed chart.
std::vector<std::vector<CIELab>> fiveInkRamps() {
    // The order matters, because tests pick black and light black by their positions 0 and 1. The
    // two differ in their darkest L, 8 against 45.
    return {labRamp(101, 95, 8), labRamp(101, 95, 45), hueRamp(101, 95, 50, 45, 200), hueRamp(101, 95, 45, 60, 330),
            hueRamp(101, 95, 80, 70, 95)};
}

// Gives each test a new manager with a recording delegate attached.
class CustomCurveManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<Manager> manager = Manager::make();
    testing::RecordingDelegate delegate;

    // The thread is marked as main before the manager does any work, since one test demands that
    // delegate calls arrive on the main thread.
    void SetUp() override {
        MainQueue::markCurrentThreadAsMain();
        manager->delegate = &delegate;
    }
    // Members are destroyed in reverse order, so the delegate goes before the manager. Detaching
    // it here keeps the manager from holding a dangling pointer in between.
    void TearDown() override { manager->delegate = nullptr; }

    // Joins the five groups in a fixed order. A channel shared by both gray groups appears twice.
    InkChannelList allGrouped() const {
        InkChannelList all;
        for (const auto* g : {&manager->grayCurve1InkChannelSettings, &manager->grayCurve2InkChannelSettings,
                              &manager->tonerCurve1InkChannelSettings, &manager->tonerCurve2InkChannelSettings,
                              &manager->tonerCurve3InkChannelSettings})
            all.insert(all.end(), g->begin(), g->end());
        return all;
    }
};

TEST_F(CustomCurveManagerTest, InkListFollowsThePrinterClass) {
    const InkList lists;
    struct Case {
        PrinterModelType model;
        std::vector<std::string> list;
    };
    // Different models can share a list: x900 and P9000 both use the ten-ink one, and P400 and
    // SP1430 the six-ink one.
    const Case cases[] = {
        {PrinterModelType::x900, lists.inkListfor10Ink},  {PrinterModelType::P700, lists.inkListforPro10Ink},
        {PrinterModelType::R1800, lists.inkListforR1800}, {PrinterModelType::x600, lists.inkListfor7Ink},
        {PrinterModelType::P400, lists.inkListfor6Ink},   {PrinterModelType::R3000, lists.inkListfor8Ink},
        {PrinterModelType::P9000, lists.inkListfor10Ink}, {PrinterModelType::SP1430, lists.inkListfor6Ink}};
    for (const auto& c : cases) {
        // One manager runs through the models in turn, so each update also has to replace the list
        // left by the model before.
        manager->printerModel = c.model;
        manager->updateInkList();
        EXPECT_EQ(manager->inkList.currentInkNameList, c.list) << static_cast<int>(c.model);
    }
}

TEST_F(CustomCurveManagerTest, MakeChannelsClassifiesFilesAndRefreshes) {
    manager->updateInkList();
    manager->makeChannels(fiveInkRamps());
    ASSERT_EQ(manager->originalInkChannels.size(), 5u);
    // The order is part of the contract: a listener hears of the channels first, then of their
    // classification, then of the new quad, and last of the groups to show.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"didCreateInkChannels", "didClassifyInkChannels",
                                                        "didUpdateFinalQuad", "showInkChannelGroups"}));
    EXPECT_EQ(manager->originalInkChannels[1]->inkName, "Light Black");
    EXPECT_EQ(manager->grayCurve1InkChannelSettings.size(), 2u);
    EXPECT_EQ(manager->tonerCurve3InkChannelSettings.front()->inkName, "Yellow");
    EXPECT_EQ(delegate.lastQuad.size(), 8u);
    EXPECT_EQ(delegate.lastGroups.size(), 5u);  // all channels, then the four non-empty groups

    // A second chart must replace the first completely. Every grouped channel has to be one of the
    // three new objects, and the yellow group, which has no successor, must end up empty.
    manager->makeChannels({labRamp(101, 95, 8), hueRamp(101, 95, 50, 45, 200), hueRamp(101, 95, 45, 60, 330)});
    ASSERT_EQ(manager->originalInkChannels.size(), 3u);
    const auto grouped = allGrouped();
    EXPECT_EQ(grouped.size(), 3u);
    for (const auto& channel : grouped)
        EXPECT_NE(std::find(manager->originalInkChannels.begin(), manager->originalInkChannels.end(), channel),
                  manager->originalInkChannels.end());
    EXPECT_TRUE(manager->tonerCurve3InkChannelSettings.empty());
    EXPECT_TRUE(delegate.allOnMainThread);
}

TEST_F(CustomCurveManagerTest, LimitsAndOverlapsByName) {
    manager->makeChannels(fiveInkRamps());
    delegate.calls.clear();
    const auto before = manager->grayCurve1InkChannelSettings.front()->limit;
    // Requests that name an ink outside the group, or a curve type without a group, are dropped
    // silently: no limit changes and no notification goes out.
    manager->setInkLimit(CurveType::GrayCurve1, "Cyan", 50);  // Cyan is no gray ink
    manager->setInkLimit(CurveType::NotUsed, "Black", 50);
    manager->setOverlaps(CurveType::TonerCurve3, "Black", 10, 10);
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(manager->grayCurve1InkChannelSettings.front()->limit, before);

    manager->setInkLimit(CurveType::GrayCurve1, "Black", 150);
    // The index is looked up by name because the order within the group is not assumed. The
    // reference points at the channel object itself, so later calls to setInkLimit show through
    // it.
    const auto& black =
        *manager->grayCurve1InkChannelSettings[*manager->indexOfChannel("Black", CurveType::GrayCurve1)];
    EXPECT_EQ(black.limit, 150);
    // The channel keeps the requested 150, but its measured ramp cannot extend past 100, so the
    // two limits differ from here on.
    EXPECT_EQ(black.limitedMeasurements->limit, 100);
    EXPECT_EQ(manager->inkLimit("Black", CurveType::GrayCurve1), 150);
    EXPECT_EQ(delegate.calls.back(), "showInkChannelGroups");

    manager->setInkLimit(CurveType::GrayCurve1, "Black", 60);
    EXPECT_LT(black.densityRange, 60);
    // A limit of 60 keeps 60 of the 101 samples, and the density range shrinks along with them.
    EXPECT_EQ(black.limitedMeasurements->limitedLABValues.size(), 60u);

    manager->setOverlaps(CurveType::TonerCurve1, "Cyan", 40, 20);
    const auto& cyan = *manager->tonerCurve1InkChannelSettings.front();
    // The stored overlaps can differ from the requested ones: 40 and 20 become 30 and 15, so a
    // caller should read them back.
    EXPECT_EQ(cyan.startingOverlap, 30);
    EXPECT_EQ(cyan.endingOverlap, 15);
    EXPECT_FALSE(manager->inkLimit("Cyan", CurveType::NotUsed));
}

TEST_F(CustomCurveManagerTest, AssigningByNameAndSharedGrayInks) {
    manager->makeChannels(fiveInkRamps());
    auto lk = manager->originalInkChannels[1];
    // A separate object with the same name as the light black channel, placed in the other gray
    // group to show that assigning goes by name and not by pointer.
    auto twin = testing::channelOf(labRamp(101, 95, 40), "Light Black");
    manager->addChannel(twin, CurveType::GrayCurve2);
    manager->assignChannel(lk, CurveType::TonerCurve2);
    EXPECT_EQ(manager->grayCurve1InkChannelSettings.size(), 1u);
    EXPECT_TRUE(manager->grayCurve2InkChannelSettings.empty());  // the twin of that name went too
    EXPECT_EQ(manager->tonerCurve2InkChannelSettings.back(), lk);

    auto black = manager->originalInkChannels[0];
    // Sharing puts one and the same object into both gray groups, replacing its former place. A
    // limit set once is therefore seen from either group.
    manager->assignChannel(black, CurveType::SharedGrayInk);
    ASSERT_EQ(manager->grayCurve1InkChannelSettings.size(), 1u);
    ASSERT_EQ(manager->grayCurve2InkChannelSettings.size(), 1u);
    EXPECT_EQ(manager->grayCurve1InkChannelSettings[0], manager->grayCurve2InkChannelSettings[0]);
    manager->setInkLimit(CurveType::SharedGrayInk, "Black", 70);
    EXPECT_EQ(manager->grayCurve2InkChannelSettings[0]->limit, 70);

    // Moving a shared ink to NotUsed has to take it out of both groups, not just the first one
    // found.
    manager->assignChannel(black, CurveType::NotUsed);
    EXPECT_TRUE(manager->grayCurve1InkChannelSettings.empty());
    EXPECT_TRUE(manager->grayCurve2InkChannelSettings.empty());
}

TEST_F(CustomCurveManagerTest, AddedMeasurementsOfAPrintStayUnfiled) {
    manager->makeChannels(fiveInkRamps());
    const auto groupedBefore = allGrouped();
    delegate.calls.clear();
    std::vector<CIELab> extra;
    // 21 patches make exactly one strip, so one channel is added to the five.
    for (int k = 0; k < 21; ++k) extra.emplace_back(95 - 2.0 * k, 0, 0);
    manager->addMeasurements(extra);
    EXPECT_EQ(manager->originalInkChannels.size(), 6u);
    // The new channel joins the original list but no group, so existing curves are not disturbed.
    // The delegate gets a single call, with the old count of 5 telling it where the new channels
    // begin.
    EXPECT_EQ(allGrouped(), groupedBefore);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"didAddInkChannels"});
    EXPECT_EQ(delegate.previousCount, 5);
}

TEST_F(CustomCurveManagerTest, AutoLimits) {
    // Without channels the call must do nothing: it sends no notification and creates no quad.
    manager->autoLimitInks();
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_FALSE(manager->finalOutputQuad);

    manager->makeChannels(fiveInkRamps());
    manager->autoLimitInks();
    for (const auto& channel : allGrouped()) {
        EXPECT_GE(channel->limit, 1);
        EXPECT_LE(channel->limit, 100);
        // The automatic limit has to reach the measurements too, capped at 100 in the same way as
        // a limit set by hand.
        EXPECT_EQ(channel->limitedMeasurements->limit, std::min(channel->limit, 100.0));
    }
}

}  // namespace
}  // namespace palomir
