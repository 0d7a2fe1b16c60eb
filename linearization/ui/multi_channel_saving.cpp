// The multi-channel window's Save button: the linearized profile once every channel is
// linearized, else the open profile's encoded quad.

#include <QCheckBox>
#include <QPushButton>

#include "core/quad/encoded_quad.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "linearization/ui/multi_channel_linearization_view_controller.h"
#include "platform/foundation/alert_service.h"
#include "profiles/documents/multi_channel_profile_conversion.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// Tries the states from the most to the least complete and returns the first that holds for all
// channels. With three measured channels of which two have output curves, the result is
// `measured`. When the number of channels differs from the model's, their results do not count and
// only the open profile decides.
MultiChannelLinearizationViewController::SaveState MultiChannelLinearizationViewController::saveState() const {
    if (!model) return SaveState::nothing;
    const auto& channels = model->linearizationModels;
    // The test for empty matters because all_of is true for an empty list, which would otherwise
    // pass as linearized.
    if (channels && !channels->empty() && static_cast<int>(channels->size()) == model->nChannels) {
        const bool linearized = std::all_of(channels->begin(), channels->end(), [](const auto& c) {
            return c->outputQuadValues.has_value() && !c->targetCIELab.empty();
        });
        if (linearized) return SaveState::linearized;
        const bool measured = std::all_of(channels->begin(), channels->end(), [](const auto& c) {
            // A single reading is not enough to count as measured.
            return c->rawMeasurements && c->rawMeasurements->size() > 1;
        });
        if (measured) return SaveState::measured;
    }
    return model->profile ? SaveState::profile : SaveState::nothing;
}

// A chart-page box that cannot be used says why in its tooltip.
void MultiChannelLinearizationViewController::updateChartPageToolTips() {
    const bool four = model && model->profile && model->profile->components.size() == 4;
    QString reason;
    if (saveState() != SaveState::linearized) {
        reason = QStringLiteral("Chart pages are saved with a linearized profile: measure its channels first");
    } else if (!four) {
        reason = QStringLiteral("Chart pages are made for profiles of four components");
    }
    // Reads the enabled state of both boxes, so callers must set that first and call this
    // afterwards.
    exportEncodedQuadCheckbox->setToolTip(exportEncodedQuadCheckbox->isEnabled() ? QString() : reason);
    if (exportPage2Checkbox->isEnabled()) {
        exportPage2Checkbox->setToolTip(QString());
    } else if (reason.isEmpty()) {
        // Reached when the profile is linearized and has four components, but the first box is
        // off.
        exportPage2Checkbox->setToolTip(QStringLiteral("Turn on Also Save Chart Pages to include page 2"));
    } else {
        exportPage2Checkbox->setToolTip(reason);
    }
}

void MultiChannelLinearizationViewController::updateSaveButton() {
    const SaveState state = saveState();
    const bool four = model && model->profile && model->profile->components.size() == 4;
    switch (state) {
    case SaveState::linearized:
        saveButton->setText("Save Linearized PLM");
        saveButton->setEnabled(true);
        exportEncodedQuadCheckbox->setEnabled(four);
        // Page 2 depends on the first box, so it needs that box checked as well as four
        // components.
        exportPage2Checkbox->setEnabled(four && exportEncodedQuadCheckbox->isChecked());
        updateChartPageToolTips();
        return;
    case SaveState::measured: saveButton->setText("Save Linearized PLM"); break;
    case SaveState::profile: saveButton->setText("Save Encoded Quad"); break;
    case SaveState::nothing: saveButton->setText("Save"); break;
    }
    // In the measured state the button already names the linearized profile but stays disabled
    // until the channels are done.
    saveButton->setEnabled(state == SaveState::profile);
    // The boxes are only disabled: their check marks stay, and performSave() reads them.
    exportEncodedQuadCheckbox->setEnabled(false);
    exportPage2Checkbox->setEnabled(false);
    updateChartPageToolTips();
}

void MultiChannelLinearizationViewController::didToggleExportEncodedQuad() {
    exportPage2Checkbox->setEnabled(exportEncodedQuadCheckbox->isChecked());
    updateChartPageToolTips();
}

void MultiChannelLinearizationViewController::performSave() {
    // The state is worked out anew here instead of being taken from the button's text.
    if (!model) return;
    const SaveState state = saveState();
    if (state == SaveState::linearized) {
        // The boxes count as they stand, also when left on from a profile of four components.
        if (exportEncodedQuadCheckbox->isChecked()) {
            model->saveLinearizedProfile(true, exportPage2Checkbox->isChecked());
        } else {
            model->saveLinearizedProfile();
        }
        return;
    }
    // While measured channels are still being computed nothing is saved; going on would write the
    // quad of the profile as opened.
    if (!model->profile || state == SaveState::measured) return;
    saveEncodedQuad();
}

void MultiChannelLinearizationViewController::saveEncodedQuad() {
    if (!model || !model->profile) return;
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    // The answer is the index of the button: 0 is 21 steps, 1 is 51 steps, and anything else ends
    // the save.
    const int choice = alerts->runModal({AlertStyle::informational,
                                         "Save Encoded Quad",
                                         "Select the number of encoding steps.",
                                         {"21 Steps", "51 Steps", "Cancel"}});
    if (choice != 0 && choice != 1) return;
    const MultiChannelProfileData& data = *model->profile;
    std::optional<PLMtoQuadEncoder> encoder =
        PLMtoQuadEncoder::make(encodableProfile(*makeProfile(data)), choice == 1 ? nSteps::n51 : nSteps::n21,
                               data.profileName.value_or("Palomir"));
    if (!encoder) {
        alerts->runModal({AlertStyle::warning,
                          "Encoding Error",
                          "Could not encode the PLM profile. Make sure all components have valid curve data.",
                          {"OK"}});
        return;
    }
    auto quad = std::make_shared<QuadDataFile>();
    std::string header;
    // Joins the lines with a newline between them and none after the last.
    for (std::size_t i = 0; i < encoder->headerInfo.size(); ++i) header += (i ? "\n" : "") + encoder->headerInfo[i];
    quad->printerInfo = header;
    quad->inkList = data.inkList.value_or(std::vector<std::string>{});
    if (!encoder->encodedQuad) return;
    const std::string suggested = data.profileName.value_or("encoded") + "-encoded";
    // Without inks there are no channels to lay out, so the save ends quietly before the file
    // panel.
    if (quad->inkList.empty()) return;
    std::string text;
    try {
        // A profile whose inks are not laid out as the header's set still gets every
        // channel block the header names.
        FittedQuadChannels channels = encodedQuadChannels(header, quad->inkList, *encoder->encodedQuad);
        // The fitted ink list replaces the profile's before the text is made, so inks and curves
        // come from the same layout. For a profile with only K and LK that is the full set of
        // eight. Only the ink list is moved out, so `channels.curves` can still be used.
        quad->inkList = std::move(channels.inks);
        text = quad->quadText(channels.curves).text;
    } catch (const QuadCurveProblem& problem) {
        // A curve problem is shown to the user and ends the save before a file name is asked for.
        presentQuadCurveProblem(problem);
        return;
    }
    saveQuadWithPanel(quad, std::move(text), suggested);
}

}  // namespace palomir
