#include <cstdio>
#include <string_view>

#include "app/shell/about_view_controller.h"
#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "platform/foundation/imagemagick_policy.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/ui/app_host.h"

int main(int argc, char** argv) {
    // First of all, before any thread reads the environment: ImageMagick reads only what our
    // policy lets it.
    palomir::confineImageMagick();
    // What Help > About says, for a terminal: no window, no instance, nothing written.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::fputs(palomir::aboutText().c_str(), stdout);
        return 0;
    }
    // Before any thread starts: the allocator's arena limit is fixed once threads use it.
    // libvips starts later, on first use, so a launch that hands its files over never starts it.
    palomir::configureProcessMemory();
    palomir::AppHost host(argc, argv);
    // Before anything else: a second launch must not touch the first one's reports.
    if (auto status = host.handOverToRunningInstance()) return *status;
    palomir::registerEngines();
    palomir::registerWindows();
    palomir::configurePrintQueue();
    palomir::AppDelegate delegate(palomir::makeShellPorts());
    return host.exec(delegate);
}
