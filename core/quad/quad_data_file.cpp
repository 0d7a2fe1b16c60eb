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
constexpr int kMaxCommentLines = 251;

QuadInkSet makeSet(std::vector<std::string> inks) {
    QuadInkSet set;
    set.headerLine = "## QuadToneRIP " + joinedText(inks, ",");
    set.inks = std::move(inks);
    return set;
}

const QuadInkSet* inkSetForHeader(std::string_view line) {
    for (const auto& set : knownQuadInkSets())
        if (set.headerLine == line) return &set;
    return nullptr;
}

bool isFirstChannelMarker(const std::string& line) {
    for (const auto& m : quadFirstChannelMarkers())
        if (m == line) return true;
    return false;
}

// The comment line without its leading "# ". Only a leading pair is a comment marker;
// "# " inside the text belongs to the note.
std::string_view noteLine(std::string_view line) {
    if (line.size() >= 2 && line[0] == '#' && line[1] == ' ') line.remove_prefix(2);
    return line;
}

}  // namespace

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

const std::vector<std::string>& quadFirstChannelMarkers() {
    static const std::vector<std::string> markers = {"# K Curve", "K Curve",    "MK Curve",   "# K curve",
                                                     "# K CURVE", "# MK Curve", "# MK curve", "# MK CURVE"};
    return markers;
}

std::optional<double> parseQuadValue(std::string_view line) {
    NumberParseOptions options;
    options.requireWholeField = true;
    options.allowInfNan = true;
    options.skipLeadingSpace = false;
    if (line.empty()) return std::nullopt;
    return parseDouble(line, options);
}

std::uint16_t quadValueUInt16(double value) {
    if (std::isnan(value) || value < 0) return 0;
    if (value >= 65535) return 65535;
    return static_cast<std::uint16_t>(value);
}

bool quadValueIsCapped(double value) { return std::isnan(value) || value >= 65536; }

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

int QuadDataFile::headerChannelCount() const {
    if (rawQuadData.empty()) return 0;
    const auto* set = inkSetForHeader(rawQuadData.front());
    return set ? static_cast<int>(set->inks.size()) : 0;
}

std::optional<QuadDataFile::HeaderBlock> QuadDataFile::scanHeaderBlock(size_t& pos) const {
    const auto& lines = quadCurveCopy;
    if (pos >= lines.size()) return std::nullopt;
    HeaderBlock block;
    block.header = lines[pos++];
    int taken = 0;
    while (taken < kMaxCommentLines) {
        if (pos >= lines.size()) return std::nullopt;  // no channel follows
        if (isFirstChannelMarker(lines[pos])) break;
        if (taken) block.notes += '\n';
        block.notes += noteLine(lines[pos++]);
        ++taken;
    }
    return block;
}

std::optional<QuadDataFile::Channel> QuadDataFile::scanChannel(size_t& pos) const {
    const auto& lines = quadCurveCopy;
    if (pos >= lines.size() || lines.size() - pos < 1 + kValuesPerChannel) return std::nullopt;
    Channel channel;
    channel.marker = lines[pos];
    auto first = parseQuadValue(lines[pos + 1]);
    if (!first) return std::nullopt;
    channel.values.reserve(kValuesPerChannel);
    channel.values.push_back(*first);
    for (int i = 2; i <= kValuesPerChannel; ++i) channel.values.push_back(parseQuadValue(lines[pos + i]).value_or(0.0));
    pos += 1 + kValuesPerChannel;
    return channel;
}

std::optional<std::vector<QuadDataFile::Channel>> QuadDataFile::scanChannels(size_t& pos) const {
    int count = headerChannelCount();
    std::vector<Channel> channels;
    channels.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto channel = scanChannel(pos);
        if (!channel) return std::nullopt;
        channels.push_back(std::move(*channel));
    }
    return channels;
}

void QuadDataFile::dropConsumed(size_t count) {
    quadCurveCopy.erase(quadCurveCopy.begin(), quadCurveCopy.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<std::string> QuadDataFile::readHeaderBlock() {
    size_t pos = 0;
    auto block = scanHeaderBlock(pos);
    if (!block) return std::nullopt;
    dropConsumed(pos);
    quadNotes = std::move(block->notes);
    return std::move(block->header);
}

std::optional<std::vector<double>> QuadDataFile::readChannel() {
    size_t pos = 0;
    auto channel = scanChannel(pos);
    if (!channel) return std::nullopt;
    dropConsumed(pos);
    inkList.push_back(std::move(channel->marker));
    return std::move(channel->values);
}

std::optional<QuadDataFile::Curves> QuadDataFile::readChannels() {
    size_t pos = 0;
    auto channels = scanChannels(pos);
    if (!channels) return std::nullopt;
    dropConsumed(pos);
    Curves curves;
    for (auto& c : *channels) {
        inkList.push_back(std::move(c.marker));
        curves.push_back(std::move(c.values));
    }
    return curves;
}

void QuadDataFile::load(const std::vector<std::string>& lines) {
    quadCurveCopy = lines;
    if (!hasQuadHeader()) return;
    // Read through a cursor and commit only when the whole body is there.
    size_t pos = 0;
    auto block = scanHeaderBlock(pos);
    if (!block) return;
    auto channels = scanChannels(pos);
    if (!channels) return;

    numInks = headerChannelCount();
    printerInfo = std::move(block->header);
    quadNotes = std::move(block->notes);
    Curves curves;
    curves.reserve(channels->size());
    for (auto& c : *channels) {
        inkList.push_back(std::move(c.marker));
        curves.push_back(std::move(c.values));
    }
    inputQuadCurveArray = curves;
    outputQuadCurveArray = std::move(curves);
    dropConsumed(pos);
}

QuadTextResult QuadDataFile::quadText(const Curves& curves) const {
    const size_t inkCount = inkList.size();
    if (inkCount == 0) throw QuadCurveProblem::noInkChannels();
    if (curves.size() < inkCount)
        throw QuadCurveProblem::missingChannels(static_cast<int>(inkCount), static_cast<int>(curves.size()));
    for (size_t i = 0; i < inkCount; ++i)
        if (curves[i].size() < kValuesPerChannel)
            throw QuadCurveProblem::shortChannel(quadInkName(inkList[i]), static_cast<int>(curves[i].size()));
    int inked = 0;
    for (size_t i = inkCount; i < curves.size(); ++i)
        if (curveHasInk(curves[i])) ++inked;
    if (inked > 0)
        throw QuadCurveProblem::extraInkedChannels(static_cast<int>(curves.size()), static_cast<int>(inkCount), inked);

    QuadTextResult result;
    std::string& text = result.text;
    text.reserve(printerInfo.size() + 64 + inkCount * (16 + kValuesPerChannel * 6));
    text += printerInfo;
    text += '\n';
    if (!quadNotes) {
        text += "# Tenebrine Palomir-DN v3";
    } else {
        text += "# ";
        for (char c : *quadNotes) {
            text += c;
            if (c == '\n') text += "# ";
        }
    }
    char buf[8];
    for (size_t i = 0; i < inkCount; ++i) {
        text += '\n';
        text += inkList[i];
        for (int k = 0; k < kValuesPerChannel; ++k) {
            double v = curves[i][static_cast<size_t>(k)];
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
