#pragma once

// The print layout window's tests: a temporary home, scripted alerts, the start-up feature
// preset, the window registered as the shell registers it, and small image files.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/source_image_cache.h"
#include "platform/graphics/bitmap_files.h"
#include "views/sheet/sheet_view.h"

#include <QApplication>
#include <QListView>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/alert_service.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "printlayout/color/calibration_mode_panel.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/window/image_list_panel.h"
#include "printlayout/window/print_layout_windows.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printlayout/window/view_options_panel.h"
#include "rip/printer_status_cache.h"
#include "store/varnel_store.h"

namespace palomir::testing {

// The window a layout controller is shown in.
inline ScreenWindow* windowOf(SheetLayoutViewController& layout) {
    return qobject_cast<ScreenWindow*>(layout.window());
}

class PrintLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        VarnelFeatureSet::current() = VarnelFeatureSet::thisBuild();
        savedAlerts_ = AlertService::currentShared();
        AlertService::setCurrent(alerts);
        registerPrintLayoutWindows(ScreenFactory::shared());
        // No test waits on the machine's CUPS server for the printer menu's offline states.
        PrinterStatusCache::setShared(
            PrinterStatusCache::make([](std::string_view, double) { return std::optional<std::string>(); }));
    }
    void TearDown() override {
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
        SheetLayoutViewController::domainFactory = {};
        AlertService::setCurrent(savedAlerts_);
        PrinterStatusCache::setShared(nullptr);
        VarnelFeatureSet::current() = VarnelFeatureSet::initial();
        // The shared store opens once per process; left open it would outlive this test's folder
        // and be the store every later test in the program writes to, whatever file it names.
        VarnelStore::shared().closeForTesting();
    }

    // A width × height TIFF of one grey level (RGB when `colour`), without a stated resolution.
    std::filesystem::path image(const std::string& name, int width = 300, int height = 200, int level = 128,
                                bool colour = false) {
        const int bands = colour ? 3 : 1;
        Bitmap b{width, height, std::size_t(width) * bands, colour ? BitmapFormat::RGB8 : BitmapFormat::Gray8, {}};
        b.data.assign(b.bytesPerRow * std::size_t(height), std::uint8_t(level));
        if (colour)
            for (std::size_t i = 0; i < b.data.size(); i += 3) b.data[i] = 200;
        const auto path = folder / name;
        std::string ext = path.extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        writeBitmapFile(b, path, ext == ".png" ? BitmapFileType::png : BitmapFileType::tiff);
        return path;
    }

    // A shown layout window; its images added and decoded.
    SheetLayoutViewController* openLayout(const std::vector<std::filesystem::path>& images = {}) {
        SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
        if (!layout) return nullptr;
        if (!images.empty()) addAndWait(*layout, images);
        return layout;
    }

    static void addAndWait(SheetLayoutViewController& layout, const std::vector<std::filesystem::path>& images) {
        const std::size_t before = layout.sheetView().document().images.size();
        layout.addImagesToSheet(images, false);
        processEventsUntil([&] {
            const auto& placed = layout.sheetView().document().images;
            if (placed.size() < before + images.size()) return false;
            for (const auto& image : placed)
                if (!layout.cache()->lookup(image.sourceURL.path())) return false;
            return layout.imageList().rowControllers().size() == placed.size();
        });
    }

    TempHome home;
    TempDir folder;
    std::shared_ptr<FakeAlertService> alerts = std::make_shared<FakeAlertService>();

private:
    std::shared_ptr<AlertService> savedAlerts_;
};

}  // namespace palomir::testing
