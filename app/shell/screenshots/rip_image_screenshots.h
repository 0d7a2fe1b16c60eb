#pragma once

#include <memory>

class QObject;

namespace palomir {

// The ink descriptor window with a ten-channel .qidf open and three QuadToneRIP queues
// in its pop-up; the tonal editor on a 6000 × 4000 photograph with levels and a curve
// applied, soft-proofed through a warm measured ramp.
std::unique_ptr<QObject> inkDescriptorReaderWindow();
std::unique_ptr<QObject> imageEditorWindow();
// The image preview of that photograph in the Corrected mode through a measured and a
// corrected ramp.
std::unique_ptr<QObject> imagePreviewWindow();
// The QuadToneRIP printer installer with three models' install scripts, after the P900's ran.
std::unique_ptr<QObject> quadToneRIPInstallerWindow();
// The VarnelRIP save dialog with its options for a fitting ten-channel queue.
std::unique_ptr<QObject> varnelRIPSaveDialog();

// What the VarnelRIP tools answer when a saved profile was installed into its queue.
std::unique_ptr<QObject> varnelRIPInstallAlert();

}  // namespace palomir
