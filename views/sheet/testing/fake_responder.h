#pragma once

// A widget in the responder chain that takes the actions it is given and records each it
// performs, standing in for the window around the canvas.

#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/responder_chain.h"

namespace palomir::testing {

class FakeResponder : public QWidget, public ResponderTarget {
public:
    explicit FakeResponder(std::set<std::string> actions, QWidget* parent = nullptr)
        : QWidget(parent), actions_(std::move(actions)) {}

    std::vector<std::string> performed;
    // Actions answered false when validated.
    std::set<std::string> disabled;

    bool respondsToAction(std::string_view action) const override { return actions_.count(std::string(action)) > 0; }
    void performAction(std::string_view action, QObject*) override { performed.emplace_back(action); }
    bool validateAction(std::string_view action) const override { return !disabled.count(std::string(action)); }

private:
    std::set<std::string> actions_;
};

}  // namespace palomir::testing
