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

#include "platform/foundation/handover_message.h"

class QLocalServer;
class QLocalSocket;

namespace palomir {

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
