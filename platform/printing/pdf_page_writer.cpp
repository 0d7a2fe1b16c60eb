/*
 * Streams one recorded page to a byte sink as a PDF, without going back over bytes already sent.
 * Placement and joined draws are settled first, then the small objects go out, then the rows of
 * each image pass through pdfRow and deflateImage into Output. Its running byte count yields the
 * stream lengths and the cross-reference table, so objects must be emitted in number order. A
 * refusing sink ends in failed and a refusing progress callback in stopped; bytes sent before that
 * stay with the sink.
 */
#include "platform/printing/pdf_page_writer.h"

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace palomir {

namespace {

constexpr int kProgressRows = 2048;

// Fixed notation, because PDF numbers have no exponent form. Trailing zeros are trimmed, then a
// bare point: 612 goes from "612.0000" to "612", and 0.5 stays "0.5". A tiny negative such as
// -0.00001 shrinks to "-0" and is written as "0".
std::string number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// One source row as PDF samples: big-endian, colour only, alpha composited over white.
void pdfRow(const PrintImage& image, int y, std::vector<std::uint8_t>& out) {
    const std::uint8_t* src = image.row(y);
    const int colours = image.channels == 1 ? 1 : 3;
    const bool alpha = image.channels == 4;
    if (image.bitsPerComponent == 16) {
        // Samples sit in memory in the host's byte order; the shifts below put the high byte first
        // on either kind of host.
        const auto* s = reinterpret_cast<const std::uint16_t*>(src);
        out.resize(static_cast<std::size_t>(image.width) * colours * 2);
        std::uint8_t* d = out.data();
        for (int x = 0; x < image.width; ++x) {
            const std::uint16_t* p = s + static_cast<std::size_t>(x) * image.channels;
            // Colours are premultiplied by alpha, so adding the uncovered share of white completes
            // the blend: a fully transparent zero pixel becomes 65535.
            const unsigned white = alpha ? 65535u - p[3] : 0u;
            for (int c = 0; c < colours; ++c) {
                const unsigned v = std::min(65535u, p[c] + white);
                *d++ = static_cast<std::uint8_t>(v >> 8);
                *d++ = static_cast<std::uint8_t>(v & 0xff);
            }
        }
    } else {
        out.resize(static_cast<std::size_t>(image.width) * colours);
        std::uint8_t* d = out.data();
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = src + static_cast<std::size_t>(x) * image.channels;
            // The clamp below matters when a colour exceeds its alpha: 200 with alpha 100 gives
            // 355, which is held at 255 instead of wrapping to 99.
            const unsigned white = alpha ? 255u - p[3] : 0u;
            for (int c = 0; c < colours; ++c) *d++ = static_cast<std::uint8_t>(std::min(255u, p[c] + white));
        }
    }
}

// The image's rows deflated at level 1 and handed to `put` a chunk at a time, so neither the
// samples nor the compressed stream is ever held whole. `rowsDone` hears of every 2,048 rows
// and stops the write when it answers false.
enum class DeflateResult { done, stopped, failed };
DeflateResult deflateImage(const PrintImage& image, const std::function<bool(const void*, std::size_t)>& put,
                           const std::function<bool(int)>& rowsDone) {
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return DeflateResult::failed;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> chunk(65536);
    DeflateResult result = DeflateResult::done;
    // One extra turn, with y equal to rowCount, feeds no input and finishes the stream, so an
    // image without rows still yields a complete zlib stream.
    for (int y = 0; result == DeflateResult::done && y <= image.rowCount; ++y) {
        const bool last = y == image.rowCount;
        if (!last) pdfRow(image, y, row);
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int rc;
        // A completely filled chunk may mean deflate holds more output, so it is called again. If
        // nothing was left, it returns Z_BUF_ERROR with no bytes made, which is no failure here;
        // only Z_STREAM_ERROR is.
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t made = chunk.size() - z.avail_out;
            if (rc == Z_STREAM_ERROR || (made > 0 && !put(chunk.data(), made))) {
                result = DeflateResult::failed;
                break;
            }
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        // The last row reports too, whatever its number: 5,000 rows report at 2,048, 4,096 and
        // 5,000.
        if (result == DeflateResult::done && !last && ((y + 1) % kProgressRows == 0 || y + 1 == image.rowCount) &&
            !rowsDone(y + 1))
            result = DeflateResult::stopped;
    }
    deflateEnd(&z);
    return result;
}

// Counts the bytes handed to the sink and remembers its first refusal. Later puts then return
// false without calling the sink, so a caller can issue several and check ok() once.
class Output {
public:
    explicit Output(const PrintByteSink& sink) : sink_(sink) {}
    bool put(const std::string& s) { return put(s.data(), s.size()); }
    bool put(const void* data, std::size_t size) {
        if (!ok_) return false;
        ok_ = sink_(data, size);
        offset_ += size;
        return ok_;
    }
    std::size_t offset() const { return offset_; }
    bool ok() const { return ok_; }

private:
    // Held by reference, so the sink must outlive this object.
    const PrintByteSink& sink_;
    std::size_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace

PrintWriteStatus PdfPageWriter::write(const RecordedPage& page, const PrintTicket& ticket, const PrintByteSink& sink,
                                      const PrintBandProgress& progress) {
    const PagePlacement placement = PagePlacement::make(page.bounds, ticket);
    // Each bitmap drawn in strips is one image again: strips abutting on the page leave a
    // white line wherever a rasteriser's pixels do not fall on their join.
    const std::vector<RecordedDraw> draws = joinedDraws(page);
    // Every image is checked before the first byte goes out, so an unsupported depth or channel
    // count leaves the sink untouched.
    long long totalRows = 0;
    for (const auto& d : draws) {
        if (d.image.bitsPerComponent != 8 && d.image.bitsPerComponent != 16) return PrintWriteStatus::failed;
        if (d.image.channels != 1 && d.image.channels != 3 && d.image.channels != 4) return PrintWriteStatus::failed;
        totalRows += d.image.rowCount;
    }

    // Objects: 1 catalog, 2 pages, 3 page, 4 contents, then per draw its image and the
    // length of the image's stream (written after the stream, whose length is known then).
    auto imageObject = [](std::size_t i) { return 5 + 2 * i; };
    std::string contents;
    std::string xobjects;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const auto r = placement.onPaper(draws[i].destination);
        // The matrix stretches PDF's unit-square image to the rectangle on paper; q and Q confine
        // it, so the next draw does not inherit it.
        contents += "q " + number(r.width) + " 0 0 " + number(r.height) + " " + number(r.x) + " " + number(r.y) +
                    " cm /Im" + std::to_string(i + 1) + " Do Q\n";
        xobjects += " /Im" + std::to_string(i + 1) + " " + std::to_string(imageObject(i)) + " 0 R";
    }

    Output out(sink);
    // Object n starts at offsets[n - 1]; the list's length after a push is the new object's
    // number.
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.offset());
        return out.put(std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
    };
    out.put(std::string("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"));
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(ticket.paperSize.width) + " " +
           number(ticket.paperSize.height) + "] /Resources << /XObject <<" + xobjects + " >> >> /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "endstream");
    if (!out.ok()) return PrintWriteStatus::failed;

    long long rowsBefore = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const PrintImage& image = draws[i].image;
        offsets.push_back(out.offset());
        out.put(std::to_string(offsets.size()) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
                std::to_string(image.width) + " /Height " + std::to_string(image.rowCount) + " /ColorSpace " +
                (image.channels == 1 ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent " +
                std::to_string(image.bitsPerComponent) + " /Interpolate " +
                (draws[i].interpolation == ImageInterpolation::high ? "true" : "false") +
                " /Filter /FlateDecode /Length " + std::to_string(imageObject(i) + 1) + " 0 R >>\nstream\n");
        // Taken after the dictionary and "stream" line, and compared again before "endstream", so
        // the length covers the deflated bytes alone.
        const std::size_t streamStart = out.offset();
        const DeflateResult deflated = deflateImage(
            image, [&](const void* data, std::size_t size) { return out.put(data, size); },
            [&](int rows) {
                // Progress runs over all images together: with images of 3,000 and 1,000 rows it
                // reports 0.512, 0.75 and 1.
                return !progress || progress(totalRows > 0 ? static_cast<double>(rowsBefore + rows) / totalRows : 1.0);
            });
        if (deflated == DeflateResult::stopped) return PrintWriteStatus::stopped;
        if (deflated == DeflateResult::failed) return PrintWriteStatus::failed;
        const std::size_t streamLength = out.offset() - streamStart;
        out.put(std::string("\nendstream\nendobj\n"));
        // This must directly follow its image to receive the number the image's /Length already
        // refers to: 6 for the first draw, 8 for the second.
        object(std::to_string(streamLength));
        if (!out.ok()) return PrintWriteStatus::failed;
        rowsBefore += image.rowCount;
    }
    // With no draws there are no rows to report, so progress hears a single 1.0 here and can still
    // stop the write.
    if (draws.empty() && progress && !progress(1.0)) return PrintWriteStatus::stopped;

    const std::size_t xref = out.offset();
    std::string table = "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        // Readers find an entry by multiplying its number by 20, so the width is fixed: ten
        // digits, five digits, the letter, and the separators with the newline make 20 bytes.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        table += line;
    }
    table += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    out.put(table);
    return out.ok() ? PrintWriteStatus::written : PrintWriteStatus::failed;
}

}  // namespace palomir
