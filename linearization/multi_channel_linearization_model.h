#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linearization/linearization_writers.h"
#include "linearization/single_channel_linearization_model.h"

namespace palomir {

// The multi-channel window. Both calls arrive on the main thread.
class MultiChannelLinearizationDelegate {
public:
    virtual ~MultiChannelLinearizationDelegate() = default;
    virtual void didLinearizeChannel(int channel) = 0;
    virtual void didUpdateCorrectionCurves(int selectedChannel) = 0;
};

// Linearizes every component of a toning profile from one measurement whose ramps, one per
// component, follow one another. Main-thread object.
class MultiChannelLinearizationModel : public std::enable_shared_from_this<MultiChannelLinearizationModel> {
public:
    using Curves = std::vector<std::vector<double>>;
    using QueueFactory = std::function<std::shared_ptr<LinearizationWorkQueue>()>;

    static std::shared_ptr<MultiChannelLinearizationModel> make(MultiChannelProfileData profile);
    // Reads and cuts the file; a channel count below 2 means one channel. The factory gives
    // each channel model its queue (serial queues when empty).
    static std::shared_ptr<MultiChannelLinearizationModel> make(std::shared_ptr<MeasurementFile> file, int channelCount,
                                                                QueueFactory queues = {});

    struct Token {};
    explicit MultiChannelLinearizationModel(Token);
    ~MultiChannelLinearizationModel();

    MultiChannelLinearizationDelegate* delegate = nullptr;  // non-owning
    std::optional<std::vector<CIELab>> rawMeasurements;
    std::optional<std::vector<CIELab>> originalMeasurements;
    std::vector<LocatedLabSample> rawLocatedSamples;
    // The measurement condition the last file names ("M0" to "M3"), shown beside its readings.
    std::optional<std::string> measurementCondition;
    int nChannels = 1;
    std::optional<MultiChannelProfileData> profile;
    std::optional<std::vector<std::vector<CIELab>>> separatedCIELab;
    std::optional<std::vector<double>> sharedTargetArray;
    std::optional<std::vector<std::shared_ptr<SingleChannelLinearizationModel>>> linearizationModels;
    std::vector<std::string> componentNames;
    int selectedChannelIndex = 0;
    bool graphAll = false;
    const CorrectionCurveType correctionCurveType = CorrectionCurveType::positve;
    int correctionCurveCompletionCount = 0;
    int linearizationCompletionCount = 0;

    void setProfile(MultiChannelProfileData profile);
    std::optional<std::vector<CIELab>> readMeasurements(const MeasurementFile& file);
    // The alert for a recognised format this model does not read (a CxF or density file).
    static void presentUnreadableMeasurementAlert(const std::string& token);
    void processMeasurements(const MeasurementFile& file);
    std::optional<std::vector<std::vector<CIELab>>> splitIntoChannels(
        const std::optional<std::vector<CIELab>>& readings) const;
    void setSmoothing(int windowSize, double desampleFactor);
    std::optional<MultiChannelProfileData> makeLinearizedProfile() const;
    void saveLinearizedProfile();
    void saveLinearizedProfile(bool exportEncodedQuads, bool includePage2);

    // The channel models' callbacks, each knowing its channel.
    void didUpdateLinearizedQuad(int channel, const Curves& quad);
    void didUpdateCorrectionCurve(int channel);

    // The 21-entry Lab reduction of a channel's target.
    static std::vector<CIELab> reducedLab(const std::vector<CIELab>& target);

private:
    class ChannelAdapter;
    void detachChannels();
    // The chart's readings cut into their ramps with repeats averaged, when they cannot be
    // cut but the user loads the file anyway, the mismatch alert's answer.
    std::optional<std::vector<CIELab>> cutIntoRamps(const MeasurementFile& file, const MeasurementData& reader,
                                                    const std::vector<CIELab>& readings);
    QueueFactory queues_;
    std::vector<std::unique_ptr<ChannelAdapter>> adapters_;
    std::optional<std::vector<std::vector<CIELab>>> ramps_;  // the cut of the last read
};

}  // namespace palomir
