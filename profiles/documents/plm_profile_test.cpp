/*
 * Tests the step between stored profile documents and the in-memory profile, in both directions. A
 * document built by hand goes into PLM_Profile, which orders the components and settles the ink
 * list and printer code; fromProfile, fromComponents and fromComponent then go back the other way.
 * The remaining tests cover the encodable view, the ink role names, and the table that links ink
 * lists, printer codes and header lines. The cases share no state.
 */
#include "profiles/documents/plm_profile.h"

#include <gtest/gtest.h>

#include "core/printers/printer_models.h"
#include "profiles/documents/plm_ink_profile_struct.h"

namespace palomir {
namespace {

// Every record gets the same single curve, so tests that use this helper can differ only in ink
// list and Lab rows.
PLMInkComponent record(std::vector<std::string> inkList, std::vector<std::vector<double>> lab = {}) {
    PLMInkComponent r;
    r.inkList = std::move(inkList);
    r.quad = {{0, 100, 200}};
    r.lab = std::move(lab);
    return r;
}

TEST(PLMProfileModel, DocumentToProfileAndBack) {
    // Names sort by code point: upper case before lower case.
    PLMInkProfileStruct doc;
    // Inserted out of order on purpose: N (0x4E) sorts before W (0x57), and both before the
    // lower-case c (0x63).
    doc.PLMInkComponents["cool"] = record({"# C Curve"});
    doc.PLMInkComponents["Warm"] = record({"# M Curve"});
    doc.PLMInkComponents["Neutral"] = record(PLM_Profile::inkListfor4Ink);
    doc.inkTypeDict = InkTypeDictionary{{"C", KCMYInkType::cyan}};
    PLM_Profile profile(doc);
    ASSERT_EQ(profile.inkComponents.size(), 3u);
    EXPECT_EQ(profile.inkComponents[0]->name, "Neutral");
    EXPECT_EQ(profile.inkComponents[1]->name, "Warm");
    EXPECT_EQ(profile.inkComponents[2]->name, "cool");
    EXPECT_EQ(profile.componentCount, 3);
    // The profile's list equals that of Neutral, the first component after sorting. The other two
    // records hold one-entry lists, so taking the list from either would fail here.
    EXPECT_EQ(profile.inkList, PLM_Profile::inkListfor4Ink);
    EXPECT_EQ(profile.printerModelCode, 4);

    // The ink-type map survives fromProfile and is dropped by fromComponents.
    EXPECT_EQ(PLMInkProfileStruct::fromProfile(profile).inkTypeDict, (InkTypeDictionary{{"C", KCMYInkType::cyan}}));
    // The map is present but empty, which differs from an absent one: an optional without a value
    // would not equal InkTypeDictionary{}.
    EXPECT_EQ(PLMInkProfileStruct::fromComponents(profile.inkComponents).inkTypeDict, InkTypeDictionary{});

    // With no components there is no list to take, so inkList stays unset and the printer code
    // falls back to 8.
    PLM_Profile empty{PLMInkProfileStruct{}};
    EXPECT_TRUE(empty.inkComponents.empty());
    EXPECT_EQ(empty.componentCount, 0);
    EXPECT_FALSE(empty.inkList.has_value());
    EXPECT_EQ(empty.printerModelCode, 8);
    EXPECT_TRUE(empty.inkTypeDict.empty());
}

TEST(PLMProfileModel, NamesCompareAfterCanonicalNormalisation) {
    // "é" precomposed and decomposed are one name for ordering; both sort after "f".
    PLMInkProfileStruct doc;
    // The bytes are e, U+0301, x. Compared byte by byte this name would come first, since e (0x65)
    // is below f (0x66); normalised, it starts with U+00E9 and moves behind f.
    doc.PLMInkComponents["e\xCC\x81x"] = record({});
    doc.PLMInkComponents["f"] = record({});
    doc.PLMInkComponents["\xC3\xA9"] = record({});
    PLM_Profile profile(doc);
    EXPECT_EQ(profile.inkComponents[0]->name, "f");
    // Both remaining names begin with the same normalised character, so the shorter one, a prefix
    // of the other, comes first. The stored names keep their original bytes.
    EXPECT_EQ(profile.inkComponents[1]->name, "\xC3\xA9");
    EXPECT_EQ(profile.inkComponents[2]->name, "e\xCC\x81x");
}

TEST(PLMProfileModel, LabRowsAndComponentRecords) {
    // A row with fewer than three values is dropped and values past the third are cut: {60, 0}
    // disappears and {70, 1, 2, 3} becomes {70, 1, 2}.
    auto labs = PLM_InkComponent::labArrayFromRows({{50, 1, 2}, {60, 0}, {70, 1, 2, 3}});
    EXPECT_EQ(labs, (std::vector<CIELab>{{50, 1, 2}, {70, 1, 2}}));
    EXPECT_EQ(PLMInkComponent::labRows(labs), (std::vector<std::vector<double>>{{50, 1, 2}, {70, 1, 2}}));

    auto withNotes = record({"# K Curve"}, {{50, 1, 2}});
    withNotes.ink = "Photo Black";
    withNotes.notes = "matte paper";
    PLM_InkComponent component("K", withNotes);
    EXPECT_EQ(component.notes, "matte paper");
    // Ink and notes do not survive the way back, although the component itself still holds the
    // notes. Curves and Lab rows are what a written record carries over.
    auto back = PLMInkComponent::fromComponent(component);
    EXPECT_FALSE(back.notes.has_value());
    EXPECT_FALSE(back.ink.has_value());
    EXPECT_EQ(back.lab, withNotes.lab);

    // A component made from a name alone has no curves; the record then gets empty lists, which
    // the file format needs because those keys are required.
    PLM_InkComponent bare("bare");
    auto empty = PLMInkComponent::fromComponent(bare);
    EXPECT_TRUE(empty.inkList.empty() && empty.quad.empty() && empty.lab.empty());
}

TEST(PLMProfileModel, LaterComponentOfTheSameNameWins) {
    PLM_Profile profile;
    auto first = std::make_shared<PLM_InkComponent>("Warm");
    first->curveArray = QuadCurveSet{{1}};
    auto second = std::make_shared<PLM_InkComponent>("Warm");
    second->curveArray = QuadCurveSet{{2}};
    // Document records are keyed by name, so two components called Warm share one entry, and
    // vector order decides which curves remain.
    profile.inkComponents = {first, second};
    auto doc = PLMInkProfileStruct::fromProfile(profile);
    ASSERT_EQ(doc.PLMInkComponents.size(), 1u);
    EXPECT_EQ(doc.PLMInkComponents.at("Warm").quad, (QuadCurveSet{{2}}));
}

TEST(PLMProfileModel, EncodableProfileKeepsOrderAndMissingCurves) {
    PLM_Profile profile;
    profile.profileName = "P";
    profile.inkList = PLM_Profile::inkListfor8Ink;
    profile.printerModelCode = 8;
    auto a = std::make_shared<PLM_InkComponent>("Zed");
    a->curveArray = QuadCurveSet{{1, 2}};
    auto b = std::make_shared<PLM_InkComponent>("Alpha");
    // Zed stands before Alpha to show that the view follows the vector and does not sort, unlike a
    // profile built from a document.
    profile.inkComponents = {a, b};
    auto view = encodableProfile(profile);
    EXPECT_EQ(view.profileName, "P");
    EXPECT_EQ(view.printerModelCode, 8);
    ASSERT_EQ(view.inkComponents.size(), 2u);
    EXPECT_EQ(view.inkComponents[0].name, "Zed");
    EXPECT_EQ(view.inkComponents[0].curveArray, (QuadCurveSet{{1, 2}}));
    EXPECT_EQ(view.inkComponents[1].name, "Alpha");
    // Alpha never had curves, and the view keeps that as an unset value instead of an empty curve
    // set.
    EXPECT_FALSE(view.inkComponents[1].curveArray.has_value());
}

TEST(PLMProfileModel, KCMYInkTypeRawValues) {
    for (auto type :
         {KCMYInkType::gray, KCMYInkType::cyan, KCMYInkType::magenta, KCMYInkType::yellow, KCMYInkType::notUsed})
        EXPECT_EQ(kcmyInkType(rawValue(type)), type);
    // Role names match exactly: a different case, an unknown word and an empty string all give no
    // value.
    EXPECT_FALSE(kcmyInkType("Cyan"));
    EXPECT_FALSE(kcmyInkType("blue"));
    EXPECT_FALSE(kcmyInkType(""));
}

// Wraps each ink name in the marker form used by the ink lists: "MK" becomes "# MK Curve".
std::vector<std::string> markers(const std::vector<std::string>& inks) {
    std::vector<std::string> out;
    for (const auto& ink : inks) out.push_back("# " + ink + " Curve");
    return out;
}

// The inks a QuadToneRIP header line names, in order.
std::vector<std::string> headerInks(const std::string& header) {
    const std::string prefix = "## QuadToneRIP ";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(header.rfind(prefix, 0), 0u) << header;
    std::vector<std::string> inks;
    std::string rest = header.substr(prefix.size());
    size_t start = 0;
    // Each pass stores the text before the next comma. For "C,M,Y" the loop yields C and M, and
    // the push after it adds Y; without a comma the whole text is one ink.
    for (size_t comma; (comma = rest.find(',', start)) != std::string::npos; start = comma + 1)
        inks.push_back(rest.substr(start, comma - start));
    inks.push_back(rest.substr(start));
    return inks;
}

TEST(PLMProfileModel, PrinterModelCodesMatchTheQuadHeaderLines) {
    // The code is not simply the number of inks: the last two rows both list eight inks but map to
    // 12 and 13, differing only in B against OR.
    const std::vector<std::pair<std::vector<std::string>, int>> table = {
        {PLM_Profile::inkListfor4Ink, 4},
        {PLM_Profile::inkListfor6Ink, 6},
        {PLM_Profile::inkListfor7Ink, 7},
        {PLM_Profile::inkListfor8Ink, 8},
        {PLM_Profile::inkListfor10Ink, 10},
        {PLM_Profile::inkListforPro10Ink, 11},
        {markers({"MK", "C", "M", "Y", "R", "B", "PK", "GL"}), 12},
        {markers({"MK", "C", "M", "Y", "R", "OR", "PK", "GL"}), 13},
    };
    for (const auto& [list, code] : table) {
        EXPECT_EQ(PLM_Profile::printerModelCodeForInkList(list), code);
        // Checks the opposite direction: the inks named in the header line for a code, turned into
        // markers, must give the same list in the same order.
        EXPECT_EQ(markers(headerInks(qtrHeaderLine(code))), list) << "code " << code;
    }
    // Lists are matched as a whole, by order and by case. Swapping two entries or writing "# c
    // Curve" loses the match and gives the fallback code 8, as does having no list.
    auto reordered = PLM_Profile::inkListfor10Ink;
    std::swap(reordered[8], reordered[9]);
    auto otherCase = PLM_Profile::inkListfor4Ink;
    otherCase[1] = "# c Curve";
    for (const auto& list : {reordered, otherCase}) EXPECT_EQ(PLM_Profile::printerModelCodeForInkList(list), 8);
    EXPECT_EQ(PLM_Profile::printerModelCodeForInkList(std::nullopt), 8);
}

}  // namespace
}  // namespace palomir
