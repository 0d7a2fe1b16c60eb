/*
 * Checks the channel helpers with curves whose constant values show where each channel ended up,
 * and with .quad files from the test data folder. Most tests walk a table of cases under
 * SCOPED_TRACE, so a failure names its case. The marker lists come from InkList, as they do in the
 * code under test. Alerts go to a fake service that takes queued answers and records what was
 * shown.
 */
#include "quadtools/quad_channel_helpers.h"

#include <gtest/gtest.h>

#include "core/printers/ink_list.h"
#include "core/quad/load_quad_data_file.h"
#include "platform/testing/fake_services.h"

namespace palomir {
namespace {

// A flat curve of 256 values; level(0) is an unused channel, as migration sees it.
std::vector<double> level(double value) { return std::vector<double>(256, value); }

// Channel i holds the value i + 1 everywhere, so every move is visible.
QuadCurves numbered(std::size_t count) {
    QuadCurves curves;
    for (std::size_t i = 0; i < count; ++i) curves.push_back(level(static_cast<double>(i + 1)));
    return curves;
}

// These constants are initialised from top to bottom within this file, so inks has to stay above
// the lists read from it.
const InkList inks;
const std::vector<std::string> six = inks.inkList("1400-1430");
const std::vector<std::string> eight = inks.inkList("x800-x890");
const std::vector<std::string> pro10 = inks.inkList("P700-P900");

// May return null, so the tests assert on the pointer before using it.
std::shared_ptr<QuadDataFile> loaded(const std::string& name) {
    auto file = loadQuadDataFile(std::filesystem::path(PALOMIR_TESTDATA_DIR) / name);
    if (file) file->load(file->rawQuadData);
    return file;
}

// Runs remapCurves and remapNote on the same mappings, so the curves and the words describing them
// cannot drift apart. Channel names in the notes come from the six-ink list.
TEST(QuadChannelHelpers, RemappingCopiesNamedSourcesAndNotesWhatMoved) {
    const QuadCurves source = numbered(6);
    struct Case {
        ChannelMapping mapping;
        QuadCurves expected;
        std::optional<std::string> note;
    };
    // The cases are, in order: identity, one source used twice, an emptied channel, an index past
    // the source, more outputs than source inks, and no outputs. Index 17 counts as empty because
    // there are only six curves, and the seventh output has no marker, so its label is "channel
    // 7".
    const std::vector<Case> cases{
        {{0, 1, 2, 3, 4, 5}, source, std::nullopt},
        {{0, 1, 2, 3, 1, 5},
         {level(1), level(2), level(3), level(4), level(2), level(6)},
         "Ink channels remapped: LC from C"},
        {{0, 4, 2, 3, std::nullopt, 5},
         {level(1), level(5), level(3), level(4), level(0), level(6)},
         "Ink channels remapped: C from LC, LC left empty"},
        {{0, 1, 2, 3, 4, 17},
         {level(1), level(2), level(3), level(4), level(5), level(0)},
         "Ink channels remapped: LM left empty"},
        {{0, 1, 2, 3, 4, 5, 1},
         {level(1), level(2), level(3), level(4), level(5), level(6), level(2)},
         "Ink channels remapped: channel 7 from C"},
        {{}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.value_or("no note"));
        EXPECT_EQ(remapCurves(source, c.mapping), c.expected);
        EXPECT_EQ(remapNote(c.mapping, six), c.note);
    }
    // With no source curve to take a length from, the zero curve gets 256 values.
    EXPECT_EQ(remapCurves({}, {std::nullopt}), QuadCurves{level(0)});
}

TEST(QuadChannelHelpers, MigrationFitsByPositionAndMovesTheBlackOfTheMatteLayout) {
    // Takes the curves by value and returns the copy with one channel zeroed.
    auto withInk = [](QuadCurves curves, std::size_t emptied) {
        curves[emptied] = level(0);
        return curves;
    };
    const QuadCurves eightCurves = numbered(8);
    QuadCurves appended = eightCurves;
    appended.push_back(level(0));
    appended.push_back(level(0));
    // The black of channel 0, value 1, is expected in channel 9, with zeros left behind in channel
    // 0.
    QuadCurves matte = appended;
    matte[9] = level(1);
    matte[0] = level(0);

    // Channel 0 is empty and the black, value 10, sits in channel 9. Cut to eight channels, the
    // result must still hold 10 in channel 0, which proves the move comes before the cut.
    const QuadCurves blackIn9 = withInk(numbered(10), 0);
    QuadCurves movedTo0(blackIn9.begin(), blackIn9.begin() + 8);
    movedTo0[0] = level(10);
    // Both black slots carry ink, so nothing may move: channel 0 keeps its 1, and channels 8 and 9
    // are simply dropped.
    const QuadCurves both = numbered(10);
    // Eight inks to eight inks: the curves stay in their positions even though the two layouts
    // name different inks.
    const QuadCurves r1800 = numbered(8);

    struct Case {
        std::string name;
        QuadCurves curves;
        std::vector<std::string> from, to;
        bool matteSlot;
        QuadCurves expected;
    };
    // The last two cases cover the early return: without target markers, or without curves, the
    // input comes back unchanged.
    const std::vector<Case> cases{
        {"8 to P700-P900, photo", eightCurves, eight, pro10, false, appended},
        {"8 to P700-P900, matte", eightCurves, eight, pro10, true, matte},
        {"P700-P900 black in 9 to 8", blackIn9, pro10, eight, false, movedTo0},
        {"P700-P900 ink in 0 and 9 to 8", both, pro10, eight, false, QuadCurves(both.begin(), both.begin() + 8)},
        {"R1800 to x800-x890", r1800, inks.inkList("R1800"), eight, false, r1800},
        {"no target", eightCurves, eight, {}, true, eightCurves},
        {"no curves", {}, eight, pro10, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(migrateCurves(c.curves, c.from, c.to, c.matteSlot), c.expected);
    }
    EXPECT_EQ(migrationNote("P700-P900", eight, pro10, false),
              "Migrated to P700-P900 (K,C,M,Y,LC,LM,LK,LLK,V,MK) from a 8-ink curve, black in the Photo Black slot");
    EXPECT_EQ(migrationNote("P700-P900", eight, pro10, true),
              "Migrated to P700-P900 (K,C,M,Y,LC,LM,LK,LLK,V,MK) from a 8-ink curve, black in the Matte Black slot");
    // The Matte Black flag is set, yet the note stays silent about it because x600 has no MK
    // tenth.
    EXPECT_EQ(migrationNote("x600", pro10, inks.inkList("x600"), true),
              "Migrated to x600 (K,C,M,Y,LC,LM,LK) from a 10-ink curve");
}

// Reads marker lists from real files and looks them up among the families. A file that matches no
// family must still make a snapshot, since the two checks are independent.
TEST(QuadChannelHelpers, FamiliesAreFoundByTheExactMarkerList) {
    const auto& families = quadPrinterFamilies();
    ASSERT_EQ(families.size(), 10u);
    EXPECT_EQ(families.front(), "1400-1430");
    EXPECT_EQ(families.back(), "R1800");
    struct Case {
        std::string file;
        std::optional<std::string> family;
    };
    for (const Case& c :
         {Case{"four_ink.quad", std::nullopt}, Case{"six_ink.quad", "1400-1430"}, Case{"seven_ink.quad", "x600"},
          Case{"MyCurve.quad", "x800-x890"}, Case{"pro10_matte.quad", "P700-P900"}, Case{"ten_orgr.quad", "x900"},
          Case{"r1800.quad", "R1800"}, Case{"crlf.quad", std::nullopt}}) {
        SCOPED_TRACE(c.file);
        auto file = loaded(c.file);
        ASSERT_TRUE(file && file->inputQuadCurveArray);
        EXPECT_EQ(printerFamily(file->inkList, families), c.family);
        EXPECT_TRUE(QuadFileSnapshot::make(*file));
    }
    std::vector<std::string> lowered = six;
    // One marker in lower case is enough to miss, because the lists are compared as exact strings.
    lowered[0] = "# k Curve";
    EXPECT_EQ(printerFamily(lowered, families), std::nullopt);
}

TEST(QuadChannelHelpers, NamesAreShortAndStartWithALetter) {
    struct Case {
        std::string input, suffix, expected;
    };
    // The long names show the limit at work. "-x900" takes 5 of 39 characters and leaves 34. For
    // "9" and sixty letters the limit is 33: the base is cut to "9" and 32 letters, grows to 34
    // with the "q", and is cut again to "q9" and 31 letters. "###" shrinks to "-", is trimmed to
    // nothing and becomes "curve". The 45-character suffix is kept whole and leaves the base one
    // letter.
    for (const Case& c :
         {Case{"My Curve #2.quad", "-remap", "My-Curve-2-remap"},
          Case{"2024 test.quad", "-P700-P900", "q2024-test-P700-P900"}, Case{"###.quad", "-remap", "curve-remap"},
          Case{"Caf\u00e9.QUAD", "-remap", "Cafe-remap"}, Case{"_warm__.quad", "", "warm"},
          Case{std::string(60, 'a') + ".quad", "-x900", std::string(34, 'a') + "-x900"},
          Case{"9" + std::string(60, 'a'), "-remap", "q9" + std::string(31, 'a') + "-remap"},
          Case{"abc", std::string(45, 'z'), "a" + std::string(45, 'z')}}) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(suggestedCurveName(c.input, c.suffix), c.expected);
    }
    EXPECT_EQ(curveNamePart(""), "");
    // The leading "-" stays here, because only suggestedCurveName trims the ends.
    EXPECT_EQ(curveNamePart("#a  b\u00e9"), "-a-be");
    EXPECT_EQ(inkChannelName("# Curve"), "");
    EXPECT_EQ(inkChannelName("  # LLK Curve "), "LLK");
    EXPECT_EQ(inkChannelName("# mk curve"), "mk");
    // "Curves" does not end in "curve", so the word stays in the name.
    EXPECT_EQ(inkChannelName("# K Curves"), "K Curves");
}

TEST(QuadChannelHelpers, SnapshotsNeedOneFullCurvePerMarkerAndRestoreKeepsTheText) {
    auto file = loaded("MyCurve.quad");
    ASSERT_TRUE(file && file->inputQuadCurveArray);
    auto snapshot = QuadFileSnapshot::make(*file);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->header, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    EXPECT_EQ(snapshot->notes, "Warm neutral for matte paper\nLinearized on Hahnemuhle Photo Rag");
    EXPECT_EQ(snapshot->text.substr(0, snapshot->header.size()), snapshot->header);

    // Each broken variant starts from a fresh copy, so it fails for one reason only: here a
    // channel of 255 values, next a ninth marker for eight curves.
    QuadDataFile shortChannel = *file;
    (*shortChannel.inputQuadCurveArray)[3].pop_back();
    EXPECT_FALSE(QuadFileSnapshot::make(shortChannel));
    QuadDataFile extraMarker = *file;
    extraMarker.inkList.push_back("# V Curve");
    EXPECT_FALSE(QuadFileSnapshot::make(extraMarker));
    EXPECT_FALSE(QuadFileSnapshot::make(QuadDataFile{}));
    auto unreadable = loaded("short_channel.quad");  // its last channel is one value short
    ASSERT_TRUE(unreadable);
    // The file object exists but has no input curves, which is a different path to failure than
    // the shortened copy above.
    EXPECT_FALSE(unreadable->inputQuadCurveArray);
    EXPECT_FALSE(QuadFileSnapshot::make(*unreadable));

    // Changes the restored fields and also the two that must stay, so the checks after the restore
    // can tell them apart.
    QuadDataFile changed = *file;
    changed.inputQuadCurveArray = numbered(10);
    changed.outputQuadCurveArray = numbered(10);
    changed.inkList = pro10;
    changed.numInks = 10;
    changed.printerInfo = "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK";
    changed.quadNotes = "Migrated";
    changed.fileName = "Other.quad";
    changed.rawQuadData = {"raw"};
    restoreQuadFile(changed, *snapshot);
    EXPECT_EQ(changed.inputQuadCurveArray, file->inputQuadCurveArray);
    // The output is compared with the input curves on purpose, as the snapshot holds no separate
    // output.
    EXPECT_EQ(changed.outputQuadCurveArray, file->inputQuadCurveArray);
    EXPECT_EQ(changed.inkList, file->inkList);
    EXPECT_EQ(changed.numInks, 8);
    EXPECT_EQ(changed.printerInfo, file->printerInfo);
    EXPECT_EQ(changed.quadNotes, file->quadNotes);
    EXPECT_EQ(changed.fileName, "Other.quad");
    EXPECT_EQ(changed.rawQuadData, std::vector<std::string>{"raw"});
}

TEST(QuadChannelHelpers, InversionReversesEachChannelInPlaceOrder) {
    QuadCurves curves{{0, 10, 20, 30}, {5, 6, 7, 8}};
    EXPECT_EQ(QuadInverting::invert(curves), (QuadCurves{{30, 20, 10, 0}, {8, 7, 6, 5}}));
    EXPECT_EQ(QuadInverting::invert({}), QuadCurves{});
    // A ramp from 0 to 255 makes the ends easy to check, and a second inversion must give the ramp
    // back.
    QuadCurves ramp{std::vector<double>(256)};
    for (std::size_t i = 0; i < 256; ++i) ramp[0][i] = static_cast<double>(i);
    const auto inverted = QuadInverting::invert(ramp);
    EXPECT_EQ(inverted[0][0], 255);
    EXPECT_EQ(inverted[0][255], 0);
    EXPECT_EQ(QuadInverting::invert(inverted), ramp);
}

// Answers are queued before each call, because the helpers wait for the modal result before they
// return.
TEST(QuadChannelHelpers, AlertsCarryTheirTextsAndTheBlackQuestionOnlyForMatteTenth) {
    testing::InstalledAlertService alerts;
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    showNotAQuadCurveAlert("");
    showNotAQuadCurveAlert("Warm.quad");
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts->alerts()[0].messageText, "This file is not a QuadToneRIP curve");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "A .quad file starts with a \"## QuadToneRIP\" line naming its ink channels, followed by 256 values for "
              "each channel. Open a curve saved by QuadToneRIP or by Palomir.");
    EXPECT_EQ(alerts->alerts()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alerts->alerts()[1].messageText, "Warm.quad is not a QuadToneRIP curve");

    // No answer is queued for these families: the question must not appear at all, and the count
    // below confirms that it stays at two alerts.
    for (const auto& family : quadPrinterFamilies()) {
        if (family == "P700-P900") continue;
        EXPECT_FALSE(askBlackCartridge(inks.inkList(family), family)) << family;
    }
    EXPECT_EQ(alerts->alerts().size(), 2u);
    // Queued by title rather than index, so this also checks that "Matte Black" is the button the
    // helper reads as true.
    alerts->enqueueButton("Matte Black");
    EXPECT_TRUE(askBlackCartridge(pro10, "P700-P900"));
    alerts->enqueueButton("Photo Black");
    EXPECT_FALSE(askBlackCartridge(pro10, "P700-P900"));
    ASSERT_EQ(alerts->alerts().size(), 4u);
    // Index 2 is the first black question, after the two curve warnings.
    const Alert& question = alerts->alerts()[2];
    EXPECT_EQ(question.style, AlertStyle::informational);
    EXPECT_EQ(question.messageText, "Which black cartridge should the P700-P900 curve use?");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Photo Black", "Matte Black"}));
    EXPECT_NE(question.informativeText.find("before QuadToneRIP 2.8.2"), std::string::npos);
}

}  // namespace
}  // namespace palomir
