#pragma once

// Notifications about the predictor window's output. The predictor window posts them; its
// image preview and the print layout observe them, which is why they live in the engine.

namespace palomir {

// Payload: the new target, a std::vector<CIELab> from light to dark.
inline constexpr const char* didUpdatePredictorTargetNotification = "com.Quillmoor.didUpdatePredictorTarget";
inline constexpr const char* didUpdatePredictorQuadNotification = "com.Quillmoor.didUpdatePredictorQuad";

}  // namespace palomir
