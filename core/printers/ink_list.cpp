/*
 * Builds, in the constructor, the marker lines, popup names and header lines of seven ink sets,
 * then answers lookups from those stored copies. Marker and header lines both come from the shared
 * table behind knownQuadInkSets(), while the popup names are typed here. Lookups run in two steps:
 * inkList() turns a printer family into a marker list, and headerInfo() turns such a list into its
 * header line. Both fall back to the 8-ink set when nothing matches, so neither reports an unknown
 * input.
 */
#include "core/printers/ink_list.h"

#include <utility>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_data_file.h"

namespace palomir {

namespace {

// Indexes into knownQuadInkSets(), so each ink set is typed once.
enum SetIndex { set4 = 0, set6 = 1, set7 = 2, set8 = 3, set10 = 4, setPro10 = 5, setR1800 = 6 };

// The enum value is used directly as a position, so reordering the shared table would give these
// sets the wrong inks and headers without a compile error.
const QuadInkSet& inkSet(SetIndex i) { return knownQuadInkSets()[static_cast<size_t>(i)]; }
std::vector<std::string> markersOf(SetIndex i) { return quadChannelMarkers(inkSet(i).inks); }

// Puts a prompt first and an opt-out last, which shifts the inks by one: ink i of a set is popup
// entry i + 1. Four inks give six entries, with "Black" at 1 and "Not Used" at 5.
std::vector<std::string> popup(std::vector<std::string> inkNames) {
    std::vector<std::string> names{"Select Ink"};
    names.insert(names.end(), inkNames.begin(), inkNames.end());
    names.push_back("Not Used");
    return names;
}

}  // namespace

// The typed names must follow the ink order of the matching marker list, as position is the one
// link between them. The two current... lists are left empty here.
InkList::InkList()
    : inkListfor4Ink(markersOf(set4)),
      inkListfor6Ink(markersOf(set6)),
      inkListfor7Ink(markersOf(set7)),
      inkListfor8Ink(markersOf(set8)),
      inkListfor10Ink(markersOf(set10)),
      inkListforPro10Ink(markersOf(setPro10)),
      inkListforR1800(markersOf(setR1800)),
      inkNamesforR1800(popup({"Matte Black", "Cyan", "Magenta", "Yellow", "Red", "Blue", "Photo Black", "Gloss"})),
      inkNamesfor4Ink(popup({"Black", "Cyan", "Magenta", "Yellow"})),
      inkNamesfor6Ink(popup({"Black", "Cyan", "Magenta", "Yellow", "Light Cyan", "Light Magenta"})),
      inkNamesfor7Ink(popup({"Black", "Cyan", "Magenta", "Yellow", "Light Cyan", "Light Magenta", "Light Black"})),
      inkNamesfor8Ink(popup(
          {"Black", "Cyan", "Magenta", "Yellow", "Light Cyan", "Light Magenta", "Light Black", "Light Light Black"})),
      inkNamesfor10Ink(popup({"Black", "Cyan", "Magenta", "Yellow", "Light Cyan", "Light Magenta", "Light Black",
                              "Light Light Black", "Orange", "Green"})),
      inkNamesforPro10Ink(popup({"Black", "Cyan", "Magenta", "Yellow", "Light Cyan", "Light Magenta", "Light Black",
                                 "Light Light Black", "Violet", "Matte Black"})),
      headerInfoFor4Ink(inkSet(set4).headerLine),
      headerInfoFor6Ink(inkSet(set6).headerLine),
      headerInfoFor7Ink(inkSet(set7).headerLine),
      headerInfoFor8Ink(inkSet(set8).headerLine),
      headerInfoforR1800(inkSet(setR1800).headerLine),
      headerInfoFor10Ink(inkSet(set10).headerLine),
      headerInfoForPro10Ink(inkSet(setPro10).headerLine) {}

std::vector<std::string> InkList::inkList(const std::string& family) const {
    const std::pair<const char*, const std::vector<std::string>*> table[] = {
        {"1400-1430", &inkListfor6Ink},
        {"P400", &inkListfor6Ink},
        {"P600-P800", &inkListfor8Ink},
        {"P700-P900", &inkListforPro10Ink},
        {"P4000-P6000-P8000", &inkListfor8Ink},
        {"x800-x890", &inkListfor8Ink},
        {"P5000-P7000-P9000", &inkListfor10Ink},
        {"x900", &inkListfor10Ink},
        {"R1800", &inkListforR1800},
        {"R1900", &inkListforR1800},
        {"x600", &inkListfor7Ink},
    };
    // The comparison is exact and case-sensitive, so "P700/P900" with a slash misses its row and
    // gets the eight default markers instead of ten.
    for (const auto& [name, list] : table)
        if (family == name) return *list;
    return inkListfor8Ink;
}

std::string InkList::headerInfo(const std::vector<std::string>& markers) const {
    const std::pair<const std::vector<std::string>*, const std::string*> table[] = {
        {&inkListfor4Ink, &headerInfoFor4Ink},         {&inkListfor6Ink, &headerInfoFor6Ink},
        {&inkListfor7Ink, &headerInfoFor7Ink},         {&inkListfor8Ink, &headerInfoFor8Ink},
        {&inkListfor10Ink, &headerInfoFor10Ink},       {&inkListforR1800, &headerInfoforR1800},
        {&inkListforPro10Ink, &headerInfoForPro10Ink},
    };
    // Vectors compare by length, order and text. The 7-ink list is the start of the 8-ink list yet
    // does not match it, and the 10-ink and Pro10 lists are told apart by their last two markers.
    for (const auto& [list, header] : table)
        if (markers == *list) return *header;
    return headerInfoFor8Ink;
}

}  // namespace palomir
