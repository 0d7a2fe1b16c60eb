#pragma once

namespace palomir {

// The build's feature switches. Several builds share the print layout, the sheet canvas
// and the print history; these switches say which of their features this build offers.
struct VarnelFeatureSet {
    bool negativeDomain = false;
    bool qtrIntegration = false;
    bool jobHistory = false;
    bool batchQueue = false;
    bool pixelPathColor = false;
    bool quadPrintersOnly = false;
    bool chartsPrintUnmanaged = false;

    VarnelFeatureSet() = default;
    VarnelFeatureSet(bool negativeDomain, bool qtrIntegration, bool jobHistory, bool batchQueue, bool pixelPathColor,
                     bool quadPrintersOnly, bool chartsPrintUnmanaged);

    bool operator==(const VarnelFeatureSet&) const = default;

    // The value the process starts with, before launch installs this build's preset.
    static VarnelFeatureSet initial();
    // This build's switches, installed by the first step of launch.
    static VarnelFeatureSet thisBuild();

    // The one process-wide value; read and written on the main thread only.
    static VarnelFeatureSet& current();
};

}  // namespace palomir
