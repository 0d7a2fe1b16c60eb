#pragma once

#include <filesystem>
#include <memory>
#include <string>

class QObject;

namespace palomir {

class ManualWorkQueue;
class v3LinearizationViewController;

// The linearization window after an identity 8-ink quad and fakeread's readings of its K
// ramp came in and every build ran; and the manual correction-curve editor with a
// five-point curve.
std::unique_ptr<QObject> linearizationWindow();
// An 8-ink .quad whose K channel is the identity and whose other channels are empty.
std::string identityQuadText();
// A linearization window on the hand-run queue with that quad loaded from the folder.
std::unique_ptr<v3LinearizationViewController> linearizationWithIdentityQuad(const std::filesystem::path& folder,
                                                                             std::shared_ptr<ManualWorkQueue> queue);
std::unique_ptr<QObject> manualCurveEditorWindow();

}  // namespace palomir
