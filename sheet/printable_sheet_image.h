#pragma once

#include <memory>
#include <optional>

#include "platform/printing/print_view.h"
#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"

namespace palomir {

// The bitmap's rows as a print image, without copying; the tag follows the bitmap's space
// (device RGB is untagged).
PrintImage printImage(std::shared_ptr<const SheetBitmap> bitmap);

// The sheet as the print views take it. A sheet the app converted itself (appManagedRGB)
// is tagged sRGB, which changes no byte; every other sheet is printed as it is.
PrintImage printableSheetImage(std::shared_ptr<const SheetBitmap> bitmap, std::optional<PixelColorMode> mode);

}  // namespace palomir
