#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "platform/ui/app_host.h"

int main(int argc, char** argv) {
    palomir::AppHost host(argc, argv);
    // Before anything else: a second launch must not touch the first one's reports.
    if (auto status = host.handOverToRunningInstance()) return *status;
    palomir::registerEngines();
    palomir::registerWindows();
    palomir::configurePrintQueue();
    palomir::AppDelegate delegate(palomir::makeShellPorts());
    return host.exec(delegate);
}
