// planted_races sink|window: a data race of our own in each place where work crosses an
// uninstrumented library, built only under ThreadSanitizer, which must report it. The
// hand-over annotations and the suppressions of outside libraries must leave it on.
//   sink:   an unlocked counter in a vips_sink_disc callback, read after the sink returns;
//   window: a worker handed work by the main thread hands its result back through the
//           main queue, then writes the result again while the main thread reads it.
// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include <vips/vips.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ui/app_host.h"

namespace {

int stripsCounted = 0;  // deliberately unlocked

int countStrip(VipsRegion*, VipsRect*, void*) {
    ++stripsCounted;
    return 0;
}

int sinkRace() {
    if (VIPS_INIT("planted_races") != 0) return 2;
    VipsImage* black = nullptr;
    if (vips_black(&black, 64, 4096, nullptr) != 0) return 2;
    if (vips_sink_disc(black, countStrip, nullptr) != 0) return 2;
    g_object_unref(black);
    std::printf("strips: %d\n", stripsCounted);
    return 0;
}

int handedBack = 0;  // deliberately written after the hand-back

int windowRace(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    palomir::AppHost host(argc, argv);
    std::atomic<bool> readOnMain{false};
    palomir::GlobalQueue::userInitiated([&] {
        handedBack = 1;
        palomir::MainQueue::post([&] {
            std::printf("handed back: %d\n", handedBack);
            readOnMain = true;
            QApplication::quit();
        });
        // After the hand-back: nothing orders this write with the main thread's read.
        while (!readOnMain) {
            handedBack = 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QTimer::singleShot(10000, [] { QApplication::exit(3); });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "sink") == 0) return sinkRace();
    if (argc == 2 && std::strcmp(argv[1], "window") == 0) return windowRace(argc, argv);
    std::fprintf(stderr, "usage: planted_races sink|window\n");
    return 2;
}
