// Painting the quad curve blending window's multi-curve control into a 400 × 300 image.
// Painting never blends, so three loaded components of ten channels each cost no more to
// paint than one component of one channel: at most 1.1 times as much.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "curves/ui/v2_quad_curve_blending_view_controller.h"

namespace {

using namespace palomir;

std::shared_ptr<PLM_InkComponent> component(int channels, double scale) {
    auto made = std::make_shared<PLM_InkComponent>("bench");
    std::vector<std::string> inks;
    QuadCurveSet curves;
    for (int k = 0; k < channels; ++k) {
        inks.push_back("# K" + std::to_string(k) + " Curve");
        std::vector<double> curve(256);
        for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = scale * (k + 1) * i;
        curves.push_back(std::move(curve));
    }
    made->inkList = inks;
    made->curveArray = curves;
    std::vector<CIELab> lab;
    for (int s = 0; s < 21; ++s) lab.emplace_back(100 - 4 * s, 1, 2);
    made->labArray = lab;
    return made;
}

// Argument 0: one component of one channel; 1: three components of ten channels.
void BM_ControlPaint(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    v2QuadCurveBlendingViewController window;
    if (state.range(0) == 0) {
        window.loadComponent(component(1, 100), 0);
    } else {
        for (int slot = 0; slot < 3; ++slot) window.loadComponent(component(10, 10 + slot), slot);
    }
    MultiCurveControlView& control = *window.blendControlView;
    control.geometry().secondaryMouseUp({150, 200});
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        control.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ControlPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("control paint, 3 × 10-channel components over 1 × 1-channel", "BM_ControlPaint/1",
                     "BM_ControlPaint/0", bench::Goal::atMost, 1.1),
};

}  // namespace
