#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

struct OpenPanelRequest {
    std::string title;
    std::string message;
    std::string prompt;
    std::vector<std::string> allowedExtensions;  // without dots; empty means any
    std::optional<std::filesystem::path> directory;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
};

struct SavePanelRequest {
    std::string title;
    std::string message;
    std::string prompt;
    std::vector<std::string> allowedExtensions;
    std::optional<std::filesystem::path> directory;
    std::string nameFieldStringValue;  // proposed file name
    bool canCreateDirectories = true;
};

// Open and save panels. An empty result means the user cancelled.
class FilePanelService {
public:
    virtual ~FilePanelService() = default;
    virtual std::vector<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) = 0;
    virtual std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) = 0;

    // Non-modal forms; the default implementations run the modal panel and call back.
    virtual void beginOpenPanel(const OpenPanelRequest& request,
                                std::function<void(std::vector<std::filesystem::path>)> completion) {
        completion(runOpenPanel(request));
    }
    virtual void beginSavePanel(const SavePanelRequest& request,
                                std::function<void(std::optional<std::filesystem::path>)> completion) {
        completion(runSavePanel(request));
    }

    static FilePanelService* current();
    static void setCurrent(std::shared_ptr<FilePanelService> service);
    // The registered implementation as an owner (tests restore it after installing a fake).
    static std::shared_ptr<FilePanelService> currentShared();
};

}  // namespace palomir
