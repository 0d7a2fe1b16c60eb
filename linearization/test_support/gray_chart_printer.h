#pragma once

// A simulated printer for the correction loop: gray patches "printed" through a curve and
// measured by Argyll's fakeread against its sRGB reference profile (argyll-ref). Shared by
// the engine's round trip, the window's and the window's screenshot.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"

namespace palomir::testing {

class GrayChartPrinter {
public:
    static constexpr const char* profile = "/usr/share/color/argyll/ref/sRGB.icm";

    // Printer responses other than a power law's single bend, as bends of the patch level
    // (0 black, 1 white). A toe and a shoulder:
    static double toeAndShoulder(double level) {
        return level - 0.7 * std::sin(2 * 3.14159265358979323846 * level) / (2 * 3.14159265358979323846);
    }
    // A flat shadow: the last 3 % of ink prints no darker than 97 % does.
    static double flatShadow(double level) { return std::max(level, 0.03); }

    explicit GrayChartPrinter(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The ink a chart step prints with: the curve at input level 255·k/20, linear between entries.
    static double inkAt(const std::vector<double>& curve, double level) {
        const auto i = static_cast<std::size_t>(std::floor(level));
        const std::size_t j = std::min(i + 1, curve.size() - 1);
        const double t = level - static_cast<double>(i);
        return (curve[i] + (curve[j] - curve[i]) * t) / 65535.0;
    }

    // Prints the curve's 21 steps (each `replicates` times) and measures them; the .ti3.
    std::filesystem::path printAndMeasure(const std::vector<double>& curve, double power,
                                          std::vector<std::string> noise = {}, int replicates = 1,
                                          double (*bend)(double) = nullptr) {
        std::vector<double> levels;
        for (int r = 0; r < replicates; ++r)
            for (int k = 0; k <= 20; ++k) levels.push_back(1.0 - inkAt(curve, 255.0 * k / 20.0));
        return measure(levels, power, std::move(noise), bend);
    }

    // Measures grey patches of the given levels (0 black, 1 white; bent first when a bend is
    // given). Throws when fakeread fails.
    std::filesystem::path measure(const std::vector<double>& levels, double power, std::vector<std::string> noise = {},
                                  double (*bend)(double) = nullptr) {
        const auto base = folder_ / ("print" + std::to_string(++prints_));
        std::ostringstream ti1;
        ti1 << "CTI1\n\nDESCRIPTOR \"gray chart\"\nORIGINATOR \"Palomir test\"\nKEYWORD \"COLOR_REP\"\n"
               "COLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
               "END_DATA_FORMAT\n\nNUMBER_OF_SETS "
            << levels.size() << "\nBEGIN_DATA\n";
        int id = 1;
        for (double level : levels) {
            const double value = 100.0 * (bend ? bend(level) : level);
            ti1 << id++ << ' ' << value << ' ' << value << ' ' << value << '\n';
        }
        ti1 << "END_DATA\n";
        writeFileAtomically(base.string() + ".ti1", ti1.str());
        const std::string p = std::to_string(power);
        ProcessRunner fakeread;
        fakeread.executable = "fakeread";
        fakeread.arguments = {"-l", "-I", "r", "-A", "12,0,0", "-0", p, "-1", p, "-2", p};
        fakeread.arguments.insert(fakeread.arguments.end(), noise.begin(), noise.end());
        fakeread.arguments.push_back(profile);
        fakeread.arguments.push_back(base.string());
        fakeread.timeout = std::chrono::seconds(60);
        const auto result = fakeread.run();
        if (result.exitStatus != 0) throw std::runtime_error("fakeread failed: " + result.standardError);
        return base.string() + ".ti3";
    }

    // The readings of a measurement file in file order.
    static std::vector<CIELab> readingsOf(const std::filesystem::path& ti3) {
        std::ifstream in(ti3);
        std::vector<CIELab> readings;
        bool data = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("BEGIN_DATA", 0) == 0 && line.rfind("BEGIN_DATA_FORMAT", 0) != 0) {
                data = true;
                continue;
            }
            if (line.rfind("END_DATA", 0) == 0 && line.rfind("END_DATA_FORMAT", 0) != 0) break;
            if (!data) continue;
            std::istringstream row(line);
            double id, r, g, b, L, a, bb;
            row >> id >> r >> g >> b >> L >> a >> bb;
            readings.emplace_back(L, a, bb);
        }
        return readings;
    }

private:
    std::filesystem::path folder_;
    int prints_ = 0;
};

}  // namespace palomir::testing
