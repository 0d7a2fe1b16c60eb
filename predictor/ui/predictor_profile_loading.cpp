// How a toning profile reaches the predictor window's session, and what the window shows
// while the session builds its predictor.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/ui/point_scene.h"
#include "platform/ui/point_scene_view.h"
#include "platform/ui/segmented_control.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/ui/plm_profile_reading.h"
#include "predictor/ui/predictor_view_controller.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/plm_file_loaders.h"
#include "profiles/documents/profile_files.h"
#include "profiles/library/profile_library.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

// Brings a toning profile into the session and follows the build of its predictor. A profile
// arrives as the library default, a popup choice or a chosen file, and goes to loadV3Profile or
// loadV1Profile, which clear the old plots, hide the profile-dependent groups and hand it to the
// session. The session answers with delegate calls for loading, progress, completion or failure,
// and completion refills the graphs and controls. The delegate is set before the first load so
// that these calls reach the window. sourceIsV1, set at the start of each load, steers the later
// steps.
void PredictorViewController::setUpPredictorScene() {
    session->setDelegate(this);
    if (blendControlView) blendControlView->delegate = this;
    PredictorQuadBroker::shared().setSession(session);
    session->setInterpolationColorSpace(defaultInterpolationColorSpace);
    if (lab3DView && lab3DView->scene()) {
        const auto& root = lab3DView->scene()->rootNode();
        for (const auto& node : {labNodes, denseLabNodes, targetNodes, predictedNodes}) root->addChildNode(node);
    }
    loadDefaultProfile();
}

// The popup is filled before the early return, so a window whose session already has a predictor
// still lists the library while its profile is left in place.
void PredictorViewController::loadDefaultProfile() {
    ProfileLibrary::seedBuiltInProfiles();
    reloadProfileLibraryPopup();
    if (session->predictor()) return;
    const auto url = ProfileLibrary::defaultProfileURL();
    if (!url) return;
    // A version-1 default is left for the user to open.
    const auto profile = HybridProfileV3::load(*url);
    if (!profile) return;
    // The popup follows the order of libraryProfileURLs, so a position in the list is also the
    // popup index. A default outside the list leaves the selection alone.
    const auto it = std::find(libraryProfileURLs.begin(), libraryProfileURLs.end(), *url);
    if (it != libraryProfileURLs.end() && profileLibraryPopup)
        profileLibraryPopup->setCurrentIndex(static_cast<int>(it - libraryProfileURLs.begin()));
    loadV3Profile(*profile, *url);
}

void PredictorViewController::reloadProfileLibraryPopup() {
    if (!profileLibraryPopup) return;
    libraryProfileURLs = ProfileLibrary::profileURLs();
    profileLibraryPopup->clear();
    for (const auto& url : libraryProfileURLs)
        profileLibraryPopup->addItem(QString::fromStdString(url.stem().string()));
    profileLibraryPopup->setHidden(libraryProfileURLs.empty());
}

void PredictorViewController::profileLibrarySelectionChanged(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= libraryProfileURLs.size()) return;
    const auto& url = libraryProfileURLs[static_cast<std::size_t>(index)];
    const auto profile = HybridProfileV3::load(url);
    if (!profile) {
        setStatus("Could not read " + url.stem().string());
        return;
    }
    // Remembered only after the file was read, so an unreadable choice does not become the last
    // opened profile.
    ProfileLibrary::setLastOpenedProfileURL(url);
    loadV3Profile(*profile, url);
}

void PredictorViewController::openV3Profile() {
    const auto chosen = choosePLMProfileFile();
    if (!chosen) {
        setStatus("No profile selected");
        return;
    }
    openProfileData(chosen->url, chosen->bytes);
}

// Only the version 3 branch records the file as last opened, which fits loadDefaultProfile, where
// version 3 alone is loaded. For a file that is neither version, the reader's failure text is
// shown and the current profile stays.
void PredictorViewController::openProfileData(const std::filesystem::path& url, const std::string& bytes) {
    const auto contents = readPLMProfileFile(url, bytes);
    if (contents.v3) {
        ProfileLibrary::setLastOpenedProfileURL(url);
        const auto it = std::find(libraryProfileURLs.begin(), libraryProfileURLs.end(), url);
        if (it != libraryProfileURLs.end() && profileLibraryPopup)
            profileLibraryPopup->setCurrentIndex(static_cast<int>(it - libraryProfileURLs.begin()));
        loadV3Profile(*contents.v3, url);
    } else if (contents.v1) {
        loadV1Profile(*contents.v1);
    } else {
        setStatus(contents.failure);
    }
}

void PredictorViewController::removeAllLabNodes() {
    for (const auto& node : groups()) node->removeAllChildren();
}

void PredictorViewController::setSpinner(bool running) {
    if (isCalculatingSpinner) isCalculatingSpinner->setVisible(running);
}

void PredictorViewController::hideBuildProgress() {
    setSpinner(false);
    if (buildProgressBar) {
        buildProgressBar->hide();
        buildProgressBar->setValue(0);
    }
    if (profileProgressLabel) profileProgressLabel->hide();
}

void PredictorViewController::loadV3Profile(const HybridProfileV3& profile, const std::filesystem::path& url) {
    // Set before the session is called, because sessionDidBuildPredictor and targetOutputNotice
    // read it to tell the versions apart.
    sourceIsV1 = false;
    removeAllLabNodes();
    for (QWidget* w : std::initializer_list<QWidget*>{quadGraph, saveQuadButton})
        if (w) w->hide();
    // These groups return in sessionDidBuildPredictor, so after a failed build they stay hidden
    // and the no-profile label stays up.
    for (QWidget* w : profileDependentGroups()) w->hide();
    if (noProfileLabel) noProfileLabel->show();
    setSpinner(true);
    // Written before the session call, so it cannot overwrite a status set by a callback that
    // arrives during loading.
    setStatus("Loading V3 profile '" + profile.profileName + "' — building predictor…");
    session->loadProfileV3(profile, url);
    updateSaveCMYKProfileButton();
}

void PredictorViewController::loadV1Profile(const PLMInkProfileStruct& document) {
    sourceIsV1 = true;
    removeAllLabNodes();
    for (QWidget* w : std::initializer_list<QWidget*>{quadGraph, saveQuadButton})
        if (w) w->hide();
    for (QWidget* w : profileDependentGroups()) w->hide();
    if (noProfileLabel) noProfileLabel->show();
    setSpinner(true);
    setStatus("Loading V1 profile — building predictor from embedded component Lab…");
    session->loadProfile(document);
    updateSaveCMYKProfileButton();
    // Version 1 takes two steps: loadProfile hands over the document, and this call starts the
    // build from the Lab values embedded in it.
    session->buildPredictorFromEmbeddedLab();
}

void PredictorViewController::sessionDidLoadProfile(HybridPredictorSession&) {
    updateSaveCMYKProfileButton();
    setStatus("V1 profile loaded — building predictor from embedded component Lab…");
}

void PredictorViewController::sessionDidLoadV3Profile(HybridPredictorSession& s) {
    // Ends the loading phase; the first build progress report turns the spinner on again.
    setSpinner(false);
    updateSaveCMYKProfileButton();
    const auto& profile = s.loadedProfile();
    const std::string name = profile && profile->profileName ? *profile->profileName : std::string("Unknown");
    const std::size_t samples = s.referenceFile() ? s.referenceFile()->samples.size() : 0;
    setStatus("V3 profile loaded: '" + name + "' — " + std::to_string(samples) + " reference samples");
}

void PredictorViewController::sessionDidUpdateBuildProgress(HybridPredictorSession&, double fraction) {
    setSpinner(true);
    if (buildProgressBar) {
        buildProgressBar->show();
        // Scales the fraction to the bar's own maximum and drops the remainder: 0.258 with a
        // maximum of 100 gives 25, as in the status text.
        buildProgressBar->setValue(static_cast<int>(fraction * buildProgressBar->maximum()));
    }
    if (profileProgressLabel) profileProgressLabel->show();
    setStatus("Building predictor… " + std::to_string(static_cast<int>(fraction * 100)) + "%");
}

void PredictorViewController::sessionDidBuildPredictor(HybridPredictorSession& s) {
    hideBuildProgress();
    PredictorQuadBroker::shared().setSession(session);
    for (QWidget* w : profileDependentGroups()) w->show();
    if (noProfileLabel) noProfileLabel->hide();
    graphComponentCurves();
    autoPlotDenseLabNodes();
    showFirstComponentQuad();
    updateKOnlyBackground();
    configureBlendControls();
    // configureBlendControls returns early without a profile or with a component count outside two
    // to four; this call refreshes the presets in those cases too.
    reloadBlendPresetPopup();
    updateTargetControlsAvailability();
    // The gray-ramp test comes first, so a version 1 profile of that kind starts with a manual
    // blend instead of a K-only target. Other version 3 profiles take neither branch and keep the
    // session's target.
    if (isGrayRampOnly())
        startDefaultManualBlend();
    else if (sourceIsV1)
        s.resetTargetToKOnlyRamp();
    std::array<std::int64_t, 3> statistics{0, 0, 0};
    if (s.predictor()) statistics = s.predictor()->statistics();
    std::string text = "Predictor ready: " + std::to_string(statistics[0]) + " nodes, " +
                       std::to_string(statistics[1]) + " references";
    if (sourceIsV1) text += " (V1 embedded data — blend-curve toning)";
    // updateTargetControlsAvailability has already put the notice in the status line, which the
    // text built here replaces, so it is appended again.
    if (auto notice = targetOutputNotice()) text += " — " + *notice;
    setStatus(text);
}

void PredictorViewController::sessionDidFailWithMessage(HybridPredictorSession&, const std::string& message) {
    hideBuildProgress();
    setStatus("Error: " + message);
}

void PredictorViewController::updateTargetControlsAvailability() {
    // Two rules apply here: the color fields and the tone curve popup follow isTargetCapable,
    // while the open-target and blended-quad buttons are disabled only for gray-ramp-only
    // profiles.
    const bool enabled = isTargetCapable();
    for (QWidget* w : std::initializer_list<QWidget*>{targetATextField, targetBTextField, toneCurveModePopup})
        if (w) w->setEnabled(enabled);
    const auto notice = targetOutputNotice();
    const QString tip = notice ? QString::fromStdString(*notice) : QString();
    for (QWidget* w : std::initializer_list<QWidget*>{targetATextField, targetBTextField, toneCurveModePopup})
        if (w) w->setToolTip(tip);
    if (notice) setStatus(*notice);
    const bool grayOnly = isGrayRampOnly();
    const QString grayTip = grayOnly ? QString::fromUtf8(grayRampText) : QString();
    for (QWidget* w : std::initializer_list<QWidget*>{openTargetButton, createBlendedQuadButton}) {
        if (!w) continue;
        w->setEnabled(!grayOnly);
        w->setToolTip(grayTip);
    }
    if (targetRangeModeControl) targetRangeModeControl->setToolTip(grayTip);
    updateTargetRangeControl();
    if (grayOnly) selectBlendTab();
}

// No notice is given for a version 3 profile of four or more components, or while a version 3 load
// has no profile yet. The gray-ramp text takes precedence over the version 1 text. A two-component
// version 3 profile that is not gray-ramp-only gets the last text.
std::optional<std::string> PredictorViewController::targetOutputNotice() const {
    if (!sourceIsV1 && (!session->loadedProfile() || componentCount() > 3)) return std::nullopt;
    if (isGrayRampOnly()) return std::string(grayRampText);
    if (sourceIsV1)
        return "Target Output Curve and Target Output Color need a version 3 profile. This is a version 1 profile, "
               "so tone it on the " +
               blendTabLabel() + " tab, or measure its test chart in Final Profile Creation and save a V3 profile.";
    return "Target Output Curve and Target Output Color need a four-component (K, KC, KM, KY) profile. Mix this "
           "profile's components on the " +
           blendTabLabel() + " tab.";
}

}  // namespace palomir
