#pragma once

#include <QCheckBox>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/point_scene_view.h"
#include "platform/ui/screen_window.h"

namespace palomir {

// The "3-D Lab View" panel: measured Lab values of up to four curves (each switched by a
// check box; later curves always show) and target points as small spheres the user can
// turn around, with sliders for point size and opacity. The window is built on the first
// showWindow() and only hidden when closed. Names and data given before it exists wait
// and are applied when it loads.
class Lab3DPanelController : public QObject {
    Q_OBJECT
public:
    explicit Lab3DPanelController(QObject* parent = nullptr);
    ~Lab3DPanelController() override;

    // Null until the window loads.
    QPointer<PointSceneView> lab3DView;
    QPointer<QSlider> pointSizeSlider;  // 25...400, read as value / 100
    QPointer<QSlider> opacitySlider;    // 0...100, read as value / 100
    QPointer<QCheckBox> showCurve1Checkbox;
    QPointer<QCheckBox> showCurve2Checkbox;
    QPointer<QCheckBox> showCurve3Checkbox;
    QPointer<QCheckBox> showCurve4Checkbox;
    QPointer<QCheckBox> showTargetCheckbox;
    std::shared_ptr<SceneNode> measuredNodes = std::make_shared<SceneNode>();
    std::shared_ptr<SceneNode> targetNodes = std::make_shared<SceneNode>();
    std::vector<std::vector<CIELab>> measuredLabArrays;
    std::vector<std::vector<CIELab>> targetLabArrays;
    int componentCount = 0;
    std::optional<std::vector<std::string>> pendingComponentNames;
    bool sceneIsReady = false;
    // The scene the window shows, by default a new one with the Lab look. None leaves the
    // view empty; the panel works on without it.
    std::function<std::shared_ptr<PointScene>()> sceneProvider;

    void setComponentNames(const std::vector<std::string>& names);
    void applyComponentNames(const std::vector<std::string>& names);
    // Loads the window the first time, then brings it forward.
    void showWindow();
    bool isWindowLoaded() const { return window_ != nullptr; }
    void close();
    ScreenWindow* window() const { return window_; }

    void windowDidLoad();
    void rebuildMeasuredNodes();
    void rebuildTargetNodes();

    void pointSizeDidChange();
    void opacityDidChange();
    void componentToggleDidChange();
    void targetToggleDidChange();

private:
    std::array<QCheckBox*, 4> curveCheckboxes() const;
    void loadWindow();
    QPointer<ScreenWindow> window_;
};

}  // namespace palomir
