#include "platform/foundation/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/foundation/regular_file.h"

extern char** environ;

namespace palomir {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct Pipe {
    Fd read, write;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw ProcessError(std::string("Could not create a pipe: ") + std::strerror(errno));
        read.fd = fds[0];
        write.fd = fds[1];
    }
};

std::filesystem::path resolveExecutable(const std::filesystem::path& executable, std::string_view searchPath) {
    const std::string name = executable.string();
    if (name.empty()) throw ProcessError("No program was named to run.");
    if (name.find('/') != std::string::npos) {
        if (!std::filesystem::exists(executable))
            throw ProcessError("The program \u201c" + name + "\u201d could not be found.");
        if (!isExecutableFile(executable))
            throw ProcessError("The program \u201c" + name + "\u201d is not an executable file.");
        // Made absolute here, since the child changes to its working folder before it starts.
        return std::filesystem::absolute(executable);
    }
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) end = searchPath.size();
        std::string_view dir = searchPath.substr(start, end - start);
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
        if (isExecutableFile(candidate)) return std::filesystem::absolute(candidate);
        start = end + 1;
    }
    throw ProcessError("The program \u201c" + name + "\u201d could not be found on the search path.");
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Writing to a child that has already exited must not kill us with SIGPIPE: block it for
// this thread while writing and swallow the one the write raised.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n = ::write(fd, data, size);
    int error = errno;
    if (n < 0 && error == EPIPE) {
        struct timespec zero {};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what the pipe holds now, keeping at most `limit` bytes in `sink` and dropping the
// rest, so a child that never stops writing neither blocks nor fills our memory; false once
// the pipe has reached its end or failed.
bool readAvailable(Fd& source, std::string& sink, size_t limit, bool& truncated) {
    char buffer[65536];
    for (;;) {
        ssize_t r = ::read(source.fd, buffer, sizeof buffer);
        if (r > 0) {
            const size_t room = limit > sink.size() ? limit - sink.size() : 0;
            if (static_cast<size_t>(r) > room) truncated = true;
            sink.append(buffer, std::min(room, static_cast<size_t>(r)));
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) return true;
        source.reset();
        return false;
    }
}

void killGroup(pid_t pid, int signal = SIGKILL) {
    // The child leads its own process group, so helpers it started go too.
    if (::kill(-pid, signal) != 0) ::kill(pid, signal);
}

constexpr auto kGraceAfterTerm = std::chrono::seconds(2);

// The child's environment: ours, with the additions replacing or adding variables; and the
// search path its program is looked up on.
struct ChildEnvironment {
    std::vector<std::string> entries;
    std::string searchPath = "/usr/local/bin:/usr/bin:/bin";
};

// The values that setEnvironmentForThisProcessOnly replaced (nothing: the variable was unset).
// Written only before threads start.
std::map<std::string, std::optional<std::string>>& valuesBeforeOurs() {
    static std::map<std::string, std::optional<std::string>> values;
    return values;
}

ChildEnvironment childEnvironment(const std::map<std::string, std::string>& additions) {
    ChildEnvironment environment;
    if (const char* p = ::getenv("PATH")) environment.searchPath = p;
    const auto& before = valuesBeforeOurs();
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string key(entry.substr(0, entry.find('=')));
        if (additions.count(key) || before.count(key)) continue;
        environment.entries.emplace_back(entry);
    }
    for (const auto& [key, value] : before)
        if (value && !additions.count(key)) environment.entries.push_back(key + "=" + *value);
    for (const auto& [key, value] : additions) {
        if (key.empty() || key.find('=') != std::string::npos)
            throw ProcessError("\u201c" + key + "\u201d is not a valid environment variable name.");
        environment.entries.push_back(key + "=" + value);
        if (key == "PATH") environment.searchPath = value;
    }
    return environment;
}

// The null-terminated list of pointers into `strings` that exec takes.
std::vector<char*> execList(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's standard streams: input from a pipe of ours (or /dev/null), output and error
// into pipes of ours.
struct ChildPipes {
    Pipe out, err;
    std::optional<Pipe> in;
};

// Starts the child in a process group of its own, with default signal handling and no
// signal blocked; answers its pid.
pid_t spawnChild(const ProcessRunner& runner, const std::filesystem::path& program, std::vector<std::string>& arguments,
                 std::vector<std::string>& environment, ChildPipes& pipes) {
    SpawnActions fa;
    if (pipes.in) {
        posix_spawn_file_actions_adddup2(&fa.actions, pipes.in->read.fd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&fa.actions, pipes.out.write.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa.actions, runner.mergeOutput ? pipes.out.write.fd : pipes.err.write.fd,
                                     STDERR_FILENO);
    if (runner.workingDirectory) posix_spawn_file_actions_addchdir_np(&fa.actions, runner.workingDirectory->c_str());
    // Descriptors other libraries opened without close-on-exec stay with us.
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);

    SpawnAttributes sa;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&sa.attributes, &none);
    posix_spawnattr_setsigdefault(&sa.attributes, &all);
    posix_spawnattr_setpgroup(&sa.attributes, 0);
    posix_spawnattr_setflags(&sa.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv = execList(arguments);
    std::vector<char*> envp = execList(environment);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &fa.actions, &sa.attributes, argv.data(), envp.data());
    if (rc != 0)
        throw ProcessError("The program \u201c" + runner.executable.string() +
                           "\u201d could not be started: " + std::strerror(rc));

    // Only our ends stay open here, none of them blocking.
    pipes.out.write.reset();
    pipes.err.write.reset();
    setNonBlocking(pipes.out.read.fd);
    setNonBlocking(pipes.err.read.fd);
    if (pipes.in) {
        pipes.in->read.reset();
        setNonBlocking(pipes.in->write.fd);
        if (runner.standardInput->empty()) pipes.in->write.reset();
    }
    return pid;
}

constexpr int kExitCheckMs = 50;  // without a process descriptor (old kernels)

// The started child while it runs: its input fed, its output collected, its end awaited.
class RunningChild {
public:
    RunningChild(pid_t pid, ChildPipes& pipes, const ProcessRunner& runner)
        : pid_(pid), pipes_(pipes), runner_(runner), exited_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

    bool reaped() const { return reaped_; }
    int status() const { return status_; }
    // The errno of a wait that found no child to wait for; 0 when it was reaped here.
    int lost() const { return lost_; }
    // How long one round may wait when nothing else bounds it: until the child's exit when
    // a process descriptor tells of it, else a short while.
    int waitMs() const { return exited_.fd >= 0 ? -1 : kExitCheckMs; }

    void reap(int flags) {
        for (;;) {
            pid_t r = ::waitpid(pid_, &status_, flags);
            if (r == pid_) {
                reaped_ = true;
                return;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {  // someone else reaped it: how it ended is unknown
                reaped_ = true;
                lost_ = errno;
            }
            return;
        }
    }

    // Asks the child to stop first; whatever still runs after the grace period is killed.
    void stop() {
        killGroup(pid_, SIGTERM);
        const auto graceEnd = Clock::now() + kGraceAfterTerm;
        for (;;) {
            reap(WNOHANG);
            if (reaped_ || Clock::now() >= graceEnd) break;
            pollfd wait{exited_.fd, POLLIN, 0};
            ::poll(exited_.fd >= 0 ? &wait : nullptr, exited_.fd >= 0 ? 1 : 0, kExitCheckMs);
        }
        if (reaped_)
            ::kill(-pid_, SIGKILL);  // helpers left in its group; the pid itself may be reused
        else
            killGroup(pid_);
        if (!reaped_) reap(0);
    }

    // One round: waits up to `waitMs` for the child's exit, its output or room for its
    // input, and moves what is ready. The child's own exit ends the wait even when a helper
    // it started (a browser launched by xdg-open) still holds the output pipes.
    void exchange(int waitMs, ProcessResult& result) {
        pollfd fds[4];
        int count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = {fd, events, 0};
        };
        add(exited_.fd, POLLIN);
        add(pipes_.out.read.fd, POLLIN);
        add(pipes_.err.read.fd, POLLIN);
        if (pipes_.in) add(pipes_.in->write.fd, POLLOUT);
        int n = ::poll(fds, static_cast<nfds_t>(count), waitMs);
        if (n < 0 && errno != EINTR) {
            const int error = errno;
            killGroup(pid_);
            reap(0);
            throw ProcessError(std::string("Waiting for \u201c") + runner_.executable.string() +
                               "\u201d failed: " + std::strerror(error));
        }
        for (int k = 0; k < count && n > 0; ++k) {
            if (!fds[k].revents) continue;
            if (fds[k].fd == exited_.fd) continue;  // reaped at the top of the next round
            if (pipes_.in && fds[k].fd == pipes_.in->write.fd) {
                feedInput();
            } else if (fds[k].fd == pipes_.out.read.fd) {
                readAvailable(pipes_.out.read, result.standardOutput, runner_.outputLimit, result.outputTruncated);
            } else if (fds[k].fd == pipes_.err.read.fd) {
                readAvailable(pipes_.err.read, result.standardError, runner_.outputLimit, result.outputTruncated);
            }
        }
    }

    // Whatever the child wrote before it ended is in the pipes now.
    void drain(ProcessResult& result) {
        if (pipes_.out.read.fd >= 0)
            readAvailable(pipes_.out.read, result.standardOutput, runner_.outputLimit, result.outputTruncated);
        if (pipes_.err.read.fd >= 0)
            readAvailable(pipes_.err.read, result.standardError, runner_.outputLimit, result.outputTruncated);
    }

private:
    void feedInput() {
        const std::string& input = *runner_.standardInput;
        Fd& sink = pipes_.in->write;
        ssize_t w = writeWithoutSigpipe(sink.fd, input.data() + written_, input.size() - written_);
        if (w > 0) written_ += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written_ == input.size()) sink.reset();
    }

    const pid_t pid_;
    ChildPipes& pipes_;
    const ProcessRunner& runner_;
    // Becomes readable when the child exits.
    Fd exited_;
    size_t written_ = 0;
    bool reaped_ = false;
    int status_ = 0;
    int lost_ = 0;
};

void recordExit(int status, ProcessResult& result) {
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitStatus = -1;
        result.terminatingSignal = WTERMSIG(status);
    }
}

}  // namespace

void setEnvironmentForThisProcessOnly(const std::string& name, const std::string& value) {
    auto& before = valuesBeforeOurs();
    if (!before.count(name)) {
        const char* old = ::getenv(name.c_str());
        before[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

ProcessResult ProcessRunner::run() const {
    ChildEnvironment environment = childEnvironment(environmentAdditions);
    const std::filesystem::path program = resolveExecutable(executable, environment.searchPath);
    if (workingDirectory && !std::filesystem::is_directory(*workingDirectory))
        throw ProcessError("The folder \u201c" + workingDirectory->string() + "\u201d to run \u201c" +
                           executable.string() + "\u201d in does not exist.");
    std::vector<std::string> argStrings{executable.string()};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());

    ChildPipes pipes;
    if (standardInput) pipes.in.emplace();
    RunningChild child(spawnChild(*this, program, argStrings, environment.entries, pipes), pipes, *this);

    ProcessResult result;
    const bool hasDeadline = timeout.has_value();
    const Clock::time_point deadline = hasDeadline ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        child.reap(WNOHANG);
        if (child.reaped()) break;
        int waitMs = child.waitMs();
        if (hasDeadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                child.stop();
                result.timedOut = true;
                break;
            }
            waitMs = waitMs < 0 ? static_cast<int>(left) : std::min<int>(waitMs, static_cast<int>(left));
        }
        child.exchange(waitMs, result);
    }
    child.drain(result);
    // An exit status nobody saw is no success.
    if (child.lost())
        throw ProcessError("Waiting for \u201c" + executable.string() +
                           "\u201d failed: " + std::strerror(child.lost()));
    recordExit(child.status(), result);
    return result;
}

}  // namespace palomir
