#pragma once

#include <memory>

class QObject;

namespace palomir {

// The print layout window as the shell opens it for six photographs handed over from the
// file manager: the sheet arranged, one image selected.
std::unique_ptr<QObject> printLayoutWindow();
// The layout printing through QuadToneRIP: a chart page soft-proofed by its target's
// swatches beside two photographs, and an image's correction-profile menu open over a
// library of three VarnelChrome profiles.
std::unique_ptr<QObject> printLayoutRIPWindow();
// The same window with its printer popup open: the RIP queues grouped, the offline one in
// its own section.
std::unique_ptr<QObject> printLayoutPrinterMenu();
// The same in a build with the colour paths: a printer ICC profile chosen, the perceptual
// intent, black point compensation built into it.
std::unique_ptr<QObject> printLayoutColourWindow();

// Over the print layout: the Save Sheet panel with its format choice, the open panel of
// Print Target Unmanaged, the Save Media Preset dialog and, over the RIP layout, the curve
// name Install & Print asks for.
std::unique_ptr<QObject> saveSheetPanel();
std::unique_ptr<QObject> printTargetUnmanagedPanel();
std::unique_ptr<QObject> mediaPresetSaveAlert();
std::unique_ptr<QObject> installAndPrintAlert();

// The settings panel Add to Print Queue opens over the print layout, in a build with the queue.
std::unique_ptr<QObject> addToPrintQueuePanel();

}  // namespace palomir
