#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/printers/ink_list.h"
#include "core/printers/printer_models.h"
#include "linearization/partition_ink.h"

namespace palomir {

// The channel an ink name occupies in a printer model's ink set; −1 when not placed.
int channelIndex(const std::string& forInkName, PrinterModelType printerModel);

// The channel marker list of the ink set a printer model uses.
const std::vector<std::string>& inkChannels(const InkList& inkList, PrinterModelType printerModel);

// Balanced per-ink partition curves (lightest ink first, gray-value units) turned into one
// QuadToneRIP curve per channel of the printer model.
class FinalPartition {
public:
    using Curves = std::vector<std::vector<double>>;

    FinalPartition(std::optional<Curves> balancedPartitions, std::vector<PartitionInk> inkSettings,
                   std::optional<PrinterModelType> printerModel, std::optional<InkList> inkList);

    std::optional<PrinterModelType> printerModel;
    std::optional<InkList> inkList;
    std::vector<PartitionInk> inkSettings;  // darkest ink first
    std::optional<Curves> balancedPartitions;
    std::optional<Curves> finalCurve;
    std::optional<Curves> quadScaleCurves;  // every value finite and within 0...65535
    std::optional<Curves> positionedQuadArray;
    double blendPercent = 1.0;
    double gamma = 1.0;
    std::vector<double> inkLimits;
    std::vector<std::string> inkNames;
    std::vector<double> grayValues;
    // Problems met by the last update, one sentence each.
    std::vector<std::string> warnings;

    void update(std::optional<Curves> balancedPartitions, std::vector<PartitionInk> inkSettings,
                std::optional<PrinterModelType> printerModel, std::optional<InkList> inkList);
    void update();
    // An ink whose gray value is 0 or below, or not finite, gets a curve of zeros and a
    // warning: its factor would be infinite or negative.
    Curves scaleToQuadValues(const Curves& curves);
    Curves positionChannels(const Curves& curves, PrinterModelType printerModel, const InkList& inkList) const;

private:
    void deriveInkLists();
};

}  // namespace palomir
