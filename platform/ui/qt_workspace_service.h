#pragma once

#include "platform/foundation/workspace_service.h"

namespace palomir {

// The desktop's file manager, trash and mail client. Reveal asks the file manager over
// D-Bus (org.freedesktop.FileManager1.ShowItems) and falls back to opening the folder
// with xdg-open; trash is `gio trash`; mail is `xdg-email`. Every tool gets an argument
// vector, never a shell line.
class QtWorkspaceService : public WorkspaceService {
public:
    explicit QtWorkspaceService(bool useFileManagerBus = true) : useFileManagerBus_(useFileManagerBus) {}

    void revealInFileManager(const std::vector<std::filesystem::path>& files) override;
    bool moveToTrash(const std::filesystem::path& file) override;
    bool composeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                     const std::vector<std::filesystem::path>& attachments) override;
    bool openURL(const std::string& url) override;

private:
    bool showItemsOverBus(const std::vector<std::filesystem::path>& files);
    bool useFileManagerBus_;
};

}  // namespace palomir
