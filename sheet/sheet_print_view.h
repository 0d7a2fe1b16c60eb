#pragma once

#include <optional>

#include "platform/printing/print_view.h"

namespace palomir {

// A rendered sheet on one page the size of the paper it was composed for, drawn with high
// interpolation. It logs what the print system asks of it: a RIP splits jobs on page and
// media disagreements, and these lines are how such a split is traced.
class SheetPrintView : public PrintView {
public:
    SheetPrintView(PrintImage sheetImage, PrintTicket::Size pageSize);
    Rect bounds() const override { return {0, 0, pageSize_.width, pageSize_.height}; }
    std::optional<PageRange> knowsPageRange() override;
    void drawRect(Rect dirty) override;

    const PrintImage& sheetImage() const { return sheetImage_; }

private:
    PrintImage sheetImage_;
    PrintTicket::Size pageSize_;
};

// The ticket laid out for a rendered sheet printed through a SheetPrintView: no margins,
// scale 1, centred, clipped to the page.
void layOutTicketForSheet(PrintTicket& ticket);

// Draw calls of every sheet print view in this process, for the log.
int printDrawCount();
// The print paths call this before each print.
void resetPrintDrawCount();

// An image printed exactly as stored (calibration sheets and targets): no interpolation.
class UnmanagedImagePrintView : public PrintView {
public:
    UnmanagedImagePrintView(PrintImage image, Rect frame) : image_(std::move(image)), frame_(frame) {}
    Rect bounds() const override { return {0, 0, frame_.width, frame_.height}; }
    void drawRect(Rect dirty) override;

private:
    PrintImage image_;
    Rect frame_;
};

}  // namespace palomir
