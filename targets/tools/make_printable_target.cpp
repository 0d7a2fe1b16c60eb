// Writes the printable calibration target and its chart reference into the given folder.
#include <cstdio>
#include <exception>

#include "platform/foundation/imagemagick_policy.h"
#include "targets/printable_target.h"

int main(int argc, char** argv) {
    palomir::confineImageMagick();  // before any thread starts
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_printable_target FOLDER\n");
        return 2;
    }
    try {
        palomir::PrintableTarget().writeFiles(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_printable_target: %s\n", error.what());
        return 1;
    }
    return 0;
}
