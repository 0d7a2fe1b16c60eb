/*
 * Stands in for a real delegate of the custom curve manager and logs each callback by name, in
 * order of arrival. Callbacks whose data is kept store it before they log; the others leave only
 * their name. Each one passes through record(), which also checks the thread.
 */
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "curves/v2_custom_curve_creation_manager.h"
#include "platform/dispatch/main_queue.h"

namespace palomir::testing {

// Writes down every report of the custom curve manager, and whether it came on the main thread.
class RecordingDelegate : public CustomCurveCreationDelegate {
public:
    std::vector<std::string> calls;
    std::vector<InkChannelClassifier::Result> classified;
    std::vector<std::vector<double>> lastQuad;
    std::vector<InkChannelList> lastGroups;
    // Stays -1 until didAddInkChannels arrives, so it can be told from a previous count of 0.
    int previousCount = -1;
    bool allOnMainThread = true;

    void didCreateInkChannels(const InkChannelList&) override { record("didCreateInkChannels"); }
    void didClassifyInkChannels(const std::vector<InkChannelClassifier::Result>& results, InksetType) override {
        classified = results;
        record("didClassifyInkChannels");
    }
    void didAddInkChannels(const InkChannelList&, int previous) override {
        previousCount = previous;
        record("didAddInkChannels");
    }
    void didClassifyAddedInkChannels(const std::vector<InkChannelClassifier::Result>&, int) override {
        record("didClassifyAddedInkChannels");
    }
    void didUpdateFinalQuad(const std::vector<std::vector<double>>& quad) override {
        lastQuad = quad;
        record("didUpdateFinalQuad");
    }
    void showInkChannelGroups(const std::vector<InkChannelList>& lists) override {
        lastGroups = lists;
        record("showInkChannelGroups");
    }

private:
    void record(std::string call) {
        // One call off the main thread makes this false for good. It is also true when nothing was
        // called, so check calls too.
        allOnMainThread = allOnMainThread && MainQueue::isMainThread();
        calls.push_back(std::move(call));
    }
};

}  // namespace palomir::testing
