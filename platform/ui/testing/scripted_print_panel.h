/*
 * Stands in for the print panel in tests by queueing answers in advance and replaying them in
 * order. A test calls confirm() or cancel() once per panel it expects, then runs the code that
 * opens them. The three panel entry points lead into answer(), which records a Request and takes
 * the oldest answer. Afterwards requests() tells what was shown and pending() how many answers
 * went unused.
 */
#pragma once

// The print panel of tests: records what each request showed and answers from a script.
// Included by tests only.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/print_panel.h"

namespace palomir::testing {

class ScriptedPrintPanel : public PrintPanelService {
public:
    struct Request {
        PrintTicket ticket;  // as the panel received it
        PrintPanelOptions options;
        std::vector<std::string> accessoryTitles;
        std::vector<std::pair<std::string, std::string>> summaryItems;
        bool hadView = false;
        std::string defaultButtonTitle;
        bool onMainThread = false;
    };

    // Confirms the next panel after `edit` changed its ticket.
    void confirm(std::function<void(PrintTicket&)> edit = {}) { script_.push_back(std::move(edit)); }
    // An empty optional means cancel, while confirm() without an edit stores an engaged optional
    // around an empty function, so the two stay distinct in the queue.
    void cancel() { script_.push_back(std::nullopt); }

    bool runPrintPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                       const std::vector<PrintPanelAccessory*>& accessories, PrintView* view, QWidget*) override {
        return answer(ticket, options, accessories, view != nullptr, "Print");
    }
    bool runSettingsPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                          const std::vector<PrintPanelAccessory*>& accessories, const std::string& title,
                          QWidget*) override {
        return answer(ticket, options, accessories, false, title);
    }
    // Recorded with the default button title "Page Setup".
    bool runPageSetup(PrintTicket& ticket, QWidget*) override { return answer(ticket, {}, {}, false, "Page Setup"); }

    const std::vector<Request>& requests() const { return requests_; }
    std::size_t pending() const { return script_.size(); }

private:
    bool answer(PrintTicket& ticket, const PrintPanelOptions& options,
                const std::vector<PrintPanelAccessory*>& accessories, bool hadView, const std::string& title) {
        // The ticket is copied before the edit runs, so a request keeps the incoming values. Needs
        // a live QCoreApplication, since qApp is dereferenced.
        Request r{ticket, options, {}, {}, hadView, title, QThread::currentThread() == qApp->thread()};
        for (PrintPanelAccessory* a : accessories) {
            r.accessoryTitles.push_back(a->title());
            for (auto& item : a->localizedSummaryItems()) r.summaryItems.push_back(item);
        }
        // Recorded before the script is consulted, so an unscripted panel also appears in
        // requests().
        requests_.push_back(std::move(r));
        if (script_.empty()) {
            ADD_FAILURE() << "a print panel was shown that the test did not script";
            return false;
        }
        auto next = std::move(script_.front());
        // Popped before the edit runs: an edit that opens another panel gets the following answer.
        script_.pop_front();
        if (!next) return false;
        if (*next) (*next)(ticket);
        return true;
    }

    std::deque<std::optional<std::function<void(PrintTicket&)>>> script_;
    std::vector<Request> requests_;
};

}  // namespace palomir::testing
