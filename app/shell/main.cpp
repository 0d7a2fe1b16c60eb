#include "app/shell/app_delegate.h"
#include "platform/ui/app_host.h"

int main(int argc, char** argv) {
    palomir::AppHost host(argc, argv);
    palomir::AppDelegate delegate;
    return host.exec(delegate);
}
