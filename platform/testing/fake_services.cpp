/*
 * Plays the user's part in tests: each service records a request first and then takes the next
 * scripted answer from the front of a queue. Recording first means that a request which fails for
 * want of an answer can still be inspected. An answer that doesn't fit the request is reported
 * like a missing one. Modal alerts and panels are answered at once, while sheets wait with their
 * completions until the test answers them.
 */
#include "platform/testing/fake_services.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace palomir::testing {

namespace {

// ADD_FAILURE marks the test as failed even if the code under test catches the exception; the
// throw keeps that code from going on with a made-up answer.
[[noreturn]] void unscripted(const std::string& what) {
    ADD_FAILURE() << "Unscripted " << what;
    throw UnscriptedCall("Unscripted " + what);
}

std::string describe(const Alert& alert) {
    std::string buttons;
    for (const auto& b : alert.buttons) buttons += (buttons.empty() ? "" : ", ") + b;
    return "alert \u201c" + alert.messageText + "\u201d (\u201c" + alert.informativeText + "\u201d) [" + buttons + "]";
}

}  // namespace

// The two nullopts leave the texts and the check box at the alert's initial values.
void FakeAlertService::enqueueResponse(int index) { responses_.push_back({index, std::nullopt, std::nullopt}); }

void FakeAlertService::enqueueButton(std::string title) {
    responses_.push_back({std::move(title), std::nullopt, std::nullopt});
}

void FakeAlertService::enqueueResponse(int index, std::vector<std::string> texts, std::optional<bool> checkboxOn) {
    responses_.push_back({index, std::move(texts), checkboxOn});
}

void FakeAlertService::enqueueButton(std::string title, std::vector<std::string> texts,
                                     std::optional<bool> checkboxOn) {
    responses_.push_back({std::move(title), std::move(texts), checkboxOn});
}

// Shared by modal alerts and sheets, so both draw from one queue in the order they are answered.
// The scripted entry is removed before it is checked, so a mismatch uses it up.
AlertResponse FakeAlertService::answer(const Alert& alert) {
    if (responses_.empty()) unscripted(describe(alert));
    Scripted scripted = std::move(responses_.front());
    responses_.pop_front();
    // An alert without buttons is treated as having a single OK, so index 0 and the title "OK"
    // both fit it.
    std::vector<std::string> buttons = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    int index;
    if (auto* title = std::get_if<std::string>(&scripted.button)) {
        // With duplicate titles the first one wins; script an index to reach a later one.
        auto it = std::find(buttons.begin(), buttons.end(), *title);
        if (it == buttons.end()) unscripted("button \u201c" + *title + "\u201d for " + describe(alert));
        index = static_cast<int>(it - buttons.begin());
    } else {
        index = std::get<int>(scripted.button);
        if (index < 0 || index >= static_cast<int>(buttons.size()))
            unscripted("button index " + std::to_string(index) + " for " + describe(alert));
    }
    // Starts from the alert's initial values, so that only what was scripted is replaced below.
    AlertResponse response = initialResponse(alert, index);
    if (scripted.texts) {
        if (scripted.texts->size() != alert.textFields.size())
            unscripted(std::to_string(scripted.texts->size()) + " texts for " +
                       std::to_string(alert.textFields.size()) + " fields of " + describe(alert));
        response.texts = std::move(*scripted.texts);
    }
    if (scripted.checkboxOn) {
        if (!alert.checkbox) unscripted("check box state for " + describe(alert));
        response.checkboxOn = *scripted.checkboxOn;
    }
    return response;
}

AlertResponse FakeAlertService::run(const Alert& alert) {
    alerts_.push_back(alert);
    return answer(alert);
}

int FakeAlertService::runModal(const Alert& alert) { return run(alert).button; }

// The sheet is kept twice: one copy is a lasting record, the other waits with its completion and
// goes when it is answered.
void FakeAlertService::beginSheet(AlertParent parent, const Alert& alert,
                                  std::function<void(AlertResponse)> completion) {
    sheets_.push_back({parent, alert});
    open_.push_back({parent, alert, std::move(completion)});
}

bool FakeAlertService::hasAttachedSheet(AlertParent parent) const {
    return std::any_of(open_.begin(), open_.end(), [parent](const OpenSheet& s) { return s.parent == parent; });
}

std::size_t FakeAlertService::answerSheets() {
    // The count is taken up front because completions may append sheets. With two open, a third
    // begun by the first completion stays open and 2 is returned.
    std::size_t count = open_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Taken off the open list before its completion runs, which may ask or begin another.
        OpenSheet sheet = std::move(open_.front());
        open_.pop_front();
        AlertResponse response = answer(sheet.alert);
        if (sheet.completion) sheet.completion(std::move(response));
    }
    return count;
}

// Naming the alternative keeps an open cancel, an empty list, distinct from a save cancel, a
// nullopt. Both kinds share one queue, so a test also fixes the order in which panels appear.
void FakeFilePanelService::enqueueOpenResponse(std::vector<std::filesystem::path> chosen) {
    responses_.emplace_back(std::in_place_type<OpenAnswer>, std::move(chosen));
}

void FakeFilePanelService::enqueueSaveResponse(std::optional<std::filesystem::path> chosen) {
    responses_.emplace_back(std::in_place_type<SaveAnswer>, std::move(chosen));
    // Keeps one entry per save answer even when no choice is scripted; otherwise a later answer's
    // choice would move up to this one. Open answers add nothing here.
    saveChoices_.push_back(std::nullopt);
}

void FakeFilePanelService::enqueueSaveResponse(std::filesystem::path chosen, int choice) {
    responses_.emplace_back(std::in_place_type<SaveAnswer>, std::move(chosen));
    saveChoices_.push_back(choice);
}

std::vector<std::filesystem::path> FakeFilePanelService::runOpenPanel(const OpenPanelRequest& request) {
    openRequests_.push_back(request);
    // A save answer at the front counts as unscripted and stays in the queue.
    if (responses_.empty() || !std::holds_alternative<OpenAnswer>(responses_.front()))
        unscripted("open panel \u201c" + request.title + "\u201d / \u201c" + request.message + "\u201d");
    auto answer = std::get<OpenAnswer>(std::move(responses_.front()));
    responses_.pop_front();
    return answer;
}

std::optional<std::filesystem::path> FakeFilePanelService::runSavePanel(const SavePanelRequest& request) {
    saveRequests_.push_back(request);
    if (responses_.empty() || !std::holds_alternative<SaveAnswer>(responses_.front()))
        unscripted("save panel \u201c" + request.title + "\u201d proposing \u201c" + request.nameFieldStringValue +
                   "\u201d");
    auto answer = std::get<SaveAnswer>(std::move(responses_.front()));
    responses_.pop_front();
    // Dropped together with its answer, also when the panel is run without asking for a choice, so
    // that the two queues stay in step.
    if (!saveChoices_.empty()) saveChoices_.pop_front();
    return answer;
}

std::optional<SavePanelAnswer> FakeFilePanelService::runSavePanelWithChoice(const SavePanelRequest& request) {
    // A scripted choice beats the request's initial item, and -1 stands for a request that offers
    // none. With initial 1 and a scripted 2 the answer carries 2.
    int choice = request.choice ? request.choice->initial : -1;
    // Has to be read before runSavePanel, which removes this entry.
    if (!saveChoices_.empty() && saveChoices_.front()) choice = *saveChoices_.front();
    auto path = runSavePanel(request);
    if (!path) return std::nullopt;
    return SavePanelAnswer{*path, choice};
}

void RecordingWorkspaceService::enqueueResult(bool result) { results_.push_back(result); }

bool RecordingWorkspaceService::nextResult(const char* what) {
    if (results_.empty()) unscripted(std::string("workspace call: ") + what);
    bool r = results_.front();
    results_.pop_front();
    return r;
}

// Returns nothing, so it takes no scripted result; enqueueing one for it would shift the answers
// of later calls.
void RecordingWorkspaceService::revealInFileManager(const std::vector<std::filesystem::path>& files) {
    calls_.push_back({WorkspaceCall::Kind::reveal, files, {}, {}, {}, {}});
}

// The file itself isn't touched, even when the scripted result is true.
bool RecordingWorkspaceService::moveToTrash(const std::filesystem::path& file) {
    calls_.push_back({WorkspaceCall::Kind::moveToTrash, {file}, {}, {}, {}, {}});
    return nextResult(("move to trash " + file.string()).c_str());
}

bool RecordingWorkspaceService::composeMail(const std::string& recipient, const std::string& subject,
                                            const std::string& body,
                                            const std::vector<std::filesystem::path>& attachments) {
    // The initialisers follow the order of WorkspaceCall's fields: kind, files, recipient,
    // subject, body, url.
    calls_.push_back({WorkspaceCall::Kind::composeMail, attachments, recipient, subject, body, {}});
    return nextResult(("compose mail \u201c" + subject + "\u201d").c_str());
}

bool RecordingWorkspaceService::openURL(const std::string& url) {
    calls_.push_back({WorkspaceCall::Kind::openURL, {}, {}, {}, {}, url});
    return nextResult(("open " + url).c_str());
}

}  // namespace palomir::testing
