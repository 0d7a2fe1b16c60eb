/*
 * Checks atomic saves, copies, moves and bounded reads on real files in a temporary folder made
 * anew for each test. The tests look at both the content and the number of directory entries,
 * since a save that leaves its temporary file behind would still give the right content. Failures
 * are provoked by a missing folder, a folder in the target's place, a file-size limit in a forked
 * child, and files that a reader must refuse. After a failure the tests check that what stood at
 * the target is still there.
 */
#include "platform/foundation/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <set>

#include "platform/testing/refused_files.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Counts hidden entries too, so a leftover dot-named temporary raises the result; what lies inside
// subfolders is not counted.
size_t entriesIn(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(AtomicFile, WritesReplacesAndKeepsPermissions) {
    testing::TempDir dir;
    const auto file = dir / "doc.json";
    writeFileAtomically(file, "first");
    EXPECT_EQ(readFile(file), "first");
    // 0600 differs from what a new file gets under a common umask, so a save that dropped the old
    // permissions would show.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The length is given because the zero byte would otherwise end the string after "a".
    std::string binary("a\0b\xff", 4);
    writeFileAtomically(file, binary);
    EXPECT_EQ(readFile(file), binary);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Empty content is a valid save: it must leave an empty file, not keep the old bytes or fail.
    writeFileAtomically(file, "");
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(entriesIn(dir.path()), 1u);  // no temporary left behind
}

TEST(AtomicFile, NewFilesCanBeOwnerOnly) {
    testing::TempDir dir;
    // The umask is fixed so the modes can be predicted: 0666 less 022 is 0644, while 0600 loses
    // nothing. It belongs to the entire process, so the previous one is put back before the
    // checks.
    const mode_t mask = ::umask(022);
    writeFileAtomically(dir / "private.json", "{}", NewFileAccess::ownerOnly);
    writeFileAtomically(dir / "shared.json", "{}");
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(dir / "private.json").permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::status(dir / "shared.json").permissions(), std::filesystem::perms(0644));
}

// A save killed between creating its temporary file and the rename leaves that file behind.
TEST(AtomicFile, NextSaveRemovesOnlyItsOwnStaleTemporaries) {
    testing::TempDir dir;
    // Makes a file in the folder and, when old is true, moves its access and modification times
    // back an hour, which puts it before the start of this test process.
    const auto stale = [&](const std::string& name, bool old) {
        // The stream is a temporary and closes at the end of this statement, so no later flush can
        // renew the time set below.
        std::ofstream(dir / name) << "partial";
        if (!old) return;
        struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
    };
    stale(".doc.json.aB3xY9.saving", true);
    stale(".doc.json.Qw12Er.saving", true);
    stale(".doc.json.Zz99zz.saving", false);   // a save running now, in a process started later
    stale(".doc.json.backup", true);           // not ours
    stale(".doc.json.aB3xY9", true);           // not ours
    stale(".doc.json.a-3xY9.saving", true);    // not ours
    stale(".other.json.aB3xY9.saving", true);  // another target's
    // This name fits the temporary pattern, but it is a link, and its target does not exist. The
    // save is expected to leave it alone.
    std::filesystem::create_symlink(dir / "elsewhere", dir / ".doc.json.LnK123.saving");
    writeFileAtomically(dir / "doc.json", "new");

    // A set makes the comparison independent of directory order, and equality catches both a file
    // wrongly removed and one wrongly kept. Of the names made above, just the two old ones with
    // six letters or digits before ".saving" may be gone.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"doc.json", ".doc.json.Zz99zz.saving", ".doc.json.backup",
                                           ".doc.json.aB3xY9", ".doc.json.a-3xY9.saving", ".other.json.aB3xY9.saving",
                                           ".doc.json.LnK123.saving"}));
}

// Root ignores permission bits, so the write is made to fail by a file-size limit,
// in a child process so that the limit does not reach the test runner.
TEST(AtomicFile, FailedWriteLeavesTheOldFileIntactAndNamesThePath) {
    testing::TempDir dir;
    const auto file = dir / "settings.json";
    const std::string old = "{\"old\" : true}\n";
    writeFileAtomically(file, old);

    // After fork the child has its own memory, so the error text it catches comes back through
    // this pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeFds[0]);
        // By default SIGXFSZ would kill the child at the limit. Ignored, it lets the write fail
        // with EFBIG, which becomes the "File too large" text checked below.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            4096, 4096
        };
        setrlimit(RLIMIT_FSIZE, &limit);
        // If the save wrongly succeeds, this text reaches the parent and fails the search for the
        // path.
        std::string message = "no error";
        try {
            // 100000 bytes are far over the 4096-byte limit, so the save must fail partway through
            // its temporary file.
            writeFileAtomically(file, std::string(100000, 'x'));
        } catch (const FileWriteError& e) {
            message = e.what();
        }
        (void)!write(pipeFds[1], message.data(), message.size());
        // _exit ends the child without running exit handlers or flushing buffers copied from the
        // test runner, and keeps it from going on into the remaining tests.
        _exit(0);
    }
    // The parent must close its own write end, or the loop below would never see end of file and
    // would wait forever.
    close(pipeFds[1]);
    std::string message;
    char buf[1024];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal fails here, before its partial or missing message is judged.
    ASSERT_TRUE(WIFEXITED(status));

    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, ErrorsNameThePath) {
    testing::TempDir dir;
    const auto inMissingFolder = dir / "missing" / "file.txt";
    try {
        writeFileAtomically(inMissingFolder, "x");
        // Reached only when the call above did not throw.
        ADD_FAILURE();
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.path(), inMissingFolder);
        EXPECT_NE(std::string(e.what()).find(inMissingFolder.string()), std::string::npos);
    }
    try {
        readFile(inMissingFolder);
        ADD_FAILURE();
    } catch (const FileReadError& e) {
        EXPECT_NE(std::string(e.what()).find(inMissingFolder.string()), std::string::npos);
    }
    EXPECT_THROW(readFile(dir.path()), FileReadError);
    // A folder standing where the file should go is not replaced.
    std::filesystem::create_directory(dir / "taken");
    // A regular file cannot be renamed over a folder, so the failure comes at the last step of the
    // save.
    EXPECT_THROW(writeFileAtomically(dir / "taken", "x"), FileWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
}

TEST(AtomicFile, ReadingRefusesAtOnceWhatIsNoRegularFileOrOverTheLimit) {
    testing::TempDir dir;
    const auto files = testing::makeRefusedFiles(dir.path(), "txt", 1u << 20);
    // What one refused read must give. A refusal with no sentence means that the sentence is not
    // compared; with neither, as for the missing file, the sentence must be absent.
    struct Case {
        std::filesystem::path path;
        std::optional<FileRefusal> refusal;
        std::string reason;
        std::optional<std::string> sentence;
    };
    const Case cases[] = {
        {files.fifo, FileRefusal::notRegularFile, "not a regular file",
         "\u201cpipe.txt\u201d is not a regular file, so it cannot be opened."},
        {files.zero, FileRefusal::notRegularFile, "not a regular file",
         "\u201czero.txt\u201d is not a regular file, so it cannot be opened."},
        {dir.path(), FileRefusal::notRegularFile, "not a regular file", std::nullopt},
        {files.huge, FileRefusal::tooLarge, "larger than 1 MiB",
         "\u201chuge.txt\u201d is larger than 1 MiB, too large for a file of this kind, so it was not opened."},
        {dir / "missing.txt", std::nullopt, "No such file or directory", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // The limit is 1048576 bytes, which the messages word as "1 MiB".
            readFile(c.path, 1u << 20);
            ADD_FAILURE();
        } catch (const FileReadError& e) {
            EXPECT_EQ(e.refusal(), c.refusal);
            EXPECT_EQ(std::string(e.what()), "Could not read \u201c" + c.path.string() + "\u201d: " + c.reason);
            if (c.sentence || !c.refusal) {
                EXPECT_EQ(e.refusalSentence(), c.sentence);
            }
        }
    }
    // 1536 is one and a half KiB, so it stays in bytes, while 65536 divides evenly into 64 KiB.
    EXPECT_EQ(refusalReason(FileRefusal::tooLarge, 1536), "larger than 1536 bytes");
    EXPECT_EQ(refusalReason(FileRefusal::tooLarge, 64u << 10), "larger than 64 KiB");
    // Without a limit only the kind of file counts.
    std::filesystem::resize_file(files.huge, 3u << 20);
    EXPECT_EQ(readFile(files.huge).size(), 3u << 20);
}

// The source lies outside the library folder, so the entry counts there cover just the copies and
// any temporary beside them.
TEST(AtomicFile, CopiesReplaceInOneStepAndNeverRemoveWhatTheyCannotReplace) {
    testing::TempDir dir;
    const auto source = dir / "Warm.vcp", target = dir / "library" / "Warm.vcp";
    std::filesystem::create_directories(target.parent_path());
    // Nine bytes, counting the embedded zero: a copy that treated the content as a C string would
    // stop after "new".
    writeFileAtomically(source, std::string("new\0bytes", 9));
    writeFileAtomically(target, "old");
    copyFileAtomically(source, target);
    EXPECT_EQ(readFile(target), std::string("new\0bytes", 9));
    EXPECT_EQ(entriesIn(target.parent_path()), 1u);

    // A source that is gone, or not a regular file, leaves the old file as it was.
    writeFileAtomically(target, "old");
    EXPECT_THROW(copyFileAtomically(dir / "gone.vcp", target), FileReadError);
    // Here the source is a folder, refused as a read error before the destination is touched.
    EXPECT_THROW(copyFileAtomically(dir.path(), target), FileReadError);
    EXPECT_EQ(readFile(target), "old");
    // A folder at the destination stays, with what it holds.
    std::filesystem::create_directories(dir / "Folder.vcp" / "inside");
    EXPECT_THROW(copyFileAtomically(source, dir / "Folder.vcp"), FileWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Folder.vcp" / "inside"));
    // Onto itself, by its own path or through a second link: nothing to copy.
    copyFileAtomically(target, target);
    // The two paths differ but share one inode, so comparing path text would not notice that they
    // are the same file.
    std::filesystem::create_hard_link(target, dir / "link.vcp");
    copyFileAtomically(dir / "link.vcp", target);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(target.parent_path()), 1u);

    // An occupied destination is an ordinary answer here, not an exception.
    EXPECT_FALSE(copyFileWithoutReplacing(source, target));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(copyFileWithoutReplacing(source, dir / "library" / "Warm copy.vcp"));
    EXPECT_EQ(readFile(dir / "library" / "Warm copy.vcp"), std::string("new\0bytes", 9));
    EXPECT_EQ(entriesIn(target.parent_path()), 2u);  // no temporary left behind
}

TEST(AtomicFile, MovesNeverReplace) {
    testing::TempDir dir;
    writeFileAtomically(dir / "a.vcp", "a");
    writeFileAtomically(dir / "b.vcp", "b");
    try {
        moveFileWithoutReplacing(dir / "a.vcp", dir / "b.vcp");
        ADD_FAILURE() << "moved onto an existing file";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.path(), dir / "b.vcp");
        EXPECT_EQ(e.reason(), "File exists");
    }
    // A refused move must leave the source in place as well as the destination.
    EXPECT_EQ(readFile(dir / "a.vcp"), "a");
    EXPECT_EQ(readFile(dir / "b.vcp"), "b");
    moveFileWithoutReplacing(dir / "a.vcp", dir / "c.vcp");
    EXPECT_EQ(readFile(dir / "c.vcp"), "a");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.vcp"));
    // The source was moved away above. Its absence is reported as a FileWriteError, not as a
    // FileReadError.
    EXPECT_THROW(moveFileWithoutReplacing(dir / "a.vcp", dir / "d.vcp"), FileWriteError);
}

}  // namespace
}  // namespace palomir
