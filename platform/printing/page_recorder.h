#pragma once

#include <vector>

#include "platform/printing/print_view.h"

namespace palomir {

struct RecordedDraw {
    PrintImage image;
    PrintTicket::Rect destination;  // page points, y upward
    ImageInterpolation interpolation = ImageInterpolation::high;
};

// What one view drew on its page; immutable once recorded, so it crosses to the encoder's
// thread as it is (the images keep their bitmaps alive).
struct RecordedPage {
    PrintTicket::Rect bounds;  // the view's page rectangle
    std::vector<RecordedDraw> draws;
};

// A context that only remembers what it was asked to draw.
class PageRecorder : public PrintGraphicsContext {
public:
    explicit PageRecorder(PrintTicket::Rect bounds) { page_.bounds = bounds; }
    void setImageInterpolation(ImageInterpolation interpolation) override { interpolation_ = interpolation; }
    void drawImage(const PrintImage& image, Rect destPoints) override {
        page_.draws.push_back({image, destPoints, interpolation_});
    }
    const RecordedPage& page() const { return page_; }
    RecordedPage takePage() { return std::move(page_); }

private:
    RecordedPage page_;
    ImageInterpolation interpolation_ = ImageInterpolation::high;
};

}  // namespace palomir
