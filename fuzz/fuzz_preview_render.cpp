// Like fuzz_preview_decode, then lays the page out and paints a 128-px thumbnail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include "preview/ql_document.h"
#include "preview/ui/preview_view_controller.h"
#include "preview/ui/thumbnail.h"

// Fontconfig keeps its caches until exit; that is the library's, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_preview_render";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size == 0) return 0;
    static constexpr std::string_view names[] = {"f.plm", "f.plmc", "f.quad", "f.vdn", "f.vcp", "f.txt"};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        palomir::PreviewViewController controller;
        controller.loadView();
        controller.installPage(palomir::makePageView(palomir::QLDocument::decode(bytes, names[data[0] % 6])));
        const QImage image = palomir::renderThumbnail(controller, 128);
        (void)image;
    } catch (const palomir::QLDocumentError&) {
    }
    return 0;
}
