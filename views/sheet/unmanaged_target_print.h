#pragma once

#include <filesystem>

class QWidget;

namespace palomir {

// Asks for an ink-separation or calibration target (TIFF or PNG) and prints it unmanaged.
void runUnmanagedTargetPrint(QWidget* window);

// Prints the file's stored values on their own page at the file's own resolution, centred
// at scale 1 with no margins, through the print and progress panels. An unreadable file
// only beeps.
void printUnmanagedImage(const std::filesystem::path& path, QWidget* window);

}  // namespace palomir
