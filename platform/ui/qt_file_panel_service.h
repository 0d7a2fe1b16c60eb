#pragma once

#include "platform/foundation/file_panel_service.h"

class QFileDialog;

namespace palomir {

// Open and save panels over Qt's own (non-native) QFileDialog, so every desktop shows
// the same panel and tests can drive it.
class QtFilePanelService : public FilePanelService {
public:
    std::vector<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
    std::optional<SavePanelAnswer> runSavePanelWithChoice(const SavePanelRequest& request) override;
    void beginOpenPanel(const OpenPanelRequest& request,
                        std::function<void(std::vector<std::filesystem::path>)> completion) override;
    void beginSavePanel(const SavePanelRequest& request,
                        std::function<void(std::optional<std::filesystem::path>)> completion) override;

    // The configured dialogs, exposed for tests.
    static QFileDialog* makeOpenDialog(const OpenPanelRequest& request);
    static QFileDialog* makeSaveDialog(const SavePanelRequest& request);
};

}  // namespace palomir
