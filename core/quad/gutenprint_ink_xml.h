#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace palomir {

// One ink channel as a Gutenprint curve file, named after the ink's Gutenprint word.
class gutenprintInkXML {
public:
    gutenprintInkXML(std::vector<double> quadArray, std::string channelName, std::string paperName);

    std::string channelName;  // the channel's marker line, "# K Curve"
    std::vector<double> quadArray;
    std::string lut;              // the XML text
    std::string channelFileName;  // "Black.xml", or empty when the ink has no word
    std::string paperName;

    // The first 256 values, clamped to 0...65535 and rounded, one per line with a line feed.
    std::string valueLines() const;
    std::string xmlText() const;
};

// Writes "<folder name>_ref.quad" into the folder (replacing an old one), warns when
// that fails, and in every case shows the folder in the file manager.
void writeReferenceQuad(const std::string& text, const std::filesystem::path& folder);

}  // namespace palomir
