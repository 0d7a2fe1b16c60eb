// Painting the 3-D point view: random Lab spheres into a 600 × 600 image. A paint sorts the
// spheres by depth and draws each once, so ten times the spheres should cost about ten
// times as much, nothing quadratic.
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <random>

#include "bench/bars.h"
#include "platform/ui/point_scene_view.h"

namespace {

using namespace palomir;

void ensureApplication() {
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_point_scene";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Spheres placed as Lab values are (L 0...100 on y, a* and b* ±100 on x and z), in
// colours across the sRGB cube.
std::shared_ptr<PointScene> randomLabScene(int count) {
    auto scene = std::make_shared<PointScene>();
    auto group = std::make_shared<SceneNode>("MeasuredNodes");
    std::mt19937 random(27);
    std::uniform_real_distribution<double> unit(0, 1), signedUnit(-1, 1);
    for (int i = 0; i < count; ++i) {
        auto node = std::make_shared<SceneNode>();
        node->setPosition({signedUnit(random) * 0.8, unit(random) - 0.5, signedUnit(random) * 0.8});
        node->setSphere(SceneSphere{0.01, {unit(random), unit(random), unit(random), 1}});
        group->addChildNode(node);
    }
    scene->rootNode()->addChildNode(group);
    return scene;
}

void BM_PointSceneRender(benchmark::State& state) {
    ensureApplication();
    const auto scene = randomLabScene(int(state.range(0)));
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        drawPointScene(painter, scene.get(), QSizeF(600, 600));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PointSceneRender)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("point scene paint, 20,000 spheres over 2,000", "BM_PointSceneRender/20000",
                     "BM_PointSceneRender/2000", bench::Goal::atMost, 13),
};

}  // namespace
