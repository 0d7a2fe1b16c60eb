#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "rip/varnel_rip_tools.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace palomir {

// The options of a VarnelRIP save: the printer the profile is for (an installed queue, a
// print head of the registry, or none in particular), the resolution its curves were
// linearized at, and whether to install it into the chosen queue.
class VarnelRIPSaveOptionsView : public QWidget {
    Q_OBJECT
public:
    VarnelRIPSaveOptionsView(const std::vector<VarnelRIPQueue>& queues, const std::vector<std::string>& inkCodes,
                             bool allowUnspecified, QWidget* parent = nullptr);

    static const std::vector<std::string>& commonResolutionNames();

    VarnelRIPSaveTarget selectedTarget() const;
    std::optional<std::string> selectedResolution() const;
    void refreshForSelectedTarget();

    QComboBox* printerPopup;
    QComboBox* resolutionCombo;
    QCheckBox* installCheckbox;
    std::vector<VarnelRIPSaveTarget> targets;
    std::optional<std::string> previousQueueName;

private:
    void addTarget(VarnelRIPSaveTarget target, const std::string& title);
};

}  // namespace palomir
