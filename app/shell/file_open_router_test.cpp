/*
 * Exercises the routing order, the chooser and the recent documents with fake screens and
 * destinations that log what they are handed. Each test gets its own router, but the window
 * registry and the recent documents are shared by the whole process, so the fixture clears the
 * documents before a test and deletes the windows after it. Tests make a screen key when they need
 * one, queue alert answers before calling open(), and then compare the logs.
 */
#include "app/shell/file_open_router.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/shell/test_support/shell_fakes.h"
#include "platform/foundation/recent_documents.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

using Paths = std::vector<std::filesystem::path>;

class FileOpenRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerFakeScreens();
        RecentDocuments::shared().clearRecentDocuments();
        // The two extension sets do not overlap, so no chooser appears unless a test adds a
        // destination that shares one.
        router.addDestination(destination("Print Layout", {"jpg", "tif", "psd"}));
        router.addDestination(destination("Linearization", {"txt", "csv", "ti3", "quad"}));
    }
    void TearDown() override {
        // A window left behind could stay key and take the files of the next test.
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    }

    // Logs "name:filename" before it answers, so a refused file shows up in opened too. The
    // callback reads the refusing set on each call, so a test can change the answer after
    // registration.
    FileOpenDestination destination(const std::string& name, std::set<std::string> extensions) {
        return {name, std::move(extensions), [this, name](const std::filesystem::path& p) {
                    opened.push_back(name + ":" + p.filename().string());
                    return !refusing.count(name);
                }};
    }

    // Returns the screen, which its window owns, so the pointer is good until TearDown() deletes
    // the window. A window becomes key only once events have run; without the wait, open() could
    // still find no key window.
    template <class ScreenType>
    ScreenType* keyScreen() {
        auto* window = new ScreenWindow(std::make_unique<ScreenType>());
        WindowOpener::bringForward(window);
        EXPECT_TRUE(testing::processEventsUntil([&] { return WindowRegistry::shared().keyWindow() == window; }));
        return static_cast<ScreenType*>(window->screen());
    }

    FileOpenRouter router;
    std::vector<std::string> opened;
    // Names of the destinations that return false when handed a file.
    std::set<std::string> refusing;
    testing::InstalledAlertService alerts;
};

// Print Layout lists psd as well, so the empty log shows that the key screen came first. The
// upper-case path is matched as "psd" but recorded unchanged.
TEST_F(FileOpenRouterTest, KeyScreenTakesItsExtensionsFirstCaseInsensitively) {
    auto* layout = keyScreen<SheetLayoutViewController>();
    EXPECT_TRUE(router.open("/in/X.PSD"));
    EXPECT_EQ(layout->log.files, Paths{"/in/X.PSD"});
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(RecentDocuments::shared().recentDocuments(), Paths{"/in/X.PSD"});
}

// Covers both ways past the key screen. It does not list tif, so it never sees a.tif; it does list
// quad, so it is handed b.quad, logs it and refuses, and the Linearization destination gets the
// file next.
TEST_F(FileOpenRouterTest, KeyScreenThatDoesNotListOrRefusesPassesToTheDestinations) {
    auto* linearization = keyScreen<v3LinearizationViewController>();
    EXPECT_TRUE(router.open("/in/a.tif"));
    EXPECT_TRUE(linearization->log.files.empty());
    linearization->accepts = false;
    EXPECT_TRUE(router.open("/in/b.quad"));
    EXPECT_EQ(linearization->log.files, Paths{"/in/b.quad"});
    EXPECT_EQ(opened, (std::vector<std::string>{"Print Layout:a.tif", "Linearization:b.quad"}));
}

// Three ways to fail: README has no extension, no destination lists pdf, and txt is listed but
// refused. None has more than one candidate, so no alert is shown.
TEST_F(FileOpenRouterTest, UnknownExtensionsAndRefusalsLeaveNoRecentEntry) {
    refusing.insert("Linearization");
    EXPECT_FALSE(router.open("/in/README"));
    EXPECT_FALSE(router.open("/in/a.pdf"));
    EXPECT_FALSE(router.open("/in/c.txt"));
    EXPECT_EQ(opened, std::vector<std::string>{"Linearization:c.txt"});
    EXPECT_TRUE(RecentDocuments::shared().recentDocuments().empty());
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(FileOpenRouterTest, FirstDestinationOfANameWins) {
    router.addDestination(destination("Print Layout", {"pdf"}));
    ASSERT_EQ(router.destinations().size(), 2u);
    // The pdf of the second registration must not have been added to the first one's set.
    EXPECT_EQ(router.destinations()[0].extensions, (std::set<std::string>{"jpg", "tif", "psd"}));
}

// Quad Editor joins Linearization in listing quad, giving two candidates. Cancel must leave no
// trace, neither a call nor a recent entry.
TEST_F(FileOpenRouterTest, SharedExtensionAsksWhichDestination) {
    router.addDestination(destination("Quad Editor", {"quad"}));
    alerts->enqueueButton("Cancel");
    EXPECT_FALSE(router.open("/in/My Curve.quad"));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& chooser = alerts->alerts()[0];
    EXPECT_EQ(chooser.style, AlertStyle::informational);
    EXPECT_EQ(chooser.messageText, "Open \u201CMy Curve.quad\u201D in\u2026");
    EXPECT_EQ(chooser.buttons, (std::vector<std::string>{"Linearization", "Quad Editor", "Cancel"}));

    // The second answer is button 1, which maps to the second candidate. The log then holds one
    // entry only, as the cancelled round added none.
    alerts->enqueueButton("Quad Editor");
    EXPECT_TRUE(router.open("/in/My Curve.quad"));
    EXPECT_EQ(opened, std::vector<std::string>{"Quad Editor:My Curve.quad"});
    EXPECT_EQ(RecentDocuments::shared().recentDocuments(), Paths{"/in/My Curve.quad"});
}

// Follows one window through being made, closed and used again, then tries a screen of the wrong
// type.
TEST_F(FileOpenRouterTest, LinearizationOpenerUsesTheFirstWindowOrMakesOne) {
    EXPECT_TRUE(openFileInLinearizationWindow("/in/a.quad"));  // none yet: one is made
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    auto* second = new ScreenWindow(std::make_unique<v3LinearizationViewController>());
    // A closed window still counts as the first: the next file must show it again and not go to
    // the second window, which is open.
    windows[0]->close();
    EXPECT_TRUE(openFileInLinearizationWindow("/in/b.quad"));
    EXPECT_TRUE(windows[0]->isVisible());
    auto* first = static_cast<v3LinearizationViewController*>(windows[0]->screen());
    EXPECT_EQ(first->log.files, (Paths{"/in/a.quad", "/in/b.quad"}));
    EXPECT_TRUE(static_cast<v3LinearizationViewController*>(second->screen())->log.files.empty());

    // Puts a factory for another screen type under the linearization scene's name. The existing
    // windows are then deleted, so the lookup finds none and the opener has to try making one.
    ScreenFactory::shared().add({"v3LinearizationScene", "Linearization", "v3LinearizationViewController",
                                 [] { return std::make_unique<ImpostorViewController>(); }});
    for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    EXPECT_FALSE(openFileInLinearizationWindow("/in/c.quad"));  // wrong type: nothing opens
    EXPECT_TRUE(WindowRegistry::shared().windows().empty());
}

}  // namespace
}  // namespace palomir
