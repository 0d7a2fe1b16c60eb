// palomir-screenshot-check FILE WIDTH HEIGHT: fails, saying why, unless FILE is a PNG of
// that size with more than one colour in it.
#include <cstdio>
#include <cstdlib>

#include "app/shell/screenshots/png_check.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: palomir-screenshot-check FILE WIDTH HEIGHT\n");
        return 2;
    }
    if (auto fault = palomir::screenshotFault(argv[1], std::atoi(argv[2]), std::atoi(argv[3]))) {
        std::fprintf(stderr, "%s %s\n", argv[1], fault->c_str());
        return 1;
    }
    return 0;
}
