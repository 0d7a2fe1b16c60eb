/*
 * Compares the digests with fixed values and with the sha256sum program, and checks which paths
 * give no digest. Memory and file digests must agree, whatever the number of pieces the file is
 * read in.
 */
#include "platform/foundation/sha256.h"

#include <gtest/gtest.h>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"

#include <sys/stat.h>

namespace palomir {
namespace {

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, FileDigestAgreesWithSha256sum) {
    testing::TempDir dir;
    // Larger than one read piece, and not a multiple of it.
    std::string bytes(2 * 1048576 + 12345, '\0');
    // A fixed formula gives the same varied bytes on each run, so swapped or repeated pieces would
    // change the digest.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto file = dir / "big.bin";
    writeFileAtomically(file, bytes);
    auto result = ProcessRunner{"sha256sum", {file.string()}}.run();
    ASSERT_EQ(result.exitStatus, 0);
    // sha256sum prints the file name after the digest, so only the 64 digits are kept.
    const std::string expected = result.standardOutput.substr(0, 64);
    EXPECT_EQ(sha256HexOfFile(file), expected);
    EXPECT_EQ(sha256Hex(bytes), expected);
    writeFileAtomically(dir / "empty", "");
    // An empty file is not an error: it has the digest of no bytes.
    EXPECT_EQ(sha256HexOfFile(dir / "empty"), sha256Hex(""));
    EXPECT_FALSE(sha256HexOfFile(dir / "missing"));
    EXPECT_FALSE(sha256HexOfFile(dir.path()));  // a folder cannot be read
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

// A path of the wrong kind must give nullopt promptly, without an exception.
TEST(Sha256OfFile, RefusesFifosAndFolders) {
    testing::TempDir dir;
    auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(sha256HexOfFile(fifo).has_value());  // would block forever if opened for reading
    EXPECT_FALSE(sha256HexOfFile(dir.path()).has_value());
}

}  // namespace
}  // namespace palomir
