/*
 * Converts a crash report to the flat byte record and back, and renders it as readable text.
 * serializeCrashReport and parseCrashReport mirror each other: a fixed Header with the sizes, then
 * frames, path, maps, custom data and exception text without separators, so both must change
 * together. formatCrashReportText parses the memory map kept in the report, gives it to a
 * Symbolicator and resolves each frame through both. Because symbols are looked up at formatting
 * time, the text depends on the files present on the machine then.
 */
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/crash/crash_report_record.h"
#include "platform/crash/linux_crash_reporter.h"

namespace palomir {

namespace fs = std::filesystem;
using namespace crash_record;

namespace {

// Whole seconds before an instant, so that the nanoseconds after them are never negative.
std::int64_t floorSeconds(std::int64_t nanoseconds) {
    // Division truncates toward zero, so a negative remainder needs one second less. For -1 ns the
    // quotient is 0 and the result -1, which leaves the caller 999,999,999 ns to add.
    const std::int64_t seconds = nanoseconds / 1'000'000'000;
    return nanoseconds % 1'000'000'000 < 0 ? seconds - 1 : seconds;
}

// A time of the record, or none when the record's numbers lie beyond what the clock holds
// (about 292 years either side of 1970) or name no instant within a second.
std::optional<std::chrono::system_clock::time_point> recordedTime(std::int64_t seconds, std::int64_t nanoseconds) {
    using namespace std::chrono;
    // One second is held back so that adding up to 999,999,999 ns to the largest accepted second
    // cannot overflow the clock's count.
    constexpr std::int64_t limit = duration_cast<std::chrono::seconds>(system_clock::duration::max()).count() - 1;
    if (seconds < -limit || seconds > limit || nanoseconds < 0 || nanoseconds >= 1'000'000'000) return std::nullopt;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace

// Clips each variable part to its limit in the record, so the sizes written are ones that
// parseCrashReport accepts. Frames past kMaxFrames and text past its limit are dropped from the
// end.
std::string serializeCrashReport(const CrashReport& report) {
    Header h;
    // Zeroing first gives a defined value to whatever is not set below: the reserved field, absent
    // times and the rest of the thread name.
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kVersion;
    h.headerSize = sizeof(Header);
    h.signal = report.signal;
    h.signalCode = report.signalCode;
    h.faultAddress = report.faultAddress;
    // An absent crash time leaves the seconds at 0, which the parser reads as no time; the header
    // has no flag for it, as it has for the process start.
    if (report.crashTime) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(report.crashTime->time_since_epoch()).count();
        h.crashSeconds = floorSeconds(ns);
        h.crashNanoseconds = ns - h.crashSeconds * 1'000'000'000;
    }
    h.pid = report.pid;
    h.tid = report.tid;
    // Copies at most 15 bytes, and the zeroed sixteenth keeps the name terminated.
    std::strncpy(h.threadName, report.threadName.c_str(), sizeof h.threadName - 1);
    if (report.processStart) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(report.processStart->time_since_epoch()).count();
        h.hasStart = 1;
        h.startSeconds = floorSeconds(ns);
        h.startNanoseconds = ns - h.startSeconds * 1'000'000'000;
    }
    // The flag tells empty custom data from none at all, which a size of 0 could not.
    h.hasCustom = report.customData ? 1 : 0;
    h.frameCount = static_cast<std::uint32_t>(std::min<std::size_t>(report.frames.size(), kMaxFrames));
    h.pathSize = static_cast<std::uint32_t>(std::min<std::size_t>(report.executablePath.size(), kMaxPathBytes));
    h.mapsSize = static_cast<std::uint32_t>(std::min<std::size_t>(report.maps.size(), kMaxMapsBytes));
    const std::string custom = report.customData.value_or("");
    h.customSize = static_cast<std::uint32_t>(std::min<std::size_t>(custom.size(), kMaxCustomBytes));
    h.exceptionSize =
        static_cast<std::uint32_t>(std::min<std::size_t>(report.exceptionText.size(), kMaxExceptionBytes));

    // Built with an explicit length because the header contains zero bytes.
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    // The parser finds each part only by adding up the sizes before it, so this order is part of
    // the format.
    out.append(reinterpret_cast<const char*>(report.frames.data()), h.frameCount * sizeof(std::uint64_t));
    out.append(report.executablePath, 0, h.pathSize);
    out.append(report.maps, 0, h.mapsSize);
    out.append(custom, 0, h.customSize);
    out.append(report.exceptionText, 0, h.exceptionSize);
    return out;
}

// Checks the length, magic, version, single sizes and total before it reads past the header, and
// throws CrashReporterError at the first mismatch. A record is read whole or not at all.
CrashReport parseCrashReport(std::string_view bytes) {
    if (bytes.size() < sizeof(Header)) throw CrashReporterError("the crash record is too short");
    Header h;
    // Copied out rather than cast, since the bytes of a string_view need not be aligned for
    // Header.
    std::memcpy(&h, bytes.data(), sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) throw CrashReporterError("not a crash record (wrong magic)");
    if (h.version != kVersion) {
        throw CrashReporterError("unsupported crash record version " + std::to_string(h.version));
    }
    // A different headerSize means another struct layout even when the version agrees. Limiting
    // each size first also keeps the sum below small.
    if (h.headerSize != sizeof(Header) || h.frameCount > kMaxFrames || h.pathSize > kMaxPathBytes ||
        h.mapsSize > kMaxMapsBytes || h.customSize > kMaxCustomBytes || h.exceptionSize > kMaxExceptionBytes) {
        throw CrashReporterError("the crash record has impossible sizes");
    }
    const std::size_t expected = sizeof(Header) + std::size_t{h.frameCount} * sizeof(std::uint64_t) + h.pathSize +
                                 h.mapsSize + h.customSize + h.exceptionSize;
    // An exact match is required, and every substr and memcpy below relies on it. With a 128-byte
    // header, two frames and a 10-byte path as the only parts, the record must be 128 + 16 + 10 =
    // 154 bytes.
    if (bytes.size() != expected) throw CrashReporterError("the crash record is truncated or has trailing bytes");

    CrashReport r;
    r.signal = h.signal;
    r.signalCode = h.signalCode;
    r.faultAddress = h.faultAddress;
    // Zero seconds stand for an unknown time. Numbers outside the clock's range also give no time,
    // without refusing the rest of the record.
    if (h.crashSeconds > 0) r.crashTime = recordedTime(h.crashSeconds, h.crashNanoseconds);
    r.pid = h.pid;
    r.tid = h.tid;
    // The length is bounded by the array, so a name that fills all 16 bytes without a terminator
    // is still read correctly.
    r.threadName.assign(h.threadName, strnlen(h.threadName, sizeof h.threadName));
    if (h.hasStart) r.processStart = recordedTime(h.startSeconds, h.startNanoseconds);
    // Offset of the next part; it moves on by each size in the order the parts were written.
    std::size_t at = sizeof(Header);
    r.frames.resize(h.frameCount);
    if (h.frameCount > 0) std::memcpy(r.frames.data(), bytes.data() + at, h.frameCount * sizeof(std::uint64_t));
    at += h.frameCount * sizeof(std::uint64_t);
    r.executablePath = std::string(bytes.substr(at, h.pathSize));
    at += h.pathSize;
    r.maps = std::string(bytes.substr(at, h.mapsSize));
    at += h.mapsSize;
    if (h.hasCustom) r.customData = std::string(bytes.substr(at, h.customSize));
    // Moves on even when the flag is unset, so the exception text is found by the recorded sizes
    // alone.
    at += h.customSize;
    r.exceptionText = std::string(bytes.substr(at, h.exceptionSize));
    return r;
}

namespace {

// One mapping of the process. It covers addresses from start up to but not including end, and
// offset is the place in the file that start corresponds to.
struct MapLine {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    std::uint64_t inode = 0;
    std::string path;
};

// Reads text in the layout of Linux's /proc/<pid>/maps. A line that does not match is skipped, so
// a last line cut off in its numbers costs only itself.
std::vector<MapLine> parseMaps(const std::string& maps) {
    std::vector<MapLine> lines;
    std::istringstream in(maps);
    std::string line;
    while (std::getline(in, line)) {
        MapLine m;
        char perms[8] = {};
        int pathStart = 0;
        // Scanned into unsigned long long because %llx needs exactly that type, which uint64_t
        // need not be.
        unsigned long long start = 0, end = 0, offset = 0, inode = 0;
        // Seven counts the fields from the start address to the inode; %n stores the position
        // where the path begins but does not add to the result.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu %n", &start, &end, perms, &offset, &m.devMajor,
                        &m.devMinor, &inode, &pathStart) < 7) {
            continue;
        }
        m.start = start, m.end = end, m.offset = offset, m.inode = inode;
        // Taking the rest of the line keeps paths that contain spaces. A mapping without a name
        // leaves path empty.
        if (pathStart > 0 && static_cast<std::size_t>(pathStart) < line.size()) m.path = line.substr(pathStart);
        lines.push_back(std::move(m));
    }
    return lines;
}

std::string hex(std::uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Sixteen digits for any 64-bit value, so the addresses in the backtrace have equal width.
std::string paddedHex(std::uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string demangle(const char* rawName) {
    // Versioned symbols ("__libc_start_main@@GLIBC_2.34") are named without their version.
    std::string name(rawName);
    // A name that begins with '@' is left whole, since cutting there would leave nothing.
    if (const auto at = name.find('@'); at != std::string::npos && at > 0) name.resize(at);
    int status = 0;
    // Names that are not mangled, such as main, set a nonzero status and are kept as they are. The
    // returned buffer comes from malloc and is ours to free; freeing null does nothing.
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string out = (status == 0 && demangled) ? demangled : name;
    std::free(demangled);
    return out;
}

// The signal has to be examined first because the codes overlap: 1 is SEGV_MAPERR for SIGSEGV but
// FPE_INTDIV for SIGFPE. Codes not matched there fall through to the ones shared by all signals,
// then to the bare number.
std::string signalCodeName(int signal, int code) {
    switch (signal) {
    case SIGSEGV:
        if (code == SEGV_MAPERR) return "SEGV_MAPERR";
        if (code == SEGV_ACCERR) return "SEGV_ACCERR";
        break;
    case SIGBUS:
        if (code == BUS_ADRALN) return "BUS_ADRALN";
        if (code == BUS_ADRERR) return "BUS_ADRERR";
        if (code == BUS_OBJERR) return "BUS_OBJERR";
        break;
    case SIGFPE:
        if (code == FPE_INTDIV) return "FPE_INTDIV";
        if (code == FPE_INTOVF) return "FPE_INTOVF";
        if (code == FPE_FLTDIV) return "FPE_FLTDIV";
        if (code == FPE_FLTINV) return "FPE_FLTINV";
        break;
    case SIGILL:
        if (code == ILL_ILLOPC) return "ILL_ILLOPC";
        if (code == ILL_ILLOPN) return "ILL_ILLOPN";
        if (code == ILL_PRVOPC) return "ILL_PRVOPC";
        break;
    case SIGTRAP:
        if (code == TRAP_BRKPT) return "TRAP_BRKPT";
        break;
    default: break;
    }
    if (code == SI_USER) return "SI_USER";
    if (code == SI_TKILL) return "SI_TKILL";
    if (code == SI_QUEUE) return "SI_QUEUE";
    return "code " + std::to_string(code);
}

// Symbolicates with libdw against the files as they lie on disk now; a file replaced
// since the crash (inode or device differ) is not trusted.
class Symbolicator {
public:
    explicit Symbolicator(const std::vector<MapLine>& maps) {
        // Static because libdwfl keeps the pointer and uses the table after the constructor has
        // returned.
        static const Dwfl_Callbacks callbacks = {dwfl_build_id_find_elf, dwfl_standard_find_debuginfo,
                                                 dwfl_offline_section_address, nullptr};
        dwfl_ = dwfl_begin(&callbacks);
        // Without a session describe() returns nothing, and the report falls back to module and
        // file offset.
        if (!dwfl_) return;
        dwfl_report_begin(dwfl_);
        std::map<std::string, bool> seen;
        for (const auto& m : maps) {
            // Leaves out unnamed memory and entries such as [stack], which have no file to open. A
            // library usually has several mappings, and seen makes sure that its file is reported
            // once.
            if (m.path.empty() || m.path[0] != '/' || m.inode == 0 || seen.count(m.path)) continue;
            seen[m.path] = true;
            struct stat st {};
            // Inode and device together identify the file. One that has been deleted fails stat
            // and counts as changed too.
            const bool same = ::stat(m.path.c_str(), &st) == 0 && st.st_ino == m.inode &&
                              major(st.st_dev) == m.devMajor && minor(st.st_dev) == m.devMinor;
            if (!same) {
                changed_[m.path] = true;
                continue;
            }
            // The mapping of file offset 0 is where the file was loaded.
            std::uint64_t base = m.start - m.offset;
            // The base worked out before this loop is the fallback when offset 0 is not in the
            // maps: a mapping at 0x7f0000001000 with offset 0x1000 gives 0x7f0000000000.
            for (const auto& other : maps) {
                if (other.path == m.path && other.offset == 0) {
                    base = other.start;
                    break;
                }
            }
            // Passing -1 as the descriptor makes libdwfl open the file by its path. A file that it
            // cannot report is simply missing from later lookups.
            dwfl_report_elf(dwfl_, m.path.c_str(), m.path.c_str(), -1, base, false);
        }
        dwfl_report_end(dwfl_, nullptr, nullptr);
    }
    ~Symbolicator() {
        if (dwfl_) dwfl_end(dwfl_);
    }

    bool changed(const std::string& path) const { return changed_.count(path) != 0; }

    // "symbol + offset (file:line)", or empty when nothing is known.
    std::string describe(std::uint64_t lookup) const {
        if (!dwfl_) return {};
        Dwfl_Module* module = dwfl_addrmodule(dwfl_, lookup);
        if (!module) return {};
        std::string out;
        GElf_Off offset = 0;
        GElf_Sym sym;
        if (const char* name = dwfl_module_addrinfo(module, lookup, &offset, &sym, nullptr, nullptr, nullptr)) {
            out = demangle(name) + " + " + std::to_string(offset);
        }
        if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
            int lineNumber = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
                if (!out.empty()) out += " ";
                out += "(" + std::string(file) + ":" + std::to_string(lineNumber) + ")";
            }
        }
        return out;
    }

private:
    Dwfl* dwfl_ = nullptr;
    // Paths whose file no longer matches the mapping. They were not reported to libdwfl, so
    // formatCrashReportText asks about them before describe().
    std::map<std::string, bool> changed_;
};

}  // namespace

// Works from the report alone plus the files its maps name. Missing pieces shorten the text but do
// not stop it: a frame that cannot be placed still prints its number and address.
std::string formatCrashReportText(const CrashReport& report) {
    const auto maps = parseMaps(report.maps);
    Symbolicator symbols(maps);
    const std::string processName =
        report.executablePath.empty() ? "palomir-pro" : fs::path(report.executablePath).filename().string();
    // Gives the name without its prefix, such as "SEGV", or null for a number it does not know, in
    // which case the number itself is printed.
    const char* abbreviation = ::sigabbrev_np(report.signal);

    std::string text;
    text += "Process:       " + processName + " [" + std::to_string(report.pid) + "]\n";
    text += "Path:          " + report.executablePath + "\n";
    text += "Thread:        " + std::to_string(report.tid) + " \"" + report.threadName + "\"\n";
    text += "Signal:        " + (abbreviation ? "SIG" + std::string(abbreviation) : std::to_string(report.signal)) +
            " (" + signalCodeName(report.signal, report.signalCode) + ")\n";
    text += "Fault Address: " + hex(report.faultAddress) + "\n";
    if (!report.exceptionText.empty()) text += "Exception:     " + report.exceptionText + "\n";
    text += "\nBacktrace:\n";
    for (std::size_t i = 0; i < report.frames.size(); ++i) {
        // Frame 0 is looked up as it stands and later frames one byte lower, so that a call at the
        // very end of a function is not credited to the next one. The address printed is the
        // recorded one in both cases.
        const std::uint64_t address = report.frames[i];
        // A return address points after the call; the call itself is one byte earlier.
        const std::uint64_t lookup = i == 0 ? address : address - 1;
        const MapLine* map = nullptr;
        for (const auto& m : maps) {
            // The end is exclusive, so an address on the border of two adjoining mappings belongs
            // to the second.
            if (lookup >= m.start && lookup < m.end) {
                map = &m;
                break;
            }
        }
        std::string module = "???";
        std::string where;
        if (map && !map->path.empty()) {
            module = fs::path(map->path).filename().string();
            if (symbols.changed(map->path)) {
                where = "(binary changed since the crash) " + module + " + " + hex(lookup - map->start + map->offset);
            } else {
                where = symbols.describe(lookup);
                // Gives the offset within the file, which stays meaningful wherever the module was
                // loaded. Address 0x7f0000001234 in a mapping that starts at 0x7f0000001000 with
                // offset 0x1000 becomes 0x1234.
                if (where.empty()) where = module + " + " + hex(lookup - map->start + map->offset);
            }
        }
        text += std::to_string(i) + "  " + module + "  " + paddedHex(address) + "  " + where + "\n";
    }
    text += "\nBinary Images:\n";
    // The map sorts by path, so this list keeps the order in which the files first appear in the
    // maps.
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& m : maps) {
        if (m.path.empty() || m.path[0] != '/') continue;
        // Does nothing to an entry that exists; the else branch then widens it. Mappings 0x1000 -
        // 0x2000 and 0x3000 - 0x5000 of one file are listed as 0x1000 - 0x5000, with any gap
        // included.
        auto [it, inserted] = ranges.try_emplace(m.path, m.start, m.end);
        if (inserted) {
            order.push_back(m.path);
        } else {
            it->second.first = std::min(it->second.first, m.start);
            it->second.second = std::max(it->second.second, m.end);
        }
    }
    for (const auto& path : order) {
        text += hex(ranges[path].first) + " - " + hex(ranges[path].second) + "  " + path + "\n";
    }
    return text;
}

}  // namespace palomir
