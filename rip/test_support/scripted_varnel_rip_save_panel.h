#pragma once

// A VarnelRIP save panel that answers from a script and records what it was asked, for
// the tests of the saver and of the windows that save through it.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "rip/varnel_rip_profile_saver.h"

namespace palomir::testing {

class ScriptedVarnelRIPSavePanel : public VarnelRIPSavePanel {
public:
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<Spec> specs;
    std::vector<VarnelRIPQueue> offeredQueues;
    int prepared = 0;
    bool allowUnspecified = false;
    VarnelRIPSaveTarget target;
    std::optional<std::string> resolution;
    bool install = false;

    void prepareOptions(const std::vector<VarnelRIPQueue>& queues, const std::vector<std::string>&,
                        bool allow) override {
        ++prepared;
        offeredQueues = queues;
        allowUnspecified = allow;
    }
    std::optional<std::filesystem::path> run(const Spec& spec) override {
        specs.push_back(spec);
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted save panel";
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    VarnelRIPSaveTarget selectedTarget() const override { return target; }
    std::optional<std::string> selectedResolution() const override { return resolution; }
    bool installRequested() const override { return install; }
};

}  // namespace palomir::testing
