#pragma once

// Images and the operations on them. An Image is a lazily evaluated libvips image: every
// operation here returns a new one and computes nothing; image_rendering.h computes the
// pixels into memory. Operations throw ImageError when libvips refuses one.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vips/vips8>

#include "platform/foundation/regular_file.h"

namespace palomir {

// Thrown by the image operations when libvips refuses one; what() carries its reason.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PixelDepth { u8, u16, float32 };
enum class ResizeKernel { nearest, linear, cubic, lanczos3 };

struct Bitmap;  // image_rendering.h

// Where the levels of a grey TIFF's first page lie in its file, when it stores them as they
// are decoded: uncompressed strips of one unsigned 8- or 16-bit band, minimum is black,
// upright, every strip whole within the file.
struct StoredGreyRows {
    std::shared_ptr<const RegularFile> file;
    int width = 0;
    int height = 0;
    int bits = 0;
    bool bigEndian = false;
    int rowsPerStrip = 0;
    std::vector<std::uint64_t> stripOffsets;
    // Each row read right to left.
    bool mirrored = false;
};

// An immutable, cheap-to-copy handle on a lazily evaluated image. Values are sRGB-encoded;
// one colour band means R = G = B. A second (grey) or fourth (RGB) band is alpha.
class Image {
public:
    explicit Image(vips::VImage image);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    int bands() const { return image_.bands(); }
    PixelDepth depth() const;
    bool hasAlpha() const { return bands() == 2 || bands() == 4; }
    int colorBands() const { return hasAlpha() ? bands() - 1 : bands(); }
    // The largest value of a level at this depth: 255, 65535 or 1.
    double maxValue() const;
    // Whether its pixels come from a source opened to be read once, top to bottom
    // (openImageForOnePass): such a pipeline can be evaluated only once, in order.
    bool readsInOnePass() const;

    const vips::VImage& vips() const { return image_; }

    // An image that is a lookup of the levels of an 8- or 16-bit one-band image (a grey
    // file's levels in sRGB) remembers that image and the table, so that the steps after it
    // can be done as one lookup (foldedPointSteps). Its pixels are levels.maplut(table). What
    // foldedPointSteps and flipHorizontal make of it remembers the same; every other
    // operation gives an image that remembers nothing.
    struct LevelLookup {
        vips::VImage levels;
        vips::VImage table;
        // The file's bytes those levels are, when they can be read as they stand
        // (openImageForOnePass of such a file, and what is folded or mirrored from it).
        std::shared_ptr<const StoredGreyRows> stored;
    };
    Image(vips::VImage image, LevelLookup lookup);
    const LevelLookup* levelLookup() const { return lookup_.get(); }

    // A copy of the pixels as an image (tests and small generated images).
    static Image fromBitmap(const Bitmap& bitmap);
    // width × height of one constant colour at the given depth (values 0...1).
    static Image solid(int width, int height, const std::vector<double>& values, PixelDepth depth);

private:
    vips::VImage image_;
    std::shared_ptr<const LevelLookup> lookup_;
};

// Starts libvips once (any thread); later calls return at once. Every libvips loader that
// takes a file name is blocked; what stays reachable is its own JPEG, TIFF, PNG and GIF
// loaders on sources and buffers, and ImageMagick on buffers only while our ImageMagick
// policy is in force (platform/foundation/imagemagick_policy.h), which lets it read BMP and
// PSD and nothing else; it is the one module mapped. Starting it changes nothing in the
// environment: what libvips would write there is put there as the program loads, before any
// thread reads it.
void ensureImagingStarted();
// Whether ensureImagingStarted has run (libvips is up).
bool imagingStarted();
// Where libvips was configured to find its modules. While they are there, libvips is given a
// home without modules and maps only ImageMagick's, from here.
std::filesystem::path configuredImagingModules();

// True only for a regular file (links followed). Paths from the store or an archive may
// name a FIFO or a device, which a decoder would wait on or read without end.
bool isRegularFile(const std::filesystem::path& path);

// The image files the application decodes, told by their first bytes.
enum class ImageFileKind { jpeg, tiff, png, gif, bmp, psd };

// The largest BMP or PSD file decoded: ImageMagick reads those from bytes held in memory.
inline constexpr std::uint64_t imageBytesLimit = std::uint64_t(1) << 30;

// An image file as our own code opened it: one descriptor of a regular file whose first
// bytes told its kind. Every decode reads the file behind that descriptor, never a name, so
// what was checked is what is decoded, and "[", "]" or ":" in a name mean nothing to libvips.
// libvips picks its loader by content, so a PDF, SVG or XPM named like a photo would reach
// poppler, librsvg or ImageMagick: only the kinds above are handed to a decoder, each to
// its own loader. Copies share the descriptor.
class ImageFile {
public:
    // Nothing for any other file, for what is not a regular file (without waiting on it), and
    // for a BMP or PSD larger than imageBytesLimit.
    static std::optional<ImageFile> open(const std::filesystem::path& path);

    ImageFileKind kind() const { return kind_; }
    // Decodes with the kind's own loader: JPEG, PNG, TIFF and GIF from a source reading the
    // file, BMP and PSD from its bytes through ImageMagick. `options` are the loader's
    // (access, fail, shrink, ...), set by the caller; the input is set here. Throws
    // vips::VError when the loader refuses the file.
    vips::VImage load(vips::VOption* options) const;
    // Whether the file is a TIFF whose first page (the one decoded) is stored in tiles.
    bool isTiledTIFF() const;
    // Where that page's levels lie, when it is a grey page stored as StoredGreyRows describes.
    std::shared_ptr<const StoredGreyRows> storedGreyRows() const;

private:
    ImageFile(std::shared_ptr<const RegularFile> file, ImageFileKind kind) : file_(std::move(file)), kind_(kind) {}
    std::shared_ptr<const RegularFile> file_;
    ImageFileKind kind_;
};

// The kind of the file at `path`, as ImageFile::open tells it.
std::optional<ImageFileKind> imageFileKind(const std::filesystem::path& path);

// Opens lazily: orientation applied, converted to sRGB encoding (see color_profiles.h),
// the file's own depth kept. Nothing when the file is not an image of the kinds above.
// Opened for random access: once its pixels are asked for, libvips decodes a strip TIFF or a
// JPEG whole and keeps the decode while the image (or its operation cache) holds it.
std::optional<Image> openImage(const std::filesystem::path& path);
// As openImage, for one pass from the top row to the bottom (a full-size render or save):
// libvips streams the file and keeps no decode of it, so memory stays near a few strips.
// A file that must be turned upright is opened as openImage opens it, and so is a tiled
// TIFF: libvips reads its tiles as they are asked for and keeps only a few rows of them, so
// it needs no one-pass open; read in one pass it gains nothing from more workers, and a
// sheet of 8 such sources took 1.7 times as long to save.
std::optional<Image> openImageForOnePass(const std::filesystem::path& path);
// Opens lazily with the values as the file stores them: no profile conversion, no
// orientation, the file's bands, interpretation and depth. Calibration targets must reach
// the printer exactly as stored. Nothing when the file is not an image of the kinds above.
std::optional<Image> openImageAsStored(const std::filesystem::path& path);

// Shrink-on-load thumbnail fitting maxSide × maxSide, never enlarged, upright, sRGB, 8-bit;
// none for a file cut short.
// Nothing for a path that is not a regular file of the kinds above. The file is decoded as
// openImageForOnePass reads it (JPEG shrunk by its decoder), then made small.
std::optional<Image> thumbnail(const std::filesystem::path& path, int maxSide);

// --- Pages and geometry

// A white 16-bit page of one (grey) or three (RGB) bands.
Image whitePage(int width, int height, int colourBands);
Image cropImage(const Image& image, int x, int y, int width, int height);
// `tile` (made opaque by flattening on white) placed over `page` with its top-left at
// (x, y) in the page's top-down pixels; parts outside the page are cut off. The tile
// takes the page's bands and depth; a float tile on a grey page makes the page float.
Image insertOpaque(const Image& page, const Image& tile, int x, int y);
// The pixels insertOpaque places: `tile` flattened on white at 16 bits, with one (grey) or
// three (RGB) colour bands; a float grey tile for a grey page stays float, so its levels
// reach the page's grey conversion unrounded.
Image pageTile(const Image& tile, int colourBands);
// The same image, computed by at most `workers` threads wherever its pixels are made (each
// worker holds buffers of its own; past a point more of them add memory and no speed).
Image withWorkerLimit(const Image& image, int workers);
Image flipHorizontal(const Image& image);
// `steps` done on an image that is a lookup of an integer image's levels
// (Image::levelLookup), as one lookup of those levels: `steps` runs once over an image of
// every level (a lookup of a ramp through the same table) and what it gives is the table.
// `steps` must compute each pixel from that pixel alone; the pixels come out as `steps`
// would give them on the image itself, and the result remembers its lookup. Nothing when
// the image remembers no lookup or `steps` returns its input unchanged.
std::optional<Image> foldedPointSteps(const Image& image, const std::function<Image(const Image&)>& steps);
// Clockwise quarter turns (taken modulo 4; -1 is 3).
Image rotateQuarterTurnsClockwise(const Image& image, int quarterTurns);
Image resizeExact(const Image& image, int width, int height, ResizeKernel kernel);

// --- Levels, bands and depth

// Each colour band of the result is a weighted sum of the input's colour bands; alpha is
// kept. A one-band image is returned as it is. The depth is kept (rounded to nearest).
Image recombine(const Image& image, const std::vector<std::array<double, 3>>& rows);
// max − v on the colour bands, at the image's depth (1 − v for float).
Image invert(const Image& image);
// How many entries a table for mapThroughTable has: one per level of the image's depth
// (256 for 8 bits, 65536 for 16 bits and for float, which is quantised to 16 bits).
int tableEntries(const Image& image);
// Looks the levels of the colour bands up in a table of tableEntries(image) entries with
// `tableBands` interleaved 16-bit values each. A one-value table maps every colour band;
// a wider one turns a one-band image into that many colour bands, or maps band i of an
// image of as many bands through value i. The result is 16-bit; alpha is kept.
Image mapThroughTable(const Image& image, const std::vector<std::uint16_t>& table, int tableBands);
// The same with 8-bit values: the result is 8-bit.
Image mapThroughTable(const Image& image, const std::vector<std::uint8_t>& table, int tableBands);
// Composites over white and drops the alpha band; the depth is kept.
Image flattenOnWhite(const Image& image);
// Drops the alpha band: every pixel keeps its (unpremultiplied) colour and becomes opaque.
Image dropAlpha(const Image& image);

// Drops what libvips' operation cache holds (decoded sources among it), so nothing of a
// finished page render stays in memory; later operations compute afresh.
void releaseCachedOperations();

}  // namespace palomir
