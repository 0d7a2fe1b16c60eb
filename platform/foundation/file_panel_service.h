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

// One labelled pop-up of a save panel ("Format:"), each item with the file types it allows.
struct SavePanelChoice {
    struct Item {
        std::string title;
        std::vector<std::string> allowedExtensions;  // without dots; the first is the default
    };
    std::string label;
    std::vector<Item> items;
    int initial = 0;
};

struct SavePanelRequest {
    std::string title;
    std::string message;
    std::string prompt;
    std::vector<std::string> allowedExtensions;
    std::optional<std::filesystem::path> directory;
    std::string nameFieldStringValue;  // proposed file name
    bool canCreateDirectories = true;
    // When set, its items' types replace allowedExtensions, following the item chosen.
    std::optional<SavePanelChoice> choice;
};

struct SavePanelAnswer {
    std::filesystem::path path;
    int choice = -1;  // the item of the request's choice in effect at the answer; -1 without one
};

// Open and save panels. An empty result means the user cancelled.
class FilePanelService {
public:
    virtual ~FilePanelService() = default;
    virtual std::vector<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) = 0;
    virtual std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) = 0;

    // The modal save panel that also tells the item of its choice; the default answers the
    // initial item.
    virtual std::optional<SavePanelAnswer> runSavePanelWithChoice(const SavePanelRequest& request) {
        auto path = runSavePanel(request);
        if (!path) return std::nullopt;
        return SavePanelAnswer{*path, request.choice ? request.choice->initial : -1};
    }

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
