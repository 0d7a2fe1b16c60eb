/*
 * Starts real child processes, either small shell scripts written into a temporary folder or
 * standard tools such as cat and env, and checks the outcome that run() reports. A case fills in
 * the runner's fields, runs it and compares the exit status, signal, flags or captured text with
 * what the child is known to do. The cases that change the current folder or the SIGCHLD
 * disposition put it back at their end, because both belong to the whole process and would carry
 * over into later cases.
 */
#include "platform/foundation/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

std::filesystem::path writeScript(const testing::TempDir& dir, const std::string& name, const std::string& body) {
    auto path = dir / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // Linux can refuse to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(ProcessRunner, ArgumentsReachTheChildUnchanged) {
    testing::TempDir dir;
    auto script = writeScript(dir, "args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    // Each argument holds something a shell would split, expand, run or drop. The script prints
    // them in brackets, one per line, so an empty argument still shows as "[]" and a split one
    // would show as two lines.
    const std::vector<std::string> args = {
        "two words", "it's \"quoted\"", "a; rm -rf /tmp/x", "$(touch " + (dir / "pwned").string() + ")", "`id`", "",
        "*"};
    auto result = ProcessRunner{script, args}.run();
    EXPECT_EQ(result.exitStatus, 0);
    std::string expected;
    for (const auto& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(result.standardOutput, expected);
    // The touch in the fourth argument would have created this file, had a shell expanded it.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ProcessRunner, EnvironmentWorkingFolderInputAndStatus) {
    testing::TempDir dir;
    // cat reads until the end of its input, so the script gets to its exit only if the runner
    // closes the pipe after the last byte.
    auto script = writeScript(dir, "env", "pwd; printf '%s\\n' \"$PALOMIR_TEST_VALUE\"; cat; echo oops >&2; exit 3\n");
    ProcessRunner runner{script};
    runner.workingDirectory = dir.path();
    runner.environmentAdditions = {{"PALOMIR_TEST_VALUE", "x y"}};
    runner.standardInput = "from stdin\n";
    auto result = runner.run();
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_FALSE(result.timedOut);
    // The shell asks the system for its folder and gets a path without symbolic links, so the
    // expected path is resolved too.
    EXPECT_EQ(result.standardOutput, std::filesystem::canonical(dir.path()).string() + "\nx y\nfrom stdin\n");
    EXPECT_EQ(result.standardError, "oops\n");
}

// A variable set for this process alone (our ImageMagick policy) does not reach a child such
// as an image viewer opened for the user: it gets the value from before, or none.
TEST(ProcessRunner, VariablesSetForThisProcessOnlyReachChildrenAsTheyWere) {
    ::setenv("PALOMIR_TEST_USERS_OWN", "theirs", 1);
    ::unsetenv("PALOMIR_TEST_UNSET_BEFORE");
    setEnvironmentForThisProcessOnly("PALOMIR_TEST_USERS_OWN", "ours");
    setEnvironmentForThisProcessOnly("PALOMIR_TEST_UNSET_BEFORE", "ours");
    setEnvironmentForThisProcessOnly("PALOMIR_TEST_USERS_OWN", "ours again");  // the first "before" stays
    EXPECT_STREQ(std::getenv("PALOMIR_TEST_USERS_OWN"), "ours again");
    ProcessRunner runner;
    runner.executable = "env";
    std::string children = runner.run().standardOutput;
    // The newlines on both sides make this match a whole line of the output, not part of another
    // variable's name or value.
    EXPECT_NE(children.find("\nPALOMIR_TEST_USERS_OWN=theirs\n"), std::string::npos) << children;
    EXPECT_EQ(children.find("PALOMIR_TEST_UNSET_BEFORE"), std::string::npos) << children;
    // Catches both "ours" and "ours again", under whatever name.
    EXPECT_EQ(children.find("=ours"), std::string::npos) << children;
    // A child's own additions still win.
    runner.environmentAdditions = {{"PALOMIR_TEST_UNSET_BEFORE", "given"}};
    children = runner.run().standardOutput;
    EXPECT_NE(children.find("PALOMIR_TEST_UNSET_BEFORE=given\n"), std::string::npos) << children;
}

TEST(ProcessRunner, RelativeProgramIsFoundFromOurFolderNotTheChilds) {
    testing::TempDir dir;
    writeScript(dir, "here", "echo found\n");
    std::filesystem::create_directory(dir / "elsewhere");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // "./here" exists only in the test's current folder, while the child starts in "elsewhere".
    // The program therefore has to be resolved before the change of folder takes effect.
    ProcessRunner runner{"./here"};
    runner.workingDirectory = dir / "elsewhere";
    ProcessResult result;
    // An exception leaving the test here would skip the next line and leave later cases in a
    // folder that is about to be deleted.
    EXPECT_NO_THROW(result = runner.run());
    std::filesystem::current_path(previous);
    EXPECT_EQ(result.standardOutput, "found\n");
}

TEST(ProcessRunner, LargeInputAndOutputDoNotDeadlock) {
    // 3 MiB is far more than a pipe holds. cat writes while it reads, so a runner that wrote all
    // the input before reading any output would block on a full pipe, with cat blocked on the
    // other.
    std::string big(3 * 1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
    ProcessRunner runner{"cat"};
    runner.standardInput = big;
    auto result = runner.run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, big);
}

TEST(ProcessRunner, OutputBeyondTheLimitIsDroppedAndTheChildStillEnds) {
    // The first head exceeds the limit of 1048576 bytes and the second writes only 5 to the other
    // stream. The limit counts for each stream alone, so those 5 must arrive whole.
    ProcessRunner runner{"sh", {"-c", "head -c 3000000 /dev/zero; head -c 5 /dev/zero >&2"}};
    runner.outputLimit = 1024 * 1024;
    auto result = runner.run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, std::string(1024 * 1024, '\0'));
    EXPECT_EQ(result.standardError, std::string(5, '\0'));
    EXPECT_TRUE(result.outputTruncated);
    // Output of exactly the limit is complete and does not count as truncated.
    runner.outputLimit = 3000000;
    EXPECT_FALSE(runner.run().outputTruncated);
}

// With SIGCHLD ignored the kernel reaps the child itself, and its status is lost.
TEST(ProcessRunner, AChildReapedElsewhereIsAFailureNotSuccess) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    try {
        ProcessRunner{"false"}.run();
        ADD_FAILURE() << "the run reported an outcome it never saw";
    } catch (const ProcessError& e) {
        // The end of the message is the system's text for ECHILD, the error of waiting for a child
        // that is already gone.
        EXPECT_STREQ(e.what(), "Waiting for \u201cfalse\u201d failed: No child processes");
    }
    ::sigaction(SIGCHLD, &previous, nullptr);
}

TEST(ProcessRunner, ChildThatIgnoresItsInputDoesNotKillUs) {
    ProcessRunner runner{"true"};
    // true exits without reading, and 4 MiB cannot fit in the pipe, so a write meets a closed
    // reading end. By default that raises SIGPIPE, which would end the test process itself.
    runner.standardInput = std::string(4 * 1024 * 1024, 'x');
    EXPECT_EQ(runner.run().exitStatus, 0);
}

TEST(ProcessRunner, SleepingChildIsKilledAtTheTimeout) {
    testing::TempDir dir;
    // The script's own child holds the output pipe too; it must not keep us waiting.
    auto script = writeScript(dir, "sleeper", "echo started; sleep 60; echo never\n");
    ProcessRunner runner{script};
    runner.timeout = std::chrono::milliseconds(300);
    auto result = runner.run();
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitStatus, -1);
    // The script does not trap SIGTERM, so the first signal is enough and no SIGKILL follows.
    EXPECT_EQ(result.terminatingSignal, SIGTERM);
    EXPECT_EQ(result.standardOutput, "started\n");
}

TEST(ProcessRunner, ChildIgnoringTermIsKilledAfterTheGrace) {
    testing::TempDir dir;
    // An ignored signal stays ignored in the programs a shell starts, so SIGTERM ends neither the
    // loop nor its sleep. The short sleep also means that one left behind is gone within a second.
    auto script = writeScript(dir, "stubborn", "trap '' TERM; echo started; while :; do sleep 1; done\n");
    ProcessRunner runner{script};
    runner.timeout = std::chrono::milliseconds(200);
    auto result = runner.run();
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.terminatingSignal, SIGKILL);
    EXPECT_EQ(result.standardOutput, "started\n");
}

TEST(ProcessRunner, HelperLeftRunningByTheChildDoesNotHoldUsUp) {
    testing::TempDir dir;
    // Like xdg-open starting a browser: the child ends, its helper keeps the pipes open.
    // Waiting for the pipes to close instead would also collect "late".
    auto script = writeScript(dir, "launcher", "(sleep 3; echo late) &\necho launched\n");
    auto result = ProcessRunner{script}.run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "launched\n");
}

TEST(ProcessRunner, MergedOutputKeepsArrivalOrder) {
    testing::TempDir dir;
    // An installer's report line on stdout is followed by its complaint on stderr.
    auto script = writeScript(dir, "mixed", "echo '    Curve abc'; echo 'Inks mismatch: K' >&2; echo done\n");
    ProcessRunner runner{script};
    runner.mergeOutput = true;
    auto result = runner.run();
    // The error line falls between two output lines, so collecting one stream after the other
    // could not give this text.
    EXPECT_EQ(result.standardOutput, "    Curve abc\nInks mismatch: K\ndone\n");
    EXPECT_EQ(result.standardError, "");
}

TEST(ProcessRunner, MissingProgramIsAClearError) {
    // An absolute path and a bare name, to cover both the direct check and the search on PATH.
    for (const std::filesystem::path program : {"/nonexistent/palomir-tool", "palomir-no-such-tool"}) {
        try {
            ProcessRunner{program, {"x"}}.run();
            ADD_FAILURE() << "no error for " << program;
        } catch (const ProcessError& e) {
            EXPECT_NE(std::string(e.what()).find(program.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("could not be found"), std::string::npos) << e.what();
        }
    }
    testing::TempDir dir;
    // The program exists here, so only the missing working folder can cause the error.
    ProcessRunner inMissingFolder{"true"};
    inMissingFolder.workingDirectory = dir / "gone";
    EXPECT_THROW(inMissingFolder.run(), ProcessError);
}

}  // namespace
}  // namespace palomir
