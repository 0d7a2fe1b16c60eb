#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace palomir {

// The file manager and mail: reveal, trash, compose.
class WorkspaceService {
public:
    virtual ~WorkspaceService() = default;
    virtual void revealInFileManager(const std::vector<std::filesystem::path>& files) = 0;
    // Returns false when the file could not be moved to the trash.
    virtual bool moveToTrash(const std::filesystem::path& file) = 0;
    virtual bool composeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                             const std::vector<std::filesystem::path>& attachments) = 0;
    virtual bool openURL(const std::string& url) = 0;

    static WorkspaceService* current();
    static void setCurrent(std::shared_ptr<WorkspaceService> service);
    // The registered implementation as an owner (tests restore it after installing a fake).
    static std::shared_ptr<WorkspaceService> currentShared();
};

}  // namespace palomir
