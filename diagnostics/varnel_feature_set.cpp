/*
 * Two fixed presets and one shared slot. The first call of current() copies initial() into a
 * static, and callers get a reference, so a write through it reaches all later readers.
 */
#include "diagnostics/varnel_feature_set.h"

namespace palomir {

VarnelFeatureSet::VarnelFeatureSet(bool negativeDomain, bool qtrIntegration, bool jobHistory, bool batchQueue,
                                   bool pixelPathColor, bool quadPrintersOnly, bool chartsPrintUnmanaged)
    : negativeDomain(negativeDomain),
      qtrIntegration(qtrIntegration),
      jobHistory(jobHistory),
      batchQueue(batchQueue),
      pixelPathColor(pixelPathColor),
      quadPrintersOnly(quadPrintersOnly),
      chartsPrintUnmanaged(chartsPrintUnmanaged) {}

VarnelFeatureSet VarnelFeatureSet::initial() { return VarnelFeatureSet(true, true, false, false, false, true, false); }

VarnelFeatureSet VarnelFeatureSet::thisBuild() {
    // Differs from initial() in two places: negativeDomain is off and jobHistory is on. The
    // arguments are bare bools matched by position.
    return VarnelFeatureSet(false, true, true, false, false, true, false);
}

VarnelFeatureSet& VarnelFeatureSet::current() {
    static VarnelFeatureSet value = initial();
    return value;
}

}  // namespace palomir
