#pragma once

#include <memory>

class QObject;

namespace palomir {

// The Scanned Target Reader with a 16-bit scan of the printed calibration target and a
// stepwedge beside it, stored sideways as it came off the scanner: turned upright, read
// with an 18 × 18 grid (markers and table filled), and a scan calibration waiting for the
// stepwedge's mid patch.
std::unique_ptr<QObject> scannedTargetReaderWindow();
// The reader's grid-size dialog as choosing "Grid" shows it, after a 21 × 1 wedge was read.
std::unique_ptr<QObject> gridSizeAlert();

// Over the scanned target reader: the instructions De-Skew starts with, and the result of the
// scan calibration once its three patches were read.
std::unique_ptr<QObject> deSkewStarted();
std::unique_ptr<QObject> scanCalibrationComplete();

}  // namespace palomir
