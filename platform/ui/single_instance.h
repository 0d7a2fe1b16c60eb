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

// The per-user folder holding the sockets and their locks: $XDG_RUNTIME_DIR/Palomir-Pro when
// that folder is the user's own with mode 0700, else /tmp/palomir-pro-<uid>. Created 0700
// and checked without following links; nullopt with `problem` set when it is not safe.
std::optional<std::filesystem::path> instanceFolder(std::string* problem = nullptr);

// The display this process puts its windows on: $WAYLAND_DISPLAY, else $DISPLAY, else "".
std::string sessionDisplay();
// The socket's name in the instance folder for `display`. The runtime folder is shared by
// every session of the user, so one instance runs per display: "instance" without a display,
// else "instance-" and the display in file-name characters (an X display's screen number
// left out, a long name shortened to a hash).
std::string instanceSocketName(const std::string& display);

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

    // Connects to the instance running on this display and hands `files` over; otherwise
    // takes the display's lock, listens and keeps both for the life of this object.
    // `handler` receives files from later launches on the main thread.
    Outcome start(const std::vector<std::filesystem::path>& files, HandOverServer::Handler handler);
    ~SingleInstance();

    const std::filesystem::path& socketPath() const { return socketPath_; }
    // The display the instance was looked for on (sessionDisplay() at start).
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<HandOverServer> server_;
    std::filesystem::path socketPath_;
    std::string display_;
    int lockFd_ = -1;
};

}  // namespace palomir
