/*
 * Turns a printed sheet into a job record with a row for each image, turns stored rows back into a
 * sheet, and makes JPEG thumbnails of both. makeJob writes the fields that sheetDocument and
 * placedImage later read, so the two directions must agree on the profile words, the units of the
 * frame and the placement JSON. A rendered sheet passes through platformBitmap and then
 * opaqueSRGB8 on its way to the encoder. backfillThumbnails runs the way back over stored jobs:
 * ticket, sheet, rendering, then the store. A step that cannot give its result returns an empty
 * optional, which callers take as a reason to skip or fall back.
 */
#include "sheet/print_job_capture.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "imaging/gradient_map.h"
#include "imaging/source_image_cache.h"
#include "platform/foundation/unicode_text.h"
#include "platform/graphics/color_profiles.h"
#include "sheet/sheet_geometry.h"
#include "sheet/sheet_renderer.h"
#include "store/media_preset_capture.h"
#include "store/print_job_store.h"

namespace palomir {

namespace {

// These two words stand in the record's profile field where a path would otherwise be, and
// sheetDocument compares against them. If one is changed, records already stored with the old word
// are taken for a profile path, and no sheet comes back unless such a file exists.
constexpr const char* kPrinterManaged = "Printer Managed";
constexpr const char* kNoColorManagement = "No Color Management";

// Seconds since the Unix epoch, with the fraction kept.
double secondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string lastComponentOfPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now, so "/a/b/" gives "b". A lone "/" keeps its slash and gives
    // an empty name.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The URL's last path component, percent-decoded (file URLs through their path).
std::string lastPathComponent(const URL& url) {
    if (url.isFileURL()) return lastComponentOfPath(url.path().string());
    std::string_view text = url.absoluteString();
    // The query and fragment are cut off before decoding, so a "?" or "#" that is percent-encoded
    // in the name stays part of it.
    text = text.substr(0, text.find_first_of("?#"));
    if (auto scheme = text.find("://"); scheme != std::string_view::npos) {
        text.remove_prefix(scheme + 3);
        auto slash = text.find('/');
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    } else if (auto colon = text.find(':'); colon != std::string_view::npos) {
        text.remove_prefix(colon + 1);
    }
    // Text that cannot be decoded is used as it stands.
    return lastComponentOfPath(percentDecode(text).value_or(std::string(text)));
}

// Without its last extension; a leading dot starts a name, not an extension.
std::string withoutExtension(const std::string& name) { return std::filesystem::path(name).stem().string(); }

// The list must not be empty, since the first image is read unchecked. Three images led by
// "scan.tif" give "scan + 2 more".
std::string jobName(const std::vector<PlacedImage>& images) {
    std::string name = withoutExtension(lastPathComponent(images.front().sourceURL));
    if (images.size() >= 2) name += " + " + std::to_string(images.size() - 1) + " more";
    return name;
}

// The first setting of the two that names a curve: not the "no curve" word and not blank.
std::optional<std::string> ripCurve(const std::map<std::string, std::string>& settings) {
    // The order is the priority, and each key has its own word for "no curve". A "-" or a blank
    // under the first key falls through to the second. The value found is returned untrimmed.
    const std::pair<const char*, const char*> keys[] = {{"ripCurve1", "-"}, {"VarnelCurveSet", "None"}};
    for (const auto& [key, noCurve] : keys) {
        auto it = settings.find(key);
        if (it == settings.end()) continue;
        if (it->second != noCurve && !trimSpacesAndTabs(it->second).empty()) return it->second;
    }
    return std::nullopt;
}

// In C++ -1 % 2 is -1, so 2 is added before the second remainder to make negative odd turns count
// as odd.
bool isOdd(int quarterTurns) { return ((quarterTurns % 2) + 2) % 2 == 1; }

// An optional sign and at least one digit, within a signed 64-bit integer.
bool isWholeDecimal(const std::string& text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::string_view number = text;
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped here.
    if (number[0] == '+') number.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number with too many digits passes the digit test above but gets a range error here, and
    // so does not count as whole.
    return error == std::errc() && end == number.data() + number.size();
}

std::optional<Blob> bytesOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Blob(text->begin(), text->end());
}

bool fitsBuffer(const Bitmap& bitmap) {
    if (bitmap.width < 1 || bitmap.height < 1) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * bytesPerPixel(bitmap.format);
    // The last row needs its pixels but not its padding. An RGB8 bitmap of 10 by 3 with 32 bytes
    // to a row needs 32 * 2 + 30 = 94 bytes.
    return bitmap.bytesPerRow >= rowBytes && bitmap.data.size() >= bitmap.bytesPerRow * (bitmap.height - 1) + rowBytes;
}

// Opaque 8-bit sRGB: grey through its Gray Gamma 2.2 profile, premultiplied colour over white.
Bitmap opaqueSRGB8(const Bitmap& bitmap) {
    switch (bitmap.format) {
    case BitmapFormat::Gray8:
    case BitmapFormat::Gray16: return color_profiles::grayGamma22ToSRGB(bitmap);
    case BitmapFormat::RGB8: return bitmap;
    case BitmapFormat::RGB16:
    case BitmapFormat::RGBA8Premultiplied: break;
    }
    Bitmap rgb;
    rgb.width = bitmap.width;
    rgb.height = bitmap.height;
    rgb.format = BitmapFormat::RGB8;
    rgb.bytesPerRow = static_cast<std::size_t>(bitmap.width) * 3;
    rgb.data.resize(rgb.bytesPerRow * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        std::uint8_t* out = rgb.data.data() + rgb.bytesPerRow * y;
        // Adding 32767, half the divisor, rounds to the nearest level: 32768 becomes 128. The
        // largest sum is about 16.7 million, well within 32 bits.
        if (bitmap.format == BitmapFormat::RGB16) {
            for (int i = 0; i < bitmap.width * 3; ++i)
                out[i] = static_cast<std::uint8_t>((bitmap.sample16(i / 3, y, i % 3) * 255u + 32767u) / 65535u);
        } else {
            const std::uint8_t* in = bitmap.row(y);
            for (int x = 0; x < bitmap.width; ++x, in += 4, out += 3) {
                // Premultiplied colour over white gains what the alpha leaves uncovered: a channel
                // of 64 at alpha 128 becomes 64 + 127 = 191. The cap at 255 holds back a channel
                // that is larger than its alpha.
                const int uncovered = 255 - in[3];
                for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::min(255, in[c] + uncovered));
            }
        }
    }
    return rgb;
}

// The renderer's bitmap in the platform's formats: grey stays Gray Gamma 2.2; colour
// keeps its premultiplied alpha, 16-bit colour narrowed to 8 bits.
std::optional<Bitmap> platformBitmap(const SheetBitmap& sheet) {
    if (sheet.width < 1 || sheet.height < 1 || (sheet.bitsPerComponent != 8 && sheet.bitsPerComponent != 16))
        return std::nullopt;
    const std::size_t rowBytes =
        static_cast<std::size_t>(sheet.width) * sheet.channels() * (sheet.bitsPerComponent / 8);
    // Checked before any pixel is read, because the loop below and the later conversions index by
    // row length. As in fitsBuffer, the last row may lack its padding.
    if (sheet.bytesPerRow < rowBytes || sheet.data.size() < sheet.bytesPerRow * (sheet.height - 1) + rowBytes)
        return std::nullopt;
    Bitmap bitmap;
    bitmap.width = sheet.width;
    bitmap.height = sheet.height;
    if (sheet.space == SheetBitmap::Space::grayGamma22) {
        bitmap.format = sheet.bitsPerComponent == 8 ? BitmapFormat::Gray8 : BitmapFormat::Gray16;
        // The rows are copied with their padding, so the row length has to be copied with them.
        bitmap.bytesPerRow = sheet.bytesPerRow;
        bitmap.data = sheet.data;
        return bitmap;
    }
    bitmap.format = BitmapFormat::RGBA8Premultiplied;
    if (sheet.bitsPerComponent == 8) {
        bitmap.bytesPerRow = sheet.bytesPerRow;
        bitmap.data = sheet.data;
        return bitmap;
    }
    // Narrowing halves the samples, so the sheet's row length no longer fits and the rows are
    // packed tight, four bytes to a pixel.
    bitmap.bytesPerRow = static_cast<std::size_t>(sheet.width) * 4;
    bitmap.data.resize(bitmap.bytesPerRow * sheet.height);
    for (int y = 0; y < sheet.height; ++y)
        for (int i = 0; i < sheet.width * 4; ++i)
            bitmap.data[bitmap.bytesPerRow * y + i] =
                static_cast<std::uint8_t>(std::lround(sheet.value(i / 4, y, i % 4) * 255));
    return bitmap;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Job record and rows

PrintJobCapture::Job PrintJobCapture::makeJob(const SheetDocument& document, const PrintTicket& ticket,
                                              const std::string& sourceApp, const std::string& status,
                                              const PixelSizeLookup& pixelSize, const SourceDPILookup& sourceDPI) {
    // Fills the record first and then adds a row for each image. An empty document still gives a
    // record, with no job name and no rows. Either lookup may be empty; the values that depend on
    // it then fall back or stay unset.
    Job job;
    PrintJobRecord& record = job.record;
    record.createdAt = secondsNow();
    record.sourceApp = sourceApp;
    record.status = status;
    if (!document.images.empty()) record.jobName = jobName(document.images);
    const auto captured = MediaPresetCapture::capture(ticket);
    record.paperSize = captured.paper;
    record.mediaName = captured.media;
    record.quality = captured.quality;
    record.qtrCurve = ripCurve(ticket.settings);
    const SheetLayout& layout = document.layout;
    switch (layout.pixelColorMode) {
    // Grey leaves the profile unset, and sheetDocument reads a missing profile as this mode.
    case PixelColorMode::grayGamma22: break;
    case PixelColorMode::printerManagedRGB: record.profile = kPrinterManaged; break;
    case PixelColorMode::appManagedRGB:
        record.profile = layout.colorProfilePath;
        record.intent = std::string(rawValue(layout.colorIntent));
        break;
    case PixelColorMode::unmanagedDeviceRGB: record.profile = kNoColorManagement; break;
    }
    // printInfo decodes this blob to get the ticket back. Without it the backfill cannot rebuild
    // the sheet and skips the job.
    record.vendorBlob = ticket.encode();

    for (const PlacedImage& image : document.images) {
        // The lookups describe the picture as stored. An odd number of quarter turns puts its
        // stored height along the sheet's width, so size and resolution are swapped to match.
        const bool turned = isOdd(image.rotationQuarterTurns);
        std::optional<SizeD> upright;
        if (pixelSize) {
            if (auto size = pixelSize(image.sourceURL); size && size->width > 0 && size->height > 0)
                upright = turned ? SizeD{size->height, size->width} : *size;
        }
        // With a known pixel size the row records the frame fitted to the picture's proportions,
        // without one the whole frame. The placement JSON below keeps image.frame itself.
        const RectD recorded = upright ? aspectFit(*upright, image.frame) : image.frame;

        PrintJobImage row;
        row.filePath = image.sourceURL.path().string();
        row.x = recorded.minX();
        row.y = recorded.minY();
        row.w = recorded.width;
        row.h = recorded.height;
        row.marginTop = image.margins.top;
        row.marginRight = image.margins.right;
        row.marginBottom = image.margins.bottom;
        row.marginLeft = image.margins.left;
        if (upright && recorded.width > 0) {
            // The frame is in points, 72 to the inch. A picture 3000 pixels wide recorded at 720
            // points has 3000 / 10 = 300 pixels per inch; with a source resolution of 240 the
            // scale is 240 * 100 / 300 = 80 percent.
            const double ppi = upright->width / (recorded.width / 72);
            if (ppi > 0) {
                double dpi = 0;
                if (sourceDPI) {
                    if (auto stored = sourceDPI(image.sourceURL)) dpi = turned ? stored->height : stored->width;
                }
                // Catches a missing lookup, a missing value, zero, a negative number and NaN
                // alike.
                if (!(dpi > 0)) dpi = assumedSourceDPI;
                row.scale = dpi * 100 / ppi;
            }
        }
        row.markStyle = std::string(rawValue(image.markStyle));
        // Holds the image's full encoding, which placedImage prefers to the plain columns when it
        // reads the row back.
        row.placement = bytesOf(encodeSheetJSON(image));
        job.images.push_back(std::move(row));
    }
    return job;
}

PrintJobCapture::PixelSizeLookup PrintJobCapture::pixelSizeLookup(const SourceImageCache& cache) {
    // The cache is captured by reference, so it must outlive the returned function. A URL that is
    // not in the cache gives nothing, and makeJob then records the unfitted frame and sets no
    // scale.
    return [&cache](const URL& url) -> std::optional<SizeD> {
        auto entry = cache.lookup(url.path());
        if (!entry) return std::nullopt;
        return SizeD{entry->pixelSize.width, entry->pixelSize.height};
    };
}

PrintJobCapture::SourceDPILookup PrintJobCapture::sourceDPILookup(const SourceImageCache& cache) {
    // Captures the cache by reference too. An entry without a resolution gives nothing, so that
    // makeJob falls back to assumedSourceDPI.
    return [&cache](const URL& url) -> std::optional<SizeD> {
        auto entry = cache.lookup(url.path());
        if (!entry || !entry->sourceDPI) return std::nullopt;
        return SizeD{entry->sourceDPI->first, entry->sourceDPI->second};
    };
}

// ---------------------------------------------------------------------------------
// Label, ticket and drift

std::optional<std::string> PrintJobCapture::printConditionsLabel(const SheetDocument& document,
                                                                 const PrintTicket& ticket) {
    // The parts are joined in a fixed order: colour handling, media, quality. Grey adds no colour
    // part, and a sheet with no part gets no label, not an empty one.
    std::vector<std::string> parts;
    const SheetLayout& layout = document.layout;
    switch (layout.pixelColorMode) {
    case PixelColorMode::printerManagedRGB: parts.push_back(kPrinterManaged); break;
    case PixelColorMode::appManagedRGB:
        if (layout.colorProfilePath)
            parts.push_back(withoutExtension(lastComponentOfPath(*layout.colorProfilePath)) + " (" +
                            std::string(rawValue(layout.colorIntent)) + ")");
        break;
    case PixelColorMode::unmanagedDeviceRGB: parts.push_back(kNoColorManagement); break;
    case PixelColorMode::grayGamma22: break;
    }
    const auto captured = MediaPresetCapture::capture(ticket);
    // A bare number would mean little to a reader, so "12" is shown as "Media 12"; a medium with a
    // name is shown as it is.
    if (captured.media && !captured.media->empty())
        parts.push_back(isWholeDecimal(*captured.media) ? "Media " + *captured.media : *captured.media);
    if (captured.quality && !captured.quality->empty()) parts.push_back(*captured.quality);
    if (parts.empty()) return std::nullopt;
    std::string label = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) label += " \u00B7 " + parts[i];
    return label;
}

std::optional<PrintTicket> PrintJobCapture::printInfo(const PrintJobRecord& job) {
    if (!job.vendorBlob) return std::nullopt;
    return PrintTicket::decode(*job.vendorBlob);
}

std::vector<std::string> PrintJobCapture::settingsDrift(const PrintJobRecord& job, const PrintTicket& ticket) {
    // The recorded values are dressed as a preset so that a job is compared with the ticket by the
    // same rules as a media preset.
    MediaPreset preset;
    preset.name = job.jobName.value_or("job");
    preset.paperSize = job.paperSize;
    preset.mediaName = job.mediaName;
    preset.quality = job.quality;
    return MediaPresetCapture::driftMessages(preset, ticket);
}

// ---------------------------------------------------------------------------------
// Rows back to a sheet

std::vector<PlacedImage> PrintJobCapture::placedImages(const std::vector<PrintJobImage>& rows) {
    std::vector<PlacedImage> images;
    images.reserve(rows.size());
    for (const auto& row : rows) images.push_back(placedImage(row));
    return images;
}

PlacedImage PrintJobCapture::placedImage(const PrintJobImage& row) {
    const URL source = URL::fileURL(row.filePath);
    if (row.placement) {
        // The view points into the row's own bytes, so the row must stay alive until decoding is
        // done.
        std::string_view text(reinterpret_cast<const char*>(row.placement->data()), row.placement->size());
        if (auto decoded = decodeSheetJSON<PlacedImage>(text)) {
            // The row's file path wins over the URL inside the JSON. The fresh id keeps images
            // apart when the same job is brought back twice.
            decoded->sourceURL = source;
            decoded->id = Uuid::random();
            return *decoded;
        }
    }
    // Reached when the row has no placement or it cannot be decoded. The columns hold no rotation,
    // so it is inferred from the shapes. One turn stands for three as well, since both give the
    // same outline.
    PlacedImage image;
    image.id = Uuid::random();
    image.sourceURL = source;
    image.frame = RectD{row.x, row.y, row.w, row.h};
    image.rotationQuarterTurns = looksQuarterTurned(row) ? 1 : 0;
    // The values go in by position as top, left, bottom, right, which is not the order makeJob
    // fills the columns in.
    image.margins = MarginInsets{row.marginTop, row.marginLeft, row.marginBottom, row.marginRight};
    image.markStyle = enumFromRawValue<TrimMarkStyle>(row.markStyle).value_or(TrimMarkStyle::none);
    return image;
}

bool PrintJobCapture::looksQuarterTurned(const PrintJobImage& row) {
    const double w = row.w, h = row.h;
    if (!(w > 0) || !(h > 0)) return false;
    // Reads the header of the file at the row's path; if that gives nothing, the image counts as
    // not turned.
    auto header = SourceImageCache::headerInfo(URL::fileURL(row.filePath).path());
    if (!header) return false;
    const double pw = header->pixelSize.width, ph = header->pixelSize.height;
    // True when the frame and the stored picture lie in opposite directions, each by more than 2
    // percent. A frame of 300 by 200 with 2000 by 3000 pixels is turned; a frame of 201 by 200 is
    // too near a square to tell.
    return (w > h * 1.02 && ph > pw * 1.02) || (w * 1.02 < h && ph * 1.02 < pw);
}

std::optional<SheetDocument> PrintJobCapture::sheetDocument(const PrintJobRecord& job,
                                                            const std::vector<PrintJobImage>& rows,
                                                            const PrintTicket& ticket) {
    // Paper, printable area and orientation come from the ticket, colour handling from the record
    // and the images from the rows.
    SheetLayout layout;
    layout.paperSize = SizeD{ticket.paperSize.width, ticket.paperSize.height};
    const auto& bounds = ticket.imageableBounds;
    layout.imageableBounds = RectD{bounds.x, bounds.y, bounds.width, bounds.height};
    layout.orientation = ticket.orientation == PrintTicket::Orientation::landscape ? PaperOrientation::landscape
                                                                                   : PaperOrientation::portrait;
    // makeJob records none of these four layout settings, so a rebuilt sheet gets fixed values
    // whatever the printed one had.
    layout.outputMode = SheetOutputMode::positivePrint;
    layout.showRegistrationMarks = false;
    layout.showProfileLabels = false;
    layout.mirrorDefault = false;
    if (!job.profile) {
        layout.pixelColorMode = PixelColorMode::grayGamma22;
    } else if (*job.profile == kPrinterManaged) {
        layout.pixelColorMode = PixelColorMode::printerManagedRGB;
    } else if (*job.profile == kNoColorManagement) {
        layout.pixelColorMode = PixelColorMode::unmanagedDeviceRGB;
    } else {
        // What is neither missing nor one of the two words is a profile path. If the file is gone
        // no sheet is returned, since its colours could not be reproduced. With the error code, a
        // failed check counts as a missing file and does not throw.
        std::error_code error;
        if (!std::filesystem::exists(*job.profile, error)) return std::nullopt;
        layout.pixelColorMode = PixelColorMode::appManagedRGB;
        layout.colorProfilePath = job.profile;
        layout.colorIntent = enumFromRawValue<VarnelRenderingIntent>(job.intent.value_or(""))
                                 .value_or(VarnelRenderingIntent::relativeColorimetric);
    }
    SheetDocument document;
    document.layout = layout;
    document.images = placedImages(rows);
    document.defaultProfile = std::nullopt;
    document.defaultProcessKind = ProcessKind::negative;
    return document;
}

// ---------------------------------------------------------------------------------
// Thumbnails

std::optional<Blob> PrintJobCapture::jpegData(const Bitmap& bitmap, double quality) {
    // std::clamp lets NaN through, so the quality is tested first. The buffer test must precede
    // opaqueSRGB8, which reads rows without checking their bounds.
    if (!std::isfinite(quality) || !fitsBuffer(bitmap)) return std::nullopt;
    try {
        // The encoder takes whole percents: 0.7 becomes 70, and values outside 0 to 1 are pulled
        // to the nearer end.
        const int level = static_cast<int>(std::lround(100 * std::clamp(quality, 0.0, 1.0)));
        std::string bytes = encodeJPEG(opaqueSRGB8(bitmap), level);
        return Blob(bytes.begin(), bytes.end());
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

std::optional<Blob> PrintJobCapture::imageThumbnail(const URL& url) {
    // Other URLs have no local path to read a picture from.
    if (!url.isFileURL()) return std::nullopt;
    auto picture = thumbnail(url.path(), imageThumbnailMaxSide);
    if (!picture) return std::nullopt;
    try {
        // Image grey is sRGB-encoded, so it goes to the encoder as RGB, not as Gray Gamma 2.2.
        return jpegData(render(*picture, picture->hasAlpha() ? BitmapFormat::RGBA8Premultiplied : BitmapFormat::RGB8),
                        thumbnailQuality);
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

std::optional<Blob> PrintJobCapture::jpegData(const SheetBitmap& bitmap, double quality) {
    auto converted = platformBitmap(bitmap);
    if (!converted) return std::nullopt;
    return jpegData(*converted, quality);
}

double PrintJobCapture::sheetThumbnailDPI(const SizeD& paperSize) {
    // Chooses the resolution at which the longer side comes out at sheetThumbnailLongSide pixels:
    // paper 720 points long is 10 inches, so the result is a tenth of that constant. The minimum
    // on the next line wins for large paper, whose thumbnail is then longer. The longer side must
    // be above 0.
    const double dpi = sheetThumbnailLongSide * 72 / std::max(paperSize.width, paperSize.height);
    return dpi < sheetThumbnailMinDPI ? sheetThumbnailMinDPI : dpi;
}

std::optional<Blob> PrintJobCapture::sheetThumbnail(const SheetDocument& document,
                                                    std::shared_ptr<SourceImageCache> cache) {
    const SizeD paper = document.layout.paperSize;
    // sheetThumbnailDPI divides by the longer side, so an empty or NaN paper size is stopped here.
    if (!(paper.width > 0) || !(paper.height > 0)) return std::nullopt;
    // Without a shared cache the sheet gets one of its own, made for previews.
    if (!cache) cache = std::make_shared<SourceImageCache>(sheetThumbnailPreviewSize);
    SheetRenderer renderer(std::move(cache), SheetRenderer::SourceDetail::preview);
    auto rendered = renderer.renderFinalSheet(document, 8, std::nullopt, {}, sheetThumbnailDPI(paper));
    if (!rendered) return std::nullopt;
    if (document.layout.outputMode == SheetOutputMode::qtrPositive) {
        // If no ramp is found or toning fails, the untoned rendering is encoded below, so the
        // sheet can still get a thumbnail.
        if (auto toned = toneWithSoftProof(*rendered, document)) return jpegData(*toned, thumbnailQuality);
    }
    return jpegData(*rendered, thumbnailQuality);
}

std::optional<Bitmap> PrintJobCapture::toneWithSoftProof(const SheetBitmap& rendered, const SheetDocument& document) {
    // The first image, in document order, whose profile yields a ramp that is not empty decides
    // the tone of the whole sheet. Images without a profile or ramps are passed over.
    std::optional<std::vector<CIELab>> ramp;
    for (const PlacedImage& image : document.images) {
        auto profile = document.effectiveProfile(image);
        if (!profile || !profile->ramps) continue;
        auto candidate = profile->ramps->proofRamp();
        if (!candidate.empty()) {
            ramp = std::move(candidate);
            break;
        }
    }
    if (!ramp) return std::nullopt;
    auto bitmap = platformBitmap(rendered);
    if (!bitmap) return std::nullopt;
    try {
        // The filter works on sRGB-encoded levels, as a context in sRGB would hand them over.
        Bitmap srgb =
            bitmap->format == BitmapFormat::RGBA8Premultiplied ? *bitmap : color_profiles::grayGamma22ToSRGB(*bitmap);
        // The image and the ramp are both handed over before outputImage is read, and the result
        // may still be empty.
        QorGradientMapFilter filter;
        filter.inputImage = Image::fromBitmap(srgb);
        filter.setInputLabArray(std::move(ramp));
        if (!filter.outputImage) return std::nullopt;
        return render(*filter.outputImage, BitmapFormat::RGB8);
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

void PrintJobCapture::backfillThumbnails(const std::shared_ptr<VarnelDatabase>& database) {
    // No cache is passed, so sheetThumbnail makes a separate one for each job.
    backfillThumbnails(database, [](const SheetDocument& document) { return sheetThumbnail(document); });
}

void PrintJobCapture::backfillThumbnails(const std::shared_ptr<VarnelDatabase>& database,
                                         const SheetThumbnailer& sheetThumbnailer) {
    if (!database) return;
    PrintJobStore store(database);
    std::int64_t sheets = 0;
    std::int64_t images = 0;

    std::vector<PrintJobRecord> jobs;
    // A failed query leaves the list empty, so the pass over the images further down still runs.
    try {
        jobs = store.jobsMissingSheetThumbnail();
    } catch (const std::exception&) {
    }
    for (const PrintJobRecord& job : jobs) {
        // The try block sits inside the loop so that one job that throws does not end the pass for
        // those after it.
        try {
            if (!job.id) continue;
            auto ticket = printInfo(job);
            if (!ticket) continue;
            auto document = sheetDocument(job, store.images(*job.id), *ticket);
            // An empty thumbnailer skips the sheets but not the image rows below.
            if (!document || !sheetThumbnailer) continue;
            auto jpeg = sheetThumbnailer(*document);
            if (!jpeg) continue;
            store.setSheetThumbnail(*jpeg, *job.id);
            // Counted after the store call has returned, so a write that throws is left out of the
            // total.
            ++sheets;
        } catch (const std::exception&) {
        }
    }

    std::vector<PrintJobImage> rows;
    try {
        rows = store.imagesMissingThumbnail();
    } catch (const std::exception&) {
    }
    for (const PrintJobImage& row : rows) {
        try {
            if (!row.id) continue;
            std::error_code error;
            // A picture that has been moved or deleted is skipped and its row left as it was; the
            // error code keeps a failed check from throwing.
            if (!std::filesystem::exists(row.filePath, error)) continue;
            auto jpeg = imageThumbnail(URL::fileURL(row.filePath));
            if (!jpeg) continue;
            store.setImageThumbnail(*jpeg, *row.id);
            ++images;
        } catch (const std::exception&) {
        }
    }

    // Prints nothing when no thumbnail was stored.
    if (sheets >= 1 || images >= 1) {
        std::printf("[JobThumbnails] backfilled %lld sheet + %lld image thumbnail(s)\n", static_cast<long long>(sheets),
                    static_cast<long long>(images));
        // Flushed at once, since output to a pipe or file would otherwise wait in the buffer.
        std::fflush(stdout);
    }
}

}  // namespace palomir
