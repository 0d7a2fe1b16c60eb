#pragma once

// Scripted stand-ins for the alert, panel and workspace services, for tests of engine
// and window code alike (no Qt). Each records every call with its exact texts and answers
// from a queue filled by the test; a call with nothing scripted for it fails the test
// (ADD_FAILURE) and throws UnscriptedCall so the code under test stops right there.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/workspace_service.h"

namespace palomir::testing {

class UnscriptedCall : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class FakeAlertService : public AlertService {
public:
    // Answers the next alert with the button at `index`.
    void enqueueResponse(int index);
    // Answers the next alert with the button titled `title` (a failure when it has none).
    void enqueueButton(std::string title);
    // The same, with the text fields' answers (one per field, a failure otherwise) and, when
    // given, the check box's state. What is not scripted keeps the alert's initial values.
    void enqueueResponse(int index, std::vector<std::string> texts, std::optional<bool> checkboxOn = std::nullopt);
    void enqueueButton(std::string title, std::vector<std::string> texts,
                       std::optional<bool> checkboxOn = std::nullopt);

    int runModal(const Alert& alert) override;
    AlertResponse run(const Alert& alert) override;
    // Records the sheet and leaves it open until answerSheets().
    void beginSheet(AlertParent parent, const Alert& alert, std::function<void(AlertResponse)> completion) override;
    bool hasAttachedSheet(AlertParent parent) const override;
    void beep() override { ++beeps_; }

    // Answers every sheet open now from the queue, oldest first, and runs its completion.
    // Sheets those completions begin stay open. Answers how many were answered.
    std::size_t answerSheets();

    struct Sheet {
        AlertParent parent;
        Alert alert;
    };
    // Modal alerts only; sheets are in sheets().
    const std::vector<Alert>& alerts() const { return alerts_; }
    // Every sheet begun, answered or not.
    const std::vector<Sheet>& sheets() const { return sheets_; }
    std::size_t openSheets() const { return open_.size(); }
    int beeps() const { return beeps_; }
    std::size_t pendingResponses() const { return responses_.size(); }

private:
    struct Scripted {
        std::variant<int, std::string> button;
        std::optional<std::vector<std::string>> texts;
        std::optional<bool> checkboxOn;
    };
    struct OpenSheet {
        AlertParent parent;
        Alert alert;
        std::function<void(AlertResponse)> completion;
    };
    AlertResponse answer(const Alert& alert);

    std::deque<Scripted> responses_;
    std::vector<Alert> alerts_;
    std::vector<Sheet> sheets_;
    std::deque<OpenSheet> open_;
    int beeps_ = 0;
};

class FakeFilePanelService : public FilePanelService {
public:
    // An empty list / nullopt scripts a cancel.
    void enqueueOpenResponse(std::vector<std::filesystem::path> chosen);
    void enqueueSaveResponse(std::optional<std::filesystem::path> chosen);
    // A save answer with the item of the request's choice the user ended on.
    void enqueueSaveResponse(std::filesystem::path chosen, int choice);

    std::vector<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
    std::optional<SavePanelAnswer> runSavePanelWithChoice(const SavePanelRequest& request) override;

    const std::vector<OpenPanelRequest>& openRequests() const { return openRequests_; }
    const std::vector<SavePanelRequest>& saveRequests() const { return saveRequests_; }
    std::size_t pendingResponses() const { return responses_.size(); }

private:
    using OpenAnswer = std::vector<std::filesystem::path>;
    using SaveAnswer = std::optional<std::filesystem::path>;
    std::deque<std::variant<OpenAnswer, SaveAnswer>> responses_;
    std::vector<OpenPanelRequest> openRequests_;
    std::vector<SavePanelRequest> saveRequests_;
    std::deque<std::optional<int>> saveChoices_;  // one per scripted save answer
};

struct WorkspaceCall {
    enum class Kind { reveal, moveToTrash, composeMail, openURL };
    Kind kind;
    std::vector<std::filesystem::path> files;  // revealed, trashed (one) or attached
    std::string recipient, subject, body, url;
};

class RecordingWorkspaceService : public WorkspaceService {
public:
    // The answers of the calls that return one (trash, mail, open URL), in order.
    void enqueueResult(bool result);

    void revealInFileManager(const std::vector<std::filesystem::path>& files) override;
    bool moveToTrash(const std::filesystem::path& file) override;
    bool composeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                     const std::vector<std::filesystem::path>& attachments) override;
    bool openURL(const std::string& url) override;

    const std::vector<WorkspaceCall>& calls() const { return calls_; }

private:
    bool nextResult(const char* what);
    std::deque<bool> results_;
    std::vector<WorkspaceCall> calls_;
};

// Installs a fresh fake as the process's current service and puts the previous one back
// when it goes out of scope.
template <class Fake, class Service>
class Installed {
public:
    Installed() : fake_(std::make_shared<Fake>()), previous_(Service::currentShared()) { Service::setCurrent(fake_); }
    ~Installed() { Service::setCurrent(previous_); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    Fake& operator*() const { return *fake_; }
    Fake* operator->() const { return fake_.get(); }
    std::shared_ptr<Fake> shared() const { return fake_; }

private:
    std::shared_ptr<Fake> fake_;
    std::shared_ptr<Service> previous_;
};

using InstalledAlertService = Installed<FakeAlertService, AlertService>;
using InstalledFilePanelService = Installed<FakeFilePanelService, FilePanelService>;
using InstalledWorkspaceService = Installed<RecordingWorkspaceService, WorkspaceService>;

}  // namespace palomir::testing
