// Feeds arbitrary text to the .quad reader, then writes back whatever it loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    std::string text(reinterpret_cast<const char*>(data), size);
    // The loaders' split: every CR removed, LF ends a line, the last piece kept.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    QuadDataFile quad;
    quad.rawQuadData = lines;
    quad.load(lines);
    (void)quadHeaderInks(lines.front());
    if (quad.outputQuadCurveArray) {
        try {
            (void)quad.quadText(*quad.outputQuadCurveArray);
            (void)fitQuadChannels(quad.inkList, *quad.outputQuadCurveArray, quadHeaderInks(quad.printerInfo));
        } catch (const QuadCurveProblem&) {
        }
    }
    return 0;
}
