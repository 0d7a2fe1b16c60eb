/*
 * Checks that background partition runs merge, apply and drop their results correctly. The test
 * thread acts as the main thread, and the manager gets a queue the fixture can hold still, so a
 * test decides when each stage happens. A request is snapshotted on the main queue, computed on
 * the manager's queue and applied on the main queue again; drain, waitForQueue and drain move it
 * through those stages. Expected values come from a second manager given equal ramps and settings
 * and run synchronously.
 */
#include <future>

#include <gtest/gtest.h>

#include "curves/test_support/ramps.h"
#include "curves/test_support/recording_delegate.h"
#include "curves/v2_custom_curve_creation_manager.h"
#include "platform/dispatch/main_queue.h"

namespace palomir {
namespace {

using Manager = v2CustomCurveCreationManager;
using testing::hueRamp;
using testing::labRamp;

std::vector<std::vector<CIELab>> ramps() {
    return {labRamp(101, 95, 8), labRamp(101, 95, 45), hueRamp(101, 95, 50, 45, 200), hueRamp(101, 95, 45, 60, 330)};
}

class BackgroundRunTest : public ::testing::Test {
protected:
    std::shared_ptr<SerialQueue> queue = SerialQueue::make("curves.test.partitions");
    std::shared_ptr<Manager> manager = Manager::make(queue);
    testing::RecordingDelegate delegate;
    std::promise<void> release;

    // The first drain runs whatever an earlier test left on the shared main queue. The delegate is
    // attached after makeChannels, so setup callbacks are not recorded.
    void SetUp() override {
        MainQueue::markCurrentThreadAsMain();
        MainQueue::drain();
        manager->makeChannels(ramps());
        manager->delegate = &delegate;
    }
    // The delegate is declared after the manager and so destroyed before it; clearing the pointer
    // keeps it from dangling. Two tests reset the manager themselves, hence the null check.
    void TearDown() override {
        if (manager) manager->delegate = nullptr;
    }
    // Holds the manager's queue until unblock(), so requests pile up behind it.
    void block() {
        queue->async([future = release.get_future().share()] { future.wait(); });
    }
    // A promise can be fulfilled once, so a test may call this a single time; a second call throws
    // std::future_error.
    void unblock() { release.set_value(); }
    void waitForQueue() {
        // The queue is serial, so this empty task returns after everything queued before it has
        // finished.
        queue->sync([] {});
    }
    // Takes the snapshot, lets the computation run and applies its result.
    void settle() {
        MainQueue::drain();
        waitForQueue();
        MainQueue::drain();
    }
    int quadUpdates() const {
        return static_cast<int>(std::count(delegate.calls.begin(), delegate.calls.end(), "didUpdateFinalQuad"));
    }
};

TEST_F(BackgroundRunTest, ABurstComputesOnceAndMatchesASynchronousRun) {
    block();
    // The last pass leaves curve1Percent at 1.0 and toner2Percent at 1 - 100/200 = 0.5, the values
    // the reference uses below.
    for (int i = 1; i <= 100; ++i) {
        manager->curve1Percent = i / 100.0;
        manager->toner2Percent = 1.0 - i / 200.0;
        manager->makeInitialPartitionsInBackground();
    }
    MainQueue::drain();  // the requests' snapshots: only the newest is taken
    unblock();
    waitForQueue();
    EXPECT_LE(manager->backgroundComputations(), 2);
    EXPECT_EQ(quadUpdates(), 0);  // nothing is applied off the main thread
    MainQueue::drain();
    EXPECT_EQ(quadUpdates(), 1);
    EXPECT_TRUE(delegate.allOnMainThread);

    auto reference = Manager::make();
    reference->makeChannels(ramps());
    reference->curve1Percent = 1.0;
    reference->toner2Percent = 0.5;
    reference->makeInitialPartitions();
    ASSERT_TRUE(reference->finalOutputQuad);
    EXPECT_EQ(manager->finalOutputQuad, reference->finalOutputQuad);
    EXPECT_EQ(delegate.lastQuad, *reference->finalOutputQuad);
    // v1Pipeline writes crossOverValue into channel objects, so a run on a snapshot has to carry
    // it back to the manager's own channels.
    for (std::size_t i = 0; i < manager->originalInkChannels.size(); ++i)
        EXPECT_EQ(manager->originalInkChannels[i]->crossOverValue, reference->originalInkChannels[i]->crossOverValue);
}

TEST_F(BackgroundRunTest, SharedGrayInkStaysOneObjectInTheRun) {
    manager->assignChannel(manager->originalInkChannels[1], CurveType::SharedGrayInk);
    auto reference = Manager::make();
    reference->makeChannels(ramps());
    reference->assignChannel(reference->originalInkChannels[1], CurveType::SharedGrayInk);
    manager->curve2Percent = 0.25;
    reference->curve2Percent = 0.25;
    manager->makeInitialPartitionsInBackground();
    reference->makeInitialPartitions();
    settle();
    EXPECT_EQ(manager->finalOutputQuad, reference->finalOutputQuad);
    EXPECT_EQ(manager->grayCurve2Partition->positionedQuadArray, reference->grayCurve2Partition->positionedQuadArray);
}

TEST_F(BackgroundRunTest, AResultOvertakenByASynchronousRunIsDropped) {
    // 0.2 here and 0.9 below give different quads, so a stale result that was applied would show.
    manager->curve1Percent = 0.2;
    manager->makeInitialPartitionsInBackground();
    MainQueue::drain();
    waitForQueue();  // computed, its result waiting for the main thread
    EXPECT_EQ(manager->backgroundComputations(), 1);
    manager->curve1Percent = 0.9;
    manager->updateGraphs();
    const auto synchronous = manager->finalOutputQuad;
    // Discards the calls made by updateGraphs itself; anything recorded later would come from the
    // overtaken run.
    delegate.calls.clear();
    MainQueue::drain();
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(manager->finalOutputQuad, synchronous);
}

TEST_F(BackgroundRunTest, AResultForADestroyedManagerCallsNothing) {
    manager->curve1Percent = 0.4;
    manager->makeInitialPartitionsInBackground();
    MainQueue::drain();
    waitForQueue();
    // The delegate outlives the manager here, so a late callback would be recorded.
    manager.reset();
    delegate.calls.clear();
    MainQueue::drain();
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(BackgroundRunTest, RequestsOvertakenBeforeTheirSnapshotNeverCompute) {
    manager->makeInitialPartitionsInBackground();
    // Runs before the main queue is drained, so the request is already outdated when its snapshot
    // is due.
    manager->updateGraphs();
    settle();
    EXPECT_EQ(manager->backgroundComputations(), 0);

    manager->makeInitialPartitionsInBackground();
    manager.reset();
    delegate.calls.clear();
    settle();
    EXPECT_TRUE(delegate.calls.empty());
}

}  // namespace
}  // namespace palomir
