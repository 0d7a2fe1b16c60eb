/*
 * Runs the built thumbnailer as a separate process and checks what its caller can see: exit code,
 * error text and output file. run starts a program and returns a ProgramRun, and thumbnail does
 * the same with the program fixed. Each test works in a temporary folder of its own, so counting
 * the entries there shows whether a stray file was left. The last test also lays out the page
 * itself, to learn where the curves must appear in the image.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QtCore/QProcess>
#include <QtGui/QImage>

#include "platform/testing/temp_home.h"
#include "preview/ui/ql_page_layout.h"
#include "preview/ui/thumbnail.h"

namespace palomir {
namespace {

const std::filesystem::path testdata = PALOMIR_PREVIEW_TESTDATA;

// An exit code of -1 means the program did not end normally, so a crash cannot pass for any code
// the tests expect.
struct ProgramRun {
    int exitCode = -1;
    QString stderrText;
};

ProgramRun run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The limit of one minute turns a program that hangs, say on a pipe, into a failed test.
    EXPECT_TRUE(process.waitForFinished(60000));
    // QProcess gives a meaningful exit code only after a normal exit, hence the status check
    // first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

ProgramRun thumbnail(const QStringList& arguments) { return run(PALOMIR_THUMBNAILER, arguments); }

QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// A file that cannot be opened reads as an empty string, so the tests compare with text that is
// not empty.
std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Thumbnailer, EveryFixtureGivesAValidPNG) {
    testing::TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(testdata)) {
        const auto out = dir / (entry.path().filename().string() + ".png");
        const ProgramRun r = thumbnail({"-s", "256", q(entry.path()), q(out)});
        ASSERT_EQ(r.exitCode, 0) << entry.path() << r.stderrText.toStdString();
        // The height follows the 760 x 540 page: 256 * 540 / 760 = 181.9, rounded to 182. An image
        // that fails to load has size 0 x 0 and fails here too.
        EXPECT_EQ(QImage(q(out)).size(), QSize(256, 182)) << entry.path();
        // A second opinion on the file from outside Qt. pngcheck must be installed, since a
        // program that cannot start fails the wait in run.
        EXPECT_EQ(run("pngcheck", {"-q", q(out)}).exitCode, 0) << entry.path();
    }
    const auto quad = testdata / "k_cmy.quad";
    ASSERT_EQ(thumbnail({"-s", "128", q(quad), q(dir / "128.png")}).exitCode, 0);
    EXPECT_EQ(QImage(q(dir / "128.png")).size(), QSize(128, 91));
    ASSERT_EQ(thumbnail({"-s", "760", q(quad), q(dir / "760.png")}).exitCode, 0);
    EXPECT_EQ(QImage(q(dir / "760.png")).size(), QSize(760, 540));
}

TEST(Thumbnailer, WrongArgumentsWriteNothing) {
    testing::TempDir dir;
    const QString in = q(testdata / "k_cmy.quad");
    const QString out = q(dir / "out.png");
    // 15 lies just below the smallest size. 5000 has four digits, so it passes the length check
    // and fails on range, while "+256" fails because only digits are accepted. The last case
    // passes no arguments at all.
    const QStringList cases[] = {
        {"-s", "0", in, out},    {"-s", "5000", in, out}, {"-s", "abc", in, out}, {"-s", "15", in, out},
        {"-s", "+256", in, out}, {"-s", "256", in},       {"-x", "256", in, out}, {}};
    for (const QStringList& args : cases) {
        const ProgramRun r = thumbnail(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.stderrText.startsWith("usage: palomir-thumbnailer")) << r.stderrText.toStdString();
    }
    // The arguments are checked before the output is touched, so not even an empty file may
    // appear.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Thumbnailer, FailureLeavesTheOldThumbnail) {
    testing::TempDir dir;
    // The unnamed streams close at the end of their statements, so both files are complete before
    // the program starts. A channel count of 2.5 is no integer, which makes the decode fail.
    std::ofstream(dir / "broken.vcp") << R"({"device":{"channels":2.5}})";
    std::ofstream(dir / "out.png") << "previous bytes";
    const ProgramRun r = thumbnail({"-s", "256", q(dir / "broken.vcp"), q(dir / "out.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrText, "palomir-thumbnailer: " + q(dir / "broken.vcp") +
                                ": Could not read the file as a VarnelChrome Profile.\n");
    EXPECT_EQ(fileBytes(dir / "out.png"), "previous bytes");
    // Only broken.vcp and out.png may remain; a third entry would be a leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// Thumbnail services create the output themselves and read it through their own descriptor.
TEST(Thumbnailer, FillsAnEmptyPlaceholderInPlace) {
    testing::TempDir dir;
    std::ofstream(dir / "placeholder.png").close();
    struct stat before {};
    ASSERT_EQ(::stat((dir / "placeholder.png").c_str(), &before), 0);
    ASSERT_EQ(thumbnail({"-s", "128", q(testdata / "sepia.plmc"), q(dir / "placeholder.png")}).exitCode, 0);
    struct stat after {};
    ASSERT_EQ(::stat((dir / "placeholder.png").c_str(), &after), 0);
    // The same inode shows that the placeholder was filled and not swapped for a new file, so a
    // descriptor opened earlier sees the image.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(QImage(q(dir / "placeholder.png")).size(), QSize(128, 91));
}

TEST(Thumbnailer, HostileFilesFailAtOnce) {
    testing::TempDir dir;
    // A plain blocking open of a pipe that has no writer would wait for ever, so the input has to
    // be recognised without one.
    ASSERT_EQ(::mkfifo((dir / "pipe.quad").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.plm");
    {
        // The enclosing block closes the stream, and so writes out all its bytes, before the
        // program reads the file. The header line makes the content start like a real quad file,
        // leaving size as the reason for refusal.
        std::ofstream big(dir / "big.quad", std::ios::binary);
        big << "## QuadToneRIP K\n";
        big << std::string(16 * 1024 * 1024, '\n');
    }
    const std::pair<std::filesystem::path, std::string> cases[] = {{dir / "pipe.quad", "not a regular file"},
                                                                   {"/dev/zero", "not a regular file"},
                                                                   {dir / "folder.plm", "Is a directory"},
                                                                   {dir / "big.quad", "File too large"}};
    for (const auto& [input, text] : cases) {
        const ProgramRun r = thumbnail({"-s", "256", q(input), q(dir / "out.png")});
        EXPECT_EQ(r.exitCode, 1) << input;
        EXPECT_EQ(r.stderrText.toStdString(), "palomir-thumbnailer: " + input.string() + ": " + text + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
}

// The output name may be planted by someone else: only a regular file or a new name is written.
TEST(Thumbnailer, WritesNeitherThroughALinkNorOverASpecialFile) {
    testing::TempDir dir;
    const QString input = q(testdata / "k_cmy.quad");
    std::ofstream(dir / "victim.txt") << "keep me";
    std::filesystem::create_symlink(dir / "victim.txt", dir / "link.png");
    std::filesystem::create_symlink(dir / "nowhere.txt", dir / "dangling.png");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.png");
    // Creating a device node usually needs privileges, so the result is kept and the case is left
    // out when it is refused.
    const bool haveDevice = ::mknod((dir / "device.png").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;

    const std::pair<std::string, std::string> cases[] = {{"link.png", "a symbolic link, not a regular file"},
                                                         {"dangling.png", "a symbolic link, not a regular file"},
                                                         {"pipe.png", "not a regular file"},
                                                         {"folder.png", "not a regular file"},
                                                         {"device.png", "not a regular file"}};
    for (const auto& [name, text] : cases) {
        if (name == "device.png" && !haveDevice) continue;
        const auto output = dir / name;
        // symlink_status looks at the entry itself. Plain status would follow link.png and report
        // the type of victim.txt, hiding a replaced link.
        const auto before = std::filesystem::symlink_status(output).type();
        const ProgramRun r = thumbnail({"-s", "128", input, q(output)});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.stderrText.toStdString(), "palomir-thumbnailer: " + output.string() + ": " + text + "\n");
        EXPECT_EQ(std::filesystem::symlink_status(output).type(), before) << name;
    }
    EXPECT_EQ(fileBytes(dir / "victim.txt"), "keep me");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.png"));
    // victim.txt, two links, the pipe and the folder make five entries, and the device node a
    // sixth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), haveDevice ? 6 : 5);

    // A regular file is replaced, not rewritten in place, and keeps its permissions.
    std::ofstream(dir / "old.png") << "old thumbnail";
    // The second name keeps the old inode reachable: a rewrite in place would change the bytes
    // seen through both names, a replacement only those of old.png.
    std::filesystem::create_hard_link(dir / "old.png", dir / "other-name.png");
    std::filesystem::permissions(dir / "old.png", std::filesystem::perms(0640));
    ASSERT_EQ(thumbnail({"-s", "128", input, q(dir / "old.png")}).exitCode, 0);
    EXPECT_EQ(QImage(q(dir / "old.png")).size(), QSize(128, 91));
    EXPECT_EQ(fileBytes(dir / "other-name.png"), "old thumbnail");
    EXPECT_EQ(std::filesystem::status(dir / "old.png").permissions(), std::filesystem::perms(0640));
    // Of set-user-ID, set-group-ID and sticky bits on the replaced file, none is kept.
    ASSERT_EQ(::chmod((dir / "old.png").c_str(), 07750), 0);
    ASSERT_EQ(thumbnail({"-s", "128", input, q(dir / "old.png")}).exitCode, 0);
    EXPECT_EQ(std::filesystem::status(dir / "old.png").permissions(), std::filesystem::perms(0750));
    // Comes last so that the other checks run in any case; the skip only reports that one case is
    // missing.
    if (!haveDevice) GTEST_SKIP() << "mknod is not permitted here; the device node case did not run";
}

// The K line rises from 0 to 65535 and the C line stays at 32767; both cross at the middle,
// where C (drawn later) covers K, so K is checked at three quarters and C at one quarter.
TEST(Thumbnailer, CurvesLandWhereTheLayoutPutsThem) {
    testing::TempDir dir;
    const auto input = testdata / "linear_k_flat_c.quad";
    // Page and layout come from the same functions the controller uses, so the expected positions
    // follow a change of the layout.
    const QLPageView page = makePageView(QLDocument::load(input.string()));
    const QRectF P = layoutPage(page, QSizeF(760, 540)).graphs.at(0).plot;
    for (const int size : {760, 256}) {
        const auto out = dir / (std::to_string(size) + ".png");
        ASSERT_EQ(thumbnail({"-s", QString::number(size), q(input), q(out)}).exitCode, 0);
        const QImage image(q(out));
        // Page coordinates are for a width of 760; at 256 they shrink by 256 / 760, about 0.34.
        const double s = size / 760.0;
        // Searches a 3 x 3 block, because rounding and smoothing can move the darkest part of a
        // thin line by a pixel. It starts from white, so an empty spot returns white and fails the
        // check for K.
        const auto darkest = [&](double x, double y) {
            QRgb best = qRgb(255, 255, 255);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb p = image.pixel(static_cast<int>(x * s) + dx, static_cast<int>(y * s) + dy);
                    if (qGray(p) < qGray(best)) best = p;
                }
            return best;
        };
        // Image y grows downwards, so a height on the plot is subtracted from its bottom edge.
        const QRgb k = darkest(P.left() + P.width() * 0.75, P.bottom() - P.height() * 0.75);
        EXPECT_LE(std::max({qRed(k), qGreen(k), qBlue(k)}), 40) << size;
        // The product is a double before the division, so 32767 / 65535 is not cut to zero; the
        // line lies just below half height.
        const QRgb c = image.pixel(static_cast<int>((P.left() + P.width() * 0.25) * s),
                                   static_cast<int>((P.bottom() - P.height() * 32767 / 65535) * s));
        // Cyan shows as green and blue well above red, which neither a grey grid line nor the K
        // line would give.
        EXPECT_GT(qGreen(c), qRed(c) + 100) << size;
        EXPECT_GT(qBlue(c), qRed(c) + 100) << size;
    }
}

}  // namespace
}  // namespace palomir
