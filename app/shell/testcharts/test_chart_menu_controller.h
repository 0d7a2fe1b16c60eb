#pragma once

namespace palomir {

class MainMenuModel;
class Menu;
class MenuItem;

// The "Load Test Chart" submenu: the library's charts in groups, then the commands to add
// charts, load another one and show the library folder. Rebuilt each time before it opens.
class TestChartMenuController {
public:
    static TestChartMenuController& shared();

    // Gives the first item titled "Load Test Chart" anywhere in the menu the submenu, or
    // makes one in File right after "Open Recent" (at the top without it). Without a
    // File menu nothing is installed.
    void install(MainMenuModel& model);
    void rebuild(Menu& menu);

    void loadChart(const MenuItem& sender);
};

}  // namespace palomir
