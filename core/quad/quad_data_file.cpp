/*
 * Reads .quad lines into one curve per ink and turns curves back into .quad text. The header line
 * selects a known ink set, which fixes how many channels follow and in what order. load() runs one
 * Scanner over the whole body and fills notes, inks and curves only once every channel was read.
 * readHeaderBlock, followed by readChannel or readChannels, does the same in pieces, each cutting
 * what it used from the front of quadCurveCopy. inkList holds whole marker lines, not bare ink
 * names, so quadText can write them back as they stood.
 */
#include "core/quad/quad_data_file.h"

#include <charconv>
#include <cmath>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

constexpr int kValuesPerChannel = 256;

QuadInkSet makeSet(std::vector<std::string> inks) {
    QuadInkSet set;
    // The header is joined before the inks are moved away on the next line; in the other order it
    // would list none. K, C, M and Y give "## QuadToneRIP K,C,M,Y".
    set.headerLine = "## QuadToneRIP " + joinedText(inks, ",");
    set.inks = std::move(inks);
    return set;
}

// The whole line must match, so an added space or another ink order finds nothing. The pointer
// leads into the static list and stays valid until the program ends.
const QuadInkSet* inkSetForHeader(std::string_view line) {
    for (const auto& set : knownQuadInkSets())
        if (set.headerLine == line) return &set;
    return nullptr;
}

// The comment line without its leading "# ". Only a leading pair is a comment marker;
// "# " inside the text belongs to the note.
std::string_view noteLine(std::string_view line) {
    if (line.size() >= 2 && line[0] == '#' && line[1] == ' ') line.remove_prefix(2);
    return line;
}

}  // namespace

// This list decides both which headers can be read and which ink names markerInk accepts, so a new
// set widens both.
const std::vector<QuadInkSet>& knownQuadInkSets() {
    static const std::vector<QuadInkSet> sets = {
        makeSet({"K", "C", "M", "Y"}),
        makeSet({"K", "C", "M", "Y", "LC", "LM"}),
        makeSet({"K", "C", "M", "Y", "LC", "LM", "LK"}),
        makeSet({"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"}),
        makeSet({"K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "OR", "GR"}),
        makeSet({"K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "V", "MK"}),
        makeSet({"MK", "C", "M", "Y", "R", "B", "PK", "GL"}),
        makeSet({"MK", "C", "M", "Y", "R", "OR", "PK", "GL"}),
    };
    return sets;
}

// Compared as whole lines with case counting. Other spellings are left to markerInk, which ignores
// case.
const std::vector<std::string>& quadFirstChannelMarkers() {
    static const std::vector<std::string> markers = {"# K Curve", "K Curve",    "MK Curve",   "# K curve",
                                                     "# K CURVE", "# MK Curve", "# MK curve", "# MK CURVE"};
    return markers;
}

std::optional<double> parseQuadValue(std::string_view line) {
    NumberParseOptions options;
    // The whole line has to be a number, so "12 K" and " 12" are not values. Infinity and NaN do
    // parse, which lets the channel reader meet them as values and reject them by range instead of
    // taking them for text.
    options.requireWholeField = true;
    options.allowInfNan = true;
    options.skipLeadingSpace = false;
    if (line.empty()) return std::nullopt;
    return parseDouble(line, options);
}

// NaN and out-of-range values are settled before the cast, which would be undefined for them. In
// between the fraction is cut off, not rounded: 99.9 gives 99.
std::uint16_t quadValueUInt16(double value) {
    if (std::isnan(value) || value < 0) return 0;
    if (value >= 65535) return 65535;
    return static_cast<std::uint16_t>(value);
}

// The limit is 65536, not 65535, because 65535.7 is merely cut to 65535 like any other fraction
// and need not be reported.
bool quadValueIsCapped(double value) { return std::isnan(value) || value >= 65536; }

// The threshold is 1 because anything smaller is written as 0; a channel that peaks at 0.9 would
// print nothing. NaN fails the comparison and also counts as no ink, in line with its being
// written as 0.
bool curveHasInk(const std::vector<double>& curve) {
    for (double v : curve)
        if (v >= 1) return true;
    return false;
}

void logCappedQuadValues(int count) {
    SystemLog::write(LogLevel::defaultLevel, "quad",
                     "[QuadDataFile] capped " + std::to_string(count) +
                         " curve value(s) that do not fit a .quad (not a number, or 65536 and above) to 0 or 65535");
}

bool QuadDataFile::hasQuadHeader() const { return headerChannelCount() > 0; }

// Zero stands for both an empty file and a header that names no known set, which is what
// hasQuadHeader relies on.
int QuadDataFile::headerChannelCount() const {
    if (rawQuadData.empty()) return 0;
    const auto* set = inkSetForHeader(rawQuadData.front());
    return set ? static_cast<int>(set->inks.size()) : 0;
}

namespace {

std::string lineName(std::size_t index) { return "Line " + formatGroupedInteger(static_cast<long long>(index + 1)); }

bool isBlank(std::string_view line) { return trimAscii(line, kAsciiBlanks).empty(); }

bool isComment(std::string_view line) { return !line.empty() && line.front() == '#'; }

// The ink a channel marker names: "# LC Curve", "#LC curve", "LC Curve" give "LC"; a line
// that names no QuadToneRIP ink this way gives nothing.
std::optional<std::string> markerInk(std::string_view line) {
    // Strips hashes and blanks together, so "#LC curve" and "## LC Curve" both begin at "LC". What
    // follows the first word must be "curve" alone: "K curve for matte paper" is a note, not a
    // marker.
    line = trimAsciiStart(line, "# \t");
    const std::size_t end = line.find_first_of(" \t");
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    const std::string ink = asciiUpperCased(line.substr(0, end));
    if (asciiUpperCased(trimAscii(line.substr(end), kAsciiBlanks)) != "CURVE") return std::nullopt;
    for (const auto& set : knownQuadInkSets())
        for (const auto& known : set.inks)
            if (known == ink) return ink;
    return std::nullopt;
}

}  // namespace

// Reads a .quad as QuadToneRIP does: the header's inks, then 256 values for each ink in
// header order, every "#" line a comment wherever it stands. The marker of a channel is the
// comment that names it (the legacy exact first markers for the first channel, as the
// comment block ended there before), else the line just before its values, else one made
// for the header's ink. Other comments join the notes.
class QuadDataFile::Scanner {
public:
    // Keeps a reference to the lines, so the vector must outlive the scanner and must not be
    // changed while it reads. pos is the first line still to be read.
    Scanner(const std::vector<std::string>& lines, std::size_t pos) : lines_(lines), pos_(pos) {}

    std::size_t position() const { return pos_; }
    std::vector<std::string> notes;
    std::vector<std::string> notices;

    // The ink set a header line names; throws when it names none.
    static const QuadInkSet& header(const std::string& line) {
        if (const auto* set = inkSetForHeader(line)) return *set;
        // Separates a real header with unfamiliar inks from a file that has no such header, so the
        // user learns which of the two it is.
        if (line.rfind("## QuadToneRIP", 0) == 0)
            throw QuadReadError("Its first line, \u201c" + line + "\u201d, names no ink set QuadToneRIP knows.");
        throw QuadReadError(
            "Its first line is not a \u201c## QuadToneRIP\u201d header naming the printer\u2019s inks.");
    }

    // The lines before the next value: the run a marker is taken from.
    std::vector<std::size_t> runBeforeValues() {
        // Collects the indexes of the lines that are not blank, up to the first number, and leaves
        // pos_ on that number for channel() to read. Plain text such as "K Curve" is collected
        // too, since a marker need not start with a hash. If no number follows, pos_ ends at
        // lines_.size().
        std::vector<std::size_t> run;
        while (pos_ < lines_.size()) {
            const std::string& line = lines_[pos_];
            if (!isBlank(line)) {
                if (!isComment(line) && parseQuadValue(line)) break;
                run.push_back(pos_);
            }
            ++pos_;
        }
        return run;
    }

    // The first channel's run: notes up to its marker. The comment block used to end only at
    // an exact first marker, or after 251 lines; files that read that way read the same.
    std::optional<std::size_t> firstMarker(const std::vector<std::size_t>& run) const {
        // An exact marker wins over a later line that merely names an ink. The result is an index
        // into run, not a line number; callers go through run[k] to reach the line.
        for (std::size_t k = 0; k < run.size() && k < 251; ++k)
            for (const auto& m : quadFirstChannelMarkers())
                if (lines_[run[k]] == m) return k;
        if (run.size() == 252) return 251;
        return lastNaming(run);
    }

    std::optional<std::size_t> laterMarker(const std::vector<std::size_t>& run) const {
        // A line naming any known ink is preferred, even one that is not the expected ink;
        // channel() reports that difference. An empty run, where values follow directly on the
        // previous channel, has no marker at all.
        if (auto named = lastNaming(run)) return named;
        if (!run.empty()) return run.size() - 1;
        return std::nullopt;
    }

    void takeAsNotes(const std::vector<std::size_t>& run, std::size_t from, std::size_t to) {
        // Takes the half-open range from..to of the run, so passing the marker's index as the end
        // leaves the marker itself out of the notes.
        for (std::size_t k = from; k < to && k < run.size(); ++k) notes.emplace_back(noteLine(lines_[run[k]]));
    }

    // Reads one channel in two steps: the run of lines before the values supplies marker and
    // notes, then 256 values are taken. It leaves pos_ just after the last value, so comments that
    // follow fall into the next channel's run.
    Channel channel(const std::string& ink, bool first) {
        const auto run = runBeforeValues();
        Channel channel;
        const auto at = first ? firstMarker(run) : laterMarker(run);
        if (at) {
            takeAsNotes(run, 0, *at);
            // Lines between the marker and the first value are kept as notes as well, after those
            // that stood before the marker.
            takeAsNotes(run, *at + 1, run.size());
            channel.marker = lines_[run[*at]];
            // The header's order decides whose values these are, so a marker for another ink gives
            // only a notice. A marker that names no ink at all passes without one.
            if (auto named = markerInk(channel.marker); named && *named != ink)
                notices.push_back(lineName(run[*at]) + " marks the " + *named + " curve where the header lists " + ink +
                                  "; its values are read as " + ink +
                                  ", in the header\u2019s order, as QuadToneRIP "
                                  "reads them.");
        } else {
            takeAsNotes(run, 0, run.size());
            channel.marker = "# " + ink + " Curve";
        }
        channel.values.reserve(kValuesPerChannel);
        // Blank lines and comments do not count towards the 256, so a comment in the middle of a
        // channel does not shift its values.
        while (channel.values.size() < kValuesPerChannel && pos_ < lines_.size()) {
            const std::string& line = lines_[pos_];
            if (isComment(line)) {
                notes.emplace_back(noteLine(line));
            } else if (!isBlank(line)) {
                // Past the first value, a line that is neither blank, comment nor number counts as
                // a 0 and takes one of the 256 places.
                const double value = parseQuadValue(line).value_or(0.0);
                // Written as a negated range test so that NaN, which fails every comparison, is
                // refused along with negative and too large values.
                if (!(value >= 0 && value <= 65535))
                    throw QuadReadError(lineName(pos_) + " holds the value " + line +
                                        ", outside the 0 to 65535 of a .quad curve.");
                channel.values.push_back(value);
            }
            ++pos_;
        }
        // The loop can also end because the lines ran out; a short channel is refused rather than
        // padded.
        if (channel.values.size() < kValuesPerChannel)
            throw QuadReadError("The " + ink + " channel has " + std::to_string(channel.values.size()) +
                                " values; a .quad needs 256.");
        return channel;
    }

private:
    std::optional<std::size_t> lastNaming(const std::vector<std::size_t>& run) const {
        // Searches backwards, so with several naming lines the one nearest the values wins.
        // Testing k-- before the body lets the unsigned index run down to 0 and handles an empty
        // run.
        for (std::size_t k = run.size(); k-- > 0;)
            if (markerInk(lines_[run[k]])) return k;
        return std::nullopt;
    }

    const std::vector<std::string>& lines_;
    std::size_t pos_;
};

std::optional<QuadDataFile::HeaderBlock> QuadDataFile::scanHeaderBlock(size_t& pos) const {
    const std::vector<std::string>& lines = quadCurveCopy;
    if (pos >= lines.size()) return std::nullopt;
    // Starts behind the header line, which is kept separately in block.header and must not end up
    // in the notes.
    Scanner scanner(lines, pos + 1);
    HeaderBlock block;
    block.header = lines[pos];
    const std::size_t start = pos + 1;
    const auto run = scanner.runBeforeValues();
    if (scanner.position() >= lines.size()) return std::nullopt;  // no channel follows
    const auto at = scanner.firstMarker(run);
    scanner.takeAsNotes(run, 0, at ? *at : run.size());
    block.notes = joinedText(scanner.notes, "\n");
    // Stops on the marker, not behind it, so that the next channel read finds it in its own run.
    // Without a marker all lines up to the last collected one went into the notes, and reading
    // goes on after them. pos is changed only on success.
    pos = at ? run[*at] : (run.empty() ? start : run.back() + 1);
    return block;
}

std::optional<QuadDataFile::Channel> QuadDataFile::scanChannel(size_t& pos, std::size_t index, bool first) const {
    const auto* set = rawQuadData.empty() ? nullptr : inkSetForHeader(rawQuadData.front());
    // An index beyond the header's inks, or an unknown header, gives an empty name; the values are
    // read all the same, since the name only serves markers and messages.
    const std::string ink = set && index < set->inks.size() ? set->inks[index] : "";
    Scanner scanner(quadCurveCopy, pos);
    try {
        Channel channel = scanner.channel(ink, first);
        // pos moves only after a complete channel. On a failure it keeps its old value, and the
        // caller can leave quadCurveCopy untouched.
        pos = scanner.position();
        return channel;
    } catch (const QuadReadError&) {
        return std::nullopt;
    }
}

// Removes lines from the front, so positions found earlier no longer fit afterwards. count must
// not exceed the number of lines left.
void QuadDataFile::dropConsumed(size_t count) {
    quadCurveCopy.erase(quadCurveCopy.begin(), quadCurveCopy.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<std::string> QuadDataFile::readHeaderBlock() {
    size_t pos = 0;
    auto block = scanHeaderBlock(pos);
    if (!block) return std::nullopt;
    // Cuts the header and its notes but leaves the first marker at the front, where readChannel
    // and readChannels expect to begin.
    dropConsumed(pos);
    quadNotes = std::move(block->notes);
    return std::move(block->header);
}

std::optional<std::vector<double>> QuadDataFile::readChannel() {
    size_t pos = 0;
    // The number of inks already read tells which header ink is next: with two markers in inkList
    // this call reads the third channel. The push_back below is what moves the count on.
    auto channel = scanChannel(pos, inkList.size(), false);
    if (!channel) return std::nullopt;
    dropConsumed(pos);
    inkList.push_back(std::move(channel->marker));
    return std::move(channel->values);
}

std::optional<QuadDataFile::Curves> QuadDataFile::readChannels() {
    size_t pos = 0;
    std::vector<Channel> channels;
    for (int i = 0; i < headerChannelCount(); ++i) {
        auto channel = scanChannel(pos, static_cast<std::size_t>(i), false);
        // Giving up here, before anything is dropped or added to inkList, means that a body with
        // one bad channel changes nothing.
        if (!channel) return std::nullopt;
        channels.push_back(std::move(*channel));
    }
    dropConsumed(pos);
    Curves curves;
    for (auto& c : channels) {
        inkList.push_back(std::move(c.marker));
        curves.push_back(std::move(c.values));
    }
    return curves;
}

void QuadDataFile::load(const std::vector<std::string>& lines) {
    quadCurveCopy = lines;
    readNotices.clear();
    // Read through a cursor and commit only when the whole body is there.
    Scanner scanner(lines, 1);
    std::vector<Channel> channels;
    try {
        if (rawQuadData.empty() || lines.empty()) throw QuadReadError("The file is empty.");
        const QuadInkSet& set = Scanner::header(rawQuadData.front());
        // Only the first channel uses the special first-marker rules, because the file's comment
        // block stands in front of it.
        for (std::size_t i = 0; i < set.inks.size(); ++i) channels.push_back(scanner.channel(set.inks[i], i == 0));
    } catch (const QuadReadError& error) {
        // On this path the notes, inks and curves keep their earlier values; readProblem is what
        // tells the caller that the load failed.
        readProblem = error.what();
        return;
    }
    readProblem.reset();
    readNotices = std::move(scanner.notices);
    numInks = headerChannelCount();
    printerInfo = lines.front();
    quadNotes = joinedText(scanner.notes, "\n");
    Curves curves;
    curves.reserve(channels.size());
    for (auto& c : channels) {
        inkList.push_back(std::move(c.marker));
        curves.push_back(std::move(c.values));
    }
    // Input and output start out as equal but separate copies, so changing one leaves the other as
    // it was read.
    inputQuadCurveArray = curves;
    outputQuadCurveArray = std::move(curves);
    dropConsumed(scanner.position());
}

// Checks everything before it builds any text, and throws a QuadCurveProblem for a set that does
// not fit. The checks run in order: each later one relies on there being inks and at least one
// curve for each of them.
QuadTextResult QuadDataFile::quadText(const Curves& curves) const {
    const size_t inkCount = inkList.size();
    if (inkCount == 0) throw QuadCurveProblem::noInkChannels();
    if (curves.size() < inkCount)
        throw QuadCurveProblem::missingChannels(static_cast<int>(inkCount), static_cast<int>(curves.size()));
    for (size_t i = 0; i < inkCount; ++i)
        if (curves[i].size() < kValuesPerChannel)
            throw QuadCurveProblem::shortChannel(quadInkName(inkList[i]), static_cast<int>(curves[i].size()));
    int inked = 0;
    // Curves beyond the ink list have no place in the file. Empty ones are dropped without a word,
    // but one with ink stops the save, as the print would lose that ink.
    for (size_t i = inkCount; i < curves.size(); ++i)
        if (curveHasInk(curves[i])) ++inked;
    if (inked > 0)
        throw QuadCurveProblem::extraInkedChannels(static_cast<int>(curves.size()), static_cast<int>(inkCount), inked);

    QuadTextResult result;
    std::string& text = result.text;
    // Six bytes for each value cover five digits and a line break; 16 allows for a marker line.
    text.reserve(printerInfo.size() + 64 + inkCount * (16 + kValuesPerChannel * 6));
    text += printerInfo;
    text += '\n';
    if (!quadNotes) {
        text += "# Tenebrine Palomir-DN v3";
    } else {
        // Each notes line a comment line; one that is a comment already keeps its own hash.
        bool lineStart = true;
        // Runs one step past the end so that an empty last line still gets its hash: "a\n#b\n"
        // becomes "# a\n#b\n# ", and empty notes become a single "# ".
        for (std::size_t k = 0; k <= quadNotes->size(); ++k) {
            if (lineStart && !(k < quadNotes->size() && (*quadNotes)[k] == '#')) text += "# ";
            if (k == quadNotes->size()) break;
            const char c = (*quadNotes)[k];
            text += c;
            lineStart = c == '\n';
        }
    }
    // The largest value, 65535, has five digits, so the conversion always fits and its error code
    // can be ignored.
    char buf[8];
    for (size_t i = 0; i < inkCount; ++i) {
        // Line breaks are written before each marker and value, not after, so the text ends on the
        // last value without a trailing one.
        text += '\n';
        text += inkList[i];
        for (int k = 0; k < kValuesPerChannel; ++k) {
            double v = curves[i][static_cast<size_t>(k)];
            // Counts the values that were forced into range, so the caller can see them in the
            // result; the log gets one line for the whole curve set.
            if (quadValueIsCapped(v)) ++result.cappedCount;
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, quadValueUInt16(v));
            (void)ec;
            text += '\n';
            text.append(buf, end);
        }
    }
    if (result.cappedCount > 0) logCappedQuadValues(result.cappedCount);
    return result;
}

}  // namespace palomir
