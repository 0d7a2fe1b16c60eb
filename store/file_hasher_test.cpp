/*
 * Checks the digests of files against the sha256sum tool, and the memo that remembers them. The
 * tests write their files with a fixed byte pattern into a temporary directory. The memo tests
 * hand over a compute callback, and one counts its calls to see whether a digest was remembered or
 * worked out again. Modification times are set by hand, so that a rewrite can look changed or
 * unchanged on purpose.
 */
#include "store/file_hasher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// The tool prints the 64 hex digits first and the file name after them, so the first 64 characters
// are the digest.
std::string sha256sum(const std::filesystem::path& file) {
    ProcessRunner runner;
    runner.executable = "sha256sum";
    runner.arguments = {file.string()};
    return runner.run().standardOutput.substr(0, 64);
}

void writeFile(const std::filesystem::path& file, size_t size, char seed) {
    std::ofstream out(file, std::ios::binary);
    // The pattern repeats only every 251 bytes, so neighbouring power-of-two blocks differ;
    // another seed shifts every byte.
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(seed + static_cast<char>(i * 31 % 251)));
}

TEST(FileHasher, DigestsMatchSha256sum) {
    palomir::testing::TempDir dir;
    // Empty, one byte, exactly 1 MiB, one byte more, and 5 MiB.
    for (size_t size : {size_t{0}, size_t{1}, size_t{1048576}, size_t{1048577}, size_t{5 * 1048576}}) {
        const auto file = dir / ("f" + std::to_string(size));
        writeFile(file, size, 'a');
        auto digest = FileHasher::computeSHA256Hex(file);
        ASSERT_TRUE(digest) << size;
        EXPECT_EQ(*digest, sha256sum(file)) << size;
    }
}

TEST(FileHasher, MemoReadsUnchangedFilesOnce) {
    palomir::testing::TempDir dir;
    const auto file = dir / "image.tif";
    writeFile(file, 1000, 'x');
    FileHasher::DigestMemo memo;
    int computed = 0;
    // The uncached digest is what callers hand the memo to compute with.
    auto compute = [&] {
        ++computed;
        return FileHasher::uncachedDigest(file);
    };
    const auto first = memo.digest(file, compute);
    EXPECT_EQ(first, FileHasher::computeSHA256Hex(file));
    EXPECT_EQ(memo.digest(file, compute), first);
    EXPECT_EQ(computed, 1);

    // Same size, another modification time: read again and replace the entry.
    writeFile(file, 1000, 'y');
    // The first entry leaves the access time alone; the second is a fixed modification time that
    // the later rewrite can repeat exactly.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto second = memo.digest(file, compute);
    EXPECT_EQ(computed, 2);
    EXPECT_NE(second, first);
    EXPECT_EQ(memo.digest(file, compute), second);
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(memo.entryCount(), 1u);

    // A rewrite with the same size and time keeps the remembered digest.
    writeFile(file, 1000, 'z');
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // The file now holds the 'z' bytes, so an equal digest can only come from the memo.
    EXPECT_EQ(memo.digest(file, compute), second);
}

TEST(FileHasher, MissingFilesAndFifosGiveNil) {
    palomir::testing::TempDir dir;
    FileHasher::DigestMemo memo;
    auto missing = dir / "missing.tif";
    auto compute = [&] { return FileHasher::computeSHA256Hex(missing); };
    EXPECT_EQ(memo.digest(missing, compute), std::nullopt);
    EXPECT_EQ(memo.digest(missing, compute), std::nullopt);
    // A failed digest leaves no entry behind.
    EXPECT_EQ(memo.entryCount(), 0u);

    // A named pipe without a writer would block a plain read forever.
    const auto fifo = dir / "pipe.tif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FileHasher::sha256Hex(fifo), std::nullopt);
    // A read to the end of this device would never finish.
    EXPECT_EQ(FileHasher::computeSHA256Hex("/dev/zero"), std::nullopt);
    EXPECT_EQ(FileHasher::computeSHA256Hex(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace palomir
