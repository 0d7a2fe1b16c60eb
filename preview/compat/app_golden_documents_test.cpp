// The RIP's golden .vcp and .vdn files, as the application writes them, previewed.
#include <filesystem>

#include <gtest/gtest.h>
#include <QtCore/QProcess>
#include <QtGui/QImage>

#include "platform/testing/temp_home.h"
#include "preview/ql_document.h"

namespace palomir {
namespace {

TEST(ApplicationDocuments, RipGoldenFiles) {
    const std::filesystem::path golden = std::filesystem::path(PALOMIR_SOURCE_DIR) / "rip/testdata/golden";
    // A missing folder skips the test, but a folder without a .vcp or .vdn file fails it through
    // the count at the end.
    if (!std::filesystem::is_directory(golden)) GTEST_SKIP() << "no golden files in this tree";
    testing::TempDir dir;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(golden)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".vcp" && extension != ".vdn") continue;
        ++seen;
        const QLDocument doc = QLDocument::load(entry.path().string());
        EXPECT_TRUE(extension == ".vcp" ? std::holds_alternative<QLDocument::Vcp>(doc.value)
                                        : std::holds_alternative<QLDocument::Vdn>(doc.value));
        // The png suffix is added to the whole file name, so a .vcp and a .vdn with the same stem
        // get separate images.
        const auto out = dir / (entry.path().filename().string() + ".png");
        QProcess thumbnailer;
        thumbnailer.start(PALOMIR_THUMBNAILER, {"-s", "256", QString::fromStdString(entry.path().string()),
                                                QString::fromStdString(out.string())});
        // A timeout leaves the test at once, since there is no exit code to read yet; the checks
        // below only record a failure, so the remaining files still run.
        ASSERT_TRUE(thumbnailer.waitForFinished(60000));
        EXPECT_EQ(thumbnailer.exitCode(), 0) << entry.path();
        EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), QSize(256, 182)) << entry.path();
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace palomir
