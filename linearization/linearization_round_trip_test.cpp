// The whole correction loop against a simulated printer: Argyll's fakeread measures a gray
// chart printed through a curve, the model corrects it, and the corrected print is
// measured again.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "linearization/test_support/linearization_fakes.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using Curves = std::vector<std::vector<double>>;
using Model = SingleChannelLinearizationModel;

constexpr const char* kProfile = "/usr/share/color/argyll/ref/sRGB.icm";

// The ink a chart step prints with: the curve at input level 255·k/20, linear between entries.
double inkAt(const std::vector<double>& curve, double level) {
    const auto i = static_cast<std::size_t>(std::floor(level));
    const std::size_t j = std::min(i + 1, curve.size() - 1);
    const double t = level - static_cast<double>(i);
    return (curve[i] + (curve[j] - curve[i]) * t) / 65535.0;
}

// The largest distance of a reading's L* from the straight line between the first and the
// last; a ramp that lost its range would pass that trivially, so the range is checked too.
double worstDeviation(const std::vector<CIELab>& readings) {
    const double first = readings.front().L, last = readings.back().L;
    EXPECT_GT(first - last, 80.0) << "the print lost its tonal range";
    double worst = 0;
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const double line = first + (last - first) * static_cast<double>(k) / (readings.size() - 1);
        worst = std::max(worst, std::fabs(readings[k].L - line));
    }
    return worst;
}

class RoundTripTest : public testing::LinearizationTest {
protected:
    testing::TempDir folder;
    std::shared_ptr<ManualWorkQueue> queue = std::make_shared<ManualWorkQueue>();
    int prints = 0;

    void SetUp() override {
        LinearizationTest::SetUp();
        if (!std::filesystem::exists(kProfile)) GTEST_SKIP() << "Argyll's reference profiles are not installed";
    }

    void settle() {
        while (queue->runAll() + MainQueue::drain() > 0) {
        }
    }

    // Prints the curve's 21 steps (each `replicates` times) and measures them with fakeread.
    std::filesystem::path printAndMeasure(const std::vector<double>& curve, double power,
                                          std::vector<std::string> noise = {}, int replicates = 1) {
        const auto base = folder / ("print" + std::to_string(++prints));
        std::ostringstream ti1;
        ti1 << "CTI1\n\nDESCRIPTOR \"gray chart\"\nORIGINATOR \"Palomir test\"\nKEYWORD \"COLOR_REP\"\n"
               "COLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
               "END_DATA_FORMAT\n\nNUMBER_OF_SETS "
            << 21 * replicates << "\nBEGIN_DATA\n";
        int id = 1;
        for (int r = 0; r < replicates; ++r)
            for (int k = 0; k <= 20; ++k) {
                const double value = 100.0 * (1.0 - inkAt(curve, 255.0 * k / 20.0));
                ti1 << id++ << ' ' << value << ' ' << value << ' ' << value << '\n';
            }
        ti1 << "END_DATA\n";
        writeFileAtomically(base.string() + ".ti1", ti1.str());
        const std::string p = std::to_string(power);
        ProcessRunner fakeread;
        fakeread.executable = "fakeread";
        fakeread.arguments = {"-l", "-I", "r", "-A", "12,0,0", "-0", p, "-1", p, "-2", p};
        fakeread.arguments.insert(fakeread.arguments.end(), noise.begin(), noise.end());
        fakeread.arguments.push_back(kProfile);
        fakeread.arguments.push_back(base.string());
        fakeread.timeout = std::chrono::seconds(60);
        const auto result = fakeread.run();
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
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

    std::shared_ptr<Model> modelFor(const std::filesystem::path& measurement, CorrectionCurveType type) {
        auto file = MeasurementFile::load(measurement);
        EXPECT_TRUE(file);
        auto model = Model::make(file, type, nullptr, MeasurementDataUsage::Correction, queue);
        model->inputQuadValues = testing::identityQuad();
        settle();
        model->updateLinearization();
        settle();
        EXPECT_TRUE(model->correctionCurve && model->outputQuadValues);
        return model;
    }
};

TEST_F(RoundTripTest, APositivePrintEndsStraightInLightness) {
    const auto identity = testing::identityQuad()[0];
    for (double power : {1.6, 2.2}) {
        const auto before = printAndMeasure(identity, power);
        EXPECT_GT(worstDeviation(readingsOf(before)), 10.0) << power;
        auto model = modelFor(before, CorrectionCurveType::positve);
        const auto firstPrint = printAndMeasure((*model->outputQuadValues)[0], power);
        const double first = worstDeviation(readingsOf(firstPrint));
        EXPECT_LE(first, 1.0) << power;
        RecordProperty("firstPass" + std::to_string(static_cast<int>(power * 10)), std::to_string(first));

        // Refinement: the first print measured, its correction as the base.
        auto file = MeasurementFile::load(firstPrint);
        auto refined =
            Model::make(file, CorrectionCurveType::positve, nullptr, MeasurementDataUsage::Correction, queue);
        refined->baseCorrectionCurve = model->correctionCurve->correctionCurveArray;
        refined->baseCorrectionName = "first pass";
        refined->iteration = 2;
        refined->inputQuadValues = testing::identityQuad();
        refined->setupCorrectionCurve();
        settle();
        refined->updateLinearization();
        settle();
        const double second = worstDeviation(readingsOf(printAndMeasure((*refined->outputQuadValues)[0], power)));
        EXPECT_LE(second, first + 0.05) << power;
        RecordProperty("refined" + std::to_string(static_cast<int>(power * 10)), std::to_string(second));
    }
}

TEST_F(RoundTripTest, NoisyReadingsAveragedByDevice) {
    const std::vector<std::string> noise = {"-R", "0.2", "-S", "7"};
    const auto before = printAndMeasure(testing::identityQuad()[0], 1.6, noise, 3);
    auto model = modelFor(before, CorrectionCurveType::positve);
    EXPECT_EQ(model->rawMeasurements->size(), 21u);
    const auto after = printAndMeasure((*model->outputQuadValues)[0], 1.6);
    EXPECT_LE(worstDeviation(readingsOf(after)), 1.0);
}

TEST_F(RoundTripTest, ADigitalNegativeEndsStraightToo) {
    auto respond = [](const std::vector<double>& curve) {
        std::vector<CIELab> readings;
        for (int j = 0; j <= 20; ++j) {
            const double x = inkAt(curve, 255.0 - 255.0 * j / 20.0);
            readings.emplace_back(12 + 88 * (1 - std::exp(-3 * x)) / (1 - std::exp(-3.0)), 0, 0);
        }
        return readings;
    };
    const auto identity = testing::identityQuad()[0];
    const auto before = respond(identity);
    EXPECT_GT(worstDeviation(before), 10.0);
    const auto path = folder / "negative.txt";
    writeFileAtomically(path, Model::measurementText(before));
    auto model = modelFor(path, CorrectionCurveType::negative);
    EXPECT_LE(worstDeviation(respond((*model->outputQuadValues)[0])), 1.0);
}

}  // namespace
}  // namespace palomir
