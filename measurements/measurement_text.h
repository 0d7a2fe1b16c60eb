#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// Bytes to text, text to lines, first line to a format token.
namespace MeasurementText {

std::optional<std::string> decodeText(std::string_view bytes);
// Whether decodeText gives the bytes back unchanged: UTF-8 without a byte-order mark that
// does not look like UTF-16.
bool decodesAsItStands(std::string_view bytes);
std::vector<std::string> lines(std::string_view text, bool removingSpaces);
std::optional<std::string> formatToken(const std::optional<std::string>& firstLine,
                                       const std::optional<std::string>& fileName);
std::string unrecognizedFirstLineMessage(std::string_view firstLine);
// Its first sentence alone, for a status line.
std::string unrecognizedFirstLineSentence(std::string_view firstLine);
bool looksLikeUnmarkedUTF16(std::string_view bytes);

}  // namespace MeasurementText

// The first-line tests, each equal to the regular expression named beside it applied
// to the whole line.
namespace RegularExpressionChecks {

bool cgats(std::string_view line);            // ^CGATS
bool lgoRowLength(std::string_view line);     // ^LGOROWLENGTH
bool beginDataFormat(std::string_view line);  // ^BEGIN_DATA_FORMAT
bool cti3(std::string_view line);             // ^CTI3
bool gray(std::string_view line);             // ^GRAY
// ^1|([0-9]{2})\.([0-9]{0,2})|([0-9]{2})\,([0-9]{0,2})  (the caret binds to the first
// alternative only: a leading "1", or two digits and a point or comma anywhere)
bool leadingNumber(std::string_view line);
bool name(std::string_view line);              // ^Name
bool qtrLinearizeData(std::string_view line);  // ^QTR-Linearize-Data
bool qtrCreateICC(std::string_view line);      // ^QTR-Create-ICC
bool lStar(std::string_view line);             // ^L\*
bool patch(std::string_view line);             // ^Patch
bool density(std::string_view line);           // ^Density, case-insensitive
bool productHeader(std::string_view line);     // ^Palomir

}  // namespace RegularExpressionChecks

}  // namespace palomir
