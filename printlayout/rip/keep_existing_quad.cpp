/*
 * Compares the inks named in an existing curve file's header with the freshly fitted ones and with
 * the printer's own list. The header is read first, since a file without one settles the answer at
 * once. Equal lists settle it the other way, and the printer's list is consulted only when the
 * file names the fitted inks in another order or among others.
 */
#include "printlayout/rip/keep_existing_quad.h"

#include <algorithm>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_data_file.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"
#include "printlayout/rip/correction_file_limits.h"

namespace palomir {

namespace {

std::optional<std::vector<std::string>> headerInks(const std::filesystem::path& file) {
    const RegularFileBytes read = readRegularFile(file, correctionFileSizeLimit);
    if (!read) return std::nullopt;
    std::optional<std::string> text = decodeText(read.bytes, TextEncoding::utf8);
    // Latin-1 gives every byte a character, so a file that is not valid UTF-8 can still have its
    // header read.
    if (!text) text = decodeText(read.bytes, TextEncoding::isoLatin1);
    if (!text) return std::nullopt;
    for (const std::string& line : splitLines(*text))
        if (!trimWhiteSpaceAndNewlines(line).empty()) return quadHeaderInks(line);
    return std::nullopt;
}

bool suitsPrinter(const std::vector<std::string>& fileInks,
                  const std::optional<std::vector<std::string>>& printerInks) {
    if (!printerInks) {
        const auto& sets = knownQuadInkSets();
        return std::any_of(sets.begin(), sets.end(), [&](const QuadInkSet& set) { return set.inks == fileInks; });
    }
    if (*printerInks == fileInks) return true;
    // A file listing K,C,M,Y also suits a printer listing K,C,M,Y,OR,GR. Order counts: a printer
    // list ending in GR,OR does not match.
    std::vector<std::string> extended = fileInks;
    extended.insert(extended.end(), {"OR", "GR"});
    return *printerInks == extended;
}

}  // namespace

bool keepExistingQuad(const std::filesystem::path& file, const std::vector<std::string>& fittedInks,
                      const std::optional<std::vector<std::string>>& printerInks) {
    const auto fileInks = headerInks(file);
    if (!fileInks) return false;
    if (*fileInks == fittedInks) return true;
    // Order and extra inks do not matter here: fitted K,C is held by a file listing C,M,K.
    const bool holdsEveryFitted = std::all_of(fittedInks.begin(), fittedInks.end(), [&](const std::string& ink) {
        return std::find(fileInks->begin(), fileInks->end(), ink) != fileInks->end();
    });
    return holdsEveryFitted && suitsPrinter(*fileInks, printerInks);
}

}  // namespace palomir
