/*
 * Tests the hand-over between launches over real local sockets. The server needs the main thread's
 * event loop while the sending side blocks, so clients run on a worker thread, or in one test a
 * forked process, while the main thread processes events. Fixtures collect what the handler and
 * the log receive. Because the handler runs through the main queue, tests wait for its effect
 * after the client has its answer. Several tests change environment variables, which the code
 * under test reads at each call.
 */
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
    // Copies at most one byte less than the field holds; the zeroed struct supplies the
    // terminator.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // Differs from the empty string, which means connected but closed without an answer.
        return "<no connection>";
    }
    // With a pause the message goes out in two halves around it, otherwise in one piece. The
    // server may have closed before the second half, and MSG_NOSIGNAL keeps that from killing the
    // test with SIGPIPE.
    std::size_t half = pause.count() ? bytes.size() / 2 : bytes.size();
    (void)::send(fd, bytes.data(), half, MSG_NOSIGNAL);
    if (pause.count()) {
        std::this_thread::sleep_for(pause);
        (void)::send(fd, bytes.data() + half, bytes.size() - half, MSG_NOSIGNAL);
    }
    // Reads until the server closes the connection or an error such as a reset ends it, so a
    // refusal returns an empty string.
    std::string answer;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// Runs a live server in a temporary folder. The log sink captures this fixture, so TearDown has to
// replace it before the fixture is destroyed.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
        // The 300 ms limit is half the 600 ms pause of the "slow" case below, so that message
        // times out after its first half.
        server = std::make_unique<HandOverServer>([this](Paths p) { received.push_back(p); }, 300ms);
        ASSERT_TRUE(server->listen(socketPath));
        std::ofstream(dir / "b.tif") << "x";
        std::ofstream(dir / "a.quad") << "x";
    }
    void TearDown() override { SystemLog::setSink({}); }

    // Runs `client` on a worker while the main thread serves.
    template <class Result>
    Result whileServing(std::function<Result()> client) {
        // The worker stores the result before it sets the flag, and join comes before the result
        // is read, so the plain variable needs no lock.
        std::atomic<bool> done = false;
        Result result{};
        std::thread worker([&] {
            result = client();
            done = true;
        });
        EXPECT_TRUE(testing::processEventsUntil([&] { return done.load(); }));
        worker.join();
        // One more pass handles events still waiting when the client finished, such as its
        // disconnect.
        QCoreApplication::processEvents();
        return result;
    }

    // Has to stay ahead of socketPath, whose initializer uses it; members are initialized in the
    // order of declaration.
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
    // The answer is sent when the paths are queued, so the handler may still have to run.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !received.empty(); }));
    // b.tif is sent before a.quad, so a list sorted on the way would fail here.
    EXPECT_EQ(received, std::vector<Paths>{paths});
    EXPECT_TRUE(logged.empty());
    // Names that are no files arrive too: the windows refuse them, in alerts.
    Paths others{dir / "missing.tif", dir.path()};
    EXPECT_TRUE(whileServing<bool>([&] { return sendHandOver(socketPath, others); }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back(), others);
    EXPECT_TRUE(logged.empty());
    // No files at all is a valid hand-over too.
    EXPECT_TRUE(whileServing<bool>([&] { return sendHandOver(socketPath, {}); }));
}

TEST_F(HandOverTest, RefusesBadMessagesWithoutAnswering) {
    std::string existing = (dir / "b.tif").string();
    std::string oversized = handover::encode({dir / "b.tif"});
    // Changes two bytes of an otherwise valid message, so that only the count can be the reason
    // for refusal.
    oversized[8] = oversized[9] = 0x7f;  // an absurd path count
    std::string longPath = handover::encode({fs::path("/" + std::string(5000, 'x'))});
    // The explicit length 2 keeps the NUL and the x; built from the bare literal, the string would
    // end at the NUL and be empty.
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
        {"garbage", "GET / HTTP/1.0\r\n\r\n", 0ms},
        {"slow", handover::encode({dir / "b.tif"}), 600ms},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the size check below proves exactly one refusal per message.
        logged.clear();
        std::string answer = whileServing<std::string>([&] { return rawExchange(socketPath, c.bytes, c.pause); });
        EXPECT_EQ(answer, "") << c.what;
        ASSERT_EQ(logged.size(), 1u) << c.what;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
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
    // The successful call above left the text empty, so any text here comes from the refused link.
    EXPECT_FALSE(problem.empty());
}

TEST(InstanceKey, OneSocketPerDisplay) {
    struct Case {
        std::string display;
        std::string name;
    } cases[] = {
        {"", "instance"},
        {":0", "instance-_0"},
        {":0.0", "instance-_0"},  // the same X display, another screen
        {":1", "instance-_1"},
        {"localhost:10.0", "instance-localhost_10"},
        {"wayland-0", "instance-wayland-0"},
        {"/run/user/1000/wayland-1", "instance-_run_user_1000_wayland-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(instanceSocketName(c.display), c.name) << c.display;

    // A long name becomes a short hash, one per name.
    std::string longA = "/run/user/1000/" + std::string(60, 'a');
    std::string longB = "/run/user/1000/" + std::string(60, 'b');
    EXPECT_EQ(instanceSocketName(longA).rfind("instance-h", 0), 0u);
    EXPECT_EQ(instanceSocketName(longA).size(), std::string("instance-h").size() + 16);
    EXPECT_NE(instanceSocketName(longA), instanceSocketName(longB));
}

TEST(InstanceKey, WaylandDisplayBeforeX) {
    setenv("WAYLAND_DISPLAY", "wayland-3", 1);
    setenv("DISPLAY", ":2", 1);
    EXPECT_EQ(sessionDisplay(), "wayland-3");
    // Set but empty counts as unset, so the choice falls to DISPLAY.
    setenv("WAYLAND_DISPLAY", "", 1);
    EXPECT_EQ(sessionDisplay(), ":2");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_EQ(sessionDisplay(), "");
}

// A start that ends serving runs on the main thread, which then serves it; a start that
// hands over runs on a worker meanwhile.
class InstanceStartTest : public ::testing::Test {
protected:
    // instanceFolder passes over a runtime folder that is open to others and uses /tmp, where the
    // two sessions would share one folder. WAYLAND_DISPLAY would win over the DISPLAY each test
    // sets.
    void SetUp() override {
        for (auto* d : {&runtimeA, &runtimeB}) ::chmod(d->path().c_str(), 0700);
        unsetenv("WAYLAND_DISPLAY");
    }
    static void useSession(const palomir::testing::TempDir& runtime, const char* display) {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("DISPLAY", display, 1);
    }
    SingleInstance::Outcome serve(SingleInstance& instance, const palomir::testing::TempDir& runtime,
                                  const char* display) {
        useSession(runtime, display);
        return instance.start({}, [this](Paths) { ++handOvers; });
    }
    // start blocks until the server answers, and that server lives on the main thread, hence the
    // worker. The environment is set before the thread starts, so setenv does not run alongside
    // its getenv calls.
    SingleInstance::Outcome handOver(SingleInstance& instance, const palomir::testing::TempDir& runtime,
                                     const char* display) {
        useSession(runtime, display);
        std::atomic<bool> done = false;
        SingleInstance::Outcome outcome{};
        std::thread worker([&] {
            outcome = instance.start({}, [](Paths) {});
            done = true;
        });
        EXPECT_TRUE(testing::processEventsUntil([&] { return done.load(); }));
        worker.join();
        return outcome;
    }

    palomir::testing::TempDir runtimeA, runtimeB;
    int handOvers = 0;
};

TEST_F(InstanceStartTest, EachSessionAndDisplayHasItsOwnInstance) {
    // All four live to the end of the test, so the servers and their locks coexist.
    SingleInstance first, otherDisplay, otherSession, sameDisplay;
    EXPECT_EQ(serve(first, runtimeA, ":1"), SingleInstance::Outcome::serving);
    EXPECT_EQ(serve(otherDisplay, runtimeA, ":2"), SingleInstance::Outcome::serving);
    EXPECT_EQ(serve(otherSession, runtimeB, ":1"), SingleInstance::Outcome::serving);
    EXPECT_EQ(first.socketPath(), runtimeA / "Palomir-Pro" / "instance-_1");
    EXPECT_EQ(otherDisplay.socketPath(), runtimeA / "Palomir-Pro" / "instance-_2");
    EXPECT_EQ(handOvers, 0);

    // ":1.0" loses its screen and becomes "instance-_1", the socket of `first`; display() still
    // returns the full text.
    EXPECT_EQ(handOver(sameDisplay, runtimeA, ":1.0"), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(sameDisplay.display(), ":1.0");
    EXPECT_TRUE(testing::processEventsUntil([&] { return handOvers == 1; }));
}

TEST_F(InstanceStartTest, AStaleSocketIsTakenOver) {
    // What a killed instance leaves: a socket file nobody listens on.
    fs::create_directory(runtimeA / "Palomir-Pro");
    ::chmod((runtimeA / "Palomir-Pro").c_str(), 0700);
    const fs::path stale = runtimeA / "Palomir-Pro" / "instance-_1";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    // Bound but never listened on: closing the descriptor leaves the file behind, and connecting
    // to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(stale));

    SingleInstance revived, next;
    EXPECT_EQ(serve(revived, runtimeA, ":1"), SingleInstance::Outcome::serving);
    // Shows that the revived instance really listens at the old path and does not merely report
    // that it serves.
    EXPECT_EQ(handOver(next, runtimeA, ":1"), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(testing::processEventsUntil([&] { return handOvers == 1; }));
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
        // The group has to change first, because after setuid the process may no longer change it.
        // Exit code 2 marks a failed switch, 1 a connection that succeeded, 0 the expected
        // refusal.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        std::string answer = rawExchange(*folder / "instance", handover::encode({}));
        // _exit skips the destructors and exit handlers the child copied from the test program.
        _exit(answer == "<no connection>" ? 0 : 1);
    }
    int status = 0;
    // WNOHANG keeps the server's events running while the child works; a child that did connect
    // would otherwise wait for a server that never gets to close the connection.
    ASSERT_TRUE(testing::processEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace palomir
