/*
 * Checks that FolderPpdSource lists queues by file name alone and hands out bytes for regular
 * files only.
 */
#include "platform/printing/ppd_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

TEST(FolderPpdSource, QueuesAreTheExactPpdFiles) {
    testing::TempDir folder;
    for (const char* name : {"A.ppd", "B.PPD", "c.ppd.gz", ".ppd", "notes.txt", "D.ppd"})
        writeFileAtomically(folder / name, std::string("*PPD-Adobe: ") + name);
    // Listing looks at the name, not the file type, so this directory is expected as queue Dir
    // although it has no bytes to give.
    std::filesystem::create_directory(folder / "Dir.ppd");
    FolderPpdSource source(folder.path());
    auto names = source.queueNames();
    // readdir promises no order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    // B.PPD fails on case, and .ppd is dropped because no queue name is left before the suffix.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "D", "Dir"}));
    EXPECT_EQ(source.ppdBytes("A"), "*PPD-Adobe: A.ppd");
    EXPECT_EQ(source.ppdText("D"), "*PPD-Adobe: D.ppd");
    EXPECT_EQ(source.ppdBytes("Dir"), std::nullopt);  // not a regular file
    EXPECT_EQ(source.ppdBytes("../A"), std::nullopt);
    EXPECT_EQ(source.ppdBytes("B"), std::nullopt);
    EXPECT_TRUE(FolderPpdSource(folder / "missing").queueNames().empty());
}

TEST(FolderPpdSource, FifoNamedLikeAPpdAnswersAtOnce) {
    testing::TempDir folder;
    ASSERT_EQ(::mkfifo((folder / "Pipe.ppd").c_str(), 0600), 0);  // a reading open would wait for a writer
    FolderPpdSource source(folder.path());
    EXPECT_EQ(source.queueNames(), std::vector<std::string>{"Pipe"});
    EXPECT_EQ(source.ppdBytes("Pipe"), std::nullopt);
}

}  // namespace
}  // namespace palomir
