#pragma once

#include <memory>

class QObject;

namespace palomir {

// The profile-creation window after a four-component toning profile, its measured page 1
// and the finished predictor build: the 3-D Lab view holds the ramps and dense nodes.
std::unique_ptr<QObject> profileCreationWindow();
// The predictor's image preview of a 6000 × 4000 photograph as a print proof (segment 2)
// through a warm, split-toned target ramp.
std::unique_ptr<QObject> predictorImagePreview();
// The Advanced Toning Controls window with the four-component version-3 profile after a
// prediction towards a warm target: strips, curves and the 3-D scene with the component
// ramps, target and predicted points.
std::unique_ptr<QObject> predictorWindow();
// The same window on another tab of its left pane: 1 the Lab Curve, 2 the Blend Curves.
std::unique_ptr<QObject> predictorTab(int index);
// The floating Quad Curve panel showing that prediction's curves.
std::unique_ptr<QObject> quadGraphPanel();

// Over the profile-creation window with its predictor built: the save panel of the first
// encoded chart page, and that of the dense version-3 profile.
std::unique_ptr<QObject> profileCreationChartPagesPanel();
std::unique_ptr<QObject> profileCreationSavePanel();

}  // namespace palomir
