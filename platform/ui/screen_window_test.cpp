#include "platform/ui/screen_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <memory>

#include "platform/ui/main_menu_model.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

// A screen with something to lose: it answers the close question as scripted and notes
// that it was asked.
class AskingScreen : public Screen {
public:
    AskingScreen(std::string name, std::vector<std::string>& asked) : name_(std::move(name)), asked_(asked) {}
    bool windowShouldClose() override {
        asked_.push_back(name_);
        return answer;
    }
    bool isFinishingClose() const override { return finishing; }
    bool answer = true;
    bool finishing = false;

private:
    std::string name_;
    std::vector<std::string>& asked_;
};

class QuitTest : public ::testing::Test {
protected:
    QuitTest() {
        for (const char* name : {"a", "b", "c"}) {
            auto screen = std::make_unique<AskingScreen>(name, asked);
            screens.push_back(screen.get());
            windows.emplace_back(new ScreenWindow(std::move(screen), nullptr, &model));
            windows.back()->show();
        }
        windows[1]->activateWindow();
        EXPECT_TRUE(testing::processEventsUntil([&] { return WindowRegistry::shared().keyWindow() == windows[1]; }));
    }
    ~QuitTest() override {
        for (auto& w : windows) delete w.data();
    }
    void quit() { model.item({"File", "Quit"})->perform(); }
    int visible() const {
        int n = 0;
        for (const auto& w : windows) n += w && w->isVisible();
        return n;
    }

    MainMenuModel model;
    std::vector<std::string> asked;
    std::vector<AskingScreen*> screens;
    std::vector<QPointer<ScreenWindow>> windows;
};

TEST_F(QuitTest, EveryWindowIsAskedBeforeAnyClosesAndARefusalLeavesThemAll) {
    screens[0]->answer = false;
    quit();
    // The key window first, then the others in the order they were opened, up to the refusal.
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(visible(), 3);

    // The yes given before the refusal is not kept: closing that window asks again.
    asked.clear();
    screens[1]->answer = false;
    windows[1]->close();
    EXPECT_EQ(asked, std::vector<std::string>{"b"});
    EXPECT_EQ(visible(), 3);
}

TEST_F(QuitTest, WhenAllAgreeEachIsAskedOnceAndAllClose) {
    quit();
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(visible(), 0);
}

TEST_F(QuitTest, AWindowFinishingItsCloseIsWaitedFor) {
    screens[0]->answer = false;
    screens[0]->finishing = true;
    quit();
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(visible(), 3);
    // What it saved on closing is written: it closes itself, and the quit goes on.
    screens[0]->finishing = false;
    windows[0]->hide();
    ASSERT_TRUE(testing::processEventsUntil([&] { return visible() == 0; }));
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(QuitTest, AFinishedCloseThatKeptItsWindowEndsTheQuit) {
    screens[0]->answer = false;
    screens[0]->finishing = true;
    quit();
    screens[0]->finishing = false;  // the copies could not be written: the window stays
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(visible(), 3);
    asked.clear();
    windows[1]->close();  // no yes was kept
    EXPECT_EQ(asked, std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace palomir
