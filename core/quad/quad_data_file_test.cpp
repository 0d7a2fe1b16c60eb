/*
 * Exercises loading and saving of .quad text through QuadDataFile, with expected values written
 * out by hand or worked out separately. Most cases build their lines with quadLines, turn them
 * into a model with loadedQuad, and then look at the curves, markers, notes and the stated
 * refusal; the writer cases start from a bare model and check the text, the exception or the log
 * line. Index arithmetic throughout rests on one layout: header at index 0, then any note lines,
 * then 257 lines per channel, a marker followed by 256 values. By default quadLines gives value i
 * of channel c the number 100 * i + c, so a misplaced channel or row shows up as a wrong number.
 */
#include "core/quad/quad_data_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/test_support/quad_files.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using quad_test::loadedQuad;
using quad_test::quadLines;

// Cuts the prefix off by length without checking it, so the header must start with exactly that
// text; one shorter than the prefix makes substr throw. Ink names are split on commas only and
// keep any spaces around them.
std::vector<std::string> inksOf(const std::string& header) {
    std::vector<std::string> inks;
    std::stringstream list(header.substr(std::string("## QuadToneRIP ").size()));
    for (std::string ink; std::getline(list, ink, ',');) inks.push_back(ink);
    return inks;
}

const std::vector<std::string> kFourInks{"K", "C", "M", "Y"};
const std::string kFourHeader = "## QuadToneRIP K,C,M,Y";

// The table order matters as well as its content: entry i must equal knownQuadInkSets()[i], so
// adding or moving an ink set means changing this list in the same place.
TEST(QuadDataFileLoad, EveryKnownHeaderLoadsItsChannels) {
    const std::vector<std::pair<std::string, int>> headers = {
        {"## QuadToneRIP K,C,M,Y", 4},
        {"## QuadToneRIP K,C,M,Y,LC,LM", 6},
        {"## QuadToneRIP K,C,M,Y,LC,LM,LK", 7},
        {"## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK", 8},
        {"## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,OR,GR", 10},
        {"## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK", 10},
        {"## QuadToneRIP MK,C,M,Y,R,B,PK,GL", 8},
        {"## QuadToneRIP MK,C,M,Y,R,OR,PK,GL", 8},
    };
    // Fatal on purpose, because the loop below indexes the known sets by the size of this table.
    ASSERT_EQ(knownQuadInkSets().size(), headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        const auto& [header, count] = headers[i];
        SCOPED_TRACE(header);
        EXPECT_EQ(knownQuadInkSets()[i].headerLine, header);
        auto inks = inksOf(header);
        // MK-first sets need a first marker the comment scan recognises.
        auto q = loadedQuad(quadLines(header, inks));
        EXPECT_EQ(q.numInks, count);
        ASSERT_TRUE(q.inputQuadCurveArray);
        EXPECT_EQ(q.inputQuadCurveArray->size(), static_cast<size_t>(count));
        EXPECT_EQ(q.outputQuadCurveArray, q.inputQuadCurveArray);
        EXPECT_EQ(q.inkList.size(), static_cast<size_t>(count));
        EXPECT_EQ(q.printerInfo, header);
        // The last value of the last channel proves that no line was skipped on the way: for four
        // inks it is 100 * 255 + 3 = 25503.
        EXPECT_EQ((*q.inputQuadCurveArray)[count - 1][255], 25500 + count - 1);
    }
}

// The header must match a known one character for character. A trailing space, spaces after the
// commas, lower case or an unlisted combination of inks each refuse the load, and the given lines
// stay in quadCurveCopy.
TEST(QuadDataFileLoad, NearMissHeadersAreNotRecognised) {
    for (std::string header : {"## QuadToneRIP K,C,M,Y ", "## QuadToneRIP K, C, M, Y", "## quadtonerip k,c,m,y",
                               "## QuadToneRIP K,C,M,Y,LC"}) {
        SCOPED_TRACE(header);
        auto lines = quadLines(header, kFourInks);
        auto q = loadedQuad(lines);
        EXPECT_FALSE(q.inputQuadCurveArray);
        EXPECT_FALSE(q.outputQuadCurveArray);
        EXPECT_EQ(q.numInks, 0);
        EXPECT_TRUE(q.inkList.empty());
        EXPECT_EQ(q.quadCurveCopy, lines);
    }
}

TEST(QuadDataFileLoad, ValueLinesOtherThanTheFirstParseAsStrtodInTheCLocale) {
    // Text that does not parse completely is read as 0 here instead of refusing the file. The
    // literal with the NUL is split in two because "\034" would be one octal escape; its length of
    // 5 counts '1', '2', NUL, '3' and '4', and the expected 0 shows that reading must not stop at
    // the NUL and return 12.
    const std::vector<std::pair<std::string, double>> cases = {
        {"1200", 1200},
        {"1.2e3", 1200},
        {"+1200", 1200},
        {"0x4B0", 1200},
        {" 1200", 0},
        {"1200 ", 0},
        {"abc", 0},
        {std::string("12\0"
                     "34",
                     5),
         0},
        {"\t5", 0},
        {"65535", 65535},
        {"-0", 0},
    };
    auto lines = quadLines(kFourHeader, kFourInks);
    for (size_t i = 0; i < cases.size(); ++i) lines[3 + i] = cases[i].first;  // after the first value
    auto q = loadedQuad(lines);
    ASSERT_TRUE(q.inputQuadCurveArray);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*q.inputQuadCurveArray)[0][i + 1], cases[i].second);
    }
    // Checked on the parser directly, since a nan inside a file parses but is then refused as out
    // of range.
    EXPECT_TRUE(std::isnan(*parseQuadValue("nan")));
}

// A few lines of independent reading, as QuadToneRIP reads a .quad: the inks of its header,
// then 256 numbers for each in that order, every "#" line a comment.
std::vector<std::vector<double>> referenceChannels(const std::vector<std::string>& lines) {
    // Takes the inks from the header alone and never looks at marker names, so it gives the
    // expected curves even when markers are missing or swapped. The lines must hold at least 256
    // numbers per ink, or the slices below run past the end.
    const auto inks = inksOf(lines.front());
    std::vector<double> numbers;
    for (std::size_t k = 1; k < lines.size(); ++k)
        if (!lines[k].empty() && lines[k][0] != '#') numbers.push_back(std::stod(lines[k]));
    std::vector<std::vector<double>> channels;
    for (std::size_t c = 0; c < inks.size(); ++c)
        channels.emplace_back(numbers.begin() + 256 * c, numbers.begin() + 256 * (c + 1));
    return channels;
}

TEST(QuadDataFileLoad, MarkersAndCommentsAreReadAsQuadToneRIPReadsThem) {
    const std::string sixHeader = "## QuadToneRIP K,C,M,Y,LC,LM";
    const auto sixInks = inksOf(sixHeader);
    const auto standard = quadLines(sixHeader, sixInks, {"# made by hand"});
    std::vector<std::string> bare;  // no marker lines at all: 1,536 values after the notes
    // The header and the note do not contain "Curve", so only the six marker lines drop out: 2 + 6
    // * 256 = 1538 lines remain.
    for (const auto& line : standard)
        if (line.find("Curve") == std::string::npos) bare.push_back(line);
    ASSERT_EQ(bare.size(), 2u + 1536u);

    auto between = standard;  // comments between channels and among the values
    // Each insert moves the later lines down by one, which is why the offsets grow by an extra 1
    // and then 2. The first comment lands right before the third marker, the second after 99
    // values of the fifth channel, and the blank line right before the sixth marker.
    between.insert(between.begin() + 2 + 257 * 2, "# cyan below was linearized");
    between.insert(between.begin() + 2 + 257 * 4 + 1 + 100, "# a note among the yellow values");
    between.insert(between.begin() + 2 + 257 * 5 + 2, "");

    auto swapped = standard;  // LC and LM markers in each other's place
    // The two markers sit at indexes 1030 and 1287, which gives the one-based line numbers 1,031
    // and 1,288 in the expected notices. Only the names trade places; the values stay where they
    // were.
    std::swap(swapped[2 + 257 * 4], swapped[2 + 257 * 5]);

    const struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string notes;
        std::vector<std::string> notices;
    } cases[] = {
        {"standard", standard, "made by hand", {}},
        {"without markers", bare, "made by hand", {}},
        {"comments between channels",
         between,
         "made by hand\ncyan below was linearized\na note among the yellow values",
         {}},
        {"markers swapped",
         swapped,
         "made by hand",
         {"Line 1,031 marks the LM curve where the header lists LC; its values are read as LC, in the header\u2019s "
          "order, as QuadToneRIP reads them.",
          "Line 1,288 marks the LC curve where the header lists LM; its values are read as LM, in the header\u2019s "
          "order, as QuadToneRIP reads them."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = loadedQuad(c.lines);
        ASSERT_TRUE(q.inputQuadCurveArray) << q.readProblem.value_or("");
        EXPECT_FALSE(q.readProblem);
        // Comparing with the separate reader shows that values are assigned by the header's order,
        // whatever the markers say.
        EXPECT_EQ(*q.inputQuadCurveArray, referenceChannels(c.lines));
        EXPECT_EQ(q.quadNotes, c.notes);
        EXPECT_EQ(q.readNotices, c.notices);
        if (c.notices.empty()) {
            // This also covers the file without markers, where the loader has to supply the
            // standard marker for each ink itself.
            EXPECT_EQ(q.inkList, quadChannelMarkers(sixInks));
        } else {  // kept as written, so the file saves as it came
            EXPECT_EQ(q.inkList[4], "# LM Curve");
        }
        // Saved, the markers are in place and the file reads back the same.
        auto again = loadedQuad(quad_test::textLines(q.quadText(*q.outputQuadCurveArray).text));
        EXPECT_EQ(again.inputQuadCurveArray, q.inputQuadCurveArray);
        EXPECT_EQ(again.inkList, q.inkList);
        EXPECT_EQ(again.quadNotes, q.quadNotes);
    }
}

TEST(QuadDataFileLoad, RefusalsNameTheirReason) {
    auto withValue = [](std::size_t index, const std::string& value) {
        const std::string header = "## QuadToneRIP K,C,M,Y,LC,LM";
        auto lines = quadLines(header, inksOf(header), {"# a note"});
        lines.at(index) = value;
        return lines;
    };
    auto shortLM = quadLines("## QuadToneRIP K,C,M,Y,LC,LM", inksOf("## QuadToneRIP K,C,M,Y,LC,LM"));
    shortLM.pop_back();
    auto huge = quadLines(kFourHeader, kFourInks, {}, [](std::size_t, int) { return 0L; });
    for (auto& line : huge)
        if (line == "0") line = "1e308";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "The file is empty."},
        {{"QuadToneRIP curve", "0"},
         "Its first line is not a \u201c## QuadToneRIP\u201d header naming the printer\u2019s inks."},
        {quadLines("## QuadToneRIP K,C,M,Y,LK", {"K", "C", "M", "Y", "LK"}),
         "Its first line, \u201c## QuadToneRIP K,C,M,Y,LK\u201d, names no ink set QuadToneRIP knows."},
        {shortLM, "The LM channel has 255 values; a .quad needs 256."},
        {withValue(1203, "70000"), "Line 1,204 holds the value 70000, outside the 0 to 65535 of a .quad curve."},
        {withValue(10, "-5"), "Line 11 holds the value -5, outside the 0 to 65535 of a .quad curve."},
        {withValue(3, "1e999"), "Line 4 holds the value 1e999, outside the 0 to 65535 of a .quad curve."},
        {withValue(4, "nan"), "Line 5 holds the value nan, outside the 0 to 65535 of a .quad curve."},
        {huge, "Line 3 holds the value 1e308, outside the 0 to 65535 of a .quad curve."},
    };
    // A refused file must leave inkList empty as well as the curves, so that nothing half-read
    // stays in the model.
    for (const auto& [lines, reason] : cases) {
        auto q = loadedQuad(lines);
        EXPECT_FALSE(q.inputQuadCurveArray) << reason;
        EXPECT_TRUE(q.inkList.empty());
        EXPECT_EQ(q.readProblem, reason);
    }
}

TEST(QuadDataFileLoad, CommentBlockEndsOnlyAtTheExactFirstMarkers) {
    std::vector<std::string> comments;
    // Many ordinary comments before an exact marker must all survive as notes; 251 lines joined by
    // line feeds contain 250 of them.
    for (int i = 0; i < 251; ++i) comments.push_back("# note " + std::to_string(i));
    auto q = loadedQuad(quadLines(kFourHeader, kFourInks, comments));
    ASSERT_TRUE(q.inputQuadCurveArray);
    ASSERT_TRUE(q.quadNotes);
    EXPECT_EQ(std::count(q.quadNotes->begin(), q.quadNotes->end(), '\n'), 250);
    EXPECT_EQ(q.quadNotes->substr(0, 14), "note 0\nnote 1\n");

    // "#K Curve" does not end the block: after 251 comment lines the next line is the marker.
    std::vector<std::string> lines{kFourHeader, "#K Curve"};
    // With "#K Curve" this makes 1 + 250 = 251 comment lines, so "# channel one" is the next line
    // and is taken as the first marker although its text is not a listed one. One filler more or
    // less would change which line that is.
    for (int i = 0; i < 250; ++i) lines.push_back("# filler");
    auto rest = quadLines(kFourHeader, kFourInks);
    rest[1] = "# channel one";
    lines.insert(lines.end(), rest.begin() + 1, rest.end());
    auto q2 = loadedQuad(lines);
    ASSERT_TRUE(q2.inputQuadCurveArray);
    EXPECT_EQ(q2.inkList.front(), "# channel one");
    EXPECT_EQ(q2.quadNotes->substr(0, 9), "#K Curve\n");

    for (std::string marker : quadFirstChannelMarkers()) {
        auto l = quadLines(kFourHeader, kFourInks, {"# a comment"});
        // Index 2 is where the K marker stood, after the header and one comment. Each listed
        // marker must end the comment block there and be kept in inkList exactly as written.
        l[2] = marker;
        auto m = loadedQuad(l);
        ASSERT_TRUE(m.inputQuadCurveArray) << marker;
        EXPECT_EQ(m.inkList.front(), marker);
    }
}

TEST(QuadDataFileLoad, NotesLoseOnlyALeadingHashSpace) {
    // Only the exact two characters "# " at the start are removed. "#K" and "## word # 3" do not
    // begin with them and stay whole, a later "#" is left alone, and "# " on its own becomes an
    // empty note.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"# Ink # 3", "Ink # 3"},
        {"#K", "#K"},
        {"## word # 3", "## word # 3"},
        {"# limit 40 # shadows", "limit 40 # shadows"},
        {"# ", ""},
        {"plain", "plain"},
    };
    for (const auto& [line, note] : cases) {
        auto q = loadedQuad(quadLines(kFourHeader, kFourInks, {line}));
        ASSERT_TRUE(q.quadNotes);
        EXPECT_EQ(*q.quadNotes, note) << line;
    }
    // A file without comments gives an empty string, not nullopt; the writer treats the two
    // differently.
    auto none = loadedQuad(quadLines(kFourHeader, kFourInks));
    ASSERT_TRUE(none.quadNotes);
    EXPECT_EQ(*none.quadNotes, "");
}

TEST(QuadDataFileLoad, EveryPrefixOfAFileLoadsAllOrNothing) {
    const std::string header = "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK";
    auto full = quadLines(header, inksOf(header), {"# a note"});
    // The full text has 1 + 1 + 10 * 257 = 2572 lines, and each shorter length is tried, including
    // none at all. The cuts thus fall in the header, the note, on markers and between values.
    for (size_t n = 0; n <= full.size(); ++n) {
        std::vector<std::string> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        QuadDataFile q;
        // Earlier contents are planted so the test can tell untouched fields from cleared ones: a
        // failed load must leave them as they were, and a successful one adds its ten markers
        // after "kept".
        q.inkList = {"kept"};
        q.quadNotes = "old";
        // rawQuadData has to be filled before load is called; passing the lines to load alone
        // gives no curves.
        q.rawQuadData = prefix;
        q.load(prefix);
        if (n < full.size()) {
            ASSERT_FALSE(q.inputQuadCurveArray) << n;
            EXPECT_FALSE(q.outputQuadCurveArray);
            EXPECT_EQ(q.inkList, std::vector<std::string>{"kept"});
            EXPECT_EQ(q.numInks, 0);
            EXPECT_EQ(q.printerInfo, "");
            EXPECT_EQ(q.quadNotes, "old");
            EXPECT_EQ(q.quadCurveCopy, prefix);
        } else {
            ASSERT_TRUE(q.inputQuadCurveArray);
            EXPECT_EQ(q.inkList.size(), 11u);  // appended to
            EXPECT_TRUE(q.quadCurveCopy.empty());
        }
    }
}

TEST(QuadDataFileLoad, UnreadableFirstValueRefusesTheLoadAndTrailingLinesStay) {
    auto lines = quadLines(kFourHeader, kFourInks);
    auto broken = lines;
    // The index is the header, the 257 lines of the first channel and the second marker. An
    // unreadable first value refuses everything, even though the first channel was complete,
    // whereas the same text further down a channel would read as 0.
    broken[1 + 257 + 1] = "x";  // first value of the second channel
    auto q = loadedQuad(broken);
    EXPECT_FALSE(q.inputQuadCurveArray);
    EXPECT_TRUE(q.inkList.empty());

    auto extra = lines;
    extra.push_back("trailing");
    extra.push_back("");
    auto e = loadedQuad(extra);
    ASSERT_TRUE(e.inputQuadCurveArray);
    // Lines after the last channel are neither an error nor dropped; they remain in quadCurveCopy.
    EXPECT_EQ(e.quadCurveCopy, (std::vector<std::string>{"trailing", ""}));

    QuadDataFile empty;
    empty.load(lines);  // rawQuadData was never set
    EXPECT_FALSE(empty.inputQuadCurveArray);
}

// Line ends are removed by splitLines before loading. A carriage return left on a line would make
// the header miss its exact match and each value fail to parse.
TEST(QuadDataFileLoad, CrLfAndLfTextLoadAlike) {
    std::string lf, crlf;
    for (const auto& line : quadLines(kFourHeader, kFourInks, {"# note"})) {
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    auto a = splitLines(lf);
    auto b = splitLines(crlf);
    EXPECT_EQ(a, b);
    auto qa = loadedQuad(a);
    auto qb = loadedQuad(b);
    ASSERT_TRUE(qa.inputQuadCurveArray);
    EXPECT_EQ(qa.inputQuadCurveArray, qb.inputQuadCurveArray);
    EXPECT_EQ(qa.quadNotes, qb.quadNotes);
    EXPECT_EQ(qa.inkList, qb.inkList);
}

TEST(QuadDataFileReaders, StepwiseReadersConsumeFromTheFront) {
    auto lines = quadLines(kFourHeader, kFourInks, {"# hello"});
    QuadDataFile q;
    q.rawQuadData = lines;
    // The stepwise readers work on quadCurveCopy, so unlike with load the caller fills it as well
    // as rawQuadData, and reads the header block before the channels.
    q.quadCurveCopy = lines;
    EXPECT_EQ(q.readHeaderBlock(), kFourHeader);
    EXPECT_EQ(q.quadNotes, "hello");
    auto first = q.readChannel();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 256u);
    EXPECT_EQ(q.inkList, std::vector<std::string>{"# K Curve"});
    // The header, the note and one channel of 257 lines have been taken off the front, leaving
    // three channels.
    EXPECT_EQ(q.quadCurveCopy.size(), 3u * 257u);
    // A hundred lines cannot hold a channel, so the reader must return nullopt without consuming
    // lines or adding a marker.
    q.quadCurveCopy.resize(100);
    EXPECT_FALSE(q.readChannel());
    EXPECT_EQ(q.quadCurveCopy.size(), 100u);
    EXPECT_EQ(q.inkList.size(), 1u);

    // All the header's channels at once, or none of them.
    QuadDataFile all;
    all.rawQuadData = lines;
    all.quadCurveCopy = lines;
    ASSERT_TRUE(all.readHeaderBlock());
    // Copied after the header block is read, so both models start from the same state and differ
    // only in the one value removed from cut below.
    auto cut = all;
    const auto channels = all.readChannels();
    ASSERT_TRUE(channels);
    EXPECT_EQ(channels->size(), 4u);
    EXPECT_EQ((*channels)[3].size(), 256u);
    EXPECT_EQ(all.inkList.size(), 4u);
    EXPECT_TRUE(all.quadCurveCopy.empty());
    cut.quadCurveCopy.pop_back();
    const auto uncut = cut.quadCurveCopy;
    // Three of the four channels are still complete in cut, yet none may be consumed and no marker
    // added.
    EXPECT_FALSE(cut.readChannels());
    EXPECT_EQ(cut.quadCurveCopy, uncut);
    EXPECT_TRUE(cut.inkList.empty());
}

// ---- writer ----

QuadDataFile writerModel(size_t inks) {
    QuadDataFile q;
    q.printerInfo = kFourHeader;
    for (size_t i = 0; i < inks; ++i) q.inkList.push_back("# I" + std::to_string(i) + " Curve");
    return q;
}

std::vector<std::vector<double>> curves(size_t count, size_t length = 256, double value = 0) {
    return std::vector<std::vector<double>>(count, std::vector<double>(length, value));
}

struct ProblemCase {
    const char* name;
    QuadDataFile model;
    std::vector<std::vector<double>> curves;
    QuadCurveProblem::Case kind;
    std::string title, message, advice;
};

TEST(QuadDataFileWriter, RefusesCurvesThatDoNotFitTheMarkers) {
    // Sets one value to 1, the smallest whole number that is not written as 0, which is enough for
    // a channel to count as inked.
    auto withInk = [](std::vector<std::vector<double>> c, std::initializer_list<size_t> inked) {
        for (size_t i : inked) c[i][10] = 1;
        return c;
    };
    auto shortOne = curves(4);
    shortOne[2].resize(255);
    // The channel name in the message comes from the marker, so changing this one makes the short
    // channel appear as LC.
    auto labelled = writerModel(4);
    labelled.inkList[2] = "# LC Curve";
    // In the extra-channel cases only inked channels count as lost: with channel 7 inked and 6
    // empty the message says 1 channel, with both inked it says 2 channels.
    const std::vector<ProblemCase> cases = {
        {"no inks",
         QuadDataFile(),
         {},
         QuadCurveProblem::Case::noInkChannels,
         "No Ink Channels",
         "The curve lists no ink channels, so there is nothing to write.",
         "Load a curve for this printer, then save again."},
        {"missing", writerModel(8), curves(7), QuadCurveProblem::Case::missingChannels, "Curve Is Missing Channels",
         "The file header lists 8 ink channels but the curve has only 7.",
         "Rebuild the curve for this printer, then save again."},
        {"short", labelled, shortOne, QuadCurveProblem::Case::shortChannel, "Curve Is Incomplete",
         "The LC channel has 255 values; a .quad needs 256.", "Rebuild the curve for this printer, then save again."},
        {"one inked extra", writerModel(6), withInk(curves(8), {7}), QuadCurveProblem::Case::extraInkedChannels,
         "Ink Channels Would Be Lost",
         "This curve has 8 ink channels but the file header lists 6: 1 channel with ink would be dropped.",
         "Choose a 8-channel printer setup, or empty the extra channels, then save again."},
        {"two inked extras", writerModel(6), withInk(curves(8), {6, 7}), QuadCurveProblem::Case::extraInkedChannels,
         "Ink Channels Would Be Lost",
         "This curve has 8 ink channels but the file header lists 6: 2 channels with ink would be dropped.",
         "Choose a 8-channel printer setup, or empty the extra channels, then save again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Has to throw; the failure after it is recorded only when the curves are accepted. An
            // exception of another type is not caught here and fails the test too.
            c.model.quadText(c.curves);
            ADD_FAILURE() << "accepted";
        } catch (const QuadCurveProblem& p) {
            EXPECT_EQ(p.kind(), c.kind);
            EXPECT_EQ(p.title(), c.title);
            EXPECT_EQ(p.message(), c.message);
            EXPECT_STREQ(p.what(), c.message.c_str());
            EXPECT_EQ(p.advice(), c.advice);
        }
    }
}

// These texts are checked on the objects returned by the two factory functions, without going
// through quadText. Lists of inks are joined with a comma and a space.
TEST(QuadDataFileWriter, FitterOnlyProblemsHaveTheirTexts) {
    auto unknown = QuadCurveProblem::unknownInks({"Q", "Z"});
    EXPECT_EQ(unknown.title(), "Unknown Ink Channels");
    EXPECT_EQ(unknown.message(), "The ink channels Q, Z are not the inks of any QuadToneRIP printer.");
    EXPECT_EQ(unknown.advice(), "Check the ink list of the profile the curve came from, then save again.");
    auto off = QuadCurveProblem::inksNotOnPrinter({"OR"}, {"K", "C", "M", "Y"});
    EXPECT_EQ(off.title(), "Inks Not on This Printer");
    EXPECT_EQ(off.message(),
              "This curve has ink in OR, which this QuadToneRIP printer does not have (its inks are K, C, M, Y).");
    EXPECT_EQ(off.advice(), "Select the Quad printer this curve was made for, then try again.");
}

// Keeps the empty piece after a final line feed, so "0\n" gives "0" and "", and a stray end of
// line would change the count. Carriage returns stay in the lines.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

TEST(QuadDataFileWriter, AcceptsLongAndInklessExtraChannels) {
    auto q = writerModel(6);
    // Eight curves are given for six markers, which is accepted because the two extras carry no
    // ink as written: 0.99 truncates to 0 and NaN becomes 0. The first channel gets 44 values of 7
    // beyond its 256, and these must not be written.
    auto c = curves(8, 256, -1);
    c[0].resize(300, 7);
    c[6].assign(256, 0.99);
    c[7].assign(256, kNaN);
    auto result = q.quadText(c);
    auto lines = textLines(result.text);
    // Empty notes still produce one "# " line, so the first marker is at index 2 and the first
    // value at index 3.
    EXPECT_EQ(lines.size(), 2u + 6u * 257u);
    EXPECT_EQ(lines[2], "# I0 Curve");
    EXPECT_EQ(lines[3 + 255], "0");
    EXPECT_EQ(lines[3 + 256], "# I1 Curve");
}

// Collects log messages for as long as it lives. The sink holds a pointer to this object, so the
// destructor has to take it out before the members go away; it leaves an empty sink rather than
// restoring an earlier one. Only one should exist at a time.
struct CapturedLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    CapturedLog() {
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view message) {
            std::lock_guard lock(mutex);
            lines.emplace_back(message);
        });
    }
    ~CapturedLog() { SystemLog::setSink({}); }
};

TEST(QuadDataFileWriter, ConvertsValuesAndCountsTheCappedOnes) {
    struct Case {
        double value;
        const char* written;
        bool capped;
    };
    // Capped is narrower than changed. 65535.5 truncates to 65535 and is not counted, 65536 is;
    // negatives, minus infinity included, become 0 silently, while NaN also becomes 0 but is
    // counted.
    const std::vector<Case> cases = {
        {65535.5, "65535", false}, {65536, "65535", true}, {-3, "0", false},  {kNaN, "0", true},
        {kInf, "65535", true},     {12.7, "12", false},    {0.9, "0", false}, {-kInf, "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CapturedLog log;
        auto q = writerModel(1);
        auto curve = curves(1);
        curve[0][0] = c.value;
        auto result = q.quadText(curve);
        EXPECT_EQ(textLines(result.text)[3], c.written);
        EXPECT_EQ(result.cappedCount, c.capped ? 1 : 0);
        // The other 255 values are 0, so the curve has ink exactly when the tested value is
        // written as something other than "0".
        EXPECT_EQ(curveHasInk(curve[0]), std::string(c.written) != "0");
        if (c.capped) {
            EXPECT_THAT(log.lines, ::testing::ElementsAre("[QuadDataFile] capped 1 curve value(s) that do not fit a "
                                                          ".quad (not a number, or 65536 and above) to 0 or 65535"));
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
    // A channel full of capped values must give one log line with the total, not a line for each
    // value.
    CapturedLog log;
    auto many = curves(1, 256, 70000);
    writerModel(1).quadText(many);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], ::testing::HasSubstr("capped 256 curve"));
}

TEST(QuadDataFileWriter, WritesHeaderNotesAndNoLineEndAtTheEnd) {
    auto q = writerModel(1);
    q.printerInfo = "";
    q.quadNotes = "first\nsecond";
    auto text = q.quadText(curves(1)).text;
    auto lines = textLines(text);
    // An empty printerInfo still takes up the first line, so the notes always start on the second.
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "# first");
    EXPECT_EQ(lines[2], "# second");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.back(), '\n');

    // Missing notes are replaced by a default line, while notes that are present but empty give a
    // bare "# ".
    q.quadNotes = std::nullopt;
    EXPECT_EQ(textLines(q.quadText(curves(1)).text)[1], "# Tenebrine Palomir-DN v3");
    q.quadNotes = "";
    EXPECT_EQ(textLines(q.quadText(curves(1)).text)[1], "# ");

    // A notes line that is a comment already is written as it stands, so a lone "#" stays one.
    q.quadNotes = "#\n## section\nplain";
    const auto written = textLines(q.quadText(curves(1)).text);
    EXPECT_EQ(std::vector<std::string>(written.begin() + 1, written.begin() + 4),
              (std::vector<std::string>{"#", "## section", "# plain"}));
    // A lone "#" lacks the space that loading strips, so it is kept as "#" in the notes and must
    // come back without a second hash sign.
    auto read = loadedQuad(quadLines(kFourHeader, kFourInks, {"#", "# words"}));
    EXPECT_EQ(textLines(read.quadText(*read.outputQuadCurveArray).text)[1], "#");
}

TEST(QuadDataFileWriter, WholeNumberFileRoundTrips) {
    // Binary mode keeps the bytes as they are, so the comparison at the end also covers line ends.
    // A file that cannot be opened gives an empty string and stops at the assertion below.
    std::ifstream in(std::string(PALOMIR_SOURCE_DIR) + "/core/quad/testdata/roundtrip.quad", std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(original.empty());
    auto lines = splitLines(original);
    auto q = loadedQuad(lines);
    ASSERT_TRUE(q.outputQuadCurveArray);
    auto written = q.quadText(*q.outputQuadCurveArray).text;
    // The fixture ends with a trailing comment line and a final line feed, which are not written back.
    auto end = original.find("\n# trailing");
    ASSERT_NE(end, std::string::npos);
    // The cut falls before the line feed, matching a writer that puts none after the last value.
    // The match can be exact only because the fixture holds whole numbers; the writer would
    // truncate fractions.
    EXPECT_EQ(written, original.substr(0, end));
}

}  // namespace
}  // namespace palomir
