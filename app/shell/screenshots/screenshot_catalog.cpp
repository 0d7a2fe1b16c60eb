#include "app/shell/screenshots/screenshot_catalog.h"

#include <stdexcept>

#include "app/shell/app_delegate.h"
#include "platform/ui/screen_window.h"
#include "preview/ui/preview_window.h"

namespace palomir {

namespace {

std::string fixture(const std::string& relative) { return std::string(PALOMIR_SOURCE_DIR) + "/" + relative; }

}  // namespace

const std::vector<ScreenshotEntry>& screenshotCatalog() {
    static const std::vector<ScreenshotEntry> catalog{
        {"start_window",
         {360, 307},
         [] { return std::unique_ptr<QObject>(AppDelegate::current()->showStartWindow()); }},
        {"preview_window",
         {760, 540},
         [] {
             auto window = std::make_unique<PreviewWindow>(fixture("preview/testdata/k_cmy.quad"));
             if (window->failed()) throw std::runtime_error(window->errorText().toStdString());
             return window;
         }},
    };
    return catalog;
}

}  // namespace palomir
