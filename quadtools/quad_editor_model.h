#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/quad/quad_data_file.h"

namespace palomir {

// What a QuadEditorModel tells its owner, synchronously on the caller's thread.
class QuadEditorDelegate {
public:
    using Curves = std::vector<std::vector<double>>;
    virtual ~QuadEditorDelegate() = default;
    // Once, when a model is made from a file that has input curves: those curves and the
    // file's marker lines.
    virtual void didLoadQuad(const Curves& curves, const std::vector<std::string>& inkList) = 0;
    // After every pipeline run, with its result.
    virtual void didUpdateOutputQuad(const Curves& curves) = 0;
};

// One .quad curve set under edit. Every pipeline run recomputes the output set from the
// unedited input set through scale, limits, smoothing, boost, a zero first value, the
// channel-3 re-stretch and gamma, and writes it into the file. Values are never capped
// here; the .quad writer caps them.
class QuadEditorModel {
public:
    using Curves = std::vector<std::vector<double>>;

    // The delegate is not owned; its owner outlives the model. didLoadQuad goes out at
    // once when the file has input curves; the pipeline does not run.
    QuadEditorModel(std::shared_ptr<QuadDataFile> quadData, QuadEditorDelegate* delegate);

    QuadEditorDelegate* delegate = nullptr;
    std::shared_ptr<QuadDataFile> quadData;
    std::optional<Curves> originalQuadCurve;
    std::optional<Curves> inputQuadCurve;
    std::optional<Curves> outputQuadCurve;
    bool boostYellow = false;
    bool boostAll = true;
    bool zeroFirstQuad = true;
    double gamma = 1.0;
    double mainBoost = 0;
    double mainScale = 1.0;
    int lowLimit = 0;
    int highLimit = 255;  // exclusive
    int mainSmoothing = 0;
    int kIndex = 0;
    bool isP700 = false;

    // Runs the pipeline, stores the result here and in the file, and reports it. Without
    // input curves, or with no channels, nothing is stored and nothing reported.
    void updateOutputQuadCurve();
    // Levels on the 0...255 scale, truncated toward zero; runs the pipeline unless both
    // are unchanged.
    void setLimits(double low, double high);
    // Into the input set and the file's input curves; the pipeline does not run.
    void replaceInputChannel(std::size_t index, const std::vector<double>& curve);
    // The channel as it was when the model was made.
    void revertInputChannel(std::size_t index);
    // A ten-channel set with Matte Black tenth uses channel 9 as its black when that
    // ends above channel 0.
    void detectBlackChannel();

private:
    std::optional<Curves> runPipeline() const;
};

// A model over a fresh file holding `curves` as both input and output, for editors that
// keep curves outside a .quad.
std::unique_ptr<QuadEditorModel> makeQuadEditorModel(const std::vector<std::vector<double>>& curves,
                                                     const std::vector<std::string>& inkList,
                                                     QuadEditorDelegate* delegate);

// Every value of every channel times `factor`.
std::vector<std::vector<double>> scaleQuadCurves(const std::vector<std::vector<double>>& curves, double factor);

// The curves redistributed along the input axis: at level i each 256-value channel is
// read at 255·(i/255)^(1/gamma). A set the gamma step cannot handle comes back unchanged.
std::vector<std::vector<double>> applyQuadGamma(const std::vector<std::vector<double>>& curves, double gamma);

}  // namespace palomir
