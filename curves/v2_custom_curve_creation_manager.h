#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/colour/cielab.h"
#include "core/printers/ink_list.h"
#include "core/printers/printer_models.h"
#include "curves/curve_type.h"
#include "curves/ink_channel_classifier.h"
#include "curves/v2_ink_channel_settings.h"
#include "linearization/final_partition.h"
#include "linearization/single_channel_linearization_model.h"
#include "platform/dispatch/generation.h"
#include "platform/dispatch/serial_queue.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// How the patches of a multi-ink chart follow each other: each ink's 21 patches in a row,
// or patch k of every ink before patch k + 1 of any ink.
enum class InkSeparationLayout { rowMajor, strided };

// What the custom curve manager reports to its window. Every call comes on the main thread.
class CustomCurveCreationDelegate {
public:
    virtual ~CustomCurveCreationDelegate() = default;
    virtual void didCreateInkChannels(const InkChannelList& channels) = 0;
    virtual void didClassifyInkChannels(const std::vector<InkChannelClassifier::Result>& results,
                                        InksetType inkset) = 0;
    virtual void didAddInkChannels(const InkChannelList& channels, int previousCount) = 0;
    virtual void didClassifyAddedInkChannels(const std::vector<InkChannelClassifier::Result>& results,
                                             int previousCount) = 0;
    virtual void didUpdateFinalQuad(const std::vector<std::vector<double>>& quad) = 0;
    virtual void showInkChannelGroups(const std::vector<InkChannelList>& lists) = 0;
};

// The model of the custom curve window: separates one measured multi-ink chart into ink
// ramps, files the inks under two gray and three toner curves, partitions each curve over
// its inks, mixes the final quad and packs the curves into a toning profile. Main thread
// only; background runs compute on a snapshot and apply their result on the main thread.
class v2CustomCurveCreationManager : public std::enable_shared_from_this<v2CustomCurveCreationManager> {
public:
    using Curves = std::vector<std::vector<double>>;
    using Ramp = std::vector<CIELab>;

    struct CurveSet {
        std::string name;
        Curves curves;
        InkChannelList channels;
    };

    // queue: where background runs compute (a private labelled queue when none is given).
    static std::shared_ptr<v2CustomCurveCreationManager> make(std::shared_ptr<SerialQueue> queue = nullptr);
    v2CustomCurveCreationManager(const v2CustomCurveCreationManager&) = delete;
    v2CustomCurveCreationManager& operator=(const v2CustomCurveCreationManager&) = delete;

    CustomCurveCreationDelegate* delegate = nullptr;  // not owned; the window sets and clears it
    InkList inkList;
    InksetType inkset = InksetType::KCMY;
    PrinterModelType printerModel = PrinterModelType::P800;
    CorrectionCurveType correctionCurveType = CorrectionCurveType::positve;
    std::optional<std::string> loadedMeasurementFileName;
    std::optional<InkSeparationLayout> separationLayoutHint;
    std::optional<Curves> finalOutputQuad;
    std::vector<CIELab> originalMeasurements;
    std::vector<Ramp> separatedMeasurements;
    InkChannelList originalInkChannels;
    InkChannelList grayCurve1InkChannelSettings;
    InkChannelList grayCurve2InkChannelSettings;
    InkChannelList tonerCurve1InkChannelSettings;
    InkChannelList tonerCurve2InkChannelSettings;
    InkChannelList tonerCurve3InkChannelSettings;
    std::optional<FinalPartition> grayCurve1Partition;
    std::optional<FinalPartition> grayCurve2Partition;
    std::optional<FinalPartition> tonerCurve1Partition;
    std::optional<FinalPartition> tonerCurve2Partition;
    std::optional<FinalPartition> tonerCurve3Partition;
    double curve1Percent = 1.0;
    double curve2Percent = 1.0;
    double toner1Percent = 1.0;
    double toner2Percent = 1.0;
    double toner3Percent = 1.0;
    bool usePartitionHermite = false;
    static constexpr double dotGainGamma = 1.2;
    static constexpr double tonerGamma = 0.75;
    static constexpr bool useSCTVForToners = false;

    // --- channels and groups
    void updateInkList();
    void makeChannels(const std::vector<Ramp>& from);
    void addMeasurements(const std::vector<CIELab>& measurements);
    void assignChannel(const InkChannel& channel, CurveType to);
    void removeChannelFromGroups(const InkChannel& channel);
    void addChannel(const InkChannel& channel, CurveType to);
    std::optional<std::size_t> indexOfChannel(const std::string& named, CurveType in) const;
    std::optional<double> inkLimit(const std::string& named, CurveType in) const;
    void setInkLimit(CurveType curveType, const std::string& inkName, double limit);
    void setOverlaps(CurveType curveType, const std::string& inkName, double start, double end);
    void autoLimitInks();
    void updateGraphs();
    // The group of a role (GrayCurve1's for SharedGrayInk); nothing for NotUsed.
    InkChannelList* group(CurveType type);
    const InkChannelList* group(CurveType type) const;

    // --- separation of a flat measurement into 101-point ramps
    void separate(const std::vector<CIELab>& samples);
    InkSeparationLayout inferDNSeparationLayout(const std::vector<CIELab>& samples, int channelCount) const;
    Ramp orientDNStrip(const Ramp& strip, int channel) const;
    static std::vector<double> threePointSmoothed(const std::vector<double>& values);
    static std::optional<InkSeparationLayout> inferSeparationLayout(const std::vector<std::string>& labels,
                                                                    int channelCount);
    // The sample indices of strip `strip` of `strips` under a layout.
    static std::vector<std::size_t> stripIndices(InkSeparationLayout layout, int strip, int strips);

    // --- partitions, final quad and profile
    void makeInitialPartitions();
    void makeInitialPartitionsInBackground();
    std::pair<std::optional<Curves>, InkChannelList> v1Pipeline(const InkChannelList& group) const;
    Curves linearize(const Curves& curves, const InkChannelList& settings) const;
    Curves adjustGamma(const Curves& curves, double gamma) const;
    Curves finishTonerCurves(const Curves& curves, const InkChannelList& settings, bool isToner) const;
    static Curves yellowRampCurves(const Curves& curves, double limit);
    std::optional<Curves> makeFinalQuad() const;
    static void addWeightedPartition(const std::optional<FinalPartition>& partition, std::optional<Curves>& into,
                                     double percent);
    static std::set<std::size_t> usedChannelSlots(const std::optional<FinalPartition>& of);
    std::vector<CurveSet> curveSets() const;
    std::shared_ptr<PLM_Profile> makeProfile() const;
    static std::vector<CIELab> componentLab(const InkChannelList& group);
    static void sortedByDensityRange(InkChannelList& channels);
    // The first channel of strictly largest densityRange; null for an empty list.
    static InkChannel dominantChannel(const InkChannelList& channels);

    // Background runs that actually computed (the others were overtaken while waiting).
    int backgroundComputations() const { return backgroundComputations_->load(); }

private:
    explicit v2CustomCurveCreationManager(std::shared_ptr<SerialQueue> queue);

    struct BackgroundRun;
    // Copies the inputs and queues the computation; its result is applied on the main
    // thread while `ticket` is still the newest request.
    void scheduleBackgroundRun(std::uint64_t ticket);
    // Rebuilds partitions and finalOutputQuad from the manager's own fields.
    void computePartitions();
    void notifyFinalQuad();
    std::array<InkChannelList*, 5> groups();
    std::array<std::optional<FinalPartition>*, 5> partitions();
    std::array<const std::optional<FinalPartition>*, 5> partitions() const;
    void applyLimit(v2InkChannelSettings& channel, double limit);
    InkChannelList newChannels(const std::vector<Ramp>& ramps) const;

    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<Generation> generation_ = std::make_shared<Generation>();
    std::shared_ptr<std::atomic<int>> backgroundComputations_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace palomir
