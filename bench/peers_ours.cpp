// "Ours" in bench_peers: one whole process doing what the application does for one piece of
// work, so that it can be timed and its peak memory read against a peer's process.
//
//   palomir_bench_ours sheet FOLDER KIND COUNT OUT.tif
//       the process set up as main sets it up, a Qt application as the application has one,
//       then writeSheetFile of the benchmark's sheet (bench/sheet_bench_document.h) as a
//       16-bit TIFF;
//   palomir_bench_ours curve SOURCE OUT.tif
//       openImageForOnePass (an unturned TIFF, as an edited grey copy opens it), renderNegative
//       through the benchmark sheet's curve, the 16-bit TIFF save.
//
// Exits 0 when the file was written.
// libvips brings in GLib, whose headers come before any Qt header.
#include "bench/sheet_bench_document.h"
#include "imaging/digital_negative_renderer.h"
#include "platform/foundation/imagemagick_policy.h"
#include "platform/graphics/process_memory_policy.h"
#include "printlayout/printing/sheet_file_writing.h"
#include "sheet/negative_exporter.h"
#include "sheet/sheet_renderer.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace palomir;

int saveSheet(const char* folder, int kind, int count, const char* out) {
    const SheetDocument document = bench::sheetDocument(folder, kind, count);
    SheetRenderer renderer(std::make_shared<SourceImageCache>(1600));
    return writeSheetFile(
               renderer, document, [](std::string_view, double) {}, out, SheetFileFormat::tiff16, std::nullopt)
               ? 0
               : 1;
}

int applyCurve(const char* source, const char* out) {
    const std::optional<Image> image = openImageForOnePass(source);
    if (!image) return 1;
    const Image negative = DigitalNegativeRenderer().renderNegative(*image, false, bench::sheetProfile().curve);
    return NegativeExporter().write(negative, out, NegativeFileFormat::tiff16) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    palomir::confineImageMagick();
    palomir::configureProcessMemory();
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "sheet") == 0)
        return saveSheet(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (argc == 4 && std::strcmp(argv[1], "curve") == 0) return applyCurve(argv[2], argv[3]);
    return 2;
}
