#pragma once

namespace palomir {

// Puts the .acv, .cube, gray-ramp ICC and soft-proof writers of this library into the
// linearization exports' writer registry. Called once at launch, on the main thread.
void registerImagingWriters();

}  // namespace palomir
