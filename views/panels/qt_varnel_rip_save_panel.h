#pragma once

#include <memory>

#include "rip/varnel_rip_profile_saver.h"

namespace palomir {

class VarnelRIPSaveOptionsView;
}  // namespace palomir

class QFileDialog;

namespace palomir {

// The VarnelRIP save panel: a file dialog for .vcp files with the save options below its
// message. The options view is made once per save and shown again, with its choices, by
// every pass of that save.
class QtVarnelRIPSavePanel : public VarnelRIPSavePanel {
public:
    QtVarnelRIPSavePanel();
    ~QtVarnelRIPSavePanel() override;

    void prepareOptions(const std::vector<VarnelRIPQueue>& queues, const std::vector<std::string>& inkCodes,
                        bool allowUnspecified) override;
    std::optional<std::filesystem::path> run(const Spec& spec) override;
    VarnelRIPSaveTarget selectedTarget() const override;
    std::optional<std::string> selectedResolution() const override;
    bool installRequested() const override;

    VarnelRIPSaveOptionsView* optionsView() const { return view_.get(); }
    // The dialog of one pass with the options view inside it; run() takes the view back out
    // before the dialog goes.
    std::unique_ptr<QFileDialog> makeDialog(const Spec& spec);

private:
    std::unique_ptr<VarnelRIPSaveOptionsView> view_;
};

}  // namespace palomir
