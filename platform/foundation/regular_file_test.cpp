/*
 * Checks whole-file reads under a size limit, reads in pieces, the test for executable files and
 * the choice of a private temporary folder. Each test makes its files in a temporary folder of its
 * own. The last one also changes environment variables, so it has to put TMPDIR back itself before
 * it ends.
 */
#include "platform/foundation/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

TEST(ReadRegularFile, ReadsRegularFilesWithinTheLimitAndSaysWhyItRefusesTheRest) {
    testing::TempDir dir;
    writeFileAtomically(dir / "ten", "0123456789");
    writeFileAtomically(dir / "empty", "");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // opening it for reading would wait for a writer
    struct Case {
        std::filesystem::path path;
        std::uint64_t limit;
        std::optional<FileRefusal> refusal;
    };
    // The limit is inclusive: ten bytes pass at 10 and are refused at 9, and an empty file passes
    // even at 0.
    const Case cases[] = {
        {dir / "ten", 10, std::nullopt},
        {dir / "ten", 9, FileRefusal::tooLarge},
        {dir / "empty", 0, std::nullopt},
        {dir / "missing", 100, FileRefusal::unreadable},
        {dir.path(), 100, FileRefusal::notRegularFile},
        {dir / "pipe", 100, FileRefusal::notRegularFile},
        {"/dev/zero", 100, FileRefusal::notRegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
        auto file = readRegularFile(c.path, c.limit);
        EXPECT_EQ(file.refusal, c.refusal);
        EXPECT_EQ(static_cast<bool>(file), !c.refusal);
        if (!file) {
            EXPECT_TRUE(file.bytes.empty());
        }
    }
    EXPECT_EQ(readRegularFile(dir / "ten", 10).bytes, "0123456789");
}

TEST(RegularFile, ReadsInPiecesAndStopsWhenAsked) {
    testing::TempDir dir;
    writeFileAtomically(dir / "file", "abcdefg");
    auto opened = RegularFile::open(dir / "file");
    ASSERT_TRUE(std::holds_alternative<RegularFile>(opened));
    auto& file = std::get<RegularFile>(opened);
    EXPECT_EQ(file.size(), 7u);
    std::vector<std::string> pieces;
    // The callback returns false on its second piece, so readPieces stops after "def" and itself
    // returns false.
    EXPECT_FALSE(file.readPieces(3, [&](std::span<const char> piece) {
        pieces.emplace_back(piece.data(), piece.size());
        return pieces.size() < 2;
    }));
    EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def"}));
    // Seven bytes in threes leave a last piece of one byte. Only that piece is checked, so the
    // test does not settle whether a second call starts again at the beginning.
    EXPECT_TRUE(file.readPieces(3, [&](std::span<const char> piece) {
        pieces.emplace_back(piece.data(), piece.size());
        return true;
    }));
    EXPECT_EQ(pieces.back(), "g");
}

TEST(RegularFile, ExecutableFilesAndThePrivateTemporaryParent) {
    testing::TempDir dir;
    writeFileAtomically(dir / "tool", "#!/bin/sh\n");
    // A newly written file has no execute bit, and its "#!" line alone does not make it count.
    EXPECT_FALSE(isExecutableFile(dir / "tool"));
    std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_TRUE(isExecutableFile(dir / "tool"));
    // Folders carry execute bits too, for searching them, so the bit alone must not be enough.
    EXPECT_FALSE(isExecutableFile(dir.path()));
    EXPECT_FALSE(isExecutableFile(dir / "missing"));

    // A variable counts only when it names an absolute path of an existing folder.
    testing::TempHome home;  // restores XDG_RUNTIME_DIR
    std::optional<std::string> savedTemporary;
    // The value is copied because the setenv calls below may invalidate the pointer from getenv.
    if (const char* value = std::getenv("TMPDIR")) savedTemporary = value;
    EXPECT_EQ(privateTemporaryParent(), home.root() / "run");
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    EXPECT_EQ(privateTemporaryParent(), dir.path());
    ::setenv("TMPDIR", (dir / "missing").c_str(), 1);
    // With both variables unusable, the fallback is /tmp.
    EXPECT_EQ(privateTemporaryParent(), "/tmp");
    if (savedTemporary)
        ::setenv("TMPDIR", savedTemporary->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace palomir
