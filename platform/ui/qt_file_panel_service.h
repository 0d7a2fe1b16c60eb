#pragma once

#include "platform/foundation/file_panel_service.h"

class QFileDialog;

namespace palomir {

// Open and save panels over Qt's own (non-native) QFileDialog, so every desktop shows
// the same panel and tests can drive it. A panel whose request names no folder starts in the
// folder last used for its kind of file (its allowed extensions), else in the user's Pictures
// (images) or Documents folder, else in $HOME: never in the process's working folder.
class QtFilePanelService : public FilePanelService {
public:
    std::vector<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
    std::optional<SavePanelAnswer> runSavePanelWithChoice(const SavePanelRequest& request) override;
    void beginOpenPanel(const OpenPanelRequest& request,
                        std::function<void(std::vector<std::filesystem::path>)> completion) override;
    void beginSavePanel(const SavePanelRequest& request,
                        std::function<void(std::optional<std::filesystem::path>)> completion) override;

    // Where a panel for `extensions` (a folder panel: `folders`) starts when its request names
    // no folder, and the note of the folder a chosen path lies in for the next such panel.
    static std::filesystem::path startFolder(const std::vector<std::string>& extensions, bool folders);
    static void noteChosen(const std::vector<std::string>& extensions, bool folders,
                           const std::filesystem::path& chosen);

    // The configured dialogs, exposed for tests.
    static QFileDialog* makeOpenDialog(const OpenPanelRequest& request);
    static QFileDialog* makeSaveDialog(const SavePanelRequest& request);
};

}  // namespace palomir
