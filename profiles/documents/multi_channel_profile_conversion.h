#pragma once

#include <memory>

#include "linearization/linearization_writers.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// The multi-channel linearization keeps profiles as plain values because it may not include
// this library; these convert both ways. Presets, the encoded quad and component notes are
// not part of the plain form.
MultiChannelProfileData multiChannelProfileData(const PLM_Profile& profile);
// Components in the given order; ink roles that are not one of the five names are dropped,
// and a printer model code that is not a whole number is absent.
std::shared_ptr<PLM_Profile> makeProfile(const MultiChannelProfileData& data);

// Fills the linearization's .plm writer entry with the pretty encoding of the profile's
// document. Called by the shell at launch.
void registerProfileWriters();

}  // namespace palomir
