#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/printing/print_ticket.h"

namespace palomir {

// A read-only view of some rows of a bitmap that someone else owns (kept alive by
// `owner`). Samples are host order; RGBA carries premultiplied alpha last.
struct PrintImage {
    enum class ColorTag { grayGamma22, sRGB, untagged };

    std::shared_ptr<const void> owner;
    const std::uint8_t* pixels = nullptr;  // row 0 of the whole bitmap
    int width = 0;
    int height = 0;  // of the whole bitmap
    std::size_t bytesPerRow = 0;
    int channels = 1;  // 1 grey, 3 RGB, 4 RGBA
    int bitsPerComponent = 8;
    int firstRow = 0;  // the rows this view shows
    int rowCount = 0;
    ColorTag tag = ColorTag::untagged;

    // Row i of this view (0 is its first row).
    const std::uint8_t* row(int i) const { return pixels + bytesPerRow * static_cast<std::size_t>(firstRow + i); }
    std::size_t bytesPerPixel() const { return static_cast<std::size_t>(channels) * (bitsPerComponent / 8); }
    // Rows [first, first + count) of this view, sharing the pixels; none when out of range.
    std::optional<PrintImage> crop(int first, int count) const;
    // The same pixels as `other`, so consecutive crops can be joined again.
    bool sharesBitmapWith(const PrintImage& other) const {
        return pixels == other.pixels && width == other.width && height == other.height &&
               bytesPerRow == other.bytesPerRow && channels == other.channels &&
               bitsPerComponent == other.bitsPerComponent;
    }
};

// Set by whoever stops a print (a progress panel); read by the encoder between bands.
class PrintCancelToken {
public:
    PrintCancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true); }
    bool isCancelled() const { return flag_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

enum class ImageInterpolation { none, high };

// Where a print view draws: page points, y upward.
class PrintGraphicsContext {
public:
    using Rect = PrintTicket::Rect;
    virtual ~PrintGraphicsContext() = default;
    virtual void setImageInterpolation(ImageInterpolation interpolation) = 0;
    virtual void drawImage(const PrintImage& image, Rect destPoints) = 0;

    // The context a view is drawing into on this thread, or null.
    static PrintGraphicsContext* current();

    // Makes `context` current on this thread for its lifetime.
    class Scope {
    public:
        explicit Scope(PrintGraphicsContext* context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PrintGraphicsContext* previous_;
    };
};

// One page, drawn on request.
class PrintView {
public:
    using Rect = PrintTicket::Rect;
    struct PageRange {
        int first = 1;
        int count = 1;
    };
    virtual ~PrintView() = default;
    virtual Rect bounds() const = 0;  // points, from (0, 0)
    virtual std::optional<PageRange> knowsPageRange() { return PageRange{}; }
    virtual Rect rectForPage(int /*page*/) const { return bounds(); }
    virtual void drawRect(Rect dirty) = 0;
};

// The ticket of the print running on this thread, or none.
const PrintTicket* currentPrintTicket();

class CurrentPrintTicketScope {
public:
    explicit CurrentPrintTicketScope(const PrintTicket* ticket);
    ~CurrentPrintTicketScope();
    CurrentPrintTicketScope(const CurrentPrintTicketScope&) = delete;
    CurrentPrintTicketScope& operator=(const CurrentPrintTicketScope&) = delete;

private:
    const PrintTicket* previous_;
};

}  // namespace palomir
