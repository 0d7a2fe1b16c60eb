#pragma once

#include <memory>

class QObject;

namespace palomir {

// Our print panel for a 16-bit Letter negative on the private cupsd's Capture_Raster queue,
// with the QuadToneRIP guidance: on its "Printer Features" tab, and on the guidance tab.
std::unique_ptr<QObject> printPanelFeatures();
std::unique_ptr<QObject> printPanelGuidance();

}  // namespace palomir
