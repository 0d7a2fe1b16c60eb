#pragma once

#include <memory>

class QObject;

namespace palomir {

// The quad tools' windows over the eight-channel fixture curve: the editor with its ink
// limits at 10…95 %, the editor in a hand edit of the LK channel, the remapping window
// after LC takes C, and the migration window after a move to P700-P900 (Photo Black).
// Each is shown at `size` before it is changed, as the editor draws in its own size.
std::unique_ptr<QObject> quadEditorWindow();
std::unique_ptr<QObject> quadEditorChannelEditWindow();
std::unique_ptr<QObject> inkChannelRemappingWindow();
std::unique_ptr<QObject> printerModelMigrationWindow();

}  // namespace palomir
