/*
 * Finds the RGB printer profiles in a set of folders and matches them against printer names and
 * typed words. A scan walks the folders, tests a file's extension before opening it, lets its
 * header decide, and sorts what it found by name. Profile names and paths, printer names and query
 * words go through the same normalization, so a plain substring search can compare them. Nothing
 * is cached between calls, so a caller that filters repeatedly should make the keys once and use
 * the variant that returns indices.
 */
#include "printlayout/ticket/icc_profile_catalog.h"

#include <unistd.h>

#include <QCollator>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <set>
#include <system_error>
#include <variant>

#include "platform/foundation/folders.h"
#include "platform/foundation/regular_file.h"

namespace palomir {

namespace {

// Ends just after the colour space field: the device class is read from bytes 12 to 15, the colour
// space from 16 to 19.
constexpr size_t headerBytes = 20;

bool hasProfileExtension(const std::filesystem::path& path) {
    const QString extension = QString::fromStdString(path.extension().string()).toLower();
    return extension == QLatin1String(".icc") || extension == QLatin1String(".icm");
}

// Looks at the last path component alone, so a root such as ~/.color/icc is still scanned although
// a folder above it starts with a dot.
bool isHidden(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

// The words of a query: cut at spaces and tabs, each reduced to its key, empty keys dropped.
std::vector<std::string> queryPieces(std::string_view query) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // "p900  matte" is cut at 4, gives an empty piece at 5, then "matte" from 6 to 11; start
    // becomes 12 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = query.size();
        if (end > start)
            if (std::string key = ICCProfileCatalog::normalizedKey(query.substr(start, end - start)); !key.empty())
                pieces.push_back(std::move(key));
        start = end + 1;
    }
    return pieces;
}

// The pieces may occur in any order and may overlap. An empty list of pieces counts as held.
bool holdsAll(const std::string& key, const std::vector<std::string>& pieces) {
    return std::all_of(pieces.begin(), pieces.end(),
                       [&](const std::string& piece) { return key.find(piece) != std::string::npos; });
}

}  // namespace

std::vector<std::filesystem::path> ICCProfileCatalog::profileFolders() {
    return {"/usr/share/color/icc", "/usr/local/share/color/icc", dataHomeDirectory() / "icc",
            homeDirectory() / ".color" / "icc"};
}

std::vector<ICCProfileInfo> ICCProfileCatalog::printerProfiles() { return printerProfiles(profileFolders()); }

bool ICCProfileCatalog::isPrinterProfile(const std::filesystem::path& file) {
    // A non-blocking open of regular files only: a FIFO named like a profile never hangs.
    auto opened = RegularFile::open(file);
    auto* regular = std::get_if<RegularFile>(&opened);
    if (!regular) return false;
    char header[headerBytes];
    size_t got = 0;
    // A read may deliver fewer bytes than asked for, so it repeats until the header is full; end
    // of file or an error stops it and the file is refused.
    while (got < headerBytes) {
        const ssize_t n = ::read(regular->descriptor(), header + got, headerBytes - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < headerBytes) return false;
    return std::string_view(header + 12, 4) == "prtr" && std::string_view(header + 16, 4) == "RGB ";
}

std::vector<ICCProfileInfo> ICCProfileCatalog::printerProfiles(const std::vector<std::filesystem::path>& folders) {
    namespace fs = std::filesystem;
    std::vector<ICCProfileInfo> found;
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder that is missing or can't be opened sets ec, which skips the loop and moves on
        // to the next folder. Links to directories aren't followed, as the options don't ask for
        // it.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path& path = it->path();
            if (isHidden(path)) {
                // Keeps the walk out of a hidden directory. On a hidden file it has no lasting
                // effect, because the next increment turns recursion on again.
                it.disable_recursion_pending();
                continue;
            }
            if (!hasProfileExtension(path) || !isPrinterProfile(path)) continue;
            found.push_back({path.stem().string(), path.string()});
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case compare equal, so the stable sort leaves them in the order of
    // the folders.
    std::stable_sort(found.begin(), found.end(), [&](const ICCProfileInfo& a, const ICCProfileInfo& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return found;
}

std::string ICCProfileCatalog::normalizedKey(std::string_view text) {
    const QString upper = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper();
    QString key;
    key.reserve(upper.size());
    // Goes by whole code points, so a character outside the basic plane is judged as one and not
    // as two surrogates.
    for (char32_t c : upper.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) key += QString::fromUcs4(&c, 1);
    }
    return key.toStdString();
}

// The path contributes its folders and extension too, so a model named only in a folder is found.
std::string ICCProfileCatalog::profileKey(const ICCProfileInfo& profile) {
    return normalizedKey(profile.name) + normalizedKey(profile.path);
}

std::vector<std::string> ICCProfileCatalog::modelTokens(std::string_view printerName) {
    const std::string key = normalizedKey(printerName);
    if (key.empty()) return {};
    static const QRegularExpression model(QStringLiteral("[A-Z]{0,4}[0-9]{3,4}"));
    std::set<std::string> tokens;
    auto matches = model.globalMatch(QString::fromStdString(key));
    while (matches.hasNext()) {
        std::string token = matches.next().captured(0).toStdString();
        // Drops letters from the left while at least four characters remain: XYP900 gives XYP900,
        // YP900 and P900, but not 900.
        while (token.size() > 3) {
            tokens.insert(token);
            token.erase(0, 1);
        }
    }
    std::vector<std::string> sorted(tokens.begin(), tokens.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return sorted;
}

std::vector<ICCProfileInfo> ICCProfileCatalog::profiles(const std::vector<ICCProfileInfo>& list,
                                                        std::string_view matchingPrinter) {
    // One token is enough here, while a query needs all its words. A printer name without a token
    // matches nothing, while a query without a word keeps the whole list.
    const auto tokens = modelTokens(matchingPrinter);
    std::vector<ICCProfileInfo> kept;
    if (tokens.empty()) return kept;
    for (const auto& profile : list) {
        const std::string key = profileKey(profile);
        if (std::any_of(tokens.begin(), tokens.end(),
                        [&](const std::string& token) { return key.find(token) != std::string::npos; }))
            kept.push_back(profile);
    }
    return kept;
}

std::vector<ICCProfileInfo> ICCProfileCatalog::filter(const std::vector<ICCProfileInfo>& list, std::string_view query) {
    const auto pieces = queryPieces(query);
    if (pieces.empty()) return list;
    std::vector<ICCProfileInfo> kept;
    for (const auto& profile : list)
        if (holdsAll(profileKey(profile), pieces)) kept.push_back(profile);
    return kept;
}

// The query is normalized but the keys are not, so they must come from profileKey. The indices are
// in ascending order.
std::vector<size_t> ICCProfileCatalog::filterKeys(const std::vector<std::string>& keys, std::string_view query) {
    const auto pieces = queryPieces(query);
    std::vector<size_t> kept;
    for (size_t i = 0; i < keys.size(); ++i)
        if (pieces.empty() || holdsAll(keys[i], pieces)) kept.push_back(i);
    return kept;
}

}  // namespace palomir
