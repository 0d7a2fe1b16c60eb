/*
 * Checks the options view by itself, then inside the save panel's dialog, and last through a whole
 * save. The view tests set the widgets directly and call the refresh by hand. The panel tests set
 * up a timer before they call run() or save(), because those calls block until the dialog closes,
 * and the timer plays the user meanwhile. The same options view has to outlive each dialog, which
 * is why the tests compare its pointer between passes.
 */
#include "views/panels/varnel_rip_save_options_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "rip/test_support/rip_test_support.h"
#include "views/panels/qt_varnel_rip_save_panel.h"

namespace palomir {
namespace {

// Makes a queue with one channel for each ink code and two fixed resolutions, so ten codes show up
// as "10 channels" in the popup.
VarnelRIPQueue queue(std::string name, std::string driver, std::vector<std::string> codes) {
    VarnelRIPQueue q;
    q.name = std::move(name);
    q.driver = std::move(driver);
    // Counted before the next line moves the codes away.
    q.channels = static_cast<std::int64_t>(codes.size());
    q.inkCodes = std::move(codes);
    q.resolutions = {{"1440x720", "1440 x 720 dpi", "1440x720sw"}, {"2880x1440", "2880 x 1440 dpi", "2880x1440sw"}};
    // Equals the first field of the second resolution, so the view starts with "2880x1440sw" for
    // these queues.
    q.defaultResolutionChoice = "2880x1440";
    return q;
}

// The second queue of the first test has the first eight of these, which makes OR and GR the
// missing ones.
const std::vector<std::string> kTen{"K", "LK", "LLK", "C", "LC", "M", "LM", "Y", "OR", "GR"};

std::vector<std::string> items(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) {
        const QString t = box->itemText(i);
        // A separator has no text, so it is written as "---" to make its place visible in the
        // comparisons.
        out.push_back(t.isEmpty() ? "---" : t.toStdString());
    }
    return out;
}

TEST(VarnelRIPSaveOptionsViewTest, ItemsInOrderWithTheirTexts) {
    const std::vector<VarnelRIPQueue> queues{
        queue("Pro4900", "escp2-4900", kTen),
        queue("Pro3880", "escp2-3880", {"K", "LK", "LLK", "C", "LC", "M", "LM", "Y"})};
    VarnelRIPSaveOptionsView view(queues, kTen, true);
    const auto texts = items(view.printerPopup);
    // Stops the test here if the list is too short, because the fixed indexes below would read
    // past its end.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Pro4900  \u2014  Epson Stylus Pro 4900, 10 channels");
    EXPECT_EQ(texts[1], "Pro3880  \u2014  Epson Stylus Pro 3880 (lacks OR, GR)");
    EXPECT_EQ(texts[2], "---");
    EXPECT_EQ(texts[3], "Epson Stylus Pro 7900  (escp2-7900, 10 channels)");  // 4900's driver has its queue
    // Counted from the end, because the number of heads in between depends on the registry.
    EXPECT_EQ(texts[texts.size() - 2], "---");
    EXPECT_EQ(texts.back(), "Not specified (the queue's printer)");
    EXPECT_EQ(view.printerPopup->currentIndex(), 0);
    EXPECT_TRUE(view.installCheckbox->isChecked());
    EXPECT_TRUE(view.installCheckbox->isEnabled());
    EXPECT_EQ(view.installCheckbox->text(), "Install into Pro4900 after saving");
    EXPECT_EQ(view.resolutionCombo->currentText(), "2880x1440sw  \u2014  2880 x 1440 dpi");
    EXPECT_EQ(view.selectedResolution(), "2880x1440sw");
    EXPECT_EQ(view.selectedTarget().queue()->name, "Pro4900");

    // Queue to queue: a typed value gives way to the new queue's default.
    view.resolutionCombo->setCurrentText("720sw");
    view.printerPopup->setCurrentIndex(1);
    // setCurrentIndex() does not send the signal that a user's choice sends, so the refresh is
    // called by hand.
    view.refreshForSelectedTarget();
    // The queue's name changed from Pro4900 to Pro3880, so "720sw" is dropped even though it was
    // typed.
    EXPECT_EQ(view.selectedResolution(), "2880x1440sw");
    // Queue to head: the typed value stays, and the box cannot install.
    view.resolutionCombo->setCurrentText("5760x2880sw");
    view.printerPopup->setCurrentIndex(3);
    view.refreshForSelectedTarget();
    EXPECT_EQ(view.selectedResolution(), "5760x2880sw");
    EXPECT_FALSE(view.installCheckbox->isEnabled());
    EXPECT_EQ(view.installCheckbox->text(), "Install into the queue after saving");
    // The head has popup index 3 but position 2 in targets, so this also checks that the separator
    // does not shift the answer.
    EXPECT_EQ(view.selectedTarget().driverId(), "escp2-7900");
}

TEST(VarnelRIPSaveOptionsViewTest, NeverEmptyAndEveryDriverWithoutCodes) {
    // No queue is given, no head is expected to cover "XX", and the unspecified entry is not
    // allowed. The view still has to add that entry rather than stay empty.
    VarnelRIPSaveOptionsView none({}, {"XX"}, false);
    EXPECT_EQ(items(none.printerPopup), std::vector<std::string>{"Not specified (the queue's printer)"});
    EXPECT_FALSE(none.installCheckbox->isChecked());
    EXPECT_FALSE(none.installCheckbox->isEnabled());

    VarnelRIPSaveOptionsView all({}, {}, false);
    const auto texts = items(all.printerPopup);
    const auto heads = VarnelHeadRegistry::headsCovering({});
    // Equal counts show that there is neither a separator nor an unspecified entry beside the
    // heads.
    EXPECT_EQ(texts.size(), heads.size());
    for (const auto& t : texts) EXPECT_EQ(t.find("escp2-varnel"), std::string::npos) << t;
}

TEST(VarnelRIPSaveOptionsViewTest, ResolutionReadsTheFirstWord) {
    VarnelRIPSaveOptionsView view({}, {}, true);
    // Blank text and "Not recorded" mean no resolution. Otherwise the outer blanks go and the
    // first word counts, so "\t1440sw " gives "1440sw".
    const std::vector<std::pair<QString, std::optional<std::string>>> cases = {
        {"Not recorded", std::nullopt},
        {" \t ", std::nullopt},
        {"", std::nullopt},
        {"2880x1440sw  \u2014  2880 x 1440 dpi", "2880x1440sw"},
        {"\t1440sw ", "1440sw"},
    };
    for (const auto& [text, expected] : cases) {
        // The box is editable, so it takes text that is not in its list.
        view.resolutionCombo->setCurrentText(text);
        EXPECT_EQ(view.selectedResolution(), expected) << text.toStdString();
    }
}

TEST(QtVarnelRIPSavePanelTest, PassesShowTheSameOptionsAndAnswerThePath) {
    testing::TempDir dir;
    QtVarnelRIPSavePanel panel;
    panel.prepareOptions({queue("Pro4900", "escp2-4900", kTen)}, kTen, true);
    // Kept to prove that later passes show this very view and not a new one.
    VarnelRIPSaveOptionsView* view = panel.optionsView();
    QTimer poller;
    // To be called before run(), which does not return until the dialog closes; the action then
    // runs from the timer while the dialog is open.
    auto whenShown = [&poller](std::function<void(QFileDialog*)> act) {
        palomir::testing::whenFileDialogShown(poller, std::move(act));
    };
    VarnelRIPSavePanel::Spec spec;
    spec.directory = dir.path();
    // Given without an extension, so the expected "my print.vcp" also checks the dialog's default
    // suffix.
    spec.proposedName = "my print";
    spec.message = "Save the profile for VarnelRIP";
    bool viewInside = false;
    bool columnsInFull = false;
    whenShown([&](QFileDialog* d) {
        viewInside = view->isAncestorOf(d) || d->isAncestorOf(view);
        // The date column is never cut short to the name's gain.
        const auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        // Column 0 is the name, which takes the spare width, and column 3 the date. If the list is
        // not found this is false, and the test fails without touching a null pointer.
        columnsInFull = list && list->header()->count() == 4 &&
                        list->header()->sectionResizeMode(3) == QHeaderView::ResizeToContents &&
                        list->header()->sectionResizeMode(0) == QHeaderView::Stretch;
        view->printerPopup->setCurrentIndex(0);
        // QFileDialog makes accept() protected, so it is called through the base class, where it
        // is public and virtual.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(panel.run(spec), dir / "my print.vcp");
    EXPECT_TRUE(viewInside);
    EXPECT_TRUE(columnsInFull);
    // Having no parent shows that the view was taken out in time; as a child it would have been
    // deleted with the dialog.
    EXPECT_EQ(view->parent(), nullptr);
    // The queue has all ten inks, so the box starts ticked, and it can still be read after the
    // dialog has gone.
    EXPECT_TRUE(panel.installRequested());

    spec.proposedName = "my_print";
    whenShown([&](QFileDialog* d) {
        viewInside = d->isAncestorOf(view);
        view->installCheckbox->setChecked(false);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(panel.run(spec), dir / "my_print.vcp");
    EXPECT_TRUE(viewInside);
    // The tick taken away in the second pass must be what installRequested() reads afterwards,
    // from the same view as in the first.
    EXPECT_EQ(panel.optionsView(), view);
    EXPECT_FALSE(panel.installRequested());

    whenShown([](QFileDialog* d) { d->reject(); });
    // A rejected dialog gives no path, even though a name was proposed.
    EXPECT_FALSE(panel.run(spec));
}

TEST(QtVarnelRIPSavePanelTest, TheSaverAsksAgainWithTheSameOptionsAndWritesTheChosenDriver) {
    palomir::testing::TempHome home;
    rip_test::FakeRip rip;
    rip.installVarnelTools();
    palomir::testing::InstalledAlertService alerts;
    rip.ctx.alerts = alerts.shared();
    // Queued before the save starts, for the one alert that the refused name raises along the way.
    alerts->enqueueResponse(0);
    // The folder has to exist before the dialog is sent there.
    std::filesystem::create_directories(rip.dir / "out");
    VarnelRIPProfileSaver::Request request;
    request.profile.profileName = "original";
    request.profile.inputs =
        std::map<std::string, InkCurves>{{"Gray", {{"K", rip_test::ramp(1)}, {"LK", rip_test::ramp(0.5)}}}};
    request.suggestedName = "warm tone";
    request.inkCodes = {"K", "LK"};
    // The test's own folder: left to itself the dialog lists the working directory, where any
    // warm_tone.vcp would be picked as the proposed file and the dialog would ask to replace it.
    request.directoryURL = rip.dir / "out";

    QtVarnelRIPSavePanel panel;
    std::vector<std::string> proposed;
    std::vector<VarnelRIPSaveOptionsView*> views;
    std::vector<int> chosen;
    QTimer poller;
    // Runs at each tick and does nothing until a file dialog is ready. In each pass it first
    // records the proposed name, the view and the chosen entry, and only then changes anything, so
    // the records show what the pass began with.
    QObject::connect(&poller, &QTimer::timeout, [&] {
        QFileDialog* d = palomir::testing::fileDialogReadyForTyping();
        if (!d) {
            // Any other question (replace a file?) is a wrong turn: fail now rather than hang.
            auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (other && !qobject_cast<QFileDialog*>(other) && other->isVisible()) {
                ADD_FAILURE() << "unexpected " << other->metaObject()->className();
                other->reject();
            }
            return;
        }
        const QStringList files = d->selectedFiles();
        // stem() drops the folder and the extension, so "warm_tone.vcp" is recorded as
        // "warm_tone".
        proposed.push_back(files.isEmpty() ? std::string()
                                           : std::filesystem::path(files.front().toStdString()).stem().string());
        views.push_back(panel.optionsView());
        chosen.push_back(panel.optionsView()->printerPopup->currentIndex());
        // The first pass types a name that is refused, which forces a second pass. That one must
        // propose "my_print" and still show entry 1, and its name is accepted.
        if (proposed.size() == 1) {
            panel.optionsView()->printerPopup->setCurrentIndex(1);  // a registry head
            panel.optionsView()->refreshForSelectedTarget();
            palomir::testing::typeFileName(d, QStringLiteral("my print"));
        } else {
            palomir::testing::typeFileName(d, QStringLiteral("my_print"));
        }
        static_cast<QDialog*>(d)->accept();
    });
    // Started before save(), which blocks while its dialogs are open; without the timer nothing
    // would close them.
    poller.start(20);
    auto outcome = varnel_rip_saving::save(rip.ctx, panel, request);
    poller.stop();
    ASSERT_TRUE(outcome);
    // Stops here unless there were exactly two passes, since the checks below read the records at
    // 0 and 1.
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0], "warm_tone");
    EXPECT_EQ(proposed[1], "my_print");
    EXPECT_EQ(views[0], views[1]);
    EXPECT_EQ(chosen[1], 1);  // the choice survived the refused name
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Invalid Profile Name");
    // Read from the panel after the save, so the file is compared with the choice that the view
    // still holds.
    const auto driver = panel.selectedTarget().driverId();
    ASSERT_TRUE(driver);
    // With -r, jq prints the bare string and a line break, hence the "\n" in the expected text.
    EXPECT_EQ(rip_test::jq({"-r", ".device.driver"}, readFile(rip.dir / "out" / "my_print.vcp")), *driver + "\n");
    // The chosen target is a head and not a queue, so the install box is disabled and its tick
    // does not count.
    EXPECT_FALSE(panel.installRequested());
}

}  // namespace
}  // namespace palomir
