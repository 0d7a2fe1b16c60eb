#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measurements/located_lab_sample.h"

class QLabel;

namespace palomir {

class MeasuredPatchGridView;
class ScreenWindow;

// The one floating "Measured Patches" panel that every window showing measured patches
// shares: a new show() replaces what it showed. Closing only hides it.
class MeasuredPatchGridWindowController {
public:
    // Made on first use and kept for the life of the process.
    static MeasuredPatchGridWindowController& shared();

    void show(const std::vector<LocatedLabSample>& samples, const std::string& title,
              const std::optional<std::string>& subtitle);

    MeasuredPatchGridView* gridView = nullptr;
    QLabel* infoLabel = nullptr;
    ScreenWindow* window() const { return window_; }

private:
    MeasuredPatchGridWindowController();
    ScreenWindow* window_ = nullptr;
};

}  // namespace palomir
