/*
 * Turns the input curves of one .quad and the settings on the model into an output set. The input
 * lives twice, in the model and in its QuadDataFile; channel edits write both, and the pipeline
 * reads the model's. Settings are plain fields that take effect at the next updateOutputQuadCurve,
 * and setLimits is the one setter that calls it. An untouched copy from construction serves the
 * reverts.
 */
#include "quadtools/quad_editor_model.h"

#include <cmath>

#include "core/curves/vector_helpers.h"
#include "curves/curve_limiter.h"
#include "linearization/quad_gamma_adjust_d.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

double lastValue(const std::vector<double>& curve) { return curve.empty() ? 0.0 : curve.back(); }

void writeChannel(std::optional<QuadEditorModel::Curves>& curves, std::size_t index, const std::vector<double>& curve) {
    if (curves && index < curves->size()) (*curves)[index] = curve;
}

}  // namespace

std::vector<std::vector<double>> scaleQuadCurves(const std::vector<std::vector<double>>& curves, double factor) {
    std::vector<std::vector<double>> result;
    result.reserve(curves.size());
    for (const auto& channel : curves) result.push_back(scaled(channel, factor));
    return result;
}

std::vector<std::vector<double>> applyQuadGamma(const std::vector<std::vector<double>>& curves, double gamma) {
    QuadGammaAdjustD adjust;
    adjust.inputValues = curves;
    adjust.gammaAdjustment = gamma;
    adjust.dn = false;
    adjust.ramp = linspace(256, 0.0, 1.0);
    adjust.applyGamma();
    return adjust.output ? *adjust.output : curves;
}

QuadEditorModel::QuadEditorModel(std::shared_ptr<QuadDataFile> file, QuadEditorDelegate* receiver)
    : delegate(receiver), quadData(std::move(file)) {
    if (quadData) inputQuadCurve = quadData->inputQuadCurveArray;
    // Copied before an edit can reach the input, so revertInputChannel can bring a channel back
    // after repeated replacements.
    originalQuadCurve = inputQuadCurve;
    detectBlackChannel();
    if (inputQuadCurve && delegate) {
        delegate->didLoadQuad(*inputQuadCurve, quadData ? quadData->inkList : std::vector<std::string>{});
    }
}

void QuadEditorModel::detectBlackChannel() {
    if (!quadData) return;
    const auto& markers = quadData->inkList;
    if (markers.size() != 10 || lowerCased(markers[9]).find("# mk") == std::string::npos) return;
    isP700 = true;
    if (!inputQuadCurve) return;
    const auto& curves = *inputQuadCurve;
    const double black = curves.empty() ? 0.0 : lastValue(curves[0]);
    const double matte = curves.size() > 9 ? lastValue(curves[9]) : 0.0;
    if (matte > black) kIndex = 9;
}

std::optional<QuadEditorModel::Curves> QuadEditorModel::runPipeline() const {
    if (!inputQuadCurve || inputQuadCurve->empty()) return std::nullopt;
    const Curves& input = *inputQuadCurve;

    Curves curves = scaleQuadCurves(input, mainScale);

    bool allFull = true;
    for (const auto& channel : curves) allFull = allFull && channel.size() == 256;
    // At the default limits the limiter is skipped when each channel has 256 values, which keeps
    // them exact. One channel of another length sends the whole set through it.
    if (lowLimit != 0 || highLimit != 255 || !allFull) {
        CurveLimiter limiter(curves, lowLimit, highLimit);
        if (limiter.outputCurve) curves = std::move(*limiter.outputCurve);
    }

    if (mainSmoothing >= 12) {
        // Integer division sets the window: 12 to 15 give 3, 16 gives 4. Settings under 12 leave
        // the curves alone.
        for (auto& channel : curves) channel = weightedMovingAverage(channel, mainSmoothing / 4);
    }

    MainBoost boost(curves);
    if (boostAll) {
        boost.boost = mainBoost;
        boost.computeBoostCurve();
        curves = boost.applyBoost();
    } else {
        // Runs even at boost 0, where the call can still change a channel, so it must not be
        // skipped for a zero mainBoost.
        boost.boostChannels(boostYellow ? std::vector<int>{kIndex, 3} : std::vector<int>{kIndex}, mainBoost);
        if (boost.output) curves = std::move(*boost.output);
    }

    if (zeroFirstQuad) {
        for (auto& channel : curves) {
            if (!channel.empty()) channel[0] = 0;
        }
    }

    // The re-stretch reads the unedited input: channel 3 follows where the black ends,
    // untouched by the steps before.
    if (!curves.empty() && !curves[0].empty()) {
        // Channel 0 is read after scale, limits, smoothing and boost. An end of 30000 gives 116.7,
        // cut to 116; 65534 gives 254; 70000 gives 272, held at 255. An end from 0 to just below
        // 257 gives 0 and leaves channel 3 as the earlier steps made it.
        int d = static_cast<int>(std::trunc(curves[0].back() / 65535.0 * 255.0));
        if (d > 254) d = 255;
        if (d > 0 && input.size() >= 4 && curves.size() >= 4) {
            SingleChannelCurveLimiter limiter(input[3], d);
            if (limiter.outputCurve) curves[3] = std::move(*limiter.outputCurve);
        }
    }

    // Gamma comes last so that it also acts on the re-stretched channel 3.
    if (gamma != 1.0) curves = applyQuadGamma(curves, gamma);
    return curves;
}

void QuadEditorModel::updateOutputQuadCurve() {
    auto result = runPipeline();
    // An earlier output stays in place when there is nothing to run on.
    if (!result) return;
    outputQuadCurve = *result;
    if (quadData) quadData->outputQuadCurveArray = *result;
    if (delegate) delegate->didUpdateOutputQuad(*result);
}

void QuadEditorModel::setLimits(double low, double high) {
    const int newLow = static_cast<int>(std::trunc(low));
    const int newHigh = static_cast<int>(std::trunc(high));
    // Compared after truncation, so a move from 12.1 to 12.9 does not run the pipeline again.
    if (newLow == lowLimit && newHigh == highLimit) return;
    lowLimit = newLow;
    highLimit = newHigh;
    updateOutputQuadCurve();
}

void QuadEditorModel::replaceInputChannel(std::size_t index, const std::vector<double>& curve) {
    writeChannel(inputQuadCurve, index, curve);
    if (quadData) writeChannel(quadData->inputQuadCurveArray, index, curve);
}

void QuadEditorModel::revertInputChannel(std::size_t index) {
    if (!originalQuadCurve || index >= originalQuadCurve->size()) return;
    replaceInputChannel(index, (*originalQuadCurve)[index]);
}

// The file's output starts as a copy of the input, while the model's own outputQuadCurve stays
// empty until the first run.
std::unique_ptr<QuadEditorModel> makeQuadEditorModel(const std::vector<std::vector<double>>& curves,
                                                     const std::vector<std::string>& inkList,
                                                     QuadEditorDelegate* delegate) {
    auto file = std::make_shared<QuadDataFile>();
    file->inputQuadCurveArray = curves;
    file->outputQuadCurveArray = curves;
    file->inkList = inkList;
    return std::make_unique<QuadEditorModel>(file, delegate);
}

}  // namespace palomir
