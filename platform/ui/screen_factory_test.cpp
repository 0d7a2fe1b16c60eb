/*
 * Tests the screen registry, opening screens by declared name, the order of the window registry,
 * and how a window keeps its frame and answers a close. The registries are shared by the whole
 * process, so tests that open windows delete them again; the exact window lists compared here
 * depend on that.
 */
#include "platform/ui/screen_factory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"

namespace palomir {

class ProbeViewController : public Screen {
    Q_OBJECT
public:
    ProbeViewController() { setTitle("Probe"); }
    bool windowShouldClose() override { return allowsClose; }
    bool allowsClose = true;
};

// What another window hands the probe.
class ProbeIntake {
public:
    virtual ~ProbeIntake() = default;
    virtual void take(int value) = 0;
};

// Screen stands first because moc needs the QObject base at the head of the list. ProbeIntake is a
// second, unrelated base, so a pointer to it need not equal the screen's address and has to be
// cast back, not reinterpreted.
class TakingProbeViewController : public Screen, public ProbeIntake {
    Q_OBJECT
public:
    void take(int value) override { taken.push_back(value); }
    std::vector<int> taken;
};

namespace {

TEST(ScreenFactory, MakesRegisteredScreensAndNothingElse) {
    ScreenFactory factory;
    factory.add({"ProbeScene", "", "ProbeViewController", [] { return std::make_unique<ProbeViewController>(); }});
    // This pair is known but its maker answers null, which callers must see just as they see an
    // unknown pair.
    factory.add({"NullScene", "", "ProbeViewController", [] { return std::unique_ptr<Screen>(); }});

    auto screen = factory.instantiate("ProbeScene", "");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->typeName(), "ProbeViewController");
    EXPECT_EQ(screen->title(), "Probe");
    EXPECT_TRUE(factory.isRegistered("ProbeScene", ""));
    EXPECT_FALSE(factory.isRegistered("ProbeScene", "Other"));
    EXPECT_EQ(factory.instantiate("ProbeScene", "Other"), nullptr);
    EXPECT_EQ(factory.instantiate("Unknown", ""), nullptr);
    EXPECT_EQ(factory.instantiate("NullScene", ""), nullptr);
}

TEST(ScreenFactory, ADeclaredNameRegistersOpensAndReusesItsScreen) {
    constexpr ScreenName taking = ScreenName::byType("ProbeScene", "TakingProbeViewController");
    // Both names share a resource, so their identifiers alone keep the two registrations apart.
    constexpr ScreenName plain{"ProbeScene", "", "ProbeViewController"};
    static_assert(std::string_view(taking.withIdentifier("").identifier).empty());
    // showScreen is given no factory and finds its screens in the shared one, so a local factory
    // would not do here.
    ScreenFactory& factory = ScreenFactory::shared();
    // The registration's own names give way to the declared ones.
    factory.add(taking, {"ignored", "ignored", "ignored", [] { return std::make_unique<TakingProbeViewController>(); },
                         "Taking Probe"});
    // Only the maker is given: add fills in the resource, identifier and type from the name.
    factory.add(plain, {.make = [] { return std::make_unique<ProbeViewController>(); }});
    ASSERT_TRUE(factory.isRegistered(taking));
    EXPECT_FALSE(factory.isRegistered("ignored", "ignored"));
    EXPECT_EQ(factory.registration(taking)->typeName, "TakingProbeViewController");
    EXPECT_EQ(factory.registration(taking)->windowTitle, "Taking Probe");

    // The typed opener makes the window once, then brings the same one forward; a screen that
    // does not take the input answers null.
    ProbeIntake* first = showScreen<ProbeIntake>(taking);
    ASSERT_NE(first, nullptr);
    first->take(1);
    ProbeIntake* again = showScreen<ProbeIntake>(taking);
    EXPECT_EQ(again, first);
    again->take(2);
    // Both values are in one screen, in order, which shows that the second opening made no new
    // screen.
    EXPECT_EQ(static_cast<TakingProbeViewController*>(first)->taken, (std::vector<int>{1, 2}));
    // The plain probe is a Screen but not a ProbeIntake.
    EXPECT_EQ(showScreen<ProbeIntake>(plain), nullptr);
    ScreenWindow* window = WindowOpener::shared().findWindow(taking);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Taking Probe");

    // The shared factory outlives this test, so both names are taken out again.
    factory.remove(taking);
    factory.remove(plain);
    EXPECT_FALSE(factory.isRegistered(taking));
    // This also removes the window made for the plain probe, whose opening answered null.
    for (ScreenWindow* open : WindowRegistry::shared().windows()) delete open;
    EXPECT_EQ(showScreen<ProbeIntake>(taking), nullptr);
}

TEST(WindowRegistry, ListsEveryWindowInCreationOrderHiddenOnesToo) {
    // The maker stays empty because ScreenWindow is handed a finished screen and does not call it.
    ScreenRegistration titled{"S", "", "ProbeViewController", {}, std::string("Fixed Title")};
    auto* first = new ScreenWindow(std::make_unique<ProbeViewController>());
    auto* second = new ScreenWindow(std::make_unique<ProbeViewController>(), &titled);
    auto* third = new ScreenWindow(std::make_unique<ProbeViewController>());
    EXPECT_EQ(first->windowTitle(), "Probe");
    EXPECT_EQ(second->windowTitle(), "Fixed Title");
    // The new title reaches the window through titleChanged; the window with a fixed title would
    // ignore it.
    first->screen()->setTitle("Renamed");
    EXPECT_EQ(first->windowTitle(), "Renamed");

    first->show();
    second->show();
    second->close();  // hidden, not destroyed
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(WindowRegistry::shared().windows(), (std::vector<ScreenWindow*>{first, second, third}));
    EXPECT_EQ(second->screen()->typeName(), "ProbeViewController");

    delete second;
    EXPECT_EQ(WindowRegistry::shared().windows(), (std::vector<ScreenWindow*>{first, third}));
    first->activateWindow();
    // Activation arrives as an event, and the registry learns of the key window from it, so the
    // loop must run before keyWindow() is checked.
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == first; }));
    EXPECT_EQ(WindowRegistry::shared().keyWindow(), first);
    delete first;
    delete third;
    EXPECT_TRUE(WindowRegistry::shared().windows().empty());
}

TEST(ScreenWindow, RestoresTheFrameSavedUnderItsAutosaveName) {
    ScreenRegistration r{
        "S", "", "ProbeViewController", {}, std::nullopt, QSize(300, 200), std::string("Probe Window")};
    auto* first = new ScreenWindow(std::make_unique<ProbeViewController>(), &r);
    first->show();
    first->resize(420, 310);
    // The close is what writes the frame to the settings; resizing alone saves nothing.
    first->close();
    // The saved size is restored in the constructor, so this window need not be shown.
    auto* second = new ScreenWindow(std::make_unique<ProbeViewController>(), &r);
    EXPECT_EQ(second->size(), QSize(420, 310));
    // Nothing is saved under this name, so the content size of 300 by 200 applies. The two earlier
    // windows copied their name and are not affected.
    r.frameAutosaveName = "Another Window";
    auto* third = new ScreenWindow(std::make_unique<ProbeViewController>(), &r);
    EXPECT_EQ(third->size(), QSize(300, 200));
    delete first;
    delete second;
    delete third;
}

TEST(ScreenWindow, AScreenMayRefuseTheCloseAndARegistrationMayDestroyTheWindow) {
    ScreenRegistration kept{"ProbeScene", "", "ProbeViewController", {}};
    ScreenRegistration destroyed = kept;
    destroyed.destroysOnClose = true;
    for (const ScreenRegistration* registration : {&kept, &destroyed}) {
        // The QPointer turns null when the window is destroyed, which is how the test tells
        // destroyed from hidden.
        QPointer<ScreenWindow> window = new ScreenWindow(std::make_unique<ProbeViewController>(), registration);
        window->show();
        auto* probe = static_cast<ProbeViewController*>(window->screen());
        probe->allowsClose = false;
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        probe->allowsClose = true;
        EXPECT_TRUE(window->close());
        // WA_DeleteOnClose deletes through a deferred event, which is delivered here by hand
        // because no event loop is running.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.isNull(), registration->destroysOnClose);
        // The kept window is still there and is deleted here; for the destroyed one this deletes
        // null, which does nothing.
        delete window.data();
    }
}

}  // namespace
}  // namespace palomir

#include "screen_factory_test.moc"
