/*
 * Turns a file into the document variant that the preview draws. load reads the file whole under a
 * size limit, and decode picks a reader by the lower-cased extension alone; only .plm is examined
 * further, for its version. In the JSON readers an absent optional field gets a default, while a
 * wrongly shaped one raises QLJsonShapeError, which they turn into decodeFailed with the kind of
 * document. Failures of the file system travel separately, as std::system_error. Where the JSON
 * gives no name, the file name without its extension stands in.
 */
#include "preview/ql_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "preview/ql_json.h"
#include "preview/ql_text.h"
#include "preview/ql_vcp_reader.h"

namespace palomir {

namespace {

[[noreturn]] void throwErrno(int error) { throw std::system_error(error, std::generic_category()); }

// A FIFO or device has no errno of its own that says what is wrong with it.
class NotARegularFileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "palomir.preview"; }
    std::string message(int) const override { return "not a regular file"; }
};

[[noreturn]] void throwNotARegularFile() {
    // Static because the thrown error keeps a reference to its category, which must outlive this
    // call. The value is 1 because an error code of 0 means success.
    static const NotARegularFileCategory category;
    throw std::system_error(1, category);
}

// Closes the descriptor on every way out of readPreviewFile, including its throws. Copying is
// deleted because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A version of the wrong type counts as absent, so such a file goes to the version 1 reader
// instead of failing here.
std::optional<std::int64_t> probeVersion(const QLJson& doc) {
    try {
        return optInteger(doc, "version");
    } catch (const QLJsonShapeError&) {
        return std::nullopt;
    }
}

// Samples and components may both be missing, which leaves empty lists. A component without a name
// is skipped, so componentNames can be shorter than inkComponents and its indexes need not match.
QLDocument::PlmV3 readPlmV3(const QLJson& doc, const std::string& baseName) {
    try {
        QLDocument::PlmV3 v3;
        v3.name = optString(doc, "profileName").value_or(baseName);
        if (const auto samples = optLabs(doc, "samples")) v3.labs = *samples;
        if (const auto components = optObjects(doc, "inkComponents"))
            for (const QLJson* component : *components)
                if (auto name = optString(*component, "name")) v3.componentNames.push_back(std::move(*name));
        return v3;
    } catch (const QLJsonShapeError&) {
        throw QLDocumentError::decodeFailed("V3 PLM profile");
    }
}

// The optionals keep a missing field apart from an empty one, so each caller chooses its own
// default.
struct ComponentJSON {
    std::optional<std::string> ink;
    std::optional<std::vector<std::string>> inkList;
    std::optional<std::vector<std::vector<double>>> quad;
    std::optional<std::vector<std::vector<double>>> lab;
};

ComponentJSON readComponent(const QLJson& object) {
    if (!object.is_object()) throw QLJsonShapeError{};
    ComponentJSON c;
    c.ink = optString(object, "ink");
    c.inkList = optStrings(object, "inkList");
    c.quad = optNumberRows(object, "quad");
    c.lab = optNumberRows(object, "lab");
    // The result is dropped on purpose: the call is made for its shape check, so notes of the
    // wrong type reject the component like any other field.
    optString(object, "notes");
    return c;
}

// Ignores case, so "kc" ranks 1 like "KC". Names outside the list share rank 4, behind all the
// listed ones.
int componentRank(const std::string& key) {
    static const std::string_view order[] = {"K", "KC", "KM", "KY"};
    const std::string upper = uppercased(key);
    for (int i = 0; i < 4; ++i)
        if (upper == order[i]) return i;
    return 4;
}

QLDocument::PlmV1 readPlmV1(const QLJson& doc, const std::string& baseName) {
    try {
        QLDocument::PlmV1 v1;
        v1.name = optString(doc, "profileName").value_or(baseName);
        const QLJson* components = optObject(doc, "PLMInkComponents");
        // The one field a version 1 profile must have; without it the file is reported as
        // unreadable, not shown as empty.
        if (!components) throw QLJsonShapeError{};
        for (const auto& [key, value] : components->items()) {
            // Reads the whole component although only its Lab ramp is used, so a misshapen quad in
            // one component fails the profile.
            const ComponentJSON component = readComponent(value);
            v1.components.push_back({key, labRows(component.lab.value_or(std::vector<std::vector<double>>{}))});
        }
        // Listed inks come first, then the others in natural order: Warm, KM, K becomes K, KM,
        // Warm. Names that compare equal keep the order of the JSON object.
        std::stable_sort(v1.components.begin(), v1.components.end(), [](const auto& lhs, const auto& rhs) {
            const int l = componentRank(lhs.name);
            const int r = componentRank(rhs.name);
            if (l != r) return l < r;
            return naturalCompare(lhs.name, rhs.name) < 0;
        });
        return v1;
    } catch (const QLJsonShapeError&) {
        throw QLDocumentError::decodeFailed("PLM ink profile");
    }
}

QLDocument::Plmc readPlmc(std::string_view bytes, const std::string& baseName) {
    try {
        const ComponentJSON component = readComponent(parseJsonObject(bytes));
        QLDocument::Plmc plmc;
        plmc.name = component.ink.value_or(baseName);
        plmc.channelNames = component.inkList.value_or(std::vector<std::string>{});
        plmc.curves = component.quad.value_or(std::vector<std::vector<double>>{});
        plmc.ramp = labRows(component.lab.value_or(std::vector<std::vector<double>>{}));
        return plmc;
    } catch (const QLJsonShapeError&) {
        throw QLDocumentError::decodeFailed("PLM ink component");
    }
}

// Reads all the fields before building anything, so a wrongly shaped one fails the document even
// if it would not be shown, such as the original measurements when a target exists.
QLDocument::Vdn readVdn(std::string_view bytes, const std::string& baseName) {
    try {
        const QLJson doc = parseJsonObject(bytes);
        const auto processName = optString(doc, "processName");
        const auto printer = optString(doc, "printer");
        const auto paper = optString(doc, "paper");
        optString(doc, "notes");
        const auto type = optString(doc, "correctionCurveType");
        auto correction = optNumbers(doc, "correctionCurveArray");
        const auto smoothed = optLabs(doc, "smoothedMeasurements");
        const auto target = optLabs(doc, "targetCIELab");
        const auto original = optLabs(doc, "originalMeasurements");

        QLDocument::Vdn vdn;
        vdn.name = processName.value_or(baseName);
        // Empty parts are left out so that the subtitle has no stray separators; a printer alone
        // gives just its name.
        std::vector<std::string> parts;
        if (type && !type->empty()) parts.push_back(capitalized(*type) + " process");
        if (printer && !printer->empty()) parts.push_back(*printer);
        if (paper && !paper->empty()) parts.push_back(*paper);
        vdn.subtitle = joined(parts, subtitleSeparator);
        // The first non-empty list wins: target, then smoothed, then original measurements. An
        // empty list counts as missing, and the label tells which source was used. With none of
        // them the proof stays empty under the plain label.
        if (target && !target->empty()) {
            vdn.softProof = *target;
            vdn.softProofLabel = "Soft Proof";
        } else if (smoothed && !smoothed->empty()) {
            vdn.softProof = *smoothed;
            vdn.softProofLabel = "Soft Proof (smoothed measurements)";
        } else if (original && !original->empty()) {
            vdn.softProof = *original;
            vdn.softProofLabel = "Measurements";
        } else {
            vdn.softProofLabel = "Soft Proof";
        }
        vdn.correctionCurve = std::move(correction);
        return vdn;
    } catch (const QLJsonShapeError&) {
        throw QLDocumentError::decodeFailed("VDN linearization process");
    }
}

// The format gives no title here, so the name is always the file's. There is no catch as in the
// JSON readers: whatever parse throws reaches the caller unchanged.
QLDocument::Quad readQuad(std::string_view bytes, const std::string& baseName) {
    // Latin-1 maps every byte, so a file that is not UTF-8 always has a text.
    const std::string text = isValidUTF8(bytes) ? std::string(bytes) : latin1ToUTF8(bytes);
    return {baseName, QLQuadFile::parse(text)};
}

}  // namespace

QLDocumentError QLDocumentError::unsupportedType(const std::string& extension) {
    return {Kind::unsupportedType, extension, "Unsupported file type \u201C." + extension + "\u201D."};
}

QLDocumentError QLDocumentError::decodeFailed(const std::string& kind) {
    return {Kind::decodeFailed, kind, "Could not read the file as a " + kind + "."};
}

QLDocumentError QLDocumentError::notText() { return {Kind::notText, {}, "The file is not readable as text."}; }

QLDocumentError QLDocumentError::notAQuadFile() {
    return {Kind::notAQuadFile, {}, "The file is not a valid QuadToneRIP .quad curve file."};
}

// Returns the extension first, then the base name: "a/Warm.Four.PLM" gives "plm" and "Warm.Four".
// A dot at the very start does not begin an extension, so ".quad" gives an empty extension and
// ".quad" as its name.
std::pair<std::string, std::string> splitFileName(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(), std::string(last)};
    return {lowercased(last.substr(dot + 1)), std::string(last.substr(0, dot))};
}

// Rows with fewer than three numbers are dropped and further numbers ignored, so a result's index
// can differ from its row's.
std::vector<QLLab> labRows(const std::vector<std::vector<double>>& rows) {
    std::vector<QLLab> labs;
    for (const auto& row : rows)
        if (row.size() >= 3) labs.push_back({row[0], row[1], row[2]});
    return labs;
}

// Returns the file's exact bytes or throws std::system_error; a file of exactly limit bytes is
// still accepted.
std::string readPreviewFile(const std::string& path, std::size_t limit) {
    // Non-blocking, so a FIFO or device named like a document cannot hang the thumbnailer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) throwErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throwErrno(errno);
    // Tested before the regular-file check so that a folder gets its own familiar system error.
    if (S_ISDIR(st.st_mode)) throwErrno(EISDIR);
    if (!S_ISREG(st.st_mode)) throwNotARegularFile();
    // Refuses a large file before memory is set aside for it.
    if (st.st_size > static_cast<off_t>(limit)) throwErrno(EFBIG);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        // Room is made before each read because a read into a full buffer returns 0, which would
        // look like the end of the file. A 100-byte file fills its buffer, grows it to 65636 and
        // then reads 0. The single byte past the limit is enough to tell a file that is too long
        // from one that just fits.
        if (filled == bytes.size()) {
            // The file may have grown since fstat; read on, up to one byte past the limit.
            if (bytes.size() > limit) throwErrno(EFBIG);
            bytes.resize(std::min(limit + 1, bytes.size() + 65536));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply tried
            // again.
            if (errno == EINTR) continue;
            throwErrno(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > limit) throwErrno(EFBIG);
    // Cuts off the unused zero bytes left by the last growth.
    bytes.resize(filled);
    return bytes;
}

QLDocument QLDocument::load(const std::string& path) {
    const std::string bytes = readPreviewFile(path, maximumFileSize);
    return decode(bytes, path);
}

// Works on bytes already in memory; fileName may be a full path and supplies only the extension
// and the fallback name. The content is never used to guess the type.
QLDocument QLDocument::decode(std::string_view bytes, std::string_view fileName) {
    const auto [extension, baseName] = splitFileName(fileName);
    if (extension == "plm") {
        // Parsed once: the version decides the reading, and a 20,000-sample profile parsed a
        // second time for it cost as much again.
        std::optional<QLJson> doc;
        try {
            doc = parseJsonObject(bytes);
        } catch (const QLJsonShapeError&) {
            // The version is not known yet at this point, so the general name is used for the
            // failure.
            throw QLDocumentError::decodeFailed("PLM ink profile");
        }
        const auto version = probeVersion(*doc);
        // Version 3 and anything higher take the newer reader; 1, 2 and a missing version take the
        // older one.
        if (version && *version >= 3) return {readPlmV3(*doc, baseName)};
        return {readPlmV1(*doc, baseName)};
    }
    if (extension == "plmc") return {readPlmc(bytes, baseName)};
    if (extension == "quad") return {readQuad(bytes, baseName)};
    if (extension == "vdn") return {readVdn(bytes, baseName)};
    if (extension == "vcp") return {readVarnelChromeProfile(bytes, baseName)};
    throw QLDocumentError::unsupportedType(extension);
}

}  // namespace palomir
