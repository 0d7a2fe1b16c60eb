#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

class HybridPredictorSession;

// The eight channel marker lines a predicted .quad carries when the profile names none.
const std::vector<std::string>& defaultPredictorInkList();

// The channel marker lines a predicted .quad is written and drawn with: `inks` when it names
// any, else defaultPredictorInkList(). A version-1 profile saved without ink names holds an
// empty list, which must not leave its curves unnamed.
std::vector<std::string> predictorInkList(const std::optional<std::vector<std::string>>& inks);
// The same for the session's loaded profile; the default list without a session or profile.
std::vector<std::string> predictorInkList(const HybridPredictorSession* session);
// The session's loaded profile's name, else "Predictor".
std::string predictorProfileName(const HybridPredictorSession* session);

// Where the print layout, which has no reference to any predictor window, reads that
// window's latest target, profile name and inks. It holds no data: every answer is read
// from the linked session at the moment of the call, and it never keeps a session alive.
// Main thread only.
class PredictorQuadBroker {
public:
    static PredictorQuadBroker& shared();

    // The last window to link its session wins.
    void setSession(const std::shared_ptr<HybridPredictorSession>& session) { session_ = session; }
    std::shared_ptr<HybridPredictorSession> session() const { return session_.lock(); }

    // The linked session's target; empty without one.
    std::vector<CIELab> latestTargetLab() const;
    // predictorProfileName() of the linked session.
    std::string profileName() const;
    // predictorInkList() of the linked session.
    std::vector<std::string> inkList() const;

private:
    std::weak_ptr<HybridPredictorSession> session_;
};

}  // namespace palomir
