/*
 * Hangs a submenu on one menu item and refills it from disk whenever the submenu asks for an
 * update, so installing it reads no charts. Each chart item carries its path, and its action
 * passes the item to loadChart, which hands that path to the library. No list of charts is kept
 * between updates.
 */
#include "app/shell/testcharts/test_chart_menu_controller.h"

#include "app/shell/testcharts/test_chart_library.h"
#include "platform/ui/main_menu_model.h"

namespace palomir {

namespace {
const char* const itemTitle = "Load Test Chart";

std::shared_ptr<MenuItem> disabledItem(const std::string& title) {
    auto item = MenuItem::make(title);
    item->setEnabled(false);
    return item;
}
}  // namespace

TestChartMenuController& TestChartMenuController::shared() {
    static TestChartMenuController controller;
    return controller;
}

void TestChartMenuController::install(MainMenuModel& model) {
    MenuItem* item = model.findItem(itemTitle);
    if (!item) {
        Menu* file = model.menu({"File"});
        if (!file) return;
        int recent = file->indexOfItem("Open Recent");
        // A missing "Open Recent" gives a negative index and so position 0; found at index 2, it
        // puts the new item at 3.
        item = file->insertItem(MenuItem::make(itemTitle), recent < 0 ? 0 : static_cast<std::size_t>(recent) + 1);
    }
    // A reused item may bring its own action and shortcut, which must go now that it opens a
    // submenu.
    item->setAction({});
    item->setKeyEquivalent({});
    auto submenu = std::make_shared<Menu>(itemTitle);
    // The callback holds this controller's address, so the controller must outlive the submenu.
    // The shared one lives until the process ends.
    submenu->setNeedsUpdate([this](Menu& menu) { rebuild(menu); });
    item->setSubmenu(submenu);
}

void TestChartMenuController::rebuild(Menu& menu) {
    menu.removeAllItems();
    auto builtIn = TestChartLibrary::builtInCharts();
    auto user = TestChartLibrary::userCharts();
    std::vector<TestChartLibrary::Chart> inkSeparation, other;
    // Built-in charts alone are split by the flag; a user chart that is a calibration target stays
    // with the user's charts.
    for (const auto& chart : builtIn) (chart.isCalibrationTarget ? inkSeparation : other).push_back(chart);

    if (builtIn.empty() && user.empty()) menu.addItem(disabledItem("No Test Charts Installed"));

    auto addCharts = [&](const std::vector<TestChartLibrary::Chart>& charts, int indentation) {
        for (const auto& chart : charts) {
            std::weak_ptr<MenuItem> weak;
            auto item = MenuItem::make(chart.name);
            // The item stores its own action, so capturing a shared pointer here would make the
            // item keep itself alive after removeAllItems().
            weak = item;
            item->setAction([this, weak] {
                if (auto self = weak.lock()) loadChart(*self);
            });
            item->setRepresentedObject(chart.url);
            item->setIndentationLevel(indentation);
            menu.addItem(item);
        }
    };

    // Each non-empty group adds 1. Headings appear from two groups up; ink separation and user
    // charts without the middle group give 2.
    int groups = !inkSeparation.empty() + !other.empty() + !user.empty();
    if (groups < 2) {
        addCharts(inkSeparation, 0);
        addCharts(other, 0);
        addCharts(user, 0);
    } else {
        if (!inkSeparation.empty()) {
            menu.addItem(disabledItem("Ink Separation Targets"));
            addCharts(inkSeparation, 1);
            // Needs no check, because with at least two groups another one follows this one.
            menu.addItem(MenuItem::separator());
        }
        if (!other.empty()) {
            menu.addItem(disabledItem("Step Wedges & Targets"));
            addCharts(other, 1);
            if (!user.empty()) menu.addItem(MenuItem::separator());
        }
        if (!user.empty()) {
            menu.addItem(disabledItem("Your Charts"));
            addCharts(user, 1);
        }
    }

    // Adding and revealing need the library folder, while "Other Chart" can load from anywhere and
    // stays enabled.
    const bool hasFolder = TestChartLibrary::folderURL().has_value();
    menu.addItem(MenuItem::separator());
    auto add = MenuItem::make("Add Charts to Library\u2026", [] { TestChartLibrary::addChartsToLibrary(); });
    add->setEnabled(hasFolder);
    menu.addItem(add);
    menu.addItem(MenuItem::make("Other Chart\u2026", [] { TestChartLibrary::chooseAndLoadCharts(); }));
    auto reveal = MenuItem::make("Reveal Test Charts in File Manager", [] { TestChartLibrary::revealFolder(); });
    reveal->setEnabled(hasFolder);
    menu.addItem(reveal);
}

void TestChartMenuController::loadChart(const MenuItem& sender) {
    // Yields null when the item holds no path, and then nothing is loaded. The stored type must be
    // exactly std::filesystem::path.
    if (const auto* url = std::any_cast<std::filesystem::path>(&sender.representedObject())) {
        TestChartLibrary::loadCharts({*url}, false);
    }
}

}  // namespace palomir
