// The print layout's printer menu: its items for the directory's printers, and the popup
// that holds a refresh back while its list is shown.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "printlayout/window/printer_menu_model.h"
#include "printlayout/window/printer_popup.h"

namespace palomir {
namespace {

using Kind = PrinterMenuItem::Kind;

// Derives the three texts from the queue name, so that a mix-up shows: "qtr" gives "qtr display"
// as its title and "qtr make-and-model" as its tooltip source.
PrinterEntry printer(std::string queue, PrinterDriverKind kind, bool online = true) {
    return {queue, queue + " display", queue + " make-and-model", std::move(kind), online};
}

// Each item as one short line: "-" a separator, "[X]" a header, a printer's title with its note.
std::vector<std::string> lines(const std::vector<PrinterMenuItem>& items) {
    // Tooltips, enabled flags and the queue names of printers do not appear in these lines, so the
    // test checks them on the items themselves.
    std::vector<std::string> out;
    for (const PrinterMenuItem& item : items) {
        switch (item.kind) {
        case Kind::separator: out.push_back("-"); break;
        case Kind::header: out.push_back("[" + item.title + "]"); break;
        case Kind::printer: out.push_back(item.note.empty() ? item.title : item.title + " (" + item.note + ")"); break;
        }
    }
    return out;
}

// A table covers the order of rows, notes and headers through lines(); whole items are then
// compared for the fields those lines leave out.
TEST(PrinterMenuModelTest, ListsTheMissingPrinterOnlineGroupsAndOfflineSection) {
    const auto qtr = printer("qtr", PrinterDriverKind::quadToneRIP("2.1"));
    const auto umbra = printer("umbra", PrinterDriverKind::umbragraph());
    const auto varnel = printer("varnel", PrinterDriverKind::varnelRIP());
    const auto office = printer("office", PrinterDriverKind::standard());
    const auto varnelOff = printer("varnel2", PrinterDriverKind::varnelRIP(), false);
    const auto officeOff = printer("office2", PrinterDriverKind::standard(), false);
    struct Case {
        const char* what;
        std::vector<PrinterEntry> entries;
        std::string current;
        bool ripOnly;
        std::vector<std::string> expected;
    };
    // Several cases list the entries out of menu order on purpose, so the expected rows prove the
    // grouping and not just a copy of the input. In the umbragraph case office comes first and
    // ends last, while umbra stays ahead of qtr because they share a group.
    const Case cases[] = {
        {"RIP printers only, an office printer in the ticket",
         {qtr, varnel},
         "office",
         true,
         {"office (not a quad printer)", "-", "qtr display", "-", "varnel display"}},
        {"all printers, a vanished queue", {office}, "gone", false, {"gone (not available)", "-", "office display"}},
        {"no printers, RIP printers only", {}, "", true, {"[No QuadToneRIP or VarnelRIP printers installed]"}},
        {"no printers", {}, "", false, {"[No printers installed]"}},
        {"no printers, a printer in the ticket",
         {},
         "office",
         false,
         {"office (not available)", "-", "[No printers installed]"}},
        {"online groups and the offline section",
         {varnelOff, varnel, qtr},
         "qtr",
         true,
         {"qtr display", "-", "varnel display", "-", "[Offline]", "varnel2 display"}},
        {"only offline printers: the header first",
         {officeOff, varnelOff},
         "varnel2",
         false,
         {"[Offline]", "varnel2 display", "-", "office2 display"}},
        {"umbragraph groups with QuadToneRIP in the directory's order",
         {office, umbra, varnel, qtr},
         "",
         false,
         {"umbra display", "qtr display", "-", "varnel display", "-", "office display"}},
        {"a ticket holding a display name is listed", {qtr}, "qtr display", true, {"qtr display"}},
    };
    // The fourth argument is left at its default, a print system that answers; `what` names the
    // failing case.
    for (const Case& c : cases)
        EXPECT_EQ(lines(printerMenuModel(c.entries, c.current, c.ripOnly)), c.expected) << c.what;
    // An empty list from a server that does not answer says so.
    EXPECT_EQ(lines(printerMenuModel({}, "office", true, false)),
              (std::vector<std::string>{"office (not a quad printer)", "-", "[The print system is not running.]"}));

    // Gives six rows: office, separator, qtr, separator, the Offline header, varnel2. The offline
    // printer is passed first and still comes last.
    const auto items = printerMenuModel({varnelOff, qtr}, "office", true);
    // An assertion that stops the test, since the checks below index up to row 5.
    ASSERT_EQ(items.size(), 6u);
    // No directory entry stands behind this row, so it has no tooltip, and its queue name is the
    // ticket's text.
    EXPECT_EQ(items[0], (PrinterMenuItem{Kind::printer, "office", "not a quad printer", true, "", "office"}));
    EXPECT_EQ(items[2], (PrinterMenuItem{Kind::printer, "qtr display", "", true, "qtr make-and-model", "qtr"}));
    EXPECT_FALSE(items[1].enabled);
    EXPECT_EQ(items[4], (PrinterMenuItem{Kind::header, "Offline", "", false, "", ""}));
    EXPECT_TRUE(items[5].enabled) << "offline printers stay selectable";
}

// Runs one popup through its states in order: filled, refilled with a missing printer, asked to
// rebuild while closed, asked while open, then opened with nothing pending. Each part builds on
// the state the one before it left.
TEST(PrinterPopUpTest, ShowsItemsAndRebuildsOnceAfterARefreshWhileOpen) {
    // The offline printer is given first, yet it lands in the last row.
    PrinterPopUp popup;
    popup.setMenuItems(printerMenuModel({printer("varnel", PrinterDriverKind::varnelRIP(), false),
                                         printer("qtr", PrinterDriverKind::quadToneRIP())},
                                        "varnel", true),
                       "varnel");
    ASSERT_EQ(popup.count(), 4);  // qtr, separator, Offline, varnel
    // Separators and headers take up rows too, so the offline printer is at 3, not 1. The row is
    // found by the queue name "varnel", not by the title shown.
    EXPECT_EQ(popup.currentIndex(), 3);
    EXPECT_EQ(popup.selectedQueue(), "varnel");
    EXPECT_EQ(popup.itemData(0, Qt::ToolTipRole).toString(), "qtr make-and-model");
    EXPECT_TRUE(popup.itemData(2, PrinterPopUp::headerRole).toBool());
    const auto* model = popup.model();
    EXPECT_FALSE(model->flags(model->index(2, 0)) & Qt::ItemIsEnabled) << "the header cannot be chosen";

    // The refill replaces all four earlier rows. With no printers the model gives office, a
    // separator and a header, so the missing printer is row 0 and is selected by its queue name.
    popup.setMenuItems(printerMenuModel({}, "office", false), "office");
    EXPECT_EQ(popup.currentText(), "office");
    EXPECT_EQ(popup.itemData(0, PrinterPopUp::noteRole).toString(), "not available");

    // Attached before the first request, so a signal sent too early would be counted as well.
    QSignalSpy rebuilds(&popup, &PrinterPopUp::rebuildRequested);
    EXPECT_TRUE(popup.takeRebuildRequest()) << "closed: the caller rebuilds at once";
    popup.show();
    popup.showPopup();
    EXPECT_TRUE(popup.isPrinterMenuOpen());
    // The request is refused while the list is open, and the popup only remembers that one came.
    // The second refusal sets the same flag again, so two requests lead to a single rebuild.
    EXPECT_FALSE(popup.takeRebuildRequest());
    EXPECT_FALSE(popup.takeRebuildRequest());
    EXPECT_TRUE(popup.printerMenuNeedsRebuild());
    EXPECT_EQ(rebuilds.count(), 0) << "never rebuilt while shown";
    // Closing the list delivers the held-back request: the flag is cleared and rebuildRequested is
    // emitted once, leaving the rebuild itself to whoever listens.
    popup.hidePopup();
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_FALSE(popup.printerMenuNeedsRebuild());
    // Opening and closing again without a request in between must leave the count at 1, which
    // shows that the flag did not survive the first closing.
    popup.showPopup();
    popup.hidePopup();
    EXPECT_EQ(rebuilds.count(), 1) << "nothing pending, nothing rebuilt";
}

}  // namespace
}  // namespace palomir
