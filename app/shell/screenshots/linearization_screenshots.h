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
// Over the linearization window: its export menu dropped open; the folder panel of the
// Gutenprint export; the save panel of the measurement data; the open panel of Refine
// Existing Correction.
std::unique_ptr<QObject> linearizationExportMenu();
std::unique_ptr<QObject> gutenprintExportPanel();
std::unique_ptr<QObject> measurementTextSavePanel();
std::unique_ptr<QObject> refineCorrectionPanel();
// Readings of a scrambled wedge without device values: the offer to regroup them, and the
// panel that offer's "Choose Reference File…" opens.
std::unique_ptr<QObject> deviceRegroupingOffer();
std::unique_ptr<QObject> chartReferencePanel();

}  // namespace palomir
