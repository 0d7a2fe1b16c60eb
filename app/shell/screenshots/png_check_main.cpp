// palomir-screenshot-check FILE WIDTH HEIGHT [--background RRGGBB]... [--mostly-one-colour]:
// fails, saying why, unless FILE is a PNG of that size with no colour but the windows'
// backgrounds over more than half of it (any second colour at all with --mostly-one-colour,
// for windows that are mostly one colour by design).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/shell/screenshots/png_check.h"

int main(int argc, char** argv) {
    bool byDesign = false;
    std::vector<std::uint32_t> backgrounds;
    bool usage = argc < 4;
    for (int at = 4; at < argc && !usage; ++at) {
        const std::string_view option = argv[at];
        if (option == "--mostly-one-colour") {
            byDesign = true;
        } else if (option == "--background" && at + 1 < argc) {
            backgrounds.push_back(static_cast<std::uint32_t>(std::strtoul(argv[++at], nullptr, 16)));
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(
            stderr,
            "usage: palomir-screenshot-check FILE WIDTH HEIGHT [--background RRGGBB]... [--mostly-one-colour]\n");
        return 2;
    }
    if (auto fault = palomir::screenshotFault(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), byDesign, backgrounds)) {
        std::fprintf(stderr, "%s %s\n", argv[1], fault->c_str());
        return 1;
    }
    return 0;
}
