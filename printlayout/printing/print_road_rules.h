#pragma once

// The print road's rules without widgets: the partly-blank refusal and the job's title.

#include <optional>
#include <string>
#include <vector>

#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"
#include "sheet/sheet_render_probe.h"

namespace palomir {

// The critical alert's text for a render whose black rows pass 2 % of the page; none when
// the sheet may print. `lastBlackRow` and `height` come from the probe (rows from the top).
std::optional<std::string> blankRenderAlertText(double blackRowFraction, std::optional<int> lastBlackRow, int height);

// The probe the blank guard judges: the renderer's own when it made one, else 240 sampled
// rows of the image (never a full scan).
SheetRenderProbe blankGuardProbe(const std::optional<SheetRenderProbe>& rendererProbe, const SheetBitmap& image);

// The first image's file name without its extension, then " + N more" for the others;
// none for an empty sheet.
std::optional<std::string> jobTitle(const std::vector<PlacedImage>& images);

}  // namespace palomir
