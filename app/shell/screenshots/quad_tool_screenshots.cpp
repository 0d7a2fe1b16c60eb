/*
 * Shows the quad tools over one .quad fixture and brings each into the state to be captured. Each
 * function opens its window at a fixed size, loads the curve, throws if that fails and only then
 * changes the controls. The caller owns the returned window, while the screen pointer used along
 * the way is only borrowed from it.
 */
#include "app/shell/screenshots/quad_tool_screenshots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <stdexcept>

#include "app/shell/screenshots/shown_window.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "quadtools/ui/quad_editor_view_controller.h"
#include "quadtools/ui/quad_file_printer_model_updater_view_controller.h"
#include "quadtools/ui/quad_swapping_view_controller.h"
#include "quadtools/ui/quad_tool_windows.h"
#include "views/controls/range_slider.h"

namespace palomir {

namespace {

const std::filesystem::path curve = std::filesystem::path(PALOMIR_SOURCE_DIR) / "quadtools/testdata/MyCurve.quad";

std::pair<std::unique_ptr<QObject>, QuadEditorViewController*> editorWithCurve() {
    auto shown = shownWindow<QuadEditorViewController>(quadEditorScreen, {980, 640});
    if (!shown.second->loadQuadFile(curve)) throw std::runtime_error("the .quad fixture did not load");
    // The selection is set after loading, because it is meant for the loaded curve.
    shown.second->levelsSlider()->setSelection({0.1, 0.95});
    return shown;
}

}  // namespace

std::unique_ptr<QObject> quadEditorWindow() { return editorWithCurve().first; }

std::unique_ptr<QObject> quadEditorChannelEditWindow() {
    auto shown = editorWithCurve();
    // Channels are picked by index, and 6 is the fixture's LK channel.
    shown.second->didSelectInkChannel(6);
    // A member of a local is not moved from implicitly, so the move is explicit.
    return std::move(shown.first);
}

std::unique_ptr<QObject> inkChannelRemappingWindow() {
    auto [window, screen] = shownWindow<QuadSwappingViewController>(quadSwappingScreen, {1120, 700});
    if (!screen->openExternalFile(curve)) throw std::runtime_error("the .quad fixture did not load");
    screen->outputSelection(4)->setCurrentIndex(1);  // LC takes C
    // Choosing the source only sets the pop-up; this call applies the mapping.
    screen->applyChannelMapping();
    return std::move(window);
}

std::unique_ptr<QObject> printerModelMigrationWindow() {
    auto [window, screen] =
        shownWindow<QuadFilePrinterModelUpdaterViewController>(printerModelUpdaterScreen, {980, 620});
    if (!screen->openExternalFile(curve)) throw std::runtime_error("the .quad fixture did not load");
    // The black question is answered here; the run's own alert service counts any alert as a failure.
    testing::InstalledAlertService answers;
    // The answer has to be queued before migrate() asks its question.
    answers->enqueueButton("Photo Black");
    screen->printerModelPopupMenu()->setCurrentText(QStringLiteral("P700-P900"));
    screen->migrate("P700-P900");
    return std::move(window);
}

}  // namespace palomir
