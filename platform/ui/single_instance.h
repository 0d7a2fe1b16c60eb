#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace palomir {

// One running instance per user: a second launch hands its files to the first over a
// local socket and exits. The message is "PLMOPEN1", a count, then per path its length and
// bytes (lengths and count as big-endian u32). The server answers "OK\n" once it has
// queued the files, and nothing to a message it refuses.
namespace handover {
constexpr std::uint32_t maxPaths = 1024;
constexpr std::uint32_t maxPathBytes = 4096;
constexpr std::size_t maxMessageBytes = 1 << 20;
constexpr char magic[] = "PLMOPEN1";

std::string encode(const std::vector<std::filesystem::path>& paths);

// Reads a message as it arrives, refusing it as soon as it breaks a limit.
class Decoder {
public:
    enum class Status { needMore, complete, refused };
    Status feed(const char* data, std::size_t size);
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    const std::string& reason() const { return reason_; }

private:
    Status refuse(std::string reason);
    Status parse();
    std::string buffer_;
    std::size_t received_ = 0;
    std::optional<std::uint32_t> count_;
    std::vector<std::filesystem::path> paths_;
    std::string reason_;
    bool done_ = false;
};

// Why `path` may not be opened: not absolute, holds NUL, or is no existing regular file.
std::optional<std::string> checkPath(const std::filesystem::path& path);
}  // namespace handover

// The per-user folder holding the socket and the lock: $XDG_RUNTIME_DIR/Palomir-Pro when
// that folder is the user's own with mode 0700, else /tmp/palomir-pro-<uid>. Created 0700
// and checked without following links; nullopt with `problem` set when it is not safe.
std::optional<std::filesystem::path> instanceFolder(std::string* problem = nullptr);

// The listening side, on the main thread.
class HandOverServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(std::vector<std::filesystem::path>)>;
    HandOverServer(Handler handler, std::chrono::milliseconds messageTimeout = std::chrono::seconds(2));
    ~HandOverServer() override;
    // Removes a stale socket at `socketPath` and listens there, for this user only.
    bool listen(const std::filesystem::path& socketPath);

private:
    void accept();
    std::unique_ptr<QLocalServer> server_;
    Handler handler_;
    std::chrono::milliseconds messageTimeout_;
};

// Sends `paths` to the instance listening at `socketPath` and waits for its answer.
// False when nobody listens, nobody answers within `answerTimeout`, or the answer is wrong.
bool sendHandOver(const std::filesystem::path& socketPath, const std::vector<std::filesystem::path>& paths,
                  std::chrono::milliseconds answerTimeout = std::chrono::seconds(5), bool* connected = nullptr);

// What a launch does about another instance.
class SingleInstance {
public:
    enum class Outcome { serving, handedOver, noAnswer, unavailable };

    // Connects to a running instance and hands `files` over; otherwise takes the lock,
    // listens and keeps both for the life of this object. `handler` receives files from
    // later launches on the main thread.
    Outcome start(const std::vector<std::filesystem::path>& files, HandOverServer::Handler handler);
    ~SingleInstance();

    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    std::unique_ptr<HandOverServer> server_;
    std::filesystem::path socketPath_;
    int lockFd_ = -1;
};

}  // namespace palomir
