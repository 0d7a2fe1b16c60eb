#pragma once

// The text rules the CGATS-family readers (CGATS and Argyll .ti3) share: fields as CGATS.17
// defines them, keywords, the data block read whole or refused with the sentence naming
// what is wrong and where, and the XYZ and spectral columns that become Lab.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir::cgats {

enum class FieldRule {
    // Every tab cuts and empty fields stay: tab-separated CGATS as it has always been read.
    tabs,
    // Runs of spaces and tabs separate fields, a double-quoted string (quotes kept) is one
    // field whatever it holds, and "#" outside quotes ends the line.
    blanks,
};

// The fields of one line; trailing white space and one trailing empty field are dropped.
std::vector<std::string> fields(std::string_view line, FieldRule rule);
// The same fields by the blanks rule, as views into `line` appended to `out`; how many.
size_t appendBlankFields(std::string_view line, std::vector<std::string_view>& out);
// At least as many as appendBlankFields finds in the line `text`.
size_t blankFieldCountBound(std::string_view text);
// A line with nothing but white space, or whose first non-blank character is "#".
bool isBlankOrComment(std::string_view line);
// The field without the double quotes around it, if it has them.
std::string unquoted(std::string_view field);

// The value of every keyword line ahead of the first BEGIN_DATA_FORMAT (first occurrence
// kept): the second field, unquoted. `lines` keep their spaces.
std::map<std::string, std::string> keywords(const std::vector<std::string>& lines);

// What a file says about the number of its readings: the line (index) that says it and the
// value as written, when there is such a line.
struct DeclaredCount {
    std::optional<size_t> line;
    std::string text;
    std::optional<int64_t> value;
};

struct Row {
    size_t line = 0;  // index into the file's lines
    std::vector<std::string> fields;
};

struct Block {
    std::vector<Row> rows;
    std::optional<std::string> refusal;
};

// The rows between the first BEGIN_DATA (not BEGIN_DATA_FORMAT) and the END_DATA after it,
// blank and comment lines left out. Refused, with the sentence, when there is
// no BEGIN_DATA, the count is missing or not the number of rows, END_DATA is missing, or a
// row has other than `expectedFields` fields (`fieldsSource` says where that number is from).
// `rowFields` gives the fields of the data line at an index (it may hand over rows split
// already).
Block readBlock(const std::vector<std::string>& lines, const std::function<std::vector<std::string>(size_t)>& rowFields,
                const DeclaredCount& sets, size_t expectedFields, const std::string& fieldsSource);
// The same block as the indices of its data lines, refused for the same reasons in the same
// order; `fieldCount` gives the number of fields of the data line at an index.
struct BlockLines {
    std::vector<size_t> lines;
    std::optional<std::string> refusal;
};
BlockLines readBlockLines(const std::vector<std::string>& lines, const std::function<size_t(size_t)>& fieldCount,
                          const DeclaredCount& sets, size_t expectedFields, const std::string& fieldsSource);

// "Line 17 has “word” in the LAB_L column, which is not a number." (or "no value" when empty).
std::string notANumberSentence(const Row& row, size_t column, const std::string& columnName);

// Whether DEVICE_CLASS or the instrument keywords say the readings came from a display or
// another emissive source.
bool saysEmissive(const std::map<std::string, std::string>& keywords);
inline constexpr const char* noFormatRefusal =
    "The file has no BEGIN_DATA_FORMAT line followed by the names of its columns, so what its columns hold is "
    "unknown.";
// Refused when LAB_L is not followed by two more columns; nothing when it is or is absent.
std::optional<std::string> labColumnsRefusal(int64_t labL, const std::vector<std::string>& names, size_t formatLine);
inline constexpr const char* displayRefusal = "This file holds display measurements, not readings of a printed chart.";

// The measurement condition ("M0" to "M3") that MEASUREMENT_SOURCE or MEASUREMENT_CONDITION
// names, if either does.
std::optional<std::string> measurementCondition(const std::map<std::string, std::string>& keywords);

// A spectral column layout: each column's wavelength in nm, ascending, and the factor that
// brings its values to 0...1.
struct SpectralColumns {
    std::vector<size_t> columns;
    std::vector<double> wavelengths;
    double scale = 1.0;
};

// CGATS spectral columns: named SPECTRAL_NMnnn, SPECTRAL_nnn or NMnnn (any case), the
// wavelength in the name, values 0...1. Empty when there are fewer than three.
SpectralColumns cgatsSpectralColumns(const std::vector<std::string>& names);

// Argyll's SPEC_nnn columns, laid out by SPECTRAL_START_NM, SPECTRAL_END_NM and
// SPECTRAL_BANDS (the names' own wavelengths when those are missing), in percent unless
// SPECTRAL_NORM names another full scale. Empty without such columns; the refusal when the
// keywords and the columns disagree.
struct ArgyllSpectral {
    SpectralColumns columns;
    std::optional<std::string> refusal;
};
ArgyllSpectral argyllSpectralColumns(const std::vector<std::string>& names,
                                     const std::map<std::string, std::string>& keywords);

// The three columns named XYZ_X, XYZ_Y and XYZ_Z, when all are there.
std::optional<std::vector<size_t>> xyzColumns(const std::vector<std::string>& names);

// Where a row's reading is: the LAB_L column (a* and b* after it), else XYZ, else spectra.
struct ReadingColumns {
    int64_t labL = -1;
    std::optional<std::vector<size_t>> xyz;
    SpectralColumns spectral;
};
// The row's reading with a reader's number rule; nothing when a value does not read or the
// columns name none.
std::optional<CIELab> labOfRow(const std::vector<std::string>& row, const ReadingColumns& columns,
                               std::optional<double> (*number)(std::string_view));
std::optional<CIELab> labOfRow(std::span<const std::string_view> row, const ReadingColumns& columns,
                               std::optional<double> (*number)(std::string_view));

// The columns whose every cell must read as a number, with their names: the device column
// (when >= 0) and the reading's.
std::vector<std::pair<size_t, std::string>> numericColumns(const ReadingColumns& columns, int64_t device,
                                                           const std::vector<std::string>& names);
// The sentence for the first cell, in row order, of those columns that does not read.
std::optional<std::string> firstUnreadableCell(const std::vector<Row>& rows,
                                               const std::vector<std::pair<size_t, std::string>>& columns,
                                               std::optional<double> (*number)(std::string_view));

// Lab (D50, 2°) of a reflectance spectrum: resampled to 10 nm from 380 to 730 nm where its
// bands lie otherwise, values beyond its ends held at the end values.
CIELab labOfSpectrum(const std::vector<double>& wavelengths, const std::vector<double>& reflectance);

}  // namespace palomir::cgats
