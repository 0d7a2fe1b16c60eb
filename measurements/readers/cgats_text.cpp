/*
 * Turns the lines of a CGATS-style text file into Lab readings, or into a sentence saying why that
 * cannot be done. Lines are cut into fields at tabs or by forEachBlankField, keywords collects the
 * header values, and readBlockLines finds and checks the data lines, with readBlock adding their
 * fields. The column finders settle where XYZ or spectral values lie, their results fit into a
 * ReadingColumns, and labOfRow reads a row through it, handing spectra to labOfSpectrum. Nothing
 * is kept between calls: state travels in arguments and results, and beside a set refusal the rest
 * of a result may be partial.
 */
#include "measurements/readers/cgats_text.h"

#include <algorithm>
#include <cmath>

#include "core/colour/colour_conversions.h"
#include "core/colour/spectrum_to_xyz.h"
#include "measurements/text_fields.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"

namespace palomir::cgats {

using measurement_text::startsWith;

namespace {

// The carriage return counts as a blank, so lines that still carry one from a CRLF ending split
// and trim the same as others.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimBlanks(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string lineName(size_t index) { return "Line " + std::to_string(index + 1); }

std::string quotedText(std::string_view text) {
    constexpr size_t limit = 40;
    // The limit counts graphemes, not bytes, so the cut never falls inside a character. The
    // pointer difference below gives a byte offset only because the clusters are views into `text`
    // itself.
    const auto clusters = graphemes(text);
    if (clusters.size() <= limit) return "\u201C" + std::string(text) + "\u201D";
    return "\u201C" + std::string(text.substr(0, size_t(clusters[limit].data() - text.data()))) + "\u2026\u201D";
}

// The first blank-separated field alone, without splitting the rest of the line.
std::string_view firstField(std::string_view line) {
    // Quotes and "#" get no special treatment here, which is enough for spotting the BEGIN_DATA
    // and END_DATA markers.
    size_t begin = 0;
    while (begin < line.size() && isBlank(line[begin])) ++begin;
    size_t end = begin;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return line.substr(begin, end - begin);
}

}  // namespace

namespace {

// Hands each field of the line by the blanks rule to `take`, in order.
template <class Take>
void forEachBlankField(std::string_view line, Take&& take) {
    // Ordinary characters, nearly all of a field, are passed by one look each.
    auto ordinary = [](char c) { return !isBlank(c) && c != '"'; };
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && isBlank(line[i])) ++i;
        // "#" is looked for only where a field would start, so "x#y" stays one field while "x #y"
        // ends after "x".
        if (i >= n || line[i] == '#') break;
        const size_t start = i;
        // One field may alternate between ordinary characters and quoted stretches. In pre"a
        // b"post the loop passes pre, jumps over "a b" to its closing quote, passes post, and the
        // whole is handed over as a single field.
        for (;;) {
            while (i < n && ordinary(line[i])) ++i;
            if (i >= n || line[i] != '"') break;
            // A quoted stretch, blanks and all, up to and with its closing quote.
            const size_t close = line.find('"', i + 1);
            // Without a closing quote the field runs to the end of the line, blanks included.
            i = close == std::string_view::npos ? n : close + 1;
        }
        take(line.substr(start, i - start));
    }
}

}  // namespace

size_t blankFieldCountBound(std::string_view text) {
    // Fields are parted by blanks: never more of them than blanks, and one.
    size_t blanks = 0;
    // Each comparison adds 0 or 1. Quoted blanks and comments can only lower the number of fields,
    // so the bound holds for them too: a "x y" has two blanks, giving 3, for 2 fields.
    for (const char c : text) blanks += size_t(c == ' ') + size_t(c == '\t') + size_t(c == '\r');
    return blanks + 1;
}

std::vector<std::string> fields(std::string_view line, FieldRule rule) {
    std::vector<std::string> result;
    // Tabs are not trimmed from the end, since they may mark empty cells. "a", tab, "b", tab,
    // carriage return loses the carriage return, splits into a, b and an empty field, and the
    // empty one is then dropped. Only one is dropped, so a second empty cell at the end still
    // counts.
    if (rule == FieldRule::tabs) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        result = measurement_text::splitTabs(line);
        if (result.size() > 1 && result.back().empty()) result.pop_back();
        return result;
    }
    // Counted first, so a row of many fields costs one allocation, not one per doubling.
    result.reserve(blankFieldCountBound(line));
    forEachBlankField(line, [&](std::string_view field) { result.emplace_back(field); });
    return result;
}

size_t appendBlankFields(std::string_view line, std::vector<std::string_view>& out) {
    // `out` is not cleared, so many lines can share one vector; the size before the call separates
    // this line's fields from earlier ones. The text behind `line` must outlive the views.
    const size_t before = out.size();
    forEachBlankField(line, [&](std::string_view field) { out.push_back(field); });
    return out.size() - before;
}

bool isBlankOrComment(std::string_view line) {
    auto trimmed = trimBlanks(line);
    return trimmed.empty() || trimmed.front() == '#';
}

std::string unquoted(std::string_view field) {
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one. Quotes further inside the field stay.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return std::string(field.substr(1, field.size() - 2));
    return std::string(field);
}

std::map<std::string, std::string> keywords(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> found;
    for (const auto& line : lines) {
        auto f = fields(line, FieldRule::blanks);
        if (f.empty()) continue;
        // The prefix matches BEGIN_DATA_FORMAT as well as BEGIN_DATA, so reading stops at
        // whichever comes first and no data row can be taken for a keyword.
        if (startsWith(f[0], "BEGIN_DATA")) break;
        // A line whose first field is KEYWORD is passed over, as is a word with no value after it.
        if (f.size() < 2 || f[0] == "KEYWORD") continue;
        // emplace leaves an existing entry alone, which is what makes the first occurrence win.
        found.emplace(f[0], unquoted(f[1]));
    }
    return found;
}

Block readBlock(const std::vector<std::string>& lines, const std::function<std::vector<std::string>(size_t)>& rowFields,
                const DeclaredCount& sets, size_t expectedFields, const std::string& fieldsSource) {
    Block block;
    std::vector<std::vector<std::string>> split;
    // The callback keeps the fields it counts, so each row is split only once although
    // readBlockLines asks for nothing but a number.
    auto read = readBlockLines(
        lines,
        [&](size_t i) {
            split.push_back(rowFields(i));
            return split.back().size();
        },
        sets, expectedFields, fieldsSource);
    block.refusal = std::move(read.refusal);
    block.rows.reserve(split.size());
    // readBlockLines asks for the fields in the order of its lines, so split[k] belongs to
    // read.lines[k]. The loop runs over `split` because a refusal can leave it shorter: if the
    // third of five rows has the wrong count, three rows are split while five lines are listed.
    for (size_t k = 0; k < split.size(); ++k) block.rows.push_back({read.lines[k], std::move(split[k])});
    return block;
}

BlockLines readBlockLines(const std::vector<std::string>& lines, const std::function<size_t(size_t)>& fieldCount,
                          const DeclaredCount& sets, size_t expectedFields, const std::string& fieldsSource) {
    BlockLines block;
    std::optional<size_t> begin;
    for (size_t i = 0; i < lines.size() && !begin; ++i) {
        const std::string_view first = firstField(lines[i]);
        // Both names share a prefix, so the format line has to be ruled out explicitly. `begin` is
        // the line after the marker, and setting it also ends the loop.
        if (startsWith(first, "BEGIN_DATA") && !startsWith(first, "BEGIN_DATA_FORMAT")) begin = i + 1;
    }
    if (!begin) {
        block.refusal = "The file has no BEGIN_DATA line, so its readings cannot be found.";
        return block;
    }
    if (!sets.line) {
        block.refusal = "The file does not say how many readings it holds: it has no NUMBER_OF_SETS line.";
        return block;
    }
    // A declared count of 0 passes, and a block with no rows is then accepted if END_DATA follows.
    // The line index used in the sentence exists because the check above has already returned
    // without it.
    if (!sets.value || *sets.value < 0) {
        block.refusal = lineName(*sets.line) + " gives " + quotedText(sets.text) +
                        " as NUMBER_OF_SETS, which is not a number of readings.";
        return block;
    }
    std::optional<size_t> end;
    for (size_t i = *begin; i < lines.size(); ++i) {
        if (isBlankOrComment(lines[i])) continue;
        if (firstField(lines[i]) == "END_DATA") {
            end = i;
            break;
        }
        // Blank and comment lines were skipped above, so they count neither as readings nor
        // towards the declared number.
        block.lines.push_back(i);
    }
    const auto held = int64_t(block.lines.size());
    // This comes before the END_DATA check, so a file that stops early is reported with both
    // counts. A missing END_DATA gets its own sentence only when the number of rows is right.
    if (held != *sets.value) {
        block.refusal = "The file says " + std::to_string(*sets.value) + " readings but holds " + std::to_string(held) +
                        (held < *sets.value ? "; it may be cut short." : ".");
        return block;
    }
    if (!end) {
        block.refusal = "The readings that start on line " + std::to_string(*begin + 1) +
                        " are not followed by an END_DATA line; the file may be cut short.";
        return block;
    }
    // Fields are counted only once the block is known to be complete, and the first row that
    // differs is the one named.
    for (const size_t line : block.lines) {
        const size_t count = fieldCount(line);
        if (count != expectedFields) {
            block.refusal = lineName(line) + " has " + std::to_string(count) + " fields where " + fieldsSource + " " +
                            std::to_string(expectedFields) + ".";
            return block;
        }
    }
    return block;
}

std::string notANumberSentence(const Row& row, size_t column, const std::string& columnName) {
    // A row too short to reach the column is treated like an empty cell and gets the "no value"
    // sentence.
    const std::string field(column < row.fields.size() ? trimWhiteSpaceAndNewlines(row.fields[column]) : "");
    if (field.empty()) return lineName(row.line) + " has no value in the " + columnName + " column.";
    return lineName(row.line) + " has " + quotedText(field) + " in the " + columnName +
           " column, which is not a number.";
}

std::optional<std::string> labColumnsRefusal(int64_t labL, const std::vector<std::string>& names, size_t formatLine) {
    // labOfFields reads the two columns after LAB_L by position, so only their presence is tested:
    // LAB_L at index 3 needs at least 6 names. A negative index means there is no LAB_L and
    // nothing to refuse.
    if (labL < 0 || size_t(labL) + 2 < names.size()) return std::nullopt;
    return lineName(formatLine) + " names LAB_L without the a* and b* columns that follow it.";
}

bool saysEmissive(const std::map<std::string, std::string>& keywords) {
    // The two device classes must match exactly, while any value of the instrument keyword other
    // than NO, in either case, counts as emissive.
    if (auto it = keywords.find("DEVICE_CLASS"); it != keywords.end())
        if (it->second == "DISPLAY" || it->second == "EMISINPUT") return true;
    auto it = keywords.find("INSTRUMENT_TYPE_EMISSIVE");
    return it != keywords.end() && asciiUpperCased(it->second) != "NO";
}

std::optional<std::string> measurementCondition(const std::map<std::string, std::string>& keywords) {
    // MEASUREMENT_CONDITION is tried first; a value that names no condition lets the search go on
    // to MEASUREMENT_SOURCE.
    for (const char* keyword : {"MEASUREMENT_CONDITION", "MEASUREMENT_SOURCE"}) {
        auto it = keywords.find(keyword);
        if (it == keywords.end()) continue;
        const std::string text = asciiUpperCased(it->second);
        // Named outright ("M2"), or by the filter of the instrument's illuminant.
        for (const char* condition : {"M0", "M1", "M2", "M3"}) {
            const size_t at = text.find(condition);
            if (at == std::string::npos) continue;
            // The name must not touch another letter or digit, so "M2" counts in "ISO M2" but not
            // in "M20" or "XM2". The 2 added to `at` is the length of the name.
            const bool alone = (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) &&
                               (at + 2 >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at + 2])));
            if (alone) return std::string(condition);
        }
        const size_t filter = text.find("FILTER=");
        if (filter == std::string::npos) continue;
        // 7 is the length of "FILTER=". Only the start of the value is compared, so NO and NONE
        // both give M0.
        const std::string value = text.substr(filter + 7);
        if (startsWith(value, "NO")) return "M0";
        if (startsWith(value, "D50")) return "M1";
        if (startsWith(value, "UV")) return "M2";
        if (startsWith(value, "POL")) return "M3";
    }
    return std::nullopt;
}

namespace {

std::optional<double> wavelengthAfter(std::string_view name, std::string_view prefix) {
    // A name that is nothing but the prefix is turned away here, since it has no wavelength left
    // to read. The range below keeps a numbered column that only happens to share the prefix, such
    // as NM1, from passing as a band.
    if (name.size() <= prefix.size() || !startsWithIgnoringAsciiCase(name, prefix)) return std::nullopt;
    auto value = measurement_text::readNumber(name.substr(prefix.size()));
    if (!value || *value < 100 || *value > 2000) return std::nullopt;
    return value;
}

void sortByWavelength(SpectralColumns& spectral) {
    // Sorting positions instead of the values lets columns and wavelengths be rearranged together.
    // The stable sort keeps bands of equal wavelength in file order.
    std::vector<size_t> order(spectral.columns.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return spectral.wavelengths[x] < spectral.wavelengths[y]; });
    SpectralColumns sorted;
    sorted.scale = spectral.scale;
    for (size_t i : order) {
        sorted.columns.push_back(spectral.columns[i]);
        sorted.wavelengths.push_back(spectral.wavelengths[i]);
    }
    spectral = std::move(sorted);
}

}  // namespace

SpectralColumns cgatsSpectralColumns(const std::vector<std::string>& names) {
    SpectralColumns spectral;
    for (size_t i = 0; i < names.size(); ++i) {
        std::optional<double> nm;
        for (const char* prefix : {"SPECTRAL_NM", "SPECTRAL_", "NM"})
            if (!nm) nm = wavelengthAfter(names[i], prefix);
        if (!nm) continue;
        spectral.columns.push_back(i);
        spectral.wavelengths.push_back(*nm);
    }
    // An empty layout makes labOfFields find no reading and numericColumns add no spectral
    // columns.
    if (spectral.columns.size() < 3) return {};
    sortByWavelength(spectral);
    return spectral;
}

ArgyllSpectral argyllSpectralColumns(const std::vector<std::string>& names,
                                     const std::map<std::string, std::string>& keywords) {
    ArgyllSpectral result;
    SpectralColumns& spectral = result.columns;
    for (size_t i = 0; i < names.size(); ++i) {
        auto nm = wavelengthAfter(names[i], "SPEC_");
        if (!nm) continue;
        spectral.columns.push_back(i);
        spectral.wavelengths.push_back(*nm);
    }
    if (spectral.columns.empty()) return result;
    auto number = [&](const char* keyword) -> std::optional<double> {
        auto it = keywords.find(keyword);
        if (it == keywords.end()) return std::nullopt;
        return measurement_text::readNumber(trimWhiteSpaceAndNewlines(it->second));
    };
    const auto start = number("SPECTRAL_START_NM"), end = number("SPECTRAL_END_NM"), bands = number("SPECTRAL_BANDS");
    if (start && end && bands) {
        const size_t count = spectral.columns.size();
        // At least two bands are needed because the spacing below divides by count - 1, and the
        // end must lie above the start for the wavelengths to ascend.
        if (*bands != double(count) || count < 2 || !(*end > *start)) {
            result.refusal = "The file says its spectra have " + formatGeneral(*bands) + " bands from " +
                             formatGeneral(*start) + " to " + formatGeneral(*end) + " nm, but it has " +
                             std::to_string(count) + " spectral columns.";
            return result;
        }
        // The names round the wavelengths (SPEC_383 for 383.33 nm); the keywords do not.
        for (size_t i = 0; i < count; ++i)
            spectral.wavelengths[i] = *start + (*end - *start) * double(i) / double(count - 1);
    } else {
        sortByWavelength(spectral);
    }
    const auto norm = number("SPECTRAL_NORM");
    // Without a usable SPECTRAL_NORM the values count as percent: 100 gives a scale of 0.01, so 50
    // becomes 0.5.
    spectral.scale = 1.0 / (norm && *norm > 0 ? *norm : 100.0);
    if (spectral.columns.size() < 3) {
        result.refusal =
            "The file's spectra have " + std::to_string(spectral.columns.size()) + " bands, too few to give a colour.";
    }
    return result;
}

std::optional<std::vector<size_t>> xyzColumns(const std::vector<std::string>& names) {
    std::vector<size_t> columns;
    for (const char* name : {"XYZ_X", "XYZ_Y", "XYZ_Z"}) {
        // The names must match exactly, but the three columns may stand in any order and need not
        // be adjacent.
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) return std::nullopt;
        columns.push_back(size_t(it - names.begin()));
    }
    return columns;
}

namespace {

template <class Fields>
std::optional<CIELab> labOfFields(const Fields& row, const ReadingColumns& columns,
                                  std::optional<double> (*number)(std::string_view)) {
    // A column past the end of the row gives nothing, the same as a cell that does not read, so
    // short rows are never indexed out of range.
    auto value = [&](size_t column) -> std::optional<double> {
        if (column >= row.size()) return std::nullopt;
        return number(row[column]);
    };
    // The first kind of column present decides alone. A LAB_L cell that does not read gives no
    // reading, even when the row also has usable XYZ or spectral values.
    if (columns.labL >= 0) {
        const size_t j = size_t(columns.labL);
        auto L = value(j), a = value(j + 1), b = value(j + 2);
        if (!L || !a || !b) return std::nullopt;
        return CIELab(*L, *a, *b);
    }
    if (columns.xyz) {
        auto x = value((*columns.xyz)[0]), y = value((*columns.xyz)[1]), z = value((*columns.xyz)[2]);
        if (!x || !y || !z) return std::nullopt;
        return xyzToLabD50(*x, *y, *z);
    }
    if (columns.spectral.columns.empty()) return std::nullopt;
    std::vector<double> reflectance;
    reflectance.reserve(columns.spectral.columns.size());
    for (size_t column : columns.spectral.columns) {
        auto v = value(column);
        // One unreadable band drops the whole reading, because leaving it out would pair the later
        // values with the wrong wavelengths.
        if (!v) return std::nullopt;
        reflectance.push_back(*v * columns.spectral.scale);
    }
    return labOfSpectrum(columns.spectral.wavelengths, reflectance);
}

}  // namespace

std::optional<CIELab> labOfRow(const std::vector<std::string>& row, const ReadingColumns& columns,
                               std::optional<double> (*number)(std::string_view)) {
    return labOfFields(row, columns, number);
}

std::optional<CIELab> labOfRow(std::span<const std::string_view> row, const ReadingColumns& columns,
                               std::optional<double> (*number)(std::string_view)) {
    return labOfFields(row, columns, number);
}

std::vector<std::pair<size_t, std::string>> numericColumns(const ReadingColumns& columns, int64_t device,
                                                           const std::vector<std::string>& names) {
    std::vector<std::pair<size_t, std::string>> result;
    auto add = [&](size_t column) {
        // A column without a name is called by its position counted from 1, so index 6 becomes
        // "number 7".
        result.emplace_back(column, column < names.size() ? names[column] : "number " + std::to_string(column + 1));
    };
    if (device >= 0) add(size_t(device));
    // This order of choice must stay the same as in labOfFields, or the cells checked would not be
    // the cells read.
    if (columns.labL >= 0) {
        for (size_t k = 0; k < 3; ++k) add(size_t(columns.labL) + k);
    } else if (columns.xyz) {
        for (size_t column : *columns.xyz) add(column);
    } else {
        for (size_t column : columns.spectral.columns) add(column);
    }
    return result;
}

std::optional<std::string> firstUnreadableCell(const std::vector<Row>& rows,
                                               const std::vector<std::pair<size_t, std::string>>& columns,
                                               std::optional<double> (*number)(std::string_view)) {
    for (const auto& row : rows)
        for (const auto& [column, name] : columns)
            if (column >= row.fields.size() || !number(unquoted(row.fields[column])))
                return notANumberSentence(row, column, name);
    return std::nullopt;
}

CIELab labOfSpectrum(const std::vector<double>& wavelengths, const std::vector<double>& reflectance) {
    // These give 36 samples, which spectrumToXYZ receives together with 380 as their start.
    constexpr int first = 380, last = 730, step = 10;
    std::vector<double> sampled;
    sampled.reserve((last - first) / step + 1);
    const size_t n = std::min(wavelengths.size(), reflectance.size());
    // `j` only moves forward, as the sampled wavelengths rise; this relies on `wavelengths` being
    // ascending. The end cases above the interpolation also guarantee that j + 1 stays within the
    // bands.
    size_t j = 0;
    for (int nm = first; nm <= last; nm += step) {
        const double w = nm;
        double value;
        if (n == 0) {
            value = 0;
        } else if (w <= wavelengths[0]) {
            value = reflectance[0];
        } else if (w >= wavelengths[n - 1]) {
            value = reflectance[n - 1];
        } else {
            while (j + 1 < n && wavelengths[j + 1] < w) ++j;
            const double span = wavelengths[j + 1] - wavelengths[j];
            // Bands at 400 and 420 nm with 0.2 and 0.4 give t = 0.5 and a value of 0.3 at 410 nm.
            // Two bands at the same wavelength give t = 0 instead of a division by zero.
            const double t = span > 0 ? (w - wavelengths[j]) / span : 0;
            value = reflectance[j] + (reflectance[j + 1] - reflectance[j]) * t;
        }
        sampled.push_back(value);
    }
    const CIEXYZ xyz = spectrumToXYZ(sampled, first);
    return xyzToLabD50(xyz.x, xyz.y, xyz.z);
}

}  // namespace palomir::cgats
