/*
 * Wraps a rendered bitmap as a print image that points into the bitmap's own pixels. The second
 * function starts from the first one's result and changes at most its colour tag.
 */
#include "sheet/printable_sheet_image.h"

namespace palomir {

PrintImage printImage(std::shared_ptr<const SheetBitmap> bitmap) {
    PrintImage image;
    if (!bitmap) return image;
    image.pixels = bitmap->data.data();
    image.width = bitmap->width;
    image.height = bitmap->height;
    image.bytesPerRow = bitmap->bytesPerRow;
    image.channels = bitmap->channels();
    image.bitsPerComponent = bitmap->bitsPerComponent;
    image.firstRow = 0;
    image.rowCount = bitmap->height;
    switch (bitmap->space) {
    case SheetBitmap::Space::grayGamma22: image.tag = PrintImage::ColorTag::grayGamma22; break;
    case SheetBitmap::Space::sRGB: image.tag = PrintImage::ColorTag::sRGB; break;
    case SheetBitmap::Space::deviceRGB: image.tag = PrintImage::ColorTag::untagged; break;
    }
    // Moved last, because the lines above still read through `bitmap`. From here the image holds
    // the shared pointer that keeps the memory behind `pixels` alive.
    image.owner = std::move(bitmap);
    return image;
}

PrintImage printableSheetImage(std::shared_ptr<const SheetBitmap> bitmap, std::optional<PixelColorMode> mode) {
    PrintImage image = printImage(std::move(bitmap));
    if (mode == PixelColorMode::appManagedRGB && image.channels >= 3) image.tag = PrintImage::ColorTag::sRGB;
    return image;
}

}  // namespace palomir
