/*
 * Makes the print layout window available to the application: registration hands the screen
 * factory a recipe for it and adds two items to the shared main menu. The Window item goes through
 * the launcher to showPrintLayout, while the File item is only a disabled entry carrying an action
 * name. Each item is added only when its menu exists and lacks it, so registering again adds no
 * duplicates.
 */
#include "printlayout/window/print_layout_windows.h"

#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen_factory.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

void registerPrintLayoutWindows(ScreenFactory& factory) {
    factory.add(printLayoutScreen, {.make = [] { return std::make_unique<SheetLayoutViewController>(); },
                                    .windowTitle = "Print Layout",
                                    .contentSize = QSize(1000, 760),
                                    .frameAutosaveName = "VarnelPrintLayoutWindow",
                                    .destroysOnClose = true});

    MainMenuModel& menus = MainMenuModel::shared();
    menus.performBatch([&] {
        if (Menu* file = menus.menu({"File"})) {
            if (!file->item("Print\u2026")) {
                auto print = MenuItem::make("Print\u2026", {}, "Ctrl+P");
                print->setActionName("print:");
                print->setEnabled(false);
                // Print… goes just above Quit, or at the end of the menu when indexOfItem gives a
                // negative result.
                const int quit = file->indexOfItem("Quit");
                file->insertItem(std::move(print), quit < 0 ? file->size() : static_cast<std::size_t>(quit));
            }
        }
        if (Menu* window = menus.menu({"Window"}); window && !window->item("Print Layout")) {
            window->addItem(MenuItem::make("Print Layout", [] {
                // Created at the first choice of the item and kept for later ones, so the callback
                // needs to capture nothing.
                static SheetLayoutWindowLauncher launcher;
                launcher.openSheetLayout();
            }));
        }
    });
}

SheetLayoutViewController* SheetLayoutWindowLauncher::showWindow() {
    return showPrintLayout<SheetLayoutViewController>();
}

void SheetLayoutWindowLauncher::openSheetLayout() { (void)showWindow(); }

}  // namespace palomir
