/*
 * Copies chosen outside files into the library folder and reports what went in and what was
 * refused. importProfileFiles first adds up the sizes for the progress share, then takes the files
 * one at a time: the extension picks a limit, readWithin loads the bytes under it, readsAsItsKind
 * decodes them as a trial, and the same bytes are written out. A file that fails a step adds one
 * line to the refused list and the loop goes on with the next, so a bad file does not stop the
 * others.
 */
#include "profiles/ui/library/profile_library_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <system_error>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/decoding_error.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/unicode_text.h"
#include "profiles/cache/plmx_format.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/profile_files.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/vdn_process_file.h"

namespace palomir {

namespace {

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return lowerCased(extension);
}

// What the file is when its own reader takes it; the words an alert uses otherwise.
const char* kindName(const std::string& extension) {
    if (extension == "plm") return "a toning profile";
    if (extension == "plmx") return "a compiled profile table";
    if (extension == "plmc") return "an ink component";
    if (extension == "vcp") return "a toner preset";
    // Only vdn is left here, because importProfileFiles turns away extensions without a limit
    // before it asks for a name.
    return "a linearization process";
}

bool readsAsItsKind(const std::string& extension, const std::string& bytes) {
    if (extension == "plm") return decodePLMDocument(bytes).has_value();
    if (extension == "plmc") return decodePLMInkComponent(bytes).has_value();
    if (extension == "plmx") {
        // The table names its own key right after the magic and the version.
        if (bytes.size() < 16) return false;
        // Bytes 8 to 15 hold the key with its lowest byte first, so the loop starts at the
        // highest: 01 02 and six zeros give 0x0201. The cast to unsigned char keeps a byte above
        // 0x7F from being sign-extended over the rest.
        std::uint64_t key = 0;
        for (int i = 7; i >= 0; --i)
            key = (key << 8) | static_cast<unsigned char>(bytes[8 + static_cast<std::size_t>(i)]);
        return decodePlmx(std::as_bytes(std::span<const char>(bytes)), key).has_value();
    }
    try {
        if (extension == "vcp")
            (void)VarnelChromeProfile::decode(bytes);
        else
            (void)VDNProcessFile::decode(bytes);
        return true;
    } catch (const DecodingError&) {
        return false;
    }
}

std::string sizeText(std::uint64_t limit) { return refusalReason(FileRefusal::tooLarge, limit); }

struct Reading {
    std::string bytes;
    std::optional<std::string> problem;
};

Reading readWithin(const std::filesystem::path& file, std::uint64_t limit,
                   const std::function<void(std::size_t)>& read) {
    // Cleared first so that a refusal is not explained with an errno left by an earlier call.
    errno = 0;
    auto opened = RegularFile::open(file);
    if (auto* refusal = std::get_if<FileRefusal>(&opened)) {
        if (*refusal == FileRefusal::notRegularFile) return {{}, "not a regular file"};
        return {{}, errno != 0 ? std::string(std::strerror(errno)) : std::string("the file could not be read")};
    }
    RegularFile& in = std::get<RegularFile>(opened);
    const std::string tooLarge = sizeText(limit) + ", too large for a file of this kind";
    if (in.size() > limit) return {{}, tooLarge};
    Reading reading;
    reading.bytes.reserve(static_cast<std::size_t>(in.size()));
    // The size is checked at opening, but the file can grow while it is read, so each piece is
    // counted again before it is kept. This flag tells that stop from a failed read, as both make
    // readPieces return false.
    bool grew = false;
    const bool whole = in.readPieces(1 << 20, [&](std::span<const char> piece) {
        if (reading.bytes.size() + piece.size() > limit) {
            grew = true;
            return false;
        }
        reading.bytes.append(piece.data(), piece.size());
        read(piece.size());
        return true;
    });
    if (grew) return {{}, tooLarge};
    if (!whole) return {{}, std::strerror(errno != 0 ? errno : EIO)};
    return reading;
}

}  // namespace

std::optional<std::uint64_t> profileImportLimit(const std::filesystem::path& path) {
    const std::string extension = lowerExtension(path);
    if (extension == "plm" || extension == "plmc") return plmFileSizeLimit;
    if (extension == "plmx") return plmxMaximumFileSize;
    if (extension == "vcp") return vcpFileSizeLimit;
    if (extension == "vdn") return vdnFileSizeLimit;
    return std::nullopt;
}

ProfileImportOutcome importProfileFiles(const std::vector<std::filesystem::path>& files,
                                        const std::filesystem::path& folder, const ProfileImportProgress& progress) {
    // The share is of the bytes the files held when the import began, each counted up to its limit.
    std::uint64_t total = 0;
    for (const auto& file : files) {
        std::error_code error;
        const auto size = std::filesystem::is_regular_file(file, error) ? std::filesystem::file_size(file, error) : 0;
        // An oversized file counts only up to its limit and an unknown kind counts nothing, so
        // files that will not be taken weigh less in the share.
        if (!error) total += std::min<std::uint64_t>(size, profileImportLimit(file).value_or(0));
    }
    std::uint64_t done = 0;
    auto advance = [&](std::size_t bytes) {
        done += bytes;
        // Files that grew since they were measured could push the share past 1, and a total of 0
        // would divide by zero.
        if (progress && total > 0) progress(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
    };

    ProfileImportOutcome outcome;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        const auto limit = profileImportLimit(file);
        if (!limit) {
            outcome.refused.push_back(name + ": not a kind of file the library holds");
            continue;
        }
        Reading reading = readWithin(file, *limit, advance);
        if (reading.problem) {
            outcome.refused.push_back(name + ": " + *reading.problem);
            continue;
        }
        const std::string extension = lowerExtension(file);
        if (!readsAsItsKind(extension, reading.bytes)) {
            outcome.refused.push_back(name + ": not " + std::string(kindName(extension)) +
                                      " that can be read; the file may be damaged or incomplete");
            continue;
        }
        const auto destination = folder / file.filename();
        // With a destination that does not exist yet, this form of equivalent sets error and
        // returns false instead of throwing, and the file is written.
        std::error_code error;
        // Chosen from the library itself: it is there already.
        if (!std::filesystem::equivalent(file, destination, error)) {
            try {
                writeFileAtomically(destination, reading.bytes);
            } catch (const FileWriteError& failure) {
                outcome.refused.push_back(name + ": could not be written into the library: " + failure.reason());
                continue;
            }
        }
        outcome.imported.push_back(destination);
    }
    // Refused files can leave bytes uncounted, so the end is reported apart from the share.
    if (progress) progress(1.0);
    return outcome;
}

}  // namespace palomir
