#include "platform/ui/single_instance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/foundation/system_log.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;
using namespace std::chrono_literals;

// Writes raw bytes to a socket and reports whether anything came back before it closed.
std::string rawExchange(const fs::path& socketPath, const std::string& bytes, std::chrono::milliseconds pause = {}) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    std::size_t half = pause.count() ? bytes.size() / 2 : bytes.size();
    (void)::send(fd, bytes.data(), half, MSG_NOSIGNAL);
    if (pause.count()) {
        std::this_thread::sleep_for(pause);
        (void)::send(fd, bytes.data() + half, bytes.size() - half, MSG_NOSIGNAL);
    }
    std::string answer;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
        server = std::make_unique<HandOverServer>([this](Paths p) { received.push_back(p); }, 300ms);
        ASSERT_TRUE(server->listen(socketPath));
        std::ofstream(dir / "b.tif") << "x";
        std::ofstream(dir / "a.quad") << "x";
    }
    void TearDown() override { SystemLog::setSink({}); }

    // Runs `client` on a worker while the main thread serves.
    template <class Result>
    Result whileServing(std::function<Result()> client) {
        std::atomic<bool> done = false;
        Result result{};
        std::thread worker([&] {
            result = client();
            done = true;
        });
        EXPECT_TRUE(testing::processEventsUntil([&] { return done.load(); }));
        worker.join();
        QCoreApplication::processEvents();
        return result;
    }

    palomir::testing::TempDir dir;
    fs::path socketPath = dir / "instance";
    std::unique_ptr<HandOverServer> server;
    std::vector<Paths> received;
    std::vector<std::string> logged;
};

TEST_F(HandOverTest, PathsArriveInOrderAndAreAnswered) {
    Paths paths{dir / "b.tif", dir / "a.quad"};
    bool ok = whileServing<bool>([&] { return sendHandOver(socketPath, paths); });
    EXPECT_TRUE(ok);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<Paths>{paths});
    EXPECT_TRUE(logged.empty());
    // No files at all is a valid hand-over too.
    EXPECT_TRUE(whileServing<bool>([&] { return sendHandOver(socketPath, {}); }));
}

TEST_F(HandOverTest, RefusesBadMessagesWithoutAnswering) {
    std::string existing = (dir / "b.tif").string();
    std::string oversized = handover::encode({dir / "b.tif"});
    oversized[8] = oversized[9] = 0x7f;  // an absurd path count
    std::string longPath = handover::encode({fs::path("/" + std::string(5000, 'x'))});
    std::string withNul = handover::encode({fs::path(existing + std::string("\0x", 2))});
    struct Case {
        const char* what;
        std::string bytes;
        std::chrono::milliseconds pause;
    } cases[] = {
        {"count", oversized, 0ms},
        {"long path", longPath, 0ms},
        {"relative", handover::encode({"a.quad"}), 0ms},
        {"NUL", withNul, 0ms},
        {"missing", handover::encode({dir / "missing.tif"}), 0ms},
        {"folder", handover::encode({dir.path()}), 0ms},
        {"garbage", "GET / HTTP/1.0\r\n\r\n", 0ms},
        {"slow", handover::encode({dir / "b.tif"}), 600ms},
    };
    for (const auto& c : cases) {
        logged.clear();
        std::string answer = whileServing<std::string>([&] { return rawExchange(socketPath, c.bytes, c.pause); });
        EXPECT_EQ(answer, "") << c.what;
        ASSERT_EQ(logged.size(), 1u) << c.what;
        EXPECT_EQ(logged[0].rfind("[AppHost] refused hand-over: ", 0), 0u) << logged[0];
    }
    EXPECT_TRUE(received.empty());
}

TEST(InstanceFolder, IsPrivateToTheUser) {
    palomir::testing::TempHome home;  // XDG_RUNTIME_DIR of our own
    ::chmod(home.root().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", home.root().c_str(), 1);
    std::string problem;
    auto folder = instanceFolder(&problem);
    ASSERT_TRUE(folder) << problem;
    EXPECT_EQ(*folder, home.root() / "Palomir-Pro");
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link in place of the folder is refused, not followed.
    palomir::testing::TempDir other;
    fs::remove(*folder);
    fs::create_directory_symlink(other.path(), *folder);
    EXPECT_FALSE(instanceFolder(&problem));
    EXPECT_FALSE(problem.empty());
}

TEST(InstanceFolder, AnotherUserCannotConnect) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
    palomir::testing::TempHome home;
    ::chmod(home.root().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", home.root().c_str(), 1);
    auto folder = instanceFolder();
    ASSERT_TRUE(folder);
    HandOverServer server([](Paths) {});
    ASSERT_TRUE(server.listen(*folder / "instance"));
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        std::string answer = rawExchange(*folder / "instance", handover::encode({}));
        _exit(answer == "<no connection>" ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(testing::processEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace palomir
