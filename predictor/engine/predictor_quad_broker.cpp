/*
 * Answers the print layout's questions about the predictor by reading the linked session on
 * demand, falling back to default values when there is no session or profile. The broker's readers
 * lock its weak pointer and pass the result to the free functions, which accept null and return
 * copies.
 */
#include "predictor/engine/predictor_quad_broker.h"

#include "core/colour/simd_cie_lab.h"
#include "predictor/engine/hybrid_predictor_session.h"

namespace palomir {

const std::vector<std::string>& defaultPredictorInkList() {
    static const std::vector<std::string> list{"# K Curve",  "# C Curve",  "# M Curve",  "# Y Curve",
                                               "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"};
    return list;
}

std::vector<std::string> predictorInkList(const std::optional<std::vector<std::string>>& inks) {
    return inks && !inks->empty() ? *inks : defaultPredictorInkList();
}

std::vector<std::string> predictorInkList(const HybridPredictorSession* session) {
    if (!session || !session->loadedProfile()) return defaultPredictorInkList();
    return predictorInkList(session->loadedProfile()->inkList);
}

std::string predictorProfileName(const HybridPredictorSession* session) {
    if (session && session->loadedProfile() && session->loadedProfile()->profileName)
        return *session->loadedProfile()->profileName;
    return "Predictor";
}

PredictorQuadBroker& PredictorQuadBroker::shared() {
    // Allocated once and never deleted, so the reference stays valid even while other statics are
    // being destroyed at exit.
    static auto* broker = new PredictorQuadBroker;
    return *broker;
}

std::vector<CIELab> PredictorQuadBroker::latestTargetLab() const {
    auto session = session_.lock();
    if (!session) return {};
    return cielabEntries(session->targetLab());
}

// The temporary from lock() lives until the full expression ends, so the session cannot be
// destroyed while the raw pointer is in use.
std::string PredictorQuadBroker::profileName() const { return predictorProfileName(session_.lock().get()); }

std::vector<std::string> PredictorQuadBroker::inkList() const { return predictorInkList(session_.lock().get()); }

}  // namespace palomir
