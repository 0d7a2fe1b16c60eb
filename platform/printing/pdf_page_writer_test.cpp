/*
 * Writes small PDFs to the temporary directory and lets independent programs judge them: qpdf for
 * syntax and decoded streams, pdfinfo and pdfimages for what a reader sees, Ghostscript and
 * pdftoppm for the rendered pixels. These programs must be available for the tests to pass. A
 * typical test builds a RecordedPage, passes it through writePdf, runs tool on the file and
 * removes it. Two tests need no file: one drives the writer with refusing callbacks, the other
 * checks placement arithmetic alone.
 */
#include "platform/printing/pdf_page_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/process_runner.h"
#include "platform/printing/test_support/print_test_support.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

using print_test::makeImage;

// The file stays on disk until the test removes it.
struct Pdf {
    fs::path file;
    PrintWriteStatus status;
};

// The process id keeps concurrent runs apart, while the name keeps the tests of one process apart,
// so each test needs its own.
Pdf writePdf(const RecordedPage& page, const PrintTicket& ticket, const std::string& name) {
    const fs::path file = fs::temp_directory_path() / (name + std::to_string(::getpid()) + ".pdf");
    std::ofstream out(file, std::ios::binary);
    const auto status = PdfPageWriter::write(page, ticket, [&](const void* data, std::size_t size) {
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // The stream's state is the sink's answer, so a failed disk write surfaces as the writer's
        // failed status.
        return bool(out);
    });
    // Closing flushes the buffered tail, which must be on disk before another process opens the
    // file.
    out.close();
    return {file, status};
}

ProcessResult tool(const std::string& executable, std::vector<std::string> arguments) {
    ProcessRunner runner;
    runner.executable = executable;
    runner.arguments = std::move(arguments);
    runner.timeout = std::chrono::seconds(60);
    return runner.run();
}

// The three bands a 5,000-row sheet is drawn in, stacked from the top of a Letter page.
RecordedPage bandedSheet(const PrintImage& sheet, ImageInterpolation interpolation) {
    RecordedPage page{{0, 0, 612, 792}, {}};
    // The counts add up to 5,000, so the sheet passed in must have exactly that many rows.
    const int rows[] = {2048, 2048, 904};
    int r = 0;
    for (int n : rows) {
        const double h = 792.0 * n / sheet.rowCount;
        // The y given is a band's lower edge, as page points run upward. For the first band it is
        // 792 - 2048 × 0.1584 = 467.5968; the second starts at 143.1936 with height 324.4032, so
        // its top meets that same value.
        page.draws.push_back({*sheet.crop(r, n), {0, 792.0 - (r + n) * 792.0 / sheet.rowCount, 612, h}, interpolation});
        r += n;
    }
    return page;
}

TEST(PdfPageWriter, QpdfAndPopplerReadThePageInBothOrientations) {
    const PrintImage image = makeImage(61, 79, 1, 16);
    for (auto orientation : {PrintTicket::Orientation::portrait, PrintTicket::Orientation::landscape}) {
        PrintTicket ticket;
        ticket.setOrientation(orientation);
        // The page size is read back after the orientation is set, since pdfinfo is expected to
        // report 792 x 612 for landscape.
        RecordedPage page{{0, 0, ticket.paperSize.width, ticket.paperSize.height},
                          {{image, {0, 0, ticket.paperSize.width, ticket.paperSize.height}, ImageInterpolation::high}}};
        const Pdf pdf = writePdf(page, ticket, "orientation");
        ASSERT_EQ(pdf.status, PrintWriteStatus::written);
        const auto check = tool("qpdf", {"--check", pdf.file.string()});
        EXPECT_EQ(check.exitStatus, 0) << check.standardOutput << check.standardError;
        EXPECT_NE(check.standardOutput.find("No syntax or stream encoding errors found"), std::string::npos);
        const auto info = tool("pdfinfo", {pdf.file.string()});
        const bool portrait = orientation == PrintTicket::Orientation::portrait;
        EXPECT_NE(info.standardOutput.find(portrait ? " 612 x 792 pts" : " 792 x 612 pts"), std::string::npos)
            << info.standardOutput;
        EXPECT_NE(info.standardOutput.find(" 1.5\n"), std::string::npos);
        fs::remove(pdf.file);
    }
}

// Three bands go in and one image must come out. pdfimages reports its shape and flags, then
// qpdf's decoded stream is compared with the source sheet sample by sample.
TEST(PdfPageWriter, ASheetDrawnInBandsIsOneImageWithItsDepthInterpolationAndBigEndianBytes) {
    const PrintImage sheet = makeImage(40, 5000, 1, 16);
    const Pdf pdf = writePdf(bandedSheet(sheet, ImageInterpolation::high), PrintTicket{}, "bands");
    ASSERT_EQ(pdf.status, PrintWriteStatus::written);

    const auto list = tool("pdfimages", {"-list", pdf.file.string()});
    std::istringstream lines(list.standardOutput);
    std::string line;
    std::vector<std::string> rows;
    // Image lines begin with a right-aligned page number, so this prefix keeps the images of page
    // 1 and drops the heading lines.
    while (std::getline(lines, line))
        if (line.rfind("   1 ", 0) == 0) rows.push_back(line);
    ASSERT_EQ(rows.size(), 1u) << list.standardOutput;
    std::istringstream fields(rows[0]);
    std::string pageNo, num, type, width, height, color, comp, bpc, enc, interp;
    // The extraction follows pdfimages' column order; the columns not checked must still be read
    // to reach the later ones.
    fields >> pageNo >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp;
    EXPECT_EQ(type, "image");
    EXPECT_EQ(width, "40");
    EXPECT_EQ(height, "5000");
    EXPECT_EQ(color, "gray");
    EXPECT_EQ(bpc, "16");
    EXPECT_EQ(interp, "yes");

    // Object 5 is the image; its decoded stream is the samples big-endian. Its length is
    // object 6, written after the stream.
    const auto data = tool("qpdf", {"--show-object=5", "--filtered-stream-data", pdf.file.string()});
    // 40 samples of two bytes in 5,000 rows make 400,000 bytes.
    ASSERT_EQ(data.standardOutput.size(), 40u * 2 * 5000);
    std::string expected;
    for (int y = 0; y < 5000; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(sheet.row(y))[x];
            expected += static_cast<char>(v >> 8);
            expected += static_cast<char>(v & 0xff);
        }
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both 400,000-byte
    // strings.
    EXPECT_TRUE(data.standardOutput == expected);
    const auto check = tool("qpdf", {"--check", pdf.file.string()});
    EXPECT_NE(check.standardOutput.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.standardOutput << check.standardError;
    fs::remove(pdf.file);
}

// A page as a rasteriser wrote it (PGM, binary, 8 bits): its rows top first.
struct RasterisedPage {
    int width = 0, height = 0;
    std::string pixels;
    // The cast matters where char is signed: a grey of 200 would otherwise read as -56.
    int at(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]); }
};

// Anything but a complete 8-bit binary PGM gives an empty page of height 0, which the callers'
// height assertions catch.
RasterisedPage readPgm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The header's fields, past any comment line a writer puts between them.
    auto field = [&] {
        std::string token;
        while (in >> token && token[0] == '#') in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return token;
    };
    RasterisedPage page;
    const std::string magic = field();
    page.width = std::atoi(field().c_str());
    page.height = std::atoi(field().c_str());
    const int maxval = std::atoi(field().c_str());
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general would swallow leading pixels whose value happens to be 10 or 32.
    in.get();
    if (magic != "P5" || maxval != 255 || page.width <= 0 || page.height <= 0) return {};
    page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
    in.read(page.pixels.data(), static_cast<std::streamsize>(page.pixels.size()));
    return in ? page : RasterisedPage{};
}

// Rows inside the picture (two pixels clear of its edges) lighter than the rows around them:
// the white hairline a gap between two image strips leaves.
int lightRows(const RasterisedPage& page) {
    // Each row is reduced to its mean without the two outer columns on either side, so the page
    // must be wider than four pixels.
    std::vector<double> means;
    for (int y = 0; y < page.height; ++y) {
        double sum = 0;
        for (int x = 2; x < page.width - 2; ++x) sum += page.at(x, y);
        means.push_back(sum / (page.width - 4));
    }
    int light = 0;
    // A row counts when its mean exceeds the darker of the rows two above and two below by more
    // than 4: with 80 around it, 84 passes and 90 counts. Looking two rows away still finds a
    // hairline smeared over two adjacent rows, which would hide each other if direct neighbours
    // were compared. The bounds keep the first and last rows out of the comparison.
    for (int y = 3; y + 3 < page.height; ++y) light += means[y] > std::min(means[y - 2], means[y + 2]) + 4;
    return light;
}

// A uniformly dark 16-bit sheet of a Letter page's height at 720 ppi drawn as the sheet print
// view draws it (four strips of up to 2,048 rows, high interpolation) over a 2 × 11 inch page,
// then rasterised by Ghostscript at resolutions whose pixels do and do not fall on the strips'
// joins, and by poppler.
TEST(PdfPageWriter, NoRasteriserSeesASeamBetweenTheSheetsStrips) {
    // 7,920 rows are 11 inches at 720 ppi and split into three strips of 2,048 and one of 1,776.
    const PrintImage sheet = print_test::solidImage(300, 7920, 1, 16, 0x5000);
    PrintTicket ticket;
    ticket.paperSize = {144, 792};
    RecordedPage page{{0, 0, 144, 792}, {}};
    print_test::drawInBands(page, sheet, {0, 0, 144, 792}, ImageInterpolation::high);
    // Confirms that the input really has joins; a single draw would make the seam check below
    // prove nothing.
    ASSERT_EQ(page.draws.size(), 4u);
    const Pdf pdf = writePdf(page, ticket, "seams");
    ASSERT_EQ(pdf.status, PrintWriteStatus::written);
    const fs::path pgm = pdf.file.string() + ".pgm";
    // At 720 dpi a pixel is one source row, so joins fall on pixel edges. At 300 the first join
    // lies at 2048 × 300 / 720 = 853.33, inside a pixel, where a seam would show.
    for (int dpi : {203, 300, 600, 720}) {
        const auto gs = tool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                                    "-r" + std::to_string(dpi), "-sOutputFile=" + pgm.string(), pdf.file.string()});
        ASSERT_EQ(gs.exitStatus, 0) << gs.standardError;
        const RasterisedPage raster = readPgm(pgm);
        // This must come before the seam check, because an unreadable raster has no rows and would
        // count zero light ones.
        ASSERT_EQ(raster.height, 11 * dpi) << "Ghostscript at " << dpi << " dpi";
        EXPECT_EQ(lightRows(raster), 0) << "Ghostscript at " << dpi << " dpi";
    }
    // pdftoppm adds ".pgm" to the given root, and -singlefile leaves out a page number, so it
    // writes to the same path as Ghostscript and one remove covers both.
    const auto poppler = tool("pdftoppm", {"-gray", "-r", "300", "-singlefile", pdf.file.string(), pdf.file.string()});
    ASSERT_EQ(poppler.exitStatus, 0) << poppler.standardError;
    const fs::path popplerPage = pdf.file.string() + ".pgm";
    const RasterisedPage raster = readPgm(popplerPage);
    // 11 inches at 300 dpi. The last Ghostscript raster had 7,920 rows, so this also shows that
    // pdftoppm replaced it.
    ASSERT_EQ(raster.height, 3300);
    EXPECT_EQ(lightRows(raster), 0) << "pdftoppm at 300 dpi";
    fs::remove(pgm);
    fs::remove(pdf.file);
}

TEST(PdfPageWriter, RgbaIsCompositedOverWhiteAndUninterpolatedDrawsSayNo) {
    // Premultiplied: a half-transparent pixel of value 40 gives 40 + (255 − 128).
    auto data = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{40, 60, 80, 128, 1, 2, 3, 255});
    PrintImage image;
    // The image points into the vector's storage, and sharing ownership keeps that storage alive
    // in the copies held by draws.
    image.owner = data;
    image.pixels = data->data();
    image.width = 2;
    image.height = 1;
    image.rowCount = 1;
    image.bytesPerRow = 8;
    image.channels = 4;
    image.bitsPerComponent = 8;
    RecordedPage page{{0, 0, 612, 792}, {{image, {36, 66, 144, 72}, ImageInterpolation::none}}};
    const Pdf pdf = writePdf(page, PrintTicket{}, "rgba");
    ASSERT_EQ(pdf.status, PrintWriteStatus::written);
    const auto list = tool("pdfimages", {"-list", pdf.file.string()});
    EXPECT_NE(list.standardOutput.find("rgb     3   8  image  no "), std::string::npos) << list.standardOutput;
    const auto bytes = tool("qpdf", {"--show-object=5", "--filtered-stream-data", pdf.file.string()});
    // The first pixel gains 127 in each colour: 40, 60 and 80 become 167, 187 and 207. The opaque
    // second pixel is unchanged, and both alphas are gone, leaving six bytes.
    EXPECT_EQ(bytes.standardOutput, std::string({char(167), char(187), char(207), 1, 2, 3}));
    const auto content = tool("qpdf", {"--show-object=4", "--filtered-stream-data", pdf.file.string()});
    // The page matches the paper, so the rectangle arrives unmoved: width 144, height 72, corner
    // at 36, 66.
    EXPECT_EQ(content.standardOutput, "q 144 0 0 72 36 66 cm /Im1 Do Q\n");
    fs::remove(pdf.file);
}

TEST(PdfPageWriter, AFailingSinkOrAStopFromProgressEndsTheWrite) {
    const PrintImage sheet = makeImage(8, 5000, 1, 8);
    // The joined sheet reports at 2,048 and 4,096 rows. The second answer is false, so the report
    // at 5,000 does not come and the count stays at 2.
    int calls = 0;
    EXPECT_EQ(PdfPageWriter::write(
                  bandedSheet(sheet, ImageInterpolation::high), PrintTicket{},
                  [](const void*, std::size_t) { return true; }, [&](double) { return ++calls < 2; }),
              PrintWriteStatus::stopped);
    EXPECT_EQ(calls, 2);
    // The sink refuses the very first bytes, and no progress callback is given.
    EXPECT_EQ(PdfPageWriter::write(bandedSheet(sheet, ImageInterpolation::high), PrintTicket{},
                                   [](const void*, std::size_t) { return false; }),
              PrintWriteStatus::failed);
}

TEST(PagePlacement, PutsThePageOnThePrintableRectangle) {
    struct Case {
        const char* name;
        PrintTicket::Rect page;
        PrintTicket::Margins margins;
        double scale;
        PrintTicket::Pagination pagination;
        bool centred;
        PrintTicket::Rect expected;  // the page's rectangle on the paper
    };
    // On the 612 × 792 paper, centring 540 × 480 leaves 36 at the sides and 156 below. Without
    // centring, margins of 10 at the top and 20 at the left put a 100-point page at x 20, y 792 -
    // 10 - 100 = 682. Fit halves a 1224-point width to 612, and the 396-point height is centred at
    // 198; clip keeps the width and overhangs by 306 on both sides.
    const Case cases[] = {
        {"paper-sized sheet lies on the paper",
         {0, 0, 612, 792},
         {},
         1,
         PrintTicket::Pagination::clip,
         true,
         {0, 0, 612, 792}},
        {"target is centred", {0, 0, 540, 480}, {}, 1, PrintTicket::Pagination::clip, true, {36, 156, 540, 480}},
        {"top-left without centring",
         {0, 0, 100, 100},
         {10, 20, 30, 40},
         1,
         PrintTicket::Pagination::clip,
         false,
         {20, 682, 100, 100}},
        {"scaled", {0, 0, 100, 100}, {}, 0.5, PrintTicket::Pagination::clip, false, {0, 742, 50, 50}},
        {"fit shrinks into the printable rectangle",
         {0, 0, 1224, 792},
         {},
         1,
         PrintTicket::Pagination::fit,
         true,
         {0, 198, 612, 396}},
        {"clip does not shrink", {0, 0, 1224, 792}, {}, 1, PrintTicket::Pagination::clip, true, {-306, 0, 1224, 792}},
    };
    for (const auto& c : cases) {
        PrintTicket ticket;
        ticket.margins = c.margins;
        ticket.scalingFactor = c.scale;
        ticket.horizontalPagination = ticket.verticalPagination = c.pagination;
        ticket.horizontallyCentered = ticket.verticallyCentered = c.centred;
        // Mapping the page's own rectangle shows offset and scale together.
        const auto r = PagePlacement::make(c.page, ticket).onPaper(c.page);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, 1e-9) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace palomir
