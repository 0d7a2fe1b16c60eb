#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "measurements/located_lab_sample.h"

class QLabel;

namespace palomir {

class MeasuredPatchGridView;
class ScreenWindow;

// The one floating "Measured Patches" panel that every window showing measured patches
// shares: a new show() replaces what it showed. Closing only hides it. The controller
// belongs to its window, so closing down every window takes it along.
class MeasuredPatchGridWindowController : public QObject {
    Q_OBJECT
public:
    // Made on first use and kept; made again only if its window was deleted.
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
