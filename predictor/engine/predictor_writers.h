#pragma once

#include "linearization/linearization_writers.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// The toning profile the chart encoder reads, from the multi-channel model's plain values.
PLM_Profile chartProfile(const MultiChannelProfileData& data);

// Fills the linearization writers' chart-page entry: the legacy page 1 and the high-gamut
// page 2 of the chart encoder. Called once by the shell at launch.
void registerPredictorWriters();

}  // namespace palomir
