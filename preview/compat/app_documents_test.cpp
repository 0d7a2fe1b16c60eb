// Documents written by the application's own writers, read back by the preview: a writer
// that drifts from what the preview reads fails here.
#include <fstream>

#include <gtest/gtest.h>
#include <QtCore/QProcess>
#include <QtGui/QImage>

#include "core/quad/quad_data_file.h"
#include "platform/testing/temp_home.h"
#include "preview/ql_document.h"

namespace palomir {
namespace {

// K is the only curve that reaches the top of the 16-bit range: 257 × 255 = 65535, while C ends at
// 100 × 255 = 25500. Curves pair with inkList by position, so index 3 is Y and its step 10 reads
// back as 400.
TEST(ApplicationDocuments, QuadWrittenByTheApplication) {
    QuadDataFile model;
    model.printerInfo = "## QuadToneRIP K,C,M,Y";
    model.inkList = {"# K Curve", "# C Curve", "# M Curve", "# Y Curve"};
    QuadDataFile::Curves curves(4, std::vector<double>(256));
    for (int i = 0; i < 256; ++i) {
        curves[0][i] = 257.0 * i;
        curves[1][i] = 100.0 * i;
        curves[2][i] = 0;
        curves[3][i] = 40.0 * i;
    }
    testing::TempDir dir;
    const auto path = dir / "written.quad";
    // The stream is a temporary that closes at the semicolon, so the text is on disk before load
    // and the thumbnailer open the file.
    std::ofstream(path, std::ios::binary) << model.quadText(curves).text;

    const QLDocument doc = QLDocument::load(path.string());
    const auto& quad = std::get<QLDocument::Quad>(doc.value);
    EXPECT_EQ(quad.file.inkNames, (std::vector<std::string>{"K", "C", "M", "Y"}));
    ASSERT_EQ(quad.file.curves.size(), 4u);
    EXPECT_EQ(quad.file.curves[0][255], 65535);
    EXPECT_EQ(quad.file.curves[3][10], 400);

    QProcess thumbnailer;
    thumbnailer.start(PALOMIR_THUMBNAILER, {"-s", "256", QString::fromStdString(path.string()),
                                            QString::fromStdString((dir / "t.png").string())});
    ASSERT_TRUE(thumbnailer.waitForFinished(60000));
    EXPECT_EQ(thumbnailer.exitCode(), 0);
    // An image that is missing or cannot be decoded has size 0 × 0, so this check covers the PNG's
    // existence too.
    EXPECT_EQ(QImage(QString::fromStdString((dir / "t.png").string())).size(), QSize(256, 182));
}

}  // namespace
}  // namespace palomir
