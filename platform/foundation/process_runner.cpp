#include "platform/foundation/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Reads what the pipe holds now; false once it has reached its end or failed.
bool readAvailable(Fd& source, std::string& sink) {
    char buffer[65536];
    for (;;) {
        ssize_t r = ::read(source.fd, buffer, sizeof buffer);
        if (r > 0) {
            sink.append(buffer, static_cast<size_t>(r));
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

}  // namespace

ProcessResult ProcessRunner::run() const {
    // The environment: ours, with the additions replacing or adding variables.
    std::vector<std::string> envStrings;
    std::string searchPath = "/usr/local/bin:/usr/bin:/bin";
    if (const char* p = ::getenv("PATH")) searchPath = p;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view key = entry.substr(0, entry.find('='));
        if (environmentAdditions.count(std::string(key))) continue;
        envStrings.emplace_back(entry);
    }
    for (const auto& [key, value] : environmentAdditions) {
        if (key.empty() || key.find('=') != std::string::npos)
            throw ProcessError("\u201c" + key + "\u201d is not a valid environment variable name.");
        envStrings.push_back(key + "=" + value);
        if (key == "PATH") searchPath = value;
    }

    const std::filesystem::path program = resolveExecutable(executable, searchPath);
    if (workingDirectory && !std::filesystem::is_directory(*workingDirectory))
        throw ProcessError("The folder \u201c" + workingDirectory->string() + "\u201d to run \u201c" +
                           executable.string() + "\u201d in does not exist.");

    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string programText = program.string();
    std::string argv0 = executable.string();
    std::vector<std::string> argStrings = arguments;
    std::vector<char*> argv;
    argv.push_back(argv0.data());
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    Pipe out, err;
    std::optional<Pipe> in;
    if (standardInput) in.emplace();

    SpawnActions fa;
    if (in) {
        posix_spawn_file_actions_adddup2(&fa.actions, in->read.fd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&fa.actions, out.write.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa.actions, mergeOutput ? out.write.fd : err.write.fd, STDERR_FILENO);
    if (workingDirectory) posix_spawn_file_actions_addchdir_np(&fa.actions, workingDirectory->c_str());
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

    pid_t pid = -1;
    int rc = posix_spawn(&pid, programText.c_str(), &fa.actions, &sa.attributes, argv.data(), envp.data());
    if (rc != 0)
        throw ProcessError("The program \u201c" + executable.string() +
                           "\u201d could not be started: " + std::strerror(rc));

    out.write.reset();
    err.write.reset();
    setNonBlocking(out.read.fd);
    setNonBlocking(err.read.fd);
    if (in) {
        in->read.reset();
        setNonBlocking(in->write.fd);
        if (standardInput->empty()) in->write.reset();
    }

    ProcessResult result;
    const bool hasDeadline = timeout.has_value();
    const Clock::time_point deadline = hasDeadline ? Clock::now() + *timeout : Clock::time_point::max();
    size_t written = 0;
    bool reaped = false;
    int status = 0;

    // Becomes readable when the child exits. The child's own exit ends the wait even when a
    // helper it started (a browser launched by xdg-open) still holds the output pipes.
    Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    constexpr int kExitCheckMs = 50;  // without a process descriptor (old kernels)

    auto reap = [&](int flags) {
        for (;;) {
            pid_t r = ::waitpid(pid, &status, flags);
            if (r == pid) {
                reaped = true;
                return;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {  // nothing left to wait for
                reaped = true;
                status = 0;
            }
            return;
        }
    };

    for (;;) {
        reap(WNOHANG);
        if (reaped) break;
        int waitMs = exited.fd >= 0 ? -1 : kExitCheckMs;
        if (hasDeadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                // Asked to stop first; whatever still runs after the grace period is killed.
                killGroup(pid, SIGTERM);
                const auto graceEnd = Clock::now() + kGraceAfterTerm;
                for (;;) {
                    reap(WNOHANG);
                    if (reaped || Clock::now() >= graceEnd) break;
                    pollfd wait{exited.fd, POLLIN, 0};
                    ::poll(exited.fd >= 0 ? &wait : nullptr, exited.fd >= 0 ? 1 : 0, kExitCheckMs);
                }
                if (reaped)
                    ::kill(-pid, SIGKILL);  // helpers left in its group; the pid itself may be reused
                else
                    killGroup(pid);
                result.timedOut = true;
                if (!reaped) reap(0);
                break;
            }
            waitMs = waitMs < 0 ? static_cast<int>(left) : std::min<int>(waitMs, static_cast<int>(left));
        }

        pollfd fds[4];
        int count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = {fd, events, 0};
        };
        add(exited.fd, POLLIN);
        add(out.read.fd, POLLIN);
        add(err.read.fd, POLLIN);
        if (in) add(in->write.fd, POLLOUT);
        int n = ::poll(fds, static_cast<nfds_t>(count), waitMs);
        if (n < 0 && errno != EINTR) {
            const int error = errno;
            killGroup(pid);
            reap(0);
            throw ProcessError(std::string("Waiting for \u201c") + executable.string() +
                               "\u201d failed: " + std::strerror(error));
        }
        for (int k = 0; k < count && n > 0; ++k) {
            if (!fds[k].revents) continue;
            if (fds[k].fd == exited.fd) continue;  // reaped at the top of the loop
            if (in && fds[k].fd == in->write.fd) {
                ssize_t w =
                    writeWithoutSigpipe(in->write.fd, standardInput->data() + written, standardInput->size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == standardInput->size()) in->write.reset();
            } else if (fds[k].fd == out.read.fd) {
                readAvailable(out.read, result.standardOutput);
            } else if (fds[k].fd == err.read.fd) {
                readAvailable(err.read, result.standardError);
            }
        }
    }
    // Whatever the child wrote before it ended is in the pipes now.
    if (out.read.fd >= 0) readAvailable(out.read, result.standardOutput);
    if (err.read.fd >= 0) readAvailable(err.read, result.standardError);

    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitStatus = -1;
        result.terminatingSignal = WTERMSIG(status);
    }
    return result;
}

}  // namespace palomir
