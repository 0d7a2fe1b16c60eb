// The whole correction loop against a simulated printer: Argyll's fakeread measures a gray
// chart printed through a curve, the model corrects it, and the corrected print is
// measured again, also with the exported curves applied by other programs.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "imaging/photoshop_curve.h"
#include "imaging/test_support/imaging_test_support.h"
#include "imaging/test_support/profile_readers.h"
#include "linearization/multi_channel_linearization_model.h"
#include "linearization/test_support/gray_chart_printer.h"
#include "linearization/test_support/linearization_fakes.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using Curves = std::vector<std::vector<double>>;
using Model = SingleChannelLinearizationModel;

using testing::GrayChartPrinter;
constexpr const char* kProfile = GrayChartPrinter::profile;

double inkAt(const std::vector<double>& curve, double level) { return GrayChartPrinter::inkAt(curve, level); }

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

    void SetUp() override {
        LinearizationTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(kProfile)) << "Argyll's reference profiles (argyll-ref) are needed";
    }

    void settle() {
        while (queue->runAll() + MainQueue::drain() > 0) {
        }
    }

    GrayChartPrinter printer{folder.path()};

    std::filesystem::path printAndMeasure(const std::vector<double>& curve, double power,
                                          std::vector<std::string> noise = {}, int replicates = 1,
                                          double (*bend)(double) = nullptr) {
        return printer.printAndMeasure(curve, power, std::move(noise), replicates, bend);
    }
    std::filesystem::path measure(const std::vector<double>& levels, double power, std::vector<std::string> noise = {},
                                  double (*bend)(double) = nullptr) {
        return printer.measure(levels, power, std::move(noise), bend);
    }
    static std::vector<CIELab> readingsOf(const std::filesystem::path& ti3) {
        return GrayChartPrinter::readingsOf(ti3);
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

TEST_F(RoundTripTest, AMultiChannelRampWithRepeatedPatchesPrintsAsStraightAsTheSingleChannelOne) {
    // A 51-step grey ramp whose black is read four times, measured with noise, corrected by
    // the multi-channel window's model with one channel and by the single-channel one.
    std::vector<double> levels;
    for (int k = 0; k <= 50; ++k) levels.push_back(1.0 - k / 50.0);
    levels.insert(levels.end(), 3, 0.0);
    const auto chart = measure(levels, 1.6, {"-R", "0.3", "-S", "11"});
    ASSERT_EQ(readingsOf(chart).size(), 54u);

    const auto single = modelFor(chart, CorrectionCurveType::positve);
    EXPECT_EQ(single->rawMeasurements->size(), 51u);
    const double singleDeviation = worstDeviation(readingsOf(printAndMeasure((*single->outputQuadValues)[0], 1.6)));

    auto multi = MultiChannelLinearizationModel::make(MeasurementFile::load(chart), 1, [this] { return queue; });
    ASSERT_TRUE(multi->linearizationModels);
    ASSERT_EQ(multi->linearizationModels->size(), 1u);
    auto& channel = *(*multi->linearizationModels)[0];
    EXPECT_EQ(channel.rawMeasurements->size(), 51u);
    channel.inputQuadValues = testing::identityQuad();
    settle();
    channel.updateLinearization();
    settle();
    ASSERT_TRUE(channel.outputQuadValues);
    const double multiDeviation = worstDeviation(readingsOf(printAndMeasure((*channel.outputQuadValues)[0], 1.6)));
    EXPECT_LE(singleDeviation, 1.5);
    EXPECT_LE(multiDeviation, 1.5);
    RecordProperty("singleChannel", std::to_string(singleDeviation));
    RecordProperty("multiChannel", std::to_string(multiDeviation));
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

double toeAndShoulder(double level) { return GrayChartPrinter::toeAndShoulder(level); }

// The correction files a photographer applies in other programs: ffmpeg applies each .acv and
// .cube to a 16-bit gradient, the result goes through the same simulated printer, and the
// print must come out straight. For a positive the gradient is the image; for a negative it
// stands for the negative's levels (the inverted image), and the print is their inversion.
// The ICC profiles must be read alike by lcms2 and Argyll for every intent, and the
// tone-curve profile must describe the linearized print.
TEST_F(RoundTripTest, ExportsAppliedElsewherePrintStraight) {
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    constexpr int kSteps = 101;  // gradient levels k / 100
    const auto gradient = folder / "gradient.pgm";
    imaging_test::writeGreyGradient16(gradient, kSteps);
    const auto before = printAndMeasure(testing::identityQuad()[0], 1.0, {}, 1, toeAndShoulder);
    EXPECT_GT(worstDeviation(readingsOf(before)), 5.0) << "the printer bends too little to test anything";

    for (auto type : {CorrectionCurveType::positve, CorrectionCurveType::negative}) {
        const bool positive = type == CorrectionCurveType::positve;
        const std::string kind = positive ? "positive" : "negative";
        SCOPED_TRACE(kind);
        auto model = modelFor(before, type);
        const auto at = [&](const std::string& name) { return folder / (kind + "-" + name); };
        for (const char* name :
             {"c.acv", "smoothed.acv", "target.acv", "c.cube", "trc.icc", "measured.icc", "final.icc"})
            panels->enqueueSaveResponse(at(name));
        model->exportCorrectionACV();
        model->exportSmoothedACV();
        model->exportTargetACV();
        model->exportCorrectionCube();
        model->saveICC("bent");
        model->saveSoftProofICC(false, "bent.ti3");
        model->saveSoftProofICC(true, "bent.ti3");

        // Every curve of every .acv rises.
        for (const char* name : {"c.acv", "smoothed.acv", "target.acv"}) {
            const auto acv = PhotoshopCurve_UInt16::parse(readFile(at(name)));
            ASSERT_TRUE(acv) << name;
            for (const auto* points :
                 {&acv->compCurvePoints, &acv->rCurvePoints, &acv->gCurvePoints, &acv->bCurvePoints})
                for (std::size_t k = 1; k < points->size(); ++k) {
                    EXPECT_GE((*points)[k].first, (*points)[k - 1].first) << name << " point " << k;
                    EXPECT_GT((*points)[k].second, (*points)[k - 1].second) << name << " point " << k;
                }
        }

        for (const std::string& filter :
             {"curves=psfile=" + at("c.acv").string(), "lut1d=file=" + at("c.cube").string()}) {
            const auto applied = imaging_test::ffmpegGradient16(gradient, filter);
            ASSERT_EQ(applied.size(), std::size_t(kSteps)) << filter;
            for (std::size_t k = 1; k < applied.size(); ++k) EXPECT_GE(applied[k], applied[k - 1]) << filter;
            // Lightest first: the positive's gradient from its white end, the negative's
            // levels as they are (its lightest print is its blackest level).
            std::vector<double> printed;
            for (std::size_t k = 0; k < applied.size(); ++k)
                printed.push_back(positive ? applied[applied.size() - 1 - k] : 1.0 - applied[k]);
            const auto readings = readingsOf(measure(printed, 1.0, {}, toeAndShoulder));
            ASSERT_EQ(readings.size(), std::size_t(kSteps));
            const double worst = worstDeviation(readings);
            RecordProperty(kind + (filter.rfind("lut1d", 0) == 0 ? "Cube" : "Acv"), std::to_string(worst));
            EXPECT_LE(worst, 1.5) << filter;
        }

        // The tone-curve profile at each chart step gives the model's target there.
        std::vector<double> levels, expected;
        const auto& target = *model->finalOutputLabL;
        for (int k = 0; k <= 20; ++k) {
            levels.push_back(k / 20.0);
            const double x = (1.0 - k / 20.0) * (target.size() - 1);
            const auto i = std::min(static_cast<std::size_t>(x), target.size() - 2);
            expected.push_back(target[i] + (target[i + 1] - target[i]) * (x - i));
        }
        const auto profiled = imaging_test::expectReadersAgree(at("trc.icc"), levels);
        ASSERT_EQ(profiled.size(), levels.size());
        for (std::size_t k = 0; k < levels.size(); ++k) EXPECT_NEAR(profiled[k], expected[k], 0.5) << levels[k];
        imaging_test::expectReadersAgree(at("measured.icc"), levels);
        imaging_test::expectReadersAgree(at("final.icc"), levels);
    }
    EXPECT_TRUE(alerts->alerts().empty());
}

// What an image editor does with the correction files must print as the correction itself
// prints: ffmpeg applies each .acv and .cube to a 16-bit gradient of every level, and the
// print through the same simulated printer is compared step by step with the print of the
// 256-entry correction applied directly. Both printers bend where a few fixed points miss
// the curve: one at both ends, one with a flat shadow whose correction jumps in its last
// levels.
TEST_F(RoundTripTest, ExportsPrintLikeTheCorrectionTheyWereMadeFrom) {
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    constexpr int kSteps = 256;
    const auto gradient = folder / "gradient.pgm";
    imaging_test::writeGreyGradient16(gradient, kSteps);
    const struct Printer {
        const char* name;
        double (*bend)(double);
    } printers[] = {{"toe and shoulder", GrayChartPrinter::toeAndShoulder},
                    {"flat shadow", GrayChartPrinter::flatShadow}};
    for (const auto& [printerName, bend] : printers) {
        const auto before = printAndMeasure(testing::identityQuad()[0], 1.0, {}, 1, bend);
        for (auto type : {CorrectionCurveType::positve, CorrectionCurveType::negative}) {
            const bool positive = type == CorrectionCurveType::positve;
            const std::string kind = std::string(printerName) + (positive ? " positive" : " negative");
            SCOPED_TRACE(kind);
            auto model = modelFor(before, type);
            const auto correction = model->exportedCorrection();
            ASSERT_TRUE(correction && correction->size() == 256u);
            const auto acv = folder / (kind + ".acv");
            const auto cube = folder / (kind + ".cube");
            panels->enqueueSaveResponse(acv);
            panels->enqueueSaveResponse(cube);
            model->exportCorrectionACV();
            model->exportCorrectionCube();

            // Lightest first, as the round trip above prints them.
            const auto print = [&](const std::vector<double>& applied) {
                std::vector<double> printed;
                for (std::size_t k = 0; k < applied.size(); ++k)
                    printed.push_back(positive ? applied[applied.size() - 1 - k] : 1.0 - applied[k]);
                return readingsOf(measure(printed, 1.0, {}, bend));
            };
            std::vector<double> direct;
            for (int k = 0; k < kSteps; ++k) direct.push_back(inkAt(*correction, k * 255.0 / (kSteps - 1)) * 655.35);
            const auto reference = print(direct);
            ASSERT_EQ(reference.size(), std::size_t(kSteps));

            for (const auto& [filter, bar] :
                 {std::pair{"curves=psfile=" + acv.string(), 0.5}, std::pair{"lut1d=file=" + cube.string(), 0.1}}) {
                const auto applied = imaging_test::ffmpegGradient16(gradient, filter);
                ASSERT_EQ(applied.size(), std::size_t(kSteps)) << filter;
                const auto readings = print(applied);
                ASSERT_EQ(readings.size(), std::size_t(kSteps));
                double worst = 0;
                for (std::size_t k = 0; k < readings.size(); ++k) {
                    worst = std::max(worst, std::fabs(readings[k].L - reference[k].L));
                    if (k) {
                        EXPECT_LE(readings[k].L, readings[k - 1].L + 1e-6) << filter << " step " << k;
                    }
                }
                const bool isCube = filter.rfind("lut1d", 0) == 0;
                RecordProperty(kind + (isCube ? " cube" : " acv"), std::to_string(worst));
                EXPECT_LE(worst, bar) << filter;
            }
        }
    }
    EXPECT_TRUE(alerts->alerts().empty());
}

}  // namespace
}  // namespace palomir
