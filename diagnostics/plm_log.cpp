#include "diagnostics/plm_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <vector>

#include "diagnostics/application_support_folders.h"
#include "diagnostics/diagnostic_text.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace fs = std::filesystem;

std::string_view label(PLMLogLevel level) {
    switch (level) {
    case PLMLogLevel::debug: return "DEBUG";
    case PLMLogLevel::info: return "INFO";
    case PLMLogLevel::default_: return "NOTICE";
    case PLMLogLevel::error: return "ERROR";
    case PLMLogLevel::fault: return "FAULT";
    }
    return "NOTICE";
}

std::string_view rawValue(PLMLogCategory category) {
    switch (category) {
    case PLMLogCategory::linearization: return "linearization";
    case PLMLogCategory::measurement: return "measurement";
    case PLMLogCategory::export_: return "export";
    case PLMLogCategory::app: return "app";
    case PLMLogCategory::ui: return "ui";
    }
    return "app";
}

std::optional<PLMLogCategory> plmLogCategoryFromRawValue(std::string_view text) {
    for (auto c : {PLMLogCategory::linearization, PLMLogCategory::measurement, PLMLogCategory::export_,
                   PLMLogCategory::app, PLMLogCategory::ui}) {
        if (rawValue(c) == text) return c;
    }
    return std::nullopt;
}

namespace {

LogLevel systemLevel(PLMLogLevel level) {
    switch (level) {
    case PLMLogLevel::debug: return LogLevel::debug;
    case PLMLogLevel::info: return LogLevel::info;
    case PLMLogLevel::default_: return LogLevel::defaultLevel;
    case PLMLogLevel::error: return LogLevel::error;
    case PLMLogLevel::fault: return LogLevel::fault;
    }
    return LogLevel::defaultLevel;
}

// Opened, appended and closed per line: no handle stays open between lines.
bool appendBytes(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// The file's text when it exists, is readable and is valid UTF-8; otherwise nothing.
std::string readUtf8OrNothing(const std::optional<fs::path>& file) {
    if (!file) return {};
    const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return isValidUtf8(bytes) ? bytes : std::string();
}

// Every instance of the application writes the same files. Holding the Logs folder's lock
// from the size check to the end of the append keeps two processes from both rotating: the
// second would move the first one's fresh file over the lines it had just rotated. Without
// the lock (a file system that has none) the lines are still written.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

struct PLMLog::State {
    explicit State(Clock c) : clock(std::move(c)) {}

    Clock clock;
    std::optional<fs::path> currentFileURL;
    std::optional<fs::path> rotatedFileURL;
    std::vector<std::string> sessionLines;  // touched only on the queue
    bool sessionLinesComplete = true;

    bool appendToBreadcrumbs(const std::string& line) {
        if (!currentFileURL) return false;
        FolderLock held(currentFileURL->parent_path());
        struct stat st {};
        const std::uintmax_t size =
            ::stat(currentFileURL->c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
        if (size >= maxFileBytes && rotatedFileURL) {
            std::error_code ignored;
            if (fs::exists(*rotatedFileURL, ignored)) fs::remove(*rotatedFileURL, ignored);
            fs::rename(*currentFileURL, *rotatedFileURL, ignored);
        }
        return appendBytes(*currentFileURL, line + "\n");
    }

    void noteSessionLine(const std::string& line, bool written) {
        if (!sessionLinesComplete) return;
        if (written && sessionLines.size() < sessionLinesCapacity) {
            sessionLines.push_back(line);
        } else {
            sessionLinesComplete = false;
            sessionLines.clear();
        }
    }

    void write(PLMLogLevel level, PLMLogCategory category, const std::string& line) {
        SystemLog::write(systemLevel(level), rawValue(category), line);
        if (level < diskMinimumLevel) return;
        noteSessionLine(line, appendToBreadcrumbs(line));
    }

    // Lines handed over and not yet written, in call order; guarded by `pendingLock`, which
    // is never held while writing.
    struct Pending {
        PLMLogLevel level;
        PLMLogCategory category;
        std::string line;
    };
    // The entry, its text and the allocator's overhead for the text's block.
    static std::size_t cost(const Pending& p) { return sizeof(Pending) + p.line.size() + 32; }
    std::mutex pendingLock;
    std::deque<Pending> pending;
    std::size_t pendingBytes = 0;  // of `pending` and the batch being written
    std::uint64_t dropped = 0;
    bool draining = false;  // a drain is queued or running

    // Takes the line unless the waiting lines are at their bound; true when a drain must be
    // queued for it.
    bool hand(Pending p) {
        std::lock_guard held(pendingLock);
        const std::size_t bytes = cost(p);
        if (pendingBytes + bytes > maxPendingBytes) {
            ++dropped;
            return false;
        }
        pendingBytes += bytes;
        pending.push_back(std::move(p));
        return !std::exchange(draining, true);
    }

    // On the queue: writes the waiting lines, batch after batch, until none is left; when
    // they have all been written, one line for those dropped meanwhile.
    void drain() {
        for (;;) {
            std::deque<Pending> batch;
            {
                std::lock_guard held(pendingLock);
                if (pending.empty()) {
                    draining = false;
                    return;
                }
                batch.swap(pending);
            }
            std::size_t bytes = 0;
            for (const Pending& p : batch) {
                bytes += cost(p);
                try {
                    write(p.level, p.category, p.line);
                } catch (...) {
                    // The logger never throws and never logs about itself.
                }
            }
            std::uint64_t lost = 0;
            {
                std::lock_guard held(pendingLock);
                pendingBytes -= bytes;
                if (pending.empty()) lost = std::exchange(dropped, 0);
            }
            if (lost == 0) continue;
            try {
                write(PLMLogLevel::error, PLMLogCategory::app,
                      formatLine(clock.now(), PLMLogLevel::error, PLMLogCategory::app,
                                 std::to_string(lost) + (lost == 1 ? " log line was" : " log lines were") +
                                     " dropped while the log could not be written"));
            } catch (...) {
            }
        }
    }

    std::string breadcrumbs(bool earlierSessionsOnly, std::size_t maxBytes) const {
        std::string text = readUtf8OrNothing(rotatedFileURL) + readUtf8OrNothing(currentFileURL);
        if (earlierSessionsOnly) {
            if (sessionLinesComplete && !sessionLines.empty()) {
                std::string tail;
                for (const auto& line : sessionLines) tail += line + "\n";
                if (tail.size() <= text.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
                    text = repairedUtf8(std::string_view(text).substr(0, text.size() - tail.size()));
                }
            }
            if (text.empty()) return "(no breadcrumbs from earlier sessions on disk)";
        }
        if (text.empty()) return "(no breadcrumbs on disk)";
        if (text.size() <= maxBytes) return text;
        // Start the tail on a character boundary, so the answer never exceeds maxBytes.
        std::size_t start = text.size() - maxBytes;
        for (int skipped = 0; skipped < 3 && start < text.size() && isContinuationByte(text[start]); ++skipped) {
            ++start;
        }
        return text.substr(start);
    }
};

PLMLog& PLMLog::shared() {
    static PLMLog* instance = new PLMLog(logsFolderURL());
    return *instance;
}

PLMLog::PLMLog(std::optional<fs::path> logsFolder, Clock clock)
    : state_(std::make_shared<State>(std::move(clock))), queue_(SerialQueue::make(std::string(queueLabel))) {
    if (logsFolder) {
        state_->currentFileURL = *logsFolder / "breadcrumbs.log";
        state_->rotatedFileURL = *logsFolder / "breadcrumbs.1.log";
    }
}

PLMLog::~PLMLog() {
    queue_->sync([] {});
}

const std::optional<fs::path>& PLMLog::currentFileURL() const { return state_->currentFileURL; }
const std::optional<fs::path>& PLMLog::rotatedFileURL() const { return state_->rotatedFileURL; }

std::string PLMLog::formatLine(std::chrono::system_clock::time_point time, PLMLogLevel level, PLMLogCategory category,
                               std::string_view message) {
    std::string line = formatDate(time, DatePattern::logLine);
    line += " | ";
    line += label(level);
    line += " | ";
    line += rawValue(category);
    line += " | ";
    line += singleLineText(message);
    return line;
}

void PLMLog::log(PLMLogLevel level, PLMLogCategory category, std::string_view message) {
    bool queueing = false;
    try {
        queueing = state_->hand({level, category, formatLine(state_->clock.now(), level, category, message)});
        if (queueing) queue_->async([state = state_] { state->drain(); });
    } catch (...) {
        // No drain was queued: the next line queues one.
        if (queueing) {
            std::lock_guard held(state_->pendingLock);
            state_->draining = false;
        }
    }
}

std::string PLMLog::breadcrumbsForCrashReport(bool earlierSessionsOnly, std::size_t maxBytes) {
    return queue_->sync([&] { return state_->breadcrumbs(earlierSessionsOnly, maxBytes); });
}

void plmLog(PLMLogLevel level, PLMLogCategory category, std::string_view message) {
    PLMLog::shared().log(level, category, message);
}

}  // namespace palomir
