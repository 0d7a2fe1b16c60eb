/*
 * Turns a fatal signal into one binary record on disk and gives the next launch the means to read,
 * format and remove it. create() gathers paths, process start and buffers while allocation is
 * still allowed, and enable() publishes them through a global pointer and installs the signal and
 * terminate handlers. On a crash the handler fills a header, writes the record to a temporary
 * file, renames it to the pending one, then hands the signal back to its earlier disposition.
 * State reaches the handler only through that global pointer and its atomics, so each writer must
 * fill its data before publishing it.
 */
#include "platform/crash/linux_crash_reporter.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <typeinfo>

#include "platform/crash/crash_report_record.h"
#include "platform/crash/process_start.h"

namespace palomir {

namespace fs = std::filesystem;
using namespace crash_record;

// Everything the handler touches, made before any crash. Never freed once enabled.
struct LinuxCrashReporter::Prepared {
    char pendingPath[kMaxPathBytes];
    // The record is built here and renamed to pendingPath, so a half-written one never takes the
    // pending name.
    char temporaryPath[kMaxPathBytes];
    char attemptsPath[kMaxPathBytes];
    char executablePath[kMaxPathBytes];
    std::uint32_t executablePathSize = 0;
    std::int64_t pid = 0;
    bool hasStart = false;
    std::int64_t startSeconds = 0;
    std::int64_t startNanoseconds = 0;

    // Two slots let setCustomData() fill one while a crash may be reading the other; activeCustom
    // names the published slot, and -1 means none yet.
    char custom[2][kMaxCustomBytes];
    std::uint32_t customSize[2] = {0, 0};
    bool customSet[2] = {false, false};
    std::atomic<int> activeCustom{-1};

    char exception[kMaxExceptionBytes];
    std::atomic<std::uint32_t> exceptionSize{0};

    // Scratch space for writeRecord(), held here so that it takes no room on the alternate stack.
    std::uint64_t frames[kMaxFrames];
    char maps[kMaxMapsBytes];
};

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// Set by enable() before the handlers go in; null means there is nothing to record with.
std::atomic<LinuxCrashReporter::Prepared*> gPrepared{nullptr};
// Thread id of the first thread to enter crashHandler(); 0 until a crash happens.
std::atomic<pid_t> gCrashingThread{0};
// Dispositions that enable() replaced, indexed by signal number, for reraise() to restore.
struct sigaction gPrevious[NSIG];
std::terminate_handler gPreviousTerminate = nullptr;

constexpr std::size_t kAlternateStackSize = 64 * 1024;

pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Cuts the text to kMaxPathBytes - 1 bytes, so the terminator always fits; an empty path becomes
// an empty string.
void copyPath(char* destination, const fs::path& path) {
    const std::string text = path.string();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(kMaxPathBytes - 1));
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

// Loops because write() may take only part of the data: if 60 of 100 bytes go out, the next call
// sends the remaining 40. An interrupted call is retried and any other error gives up. With size 0
// the pointer is never used, so it may be null.
bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Async-signal-safe from here to the end of the handler: no allocation, no locks, no stdio.
void writeRecord(LinuxCrashReporter::Prepared& p, int signal, siginfo_t* info, void* context, pid_t tid) {
    Header h;
    // Zeroing also covers padding and fields left unset below, so no stray stack bytes reach the
    // file and a missing custom block reads as absent with size 0.
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kVersion;
    h.headerSize = sizeof(Header);
    h.signal = signal;
    h.signalCode = info ? info->si_code : 0;
    h.faultAddress = info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    h.crashSeconds = now.tv_sec;
    h.crashNanoseconds = now.tv_nsec;
    h.pid = ::getpid();
    h.tid = tid;
    ::prctl(PR_GET_NAME, reinterpret_cast<unsigned long>(h.threadName), 0, 0, 0);
    h.threadName[15] = '\0';
    h.hasStart = p.hasStart ? 1 : 0;
    h.startSeconds = p.startSeconds;
    h.startNanoseconds = p.startNanoseconds;

    std::uint32_t frameCount = 0;
    if (context) {
        unw_cursor_t cursor;
        // The signal-frame flag tells libunwind that the first instruction pointer is the
        // interrupted instruction itself, not a return address, which affects how it looks up
        // unwind data for that frame.
        if (unw_init_local2(&cursor, static_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) == 0) {
            do {
                unw_word_t ip = 0;
                // Each frame is stored before stepping, so the interrupted instruction is kept
                // even when the first step fails. A zero address ends the chain.
                if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
                p.frames[frameCount++] = ip;
            } while (frameCount < kMaxFrames && unw_step(&cursor) > 0);
        }
    }
    h.frameCount = frameCount;
    h.pathSize = p.executablePathSize;

    std::uint32_t mapsSize = 0;
    const int mapsFd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (mapsFd >= 0) {
        // The kernel hands this file out in pieces, so reading goes on until end of file, an error
        // or a full buffer; a full buffer leaves the list cut.
        while (mapsSize < kMaxMapsBytes) {
            const ssize_t n = ::read(mapsFd, p.maps + mapsSize, kMaxMapsBytes - mapsSize);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            mapsSize += static_cast<std::uint32_t>(n);
        }
        ::close(mapsFd);
    }
    h.mapsSize = mapsSize;

    // Acquire pairs with the release store in setCustomData(), so the slot's bytes and size are
    // complete once its index is seen.
    const int slot = p.activeCustom.load(std::memory_order_acquire);
    const char* custom = nullptr;
    if (slot == 0 || slot == 1) {
        h.hasCustom = p.customSet[slot] ? 1 : 0;
        h.customSize = p.customSize[slot];
        custom = p.custom[slot];
    }
    h.exceptionSize = std::min(p.exceptionSize.load(std::memory_order_acquire), kMaxExceptionBytes);

    const int fd = ::open(p.temporaryPath, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The header goes first and carries the size of every block after it, so all sizes must be
    // final by now. The blocks follow in fixed order: frames, executable path, maps, custom data,
    // exception text.
    bool ok = writeAll(fd, &h, sizeof h) && writeAll(fd, p.frames, frameCount * sizeof(std::uint64_t)) &&
              writeAll(fd, p.executablePath, h.pathSize) && writeAll(fd, p.maps, mapsSize) &&
              writeAll(fd, custom, h.customSize) && writeAll(fd, p.exception, h.exceptionSize);
    // close() comes first in the expression so the descriptor is released even after a failed
    // write, and its own error also rejects the record.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(p.temporaryPath);
        return;
    }
    // rename() replaces an older pending report in one step. The attempt counter belongs to that
    // older report, so it is removed only once the new one is in place.
    if (::rename(p.temporaryPath, p.pendingPath) == 0) ::unlink(p.attemptsPath);
}

// The signal is blocked while its handler runs, so the one sent here stays pending until
// crashHandler() returns and is then delivered under the restored disposition, such as the default
// that ends the process.
void reraise(int signal, pid_t tid) {
    ::sigaction(signal, &gPrevious[signal], nullptr);
    ::syscall(SYS_tgkill, ::getpid(), tid, signal);
}

void crashHandler(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const pid_t tid = currentThreadId();
    pid_t expected = 0;
    // Only the first crashing thread swaps 0 for its id. On failure, expected holds the winner's
    // id, which tells a nested crash in this thread from a crash in another one.
    if (!gCrashingThread.compare_exchange_strong(expected, tid)) {
        if (expected == tid) {
            // Crashed inside our own handler: give up on the report and die as usual.
            reraise(signal, tid);
            errno = savedErrno;
            return;
        }
        // Another thread is writing its report; it ends the process.
        for (;;) ::pause();
    }
    if (auto* prepared = gPrepared.load(std::memory_order_acquire)) {
        writeRecord(*prepared, signal, info, context, tid);
    }
    reraise(signal, tid);
    errno = savedErrno;
}

// Keeps the exception's type and text for the SIGABRT report that abort() brings.
[[noreturn]] void terminateHandler() {
    // This runs as ordinary code rather than in a signal handler, so strings and demangling may
    // allocate. The text must be stored before abort(), whose SIGABRT leads to writeRecord().
    if (auto* p = gPrepared.load(std::memory_order_acquire)) {
        std::string text = "uncaught exception";
        if (std::exception_ptr current = std::current_exception()) {
            std::string type = "(unknown type)";
            if (const std::type_info* info = abi::__cxa_current_exception_type()) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
                type = (status == 0 && demangled) ? demangled : info->name();
                std::free(demangled);
            }
            text += ": " + type;
            try {
                // Rethrowing is how the text is reached: only types derived from std::exception
                // have what(), and others keep just their type name.
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                text += ": ";
                text += e.what();
            } catch (...) {
            }
        }
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(kMaxExceptionBytes));
        std::memcpy(p->exception, text.data(), n);
        // Release publishes the size after the bytes are copied, matching the acquire load in
        // writeRecord().
        p->exceptionSize.store(static_cast<std::uint32_t>(n), std::memory_order_release);
    }
    std::abort();
}

// Returns the folder only if it is a real directory owned by the effective user with mode 0700.
// The creation error is ignored because lstat() decides, and lstat() does not follow a symbolic
// link in the last component.
std::optional<fs::path> privateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    // A folder with mode 0755, for instance, is tightened to 0700; if that fails the folder is
    // refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    return folder;
}

}  // namespace

void installCrashAlternateStackForCurrentThread() {
    struct AlternateStack {
        void* memory = nullptr;
        std::size_t size = 0;
        // Runs at thread exit. The kernel must stop using the stack before its memory is unmapped.
        ~AlternateStack() {
            if (!memory) return;
            stack_t disable{};
            disable.ss_flags = SS_DISABLE;
            ::sigaltstack(&disable, nullptr);
            ::munmap(memory, size);
        }
    };
    // One per thread, so repeated calls on a thread return early and keep the first stack.
    thread_local AlternateStack stack;
    if (stack.memory) return;
    // Takes the larger of the system's suggested size and 65536 bytes.
    const std::size_t size = std::max<std::size_t>(SIGSTKSZ, kAlternateStackSize);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t altstack{};
    altstack.ss_sp = memory;
    altstack.ss_size = size;
    if (::sigaltstack(&altstack, nullptr) != 0) {
        ::munmap(memory, size);
        return;
    }
    stack.memory = memory;
    stack.size = size;
}

fs::path LinuxCrashReporter::defaultFolder() {
    fs::path state;
    // A relative XDG_STATE_HOME is ignored and the choice falls to HOME, then to the temporary
    // directory.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
        state = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        state = fs::path(home) / ".local" / "state";
    } else {
        state = fs::temp_directory_path();
    }
    return state / "Palomir-Pro" / "crash";
}

std::unique_ptr<LinuxCrashReporter> LinuxCrashReporter::create(Configuration configuration) {
    const fs::path requested = configuration.folder.empty() ? defaultFolder() : configuration.folder;
    const auto folder = privateFolder(requested);
    // The 32 spare bytes cover the longest name appended below, "/pending.attempts" at 17
    // characters, plus the terminator, so copyPath() never cuts these three paths.
    if (!folder || folder->string().size() + 32 >= kMaxPathBytes) return nullptr;

    auto* prepared = new (std::nothrow) Prepared();
    if (!prepared) return nullptr;
    copyPath(prepared->pendingPath, *folder / "pending");
    copyPath(prepared->temporaryPath, *folder / "pending.tmp");
    copyPath(prepared->attemptsPath, *folder / "pending.attempts");
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    copyPath(prepared->executablePath, executable);
    prepared->executablePathSize = static_cast<std::uint32_t>(std::strlen(prepared->executablePath));
    prepared->pid = ::getpid();
    if (const auto start = processStartTime(::getpid())) {
        // Split into whole seconds and the rest: 5'250'000'000 ns gives 5 s and 250'000'000 ns.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(start->time_since_epoch()).count();
        prepared->hasStart = true;
        prepared->startSeconds = ns / 1'000'000'000;
        prepared->startNanoseconds = ns % 1'000'000'000;
    }
    installCrashAlternateStackForCurrentThread();
    return std::unique_ptr<LinuxCrashReporter>(new LinuxCrashReporter(*folder, prepared));
}

// folder_ is declared before the two paths built from it, so it is initialized first. The reporter
// takes over prepared.
LinuxCrashReporter::LinuxCrashReporter(fs::path folder, Prepared* prepared)
    : folder_(std::move(folder)),
      pending_(folder_ / "pending"),
      attempts_(folder_ / "pending.attempts"),
      prepared_(prepared) {}

LinuxCrashReporter::~LinuxCrashReporter() {
    // An enabled handler keeps using the prepared state until the process ends.
    if (gPrepared.load() != prepared_) delete prepared_;
}

void LinuxCrashReporter::enable() {
    LinuxCrashReporter::Prepared* expected = nullptr;
    // Claims the process-wide slot before any handler is installed, so a crash right after
    // installation already finds its buffers.
    if (!gPrepared.compare_exchange_strong(expected, prepared_) && expected != prepared_) {
        throw CrashReporterError("another crash reporter is already enabled in this process");
    }
    // Resolve libunwind's lazy pieces now rather than inside a crash.
    unw_context_t context;
    unw_getcontext(&context);
    unw_cursor_t cursor;
    unw_init_local(&cursor, &context);
    unw_step(&cursor);

    for (int signal : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = crashHandler;
        // SA_ONSTACK runs the handler on the alternate stack, which a stack overflow needs because
        // the normal stack has no room left. SA_SIGINFO supplies the fault address and the context
        // to unwind from.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (::sigaction(signal, &action, &gPrevious[signal]) != 0) {
            throw CrashReporterError(std::string("could not install the handler for signal ") + ::sigabbrev_np(signal) +
                                     ": " + std::strerror(errno));
        }
    }
    std::terminate_handler previous = std::set_terminate(terminateHandler);
    if (previous != terminateHandler) gPreviousTerminate = previous;
}

bool LinuxCrashReporter::hasPendingReport() {
    std::error_code error;
    // The error_code overload makes a missing or unreachable file count as no report instead of
    // throwing.
    return fs::is_regular_file(pending_, error);
}

std::string LinuxCrashReporter::loadPendingReportData() {
    std::ifstream in(pending_, std::ios::binary);
    if (!in) throw CrashReporterError("could not open the pending report " + pending_.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw CrashReporterError("could not read the pending report " + pending_.string());
    return bytes;
}

CrashReport LinuxCrashReporter::parseReport(std::string_view bytes) { return parseCrashReport(bytes); }

// Any failure while formatting, including one of allocation, becomes an empty result, so the
// caller still holds the parsed report.
std::optional<std::string> LinuxCrashReporter::formatAsText(const CrashReport& report) {
    try {
        return formatCrashReportText(report);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::chrono::system_clock::time_point> LinuxCrashReporter::systemTimestamp(const CrashReport& report) {
    return report.crashTime;
}

std::optional<CrashProcessInfo> LinuxCrashReporter::processInfo(const CrashReport& report) {
    if (!report.hasProcessInfo) return std::nullopt;
    return CrashProcessInfo{report.processStart, report.pid};
}

std::optional<std::string> LinuxCrashReporter::customData(const CrashReport& report) { return report.customData; }

void LinuxCrashReporter::setCustomData(std::string_view bytes) {
    // Fill the slot the handler is not reading, then publish it in one atomic store.
    static std::mutex writers;
    std::lock_guard lock(writers);
    const int active = prepared_->activeCustom.load(std::memory_order_acquire);
    // From -1 or 1 the next slot is 0, from 0 it is 1, so the published slot is never the one
    // overwritten here.
    const int next = active == 0 ? 1 : 0;
    // Longer input is cut to kMaxCustomBytes without an error.
    const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(kMaxCustomBytes));
    std::memcpy(prepared_->custom[next], bytes.data(), n);
    prepared_->customSize[next] = static_cast<std::uint32_t>(n);
    prepared_->customSet[next] = true;
    prepared_->activeCustom.store(next, std::memory_order_release);
}

// Removes the counter along with the report, so the next report does not inherit failures. Files
// already gone are not an error.
void LinuxCrashReporter::purgePendingReport() {
    std::error_code error;
    fs::remove(pending_, error);
    fs::remove(attempts_, error);
}

int LinuxCrashReporter::noteFailedDelivery() {
    int count = 0;
    {
        std::ifstream in(attempts_);
        in >> count;
        // A missing or unreadable counter counts as 0, so the first failure returns 1; a stored 2
        // becomes 3.
        if (!in) count = 0;
    }
    ++count;
    std::ofstream(attempts_, std::ios::trunc) << count << "\n";
    return count;
}

}  // namespace palomir
