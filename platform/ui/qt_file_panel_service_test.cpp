/*
 * Checks the Qt open and save panels by building or running real QFileDialogs over temporary
 * folders. Some tests only build a dialog with makeOpenDialog and read its settings; others go
 * through the service's blocking or callback calls and drive the dialog while it is up. A blocking
 * call returns only once the dialog closes, so a timer has to be armed before it to act on the
 * dialog from inside. Remembered folders are reached through static functions and so are not tied
 * to one service object; the tests that check them set up a TempHome first.
 */
#include "platform/ui/qt_file_panel_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

TEST(QtFilePanelService, OpenPanelIsConfiguredFromTheRequest) {
    palomir::testing::TempDir dir;
    // The values are given by position, so they must follow the field order of OpenPanelRequest.
    OpenPanelRequest request{
        "Add Test Charts", "Choose chart images.", "Add", {"tif", "png"}, dir.path(), true, false, true, false};
    // The dialog comes back as a raw pointer that the caller must delete.
    std::unique_ptr<QFileDialog> dialog(QtFilePanelService::makeOpenDialog(request));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->windowTitle(), "Add Test Charts");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Add");
    // Each extension gives two patterns, as written and in upper case, in the request's order:
    // tif, png becomes *.tif *.TIF *.png *.PNG.
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Documents (*.tif *.TIF *.png *.PNG)"});
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir.path().string());
    // The label is found by its object name, so renaming it in the dialog breaks this lookup.
    auto* message = dialog->findChild<QLabel*>("panelMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Choose chart images.");
}

TEST(QtFilePanelService, ThePanelListShowsSizesKindsAndDatesWhole) {
    palomir::testing::TempDir dir;
    // 5880 bytes is about 5.74 KiB, so the size cell needs room for more than a bare digit.
    std::ofstream(dir / "Pt-Pd Arches Platine.vdn") << std::string(5880, 'x');
    std::filesystem::create_directory(dir / "Scans");
    OpenPanelRequest request;
    request.allowedExtensions = {"vdn"};
    request.directory = dir.path();
    std::unique_ptr<QFileDialog> dialog(QtFilePanelService::makeOpenDialog(request));
    dialog->resize(800, 520);
    dialog->show();
    // This is the object name Qt gives the detail list inside its own dialog; a native panel would
    // have no such child.
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // Qt's file model reads a folder in the background, so the rows arrive after show(). Two are
    // expected: the .vdn file and the Scans folder, which the name filter does not hide.
    ASSERT_TRUE(testing::processEventsUntil([list] { return list->model()->rowCount(list->rootIndex()) == 2; }));
    // One more pass lets layout work queued by the new rows finish before the widths are measured.
    QApplication::processEvents();
    // Each row's text in its column, whole.
    const QModelIndex root = list->rootIndex();
    int total = 0;
    for (int column = 0; column < list->header()->count(); ++column) {
        if (list->isColumnHidden(column)) continue;
        total += list->columnWidth(column);
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = list->model()->index(row, column, root);
            // Column 0 is drawn indented and the size hint leaves that out: a hint of 180 with an
            // indentation of 20 needs a column 200 wide.
            const int indent = column == 0 ? list->indentation() : 0;
            EXPECT_GE(list->columnWidth(column), list->sizeHintForIndex(index).width() + indent)
                << index.data().toString().toStdString();
        }
    }
    // The visible columns must also fit side by side, so widening them for their text may not
    // force sideways scrolling at this dialog size.
    EXPECT_LE(total, list->viewport()->width());
}

TEST(QtFilePanelService, PanelsStartInTheLastFolderOfTheirKindElseTheUsersFoldersNeverTheWorkingFolder) {
    palomir::testing::TempHome home;
    palomir::testing::TempDir work;
    palomir::testing::TempDir elsewhere;
    // The working folder belongs to the whole process, so it is put back at the end for later
    // tests. The checks in between are EXPECT_, which carry on after a failure and so still reach
    // that line.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    const std::filesystem::path homeFolder = std::getenv("HOME");
    // Leaves request.directory unset, which is what makes the dialog pick its own start folder.
    // Reading the folder back from the dialog covers both the choice and its use.
    auto startOf = [](const std::vector<std::string>& kinds, bool folders = false) {
        OpenPanelRequest request;
        request.allowedExtensions = kinds;
        request.canChooseDirectories = folders;
        request.canChooseFiles = !folders;
        std::unique_ptr<QFileDialog> dialog(QtFilePanelService::makeOpenDialog(request));
        return std::filesystem::path(dialog->directory().absolutePath().toStdString());
    };
    const std::vector<std::string> quads{"quad"}, images{"tif", "jpg"}, readings{"ti3", "txt"};

    // No Documents or Pictures yet: the home folder.
    EXPECT_EQ(startOf(quads), homeFolder);
    EXPECT_EQ(startOf(images), homeFolder);
    // The same kinds must now give other answers than a moment ago, so the fallback has to be
    // looked up for each panel and not kept from the first call.
    std::filesystem::create_directories(homeFolder / "Documents");
    std::filesystem::create_directories(homeFolder / "Pictures");
    struct Case {
        std::vector<std::string> kinds;
        bool folders;
        std::filesystem::path expected;
    };
    for (const Case& c : std::vector<Case>{{quads, false, homeFolder / "Documents"},
                                           {images, false, homeFolder / "Pictures"},
                                           {readings, false, homeFolder / "Documents"},
                                           {{}, false, homeFolder / "Documents"},
                                           {{}, true, homeFolder / "Documents"}}) {
        // front() on an empty list is undefined, so the cases without extensions are labelled "*"
        // in a failure message.
        EXPECT_EQ(startOf(c.kinds, c.folders), c.expected) << (c.kinds.empty() ? "*" : c.kinds.front());
    }

    // The last folder of the kind, whatever the case and order of its extensions.
    const auto curves = elsewhere / "curves";
    std::filesystem::create_directories(curves);
    std::ofstream(curves / "ramp.quad") << "# QuadToneRIP K\n";
    QtFilePanelService::noteChosen(quads, false, curves / "ramp.quad");
    QtFilePanelService::noteChosen(images, false, elsewhere.path());  // a folder answered: its parent
    EXPECT_EQ(startOf({"QUAD"}), curves);
    EXPECT_EQ(startOf({"jpg", "tif"}), elsewhere.path().parent_path());
    // Notes made for quads and images must not leak into a kind that has none of its own.
    EXPECT_EQ(startOf(readings), homeFolder / "Documents");
    // With folders true the chosen folder itself is remembered, where the same path noted as a
    // file gave its parent.
    QtFilePanelService::noteChosen({}, true, elsewhere.path());
    EXPECT_EQ(startOf({}, true), elsewhere.path());

    // A folder the request names still wins; a remembered folder that is gone falls back.
    OpenPanelRequest named;
    named.allowedExtensions = quads;
    named.directory = work.path();
    std::unique_ptr<QFileDialog> dialog(QtFilePanelService::makeOpenDialog(named));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), work.path().string());
    std::filesystem::remove_all(homeFolder / "Pictures");
    // Pictures/gone does not exist, so this note must not displace the earlier one. With Pictures
    // removed as well, an answer of elsewhere's parent can only come from that earlier note.
    QtFilePanelService::noteChosen(images, false, homeFolder / "Pictures" / "gone" / "a.tif");
    EXPECT_EQ(startOf({"tif", "jpg"}), elsewhere.path().parent_path());
    // Here the folder vanishes after it was remembered. Only quads fall back to Documents; the
    // images note is untouched.
    std::filesystem::remove_all(curves);
    EXPECT_EQ(startOf(quads), homeFolder / "Documents");
    EXPECT_EQ(startOf(images), elsewhere.path().parent_path());
    // Done before work goes out of scope, so the process is not left standing in a temporary
    // folder.
    std::filesystem::current_path(saved);
}

TEST(QtFilePanelService, AChosenFileSendsTheNextPanelOfItsKindToItsFolder) {
    palomir::testing::TempHome home;
    palomir::testing::TempDir dir;
    std::ofstream(dir / "chart.tif") << "x";
    QtFilePanelService service;
    QTimer poller;
    OpenPanelRequest open;
    open.allowedExtensions = {"tif"};
    open.directory = dir.path();
    // Armed before runOpenPanel, which blocks until the dialog is answered.
    palomir::testing::whenFileDialogShown(poller, [&](QFileDialog* d) {
        palomir::testing::typeFileName(d, QString::fromStdString((dir / "chart.tif").string()));
        // QFileDialog makes accept() protected. Going through QDialog reaches the public virtual,
        // which still runs QFileDialog's own version.
        static_cast<QDialog*>(d)->accept();
    });
    ASSERT_EQ(service.runOpenPanel(open).size(), 1u);
    // Without a named folder, the next dialog can reach dir only through what runOpenPanel noted.
    open.directory.reset();
    std::unique_ptr<QFileDialog> next(QtFilePanelService::makeOpenDialog(open));
    EXPECT_EQ(next->directory().absolutePath().toStdString(), dir.path().string());
}

TEST(QtFilePanelService, ModalPanelsAnswerTheChosenPathOrNothing) {
    palomir::testing::TempDir dir;
    std::ofstream(dir / "chart.tif") << "x";
    QtFilePanelService service;

    QTimer poller;
    // One timer serves every step, so each panel must be answered before the next is armed.
    auto chooseWhenShown = [&poller](std::function<void(QFileDialog*)> act) {
        palomir::testing::whenFileDialogShown(poller, std::move(act));
    };

    OpenPanelRequest open;
    open.directory = dir.path();
    chooseWhenShown([&](QFileDialog* d) {
        palomir::testing::typeFileName(d, QString::fromStdString((dir / "chart.tif").string()));
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(service.runOpenPanel(open), (std::vector<std::filesystem::path>{dir / "chart.tif"}));

    // Cancelling gives an empty list. reject() is public in QFileDialog, so no cast is needed.
    chooseWhenShown([](QFileDialog* d) { d->reject(); });
    EXPECT_TRUE(service.runOpenPanel(open).empty());

    SavePanelRequest save;
    save.directory = dir.path();
    save.allowedExtensions = {"quad"};
    save.nameFieldStringValue = "Curve";
    // Nothing is typed: the preset name "Curve" and the allowed extension "quad" make Curve.quad.
    chooseWhenShown([](QFileDialog* d) { static_cast<QDialog*>(d)->accept(); });
    EXPECT_EQ(service.runSavePanel(save), dir / "Curve.quad");

    // A format pop-up: switching to JPEG changes the types and the suffix while it is open.
    save.nameFieldStringValue = "PLM preview";
    // The trailing 0 is the index of the format selected at first, TIFF.
    save.choice = SavePanelChoice{"Format:", {{"TIFF", {"tiff", "tif"}}, {"JPEG", {"jpg", "jpeg"}}}, 0};
    QStringList filtersSeen;
    QString labelSeen;
    chooseWhenShown([&](QFileDialog* d) {
        filtersSeen = d->nameFilters();
        labelSeen = d->labelText(QFileDialog::FileType);
        d->selectNameFilter(filtersSeen[1]);
        // selectNameFilter() does not emit filterSelected, which Qt sends when a user picks a
        // filter, so the test emits it for the panel to react.
        emit d->filterSelected(filtersSeen[1]);
        static_cast<QDialog*>(d)->accept();
    });
    const auto answer = service.runSavePanelWithChoice(save);
    // Each format becomes one filter with its extensions as written, without the upper-case copies
    // of the open panel.
    EXPECT_EQ(filtersSeen, (QStringList{"TIFF (*.tiff *.tif)", "JPEG (*.jpg *.jpeg)"}));
    EXPECT_EQ(labelSeen, "Format:");
    ASSERT_TRUE(answer);
    // The answer is an index into the formats, so JPEG is 1. The path takes that format's first
    // extension, jpg and not jpeg.
    EXPECT_EQ(answer->choice, 1);
    EXPECT_EQ(answer->path, dir / "PLM preview.jpg");
}

TEST(QtFilePanelService, NonModalOpenPanelCallsBackWithTheChoiceOrNothing) {
    palomir::testing::TempDir dir;
    std::ofstream(dir / "chart.tif") << "x";
    QtFilePanelService service;
    OpenPanelRequest open;
    open.directory = dir.path();
    // Visibility is checked so that a dialog already closed but not yet deleted is not taken for
    // the open one.
    const auto shownPanel = []() -> QFileDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->isVisible()) return dialog;
        }
        return nullptr;
    };

    // The optional tells "not called yet" from "called with no paths", which an empty vector alone
    // could not.
    std::optional<std::vector<std::filesystem::path>> chosen;
    service.beginOpenPanel(open, [&](std::vector<std::filesystem::path> paths) { chosen = std::move(paths); });
    EXPECT_FALSE(chosen);  // the call returns while the panel is open
    QFileDialog* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    panel->selectFile(QString::fromStdString((dir / "chart.tif").string()));
    static_cast<QDialog*>(panel)->accept();
    // No events are processed in between, so the callback must have run by the time accept()
    // returns.
    EXPECT_EQ(chosen, (std::vector<std::filesystem::path>{dir / "chart.tif"}));

    // Cleared so that the first answer cannot pass for the second.
    chosen.reset();
    service.beginOpenPanel(open, [&](std::vector<std::filesystem::path> paths) { chosen = std::move(paths); });
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    panel->reject();
    EXPECT_EQ(chosen, std::vector<std::filesystem::path>{});
}

}  // namespace
}  // namespace palomir
