#pragma once

#include <string>
#include <vector>

namespace palomir {

// The QuadToneRIP printer classes: marker lines, ink popup names and header lines.
struct InkList {
    InkList();

    std::vector<std::string> currentInkNameList;
    std::vector<std::string> currentInkChannelList;
    std::vector<std::string> inkListfor4Ink;
    std::vector<std::string> inkListfor6Ink;
    std::vector<std::string> inkListfor7Ink;
    std::vector<std::string> inkListfor8Ink;
    std::vector<std::string> inkListfor10Ink;
    std::vector<std::string> inkListforPro10Ink;
    std::vector<std::string> inkListforR1800;
    std::vector<std::string> inkNamesforR1800;
    std::vector<std::string> inkNamesfor4Ink;
    std::vector<std::string> inkNamesfor6Ink;
    std::vector<std::string> inkNamesfor7Ink;
    std::vector<std::string> inkNamesfor8Ink;
    std::vector<std::string> inkNamesfor10Ink;
    std::vector<std::string> inkNamesforPro10Ink;
    std::string headerInfoFor4Ink;
    std::string headerInfoFor6Ink;
    std::string headerInfoFor7Ink;
    std::string headerInfoFor8Ink;
    std::string headerInfoforR1800;
    std::string headerInfoFor10Ink;
    std::string headerInfoForPro10Ink;

    // Exact, dash-joined family names ("P600-P800"); anything else gives the 8-ink list.
    std::vector<std::string> inkList(const std::string& forPrinterFamily) const;
    // The header of the class whose marker list equals the given one, else the 8-ink header.
    std::string headerInfo(const std::vector<std::string>& forInkList) const;
};

}  // namespace palomir
