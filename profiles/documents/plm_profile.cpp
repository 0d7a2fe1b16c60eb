/*
 * Turns a decoded version 1 document into the live profile that windows edit, and gives encoders a
 * reduced view of it. The constructor orders the components by normalised name, takes the
 * profile's ink list from the first of them and looks up the model code from that list. The marker
 * lists defined here serve both as ready-made layouts and as keys of that lookup.
 */
#include "profiles/documents/plm_profile.h"

#include <utf8proc.h>
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/unicode_text.h"
#include "profiles/documents/plm_ink_profile_struct.h"

namespace palomir {

namespace {

// Indexed by the enum's value, so the order must match the declaration of KCMYInkType.
constexpr std::string_view kInkTypeNames[] = {"gray", "cyan", "magenta", "yellow", "notUsed"};

std::vector<std::string> extended(std::vector<std::string> list, std::initializer_list<const char*> more) {
    for (const char* marker : more) list.emplace_back(marker);
    return list;
}

}  // namespace

std::string_view rawValue(KCMYInkType type) { return kInkTypeNames[static_cast<int>(type)]; }

std::optional<KCMYInkType> kcmyInkType(std::string_view raw) {
    // The bound is the number of names; the comparison is exact, so "Gray" gives nothing.
    for (int i = 0; i < 5; ++i)
        if (kInkTypeNames[i] == raw) return static_cast<KCMYInkType>(i);
    return std::nullopt;
}

std::string nfcNormalized(std::string_view text) { return utf8procMapped(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE); }

const std::vector<std::string> PLM_Profile::inkListfor4Ink = {"# K Curve", "# C Curve", "# M Curve", "# Y Curve"};
// Each longer list copies one defined above it. Statics in one source file are initialised from
// top to bottom, so moving a list above its base would copy it before it is built.
const std::vector<std::string> PLM_Profile::inkListfor6Ink = extended(inkListfor4Ink, {"# LC Curve", "# LM Curve"});
const std::vector<std::string> PLM_Profile::inkListfor7Ink = extended(inkListfor6Ink, {"# LK Curve"});
const std::vector<std::string> PLM_Profile::inkListfor8Ink = extended(inkListfor7Ink, {"# LLK Curve"});
const std::vector<std::string> PLM_Profile::inkListforPro10Ink = extended(inkListfor8Ink, {"# V Curve", "# MK Curve"});
const std::vector<std::string> PLM_Profile::inkListfor10Ink = extended(inkListfor8Ink, {"# OR Curve", "# GR Curve"});

int PLM_Profile::printerModelCodeForInkList(const std::optional<std::vector<std::string>>& inkList) {
    if (!inkList) return 8;
    static const std::vector<std::string> mkRB = {"# MK Curve", "# C Curve", "# M Curve",  "# Y Curve",
                                                  "# R Curve",  "# B Curve", "# PK Curve", "# GL Curve"};
    static const std::vector<std::string> mkROr = {"# MK Curve", "# C Curve",  "# M Curve",  "# Y Curve",
                                                   "# R Curve",  "# OR Curve", "# PK Curve", "# GL Curve"};
    // Whole lists are compared, order included: the four markers K, C, M, Y give 4, but C, K, M, Y
    // match no row and give 8. The two ten-ink layouts differ only in their last two markers,
    // which is what separates 10 from 11.
    const std::pair<const std::vector<std::string>*, int> table[] = {
        {&inkListfor4Ink, 4},   {&inkListfor6Ink, 6},      {&inkListfor7Ink, 7}, {&inkListfor8Ink, 8},
        {&inkListfor10Ink, 10}, {&inkListforPro10Ink, 11}, {&mkRB, 12},          {&mkROr, 13},
    };
    for (const auto& [list, code] : table)
        if (*list == *inkList) return code;
    return 8;
}

// The lists are set even when the record's are empty, so a component read from a document has them
// present, unlike one made from a name alone.
PLM_InkComponent::PLM_InkComponent(std::string name_, const PLMInkComponent& component)
    : name(std::move(name_)),
      inkList(component.inkList),
      labArray(labArrayFromRows(component.lab)),
      curveArray(component.quad),
      notes(component.notes) {}

std::vector<CIELab> PLM_InkComponent::labArrayFromRows(const std::vector<std::vector<double>>& rows) {
    std::vector<CIELab> out;
    out.reserve(rows.size());
    // A row {95, 0.5, 1} becomes one value and a row of two is dropped, so the result can be
    // shorter than the input and later values move up.
    for (const auto& row : rows)
        if (row.size() >= 3) out.emplace_back(row[0], row[1], row[2]);
    return out;
}

PLM_Profile::PLM_Profile(const PLMInkProfileStruct& document) {
    profileName = document.profileName;
    componentCount = static_cast<int>(document.PLMInkComponents.size());

    // Names compare by code point after canonical normalisation, so upper case sorts
    // before lower case ("Warm" before "cool") as it always has in these documents.
    struct Entry {
        std::string key;
        // Points into the document's map, which outlives these entries; nothing may change the map
        // while they are in use.
        const std::string* name;
        const PLMInkComponent* record;
    };
    std::vector<Entry> entries;
    entries.reserve(document.PLMInkComponents.size());
    for (const auto& [name, record] : document.PLMInkComponents)
        entries.push_back({nfcNormalized(name), &name, &record});
    // Comparing UTF-8 bytes gives code point order. The map is sorted by the raw names, where a
    // decomposed "é" starts with a plain e and falls before "z"; once composed it falls after.
    // Names that normalise alike keep the map's order, since the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) { return l.key < r.key; });
    for (const auto& entry : entries)
        inkComponents.push_back(std::make_shared<PLM_InkComponent>(*entry.name, *entry.record));

    // Must follow the sort, as the first component in name order decides. Without components the
    // list stays absent and the model code below is 8.
    if (!inkComponents.empty()) inkList = inkComponents.front()->inkList;
    presets = document.blendPresets;
    printerModelCode = printerModelCodeForInkList(inkList);
    encodedQuad = document.encodedQuad;
    inkTypeDict = document.inkTypeDict.value_or(InkTypeDictionary{});
}

EncodableProfile encodableProfile(const PLM_Profile& profile) {
    EncodableProfile view;
    view.profileName = profile.profileName;
    view.inkList = profile.inkList;
    view.printerModelCode = profile.printerModelCode;
    view.inkComponents.reserve(profile.inkComponents.size());
    // Empty pointers are skipped, so the view can hold fewer components than the profile.
    for (const auto& component : profile.inkComponents)
        if (component) view.inkComponents.push_back({component->name, component->curveArray});
    return view;
}

}  // namespace palomir
