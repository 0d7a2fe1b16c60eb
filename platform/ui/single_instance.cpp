/*
 * Lets a later launch pass its files to the instance already running on the same display.
 * SingleInstance::start derives a socket path and a lock path from the user's folder and the
 * display, tries sendHandOver, and if nobody listens and it wins the lock, serves through a
 * HandOverServer. The server checks the peer's user, decodes and checks the paths, posts them to
 * the main queue and answers OK. Both sides must arrive at the same folder and name, or they miss
 * each other.
 */
#include "platform/ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/system_log.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

// An existing folder is accepted by mkdir's EEXIST but must still pass the checks below, so who
// created it does not matter.
bool safeFolder(const std::filesystem::path& folder, bool create, std::string& problem) {
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat describes a link itself rather than its target, so a symbolic link fails S_ISDIR
    // below.
    if (::lstat(folder.c_str(), &st) != 0) {
        problem = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // The mask 077 covers all group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        problem = folder.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}

void refuse(const std::string& reason) {
    SystemLog::write(LogLevel::error, "AppHost", "[AppHost] refused hand-over: " + reason);
}

}  // namespace

// Falls back to /tmp only when the runtime folder is unset, empty or fails its own check. If
// Palomir-Pro inside a good runtime folder fails, that is an error. `problem` is written only on
// failure.
std::optional<std::filesystem::path> instanceFolder(std::string* problem) {
    std::string why;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string ignored;
        if (safeFolder(runtime, false, ignored)) {
            std::filesystem::path folder = std::filesystem::path(runtime) / "Palomir-Pro";
            if (safeFolder(folder, true, why)) return folder;
            if (problem) *problem = why;
            return std::nullopt;
        }
    }
    std::filesystem::path folder = "/tmp/palomir-pro-" + std::to_string(::getuid());
    if (safeFolder(folder, true, why)) return folder;
    if (problem) *problem = why;
    return std::nullopt;
}

std::string sessionDisplay() {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        if (const char* value = std::getenv(name); value && *value) return value;
    }
    return {};
}

std::string instanceSocketName(const std::string& display) {
    if (display.empty()) return "instance";
    std::string name = display;
    // ":0" and ":0.0" are one X display; only the screen differs.
    if (auto colon = name.rfind(':'); colon != std::string::npos) {
        // Cuts the screen only when digits alone follow the dot after the last colon:
        // "localhost:10.0" becomes "localhost:10", while dots in the host part stay.
        if (auto dot = name.find('.', colon); dot != std::string::npos && dot + 1 < name.size() &&
                                              name.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
            name.erase(dot);
        }
    }
    constexpr std::size_t longest = 40;  // the socket's whole path must stay within sun_path
    // The length is taken after the screen is cut. A hashed name has 10 + 16 = 26 characters, a
    // plain one at most 9 + 40 = 49.
    if (name.size() > longest) {
        std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        return std::string("instance-h") + hex;
    }
    for (char& c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!plain) c = '_';
    }
    return "instance-" + name;
}

HandOverServer::HandOverServer(Handler handler, std::chrono::milliseconds messageTimeout)
    : server_(std::make_unique<QLocalServer>()), handler_(std::move(handler)), messageTimeout_(messageTimeout) {
    // Has to be set before listen, which applies the access rights when it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &HandOverServer::accept);
}

// Defined here because the header only forward-declares QLocalServer, and unique_ptr needs the
// complete type to delete it.
HandOverServer::~HandOverServer() = default;

bool HandOverServer::listen(const std::filesystem::path& socketPath) {
    QString name = pathToQString(socketPath);
    // A leftover socket file would make listen fail. This removes a live server's file just as
    // well, so start gets here only while holding the lock.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void HandOverServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::getuid()) {
            refuse("peer is another user");
            // Closing without an answer is how a refusal reaches the sender: its sendHandOver
            // returns false.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One decoder per connection, kept alive by the readyRead lambda, because a message may
        // arrive in several pieces.
        auto decoder = std::make_shared<handover::Decoder>();
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        QPointer<QLocalSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket, [socket] {
            refuse("message not complete within its time");
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, decoder, timer] {
            QByteArray bytes = socket->readAll();
            auto status = decoder->feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            // The timer keeps running here and is not restarted, so the limit covers the whole
            // message and not each piece.
            if (status == handover::Decoder::Status::needMore) return;
            timer->stop();
            std::optional<std::string> problem;
            if (status == handover::Decoder::Status::refused) problem = decoder->reason();
            // One bad path refuses the whole message; the handler never gets part of a list.
            for (const auto& p : decoder->paths()) {
                if (problem) break;
                problem = handover::checkPath(p);
            }
            if (problem) {
                refuse(*problem);
                socket->abort();
                socket->deleteLater();
                return;
            }
            auto paths = decoder->paths();
            // The posted closure holds its own copy of the handler, so it does not depend on this
            // server still existing when it runs.
            Handler handler = handler_;
            MainQueue::post([handler, paths] { handler(paths); });
            // OK means the paths were accepted and queued; the handler may not have run yet.
            socket->write("OK\n");
            socket->flush();
            socket->disconnectFromServer();
        });
        timer->start(messageTimeout_);
    }
}

// Blocks with Qt's waitFor calls and needs no event loop on its own thread. `connected` lets the
// caller tell an absent listener from one that did not answer.
bool sendHandOver(const std::filesystem::path& socketPath, const std::vector<std::filesystem::path>& paths,
                  std::chrono::milliseconds answerTimeout, bool* connected) {
    QLocalSocket socket;
    socket.connectToServer(pathToQString(socketPath));
    bool up = socket.waitForConnected(1000);
    if (connected) *connected = up;
    if (!up) return false;
    std::string message = handover::encode(paths);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    // One deadline covers both writing and reading; the connection wait above is separate.
    auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Clamped at 0 because Qt takes -1 as waiting without limit.
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) return false;
    }
    QByteArray answer;
    while (answer.size() < 3) {
        if (!socket.waitForReadyRead(remaining())) break;
        answer += socket.readAll();
    }
    return answer.startsWith("OK\n");
}

SingleInstance::~SingleInstance() {
    // The server goes before the lock. In the other order a new launch could take the lock and
    // listen, and closing this server would then remove the new socket file.
    server_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

SingleInstance::Outcome SingleInstance::start(const std::vector<std::filesystem::path>& files,
                                              HandOverServer::Handler handler) {
    std::string problem;
    auto folder = instanceFolder(&problem);
    if (!folder) {
        std::fprintf(stderr, "palomir-pro: running without single-instance: %s\n", problem.c_str());
        return Outcome::unavailable;
    }
    display_ = sessionDisplay();
    socketPath_ = *folder / instanceSocketName(display_);
    const auto lockPath = *folder / (instanceSocketName(display_) + ".lock");

    // Whoever holds the lock serves; the others hand over. A launch that finds neither a
    // server nor a free lock is racing one that is about to listen, so it tries again.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        bool connected = false;
        if (sendHandOver(socketPath_, files, std::chrono::seconds(5), &connected)) return Outcome::handedOver;
        // Someone is listening but gave no valid answer, so this launch neither retries nor takes
        // the socket over.
        if (connected) return Outcome::noAnswer;

        if (lockFd_ < 0) {
            // The descriptor is kept across retries. A flock belongs to the open file, so without
            // O_CLOEXEC a program started from here could hold the lock after this process ends.
            lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (lockFd_ < 0) {
                std::fprintf(stderr, "palomir-pro: running without single-instance: %s: %s\n", lockPath.c_str(),
                             std::strerror(errno));
                return Outcome::unavailable;
            }
        }
        // Does not block, so that a launch that loses the race goes back to sending its files to
        // the winner.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            // Locked: a server found now is one that never took the lock; otherwise the
            // socket left behind belongs to a killed instance.
            if (sendHandOver(socketPath_, files, std::chrono::seconds(5), &connected)) return Outcome::handedOver;
            server_ = std::make_unique<HandOverServer>(std::move(handler));
            if (!server_->listen(socketPath_)) {
                std::fprintf(stderr, "palomir-pro: running without single-instance: cannot listen at %s\n",
                             socketPath_.c_str());
                server_.reset();
                return Outcome::unavailable;
            }
            return Outcome::serving;
        }
        // Tested after a full attempt, so at least one send and one lock attempt are made before
        // giving up.
        if (std::chrono::steady_clock::now() > giveUp) return Outcome::noAnswer;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace palomir
