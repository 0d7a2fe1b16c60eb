// Kept apart from the renderer's headers: the page writer's format names a PagePlacement of
// its own.
#include "platform/printing/page_recorder.h"
#include "platform/printing/pdf_page_writer.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "sheet/sheet_render_probe.h"

namespace palomir {

// The print view drawn into our PDF and probed like the render: a PDF that is black where the
// sheet was clean points at the print path, not the renderer.
void PrintRoadPanel::diagnosePrintPDF(PrintView& view, const SheetRenderProbe& sheetProbe) {
    logRenderMemory("print: PDF diagnostic \u2014 generating");
    std::string pdf;
    {
        CurrentPrintTicketScope current(&window_.printInfo());
        PageRecorder recorder(view.bounds());
        PrintGraphicsContext::Scope scope(&recorder);
        view.drawRect(view.bounds());
        PdfPageWriter::write(recorder.page(), window_.printInfo(), [&pdf](const void* data, std::size_t size) {
            pdf.append(static_cast<const char*>(data), size);
            return true;
        });
    }
    logRenderMemory("print: PDF diagnostic \u2014 generated");
    const std::string mib = std::to_string(pdf.size() / 1048576);
    const std::optional<SheetRenderProbe> pdfProbe = SheetRenderProbe::fromPDF(pdf, 400);
    if (!pdfProbe) {
        exportLog(LogLevel::error, "print PDF: " + mib + " MiB \u2014 could not be rasterised for measurement");
        return;
    }
    const bool blackWhereClean = sheetProbe.blackRowFraction <= 0.02 && pdfProbe->blackRowFraction > 0.02;
    exportLog(blackWhereClean ? LogLevel::error : LogLevel::info,
              std::string(blackWhereClean ? "THE PRINT PDF IS BLACK WHERE THE SHEET WAS CLEAN \u2014 " : "") +
                  "print PDF: " + mib + " MiB \u2014 " + pdfProbe->summary());
}

}  // namespace palomir
