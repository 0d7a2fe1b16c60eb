/*
 * Checks the button search on a small widget tree, then how setSymbolImage chooses between a theme
 * icon and a fallback title. The second test replaces the process-wide icon theme with one written
 * to a temporary directory, so its results do not depend on the icons installed on the machine.
 * TestIconTheme must outlive the buttons' checks and puts the former theme back when it goes.
 */
#include "views/controls/find_button.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "platform/testing/temp_home.h"
#include "platform/ui/qt_text.h"
#include "views/controls/symbol_image.h"

namespace palomir {
namespace {

TEST(FindButton, SearchesDepthFirstBelowTheRoot) {
    // The wanted button lies four levels down in the first branch, while another with the same
    // action is a direct child of the root; a breadth-first search would return that one. The root
    // owns the whole tree and deletes it.
    QWidget root;
    auto* first = new QWidget(&root);
    auto* second = new QWidget(first);
    auto* third = new QWidget(second);
    auto* unbound = new QPushButton(first);
    auto* deep = new QPushButton("Front", third);
    bindAction(*deep, "moveToFront:");
    auto* later = new QToolButton(&root);
    bindAction(*later, "moveToFront:");
    auto* other = new QPushButton(&root);
    bindAction(*other, "rotate90CW:");

    EXPECT_EQ(findButton(root, "moveToFront:"), deep);  // the earlier subtree wins
    EXPECT_EQ(findButton(root, "rotate90CW:"), other);
    EXPECT_EQ(findButton(root, "flipVertical:"), nullptr);
    EXPECT_EQ(findButton(*third, "moveToFront:"), deep);
    EXPECT_EQ(findButton(*deep, "moveToFront:"), nullptr);  // never the root
    (void)unbound;
}

// An icon theme that holds object-rotate-right only, for the length of a test.
class TestIconTheme {
public:
    // The current paths and name are read in the initializer list, before the body overwrites
    // them.
    TestIconTheme() : searchPaths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        const auto icons = dir_ / "palomir-test" / "16x16" / "actions";
        std::filesystem::create_directories(icons);
        // The temporary stream closes at the end of this statement, so the index is fully on disk
        // before the theme is switched on.
        std::ofstream(dir_ / "palomir-test" / "index.theme")
            << "[Icon Theme]\nName=palomir-test\nDirectories=16x16/actions\n\n"
               "[16x16/actions]\nSize=16\nType=Fixed\n";
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkGray);
        image.save(pathToQString(icons / "object-rotate-right.png"));
        QIcon::setThemeSearchPaths({pathToQString(dir_.path())});
        QIcon::setThemeName("palomir-test");
    }
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(name_);
    }

private:
    // Members are destroyed after the destructor body, so Qt's search paths no longer name this
    // directory by the time it goes.
    testing::TempDir dir_;
    QStringList searchPaths_;
    QString name_;
};

TEST(SetSymbolImage, TakesTheFirstThemeIconOrTheFallbackTitle) {
    TestIconTheme theme;
    // These two guard the setup: with one icon present and the other absent, the next call has to
    // pass over its first name.
    ASSERT_TRUE(QIcon::hasThemeIcon("object-rotate-right"));
    ASSERT_FALSE(QIcon::hasThemeIcon("object-rotate-left"));

    QPushButton rotate("Rotate");
    rotate.setToolTip("Rotate 90° clockwise");
    // The second name supplies the icon, so the title stays and the fallback goes unused; the
    // tooltip is also expected as the accessible description.
    setSymbolImage(rotate, {"rotate.left", "rotate.right"}, QString::fromUtf8("⟳"));
    EXPECT_EQ(rotate.icon().name(), "object-rotate-right");
    EXPECT_EQ(rotate.text(), "Rotate");
    EXPECT_EQ(rotate.accessibleDescription(), "Rotate 90° clockwise");

    QToolButton centre;
    centre.setIcon(QIcon());
    // Neither name resolves in this theme, so the fallback becomes the text and the button is
    // switched to show text only.
    setSymbolImage(centre, {"target", "scope"}, QString::fromUtf8("◎"));
    EXPECT_EQ(centre.text(), QString::fromUtf8("◎"));
    EXPECT_TRUE(centre.icon().isNull());
    EXPECT_EQ(centre.toolButtonStyle(), Qt::ToolButtonTextOnly);

    // Unmapped names never resolve, even where a theme might hold something like them.
    QPushButton nothing;
    setSymbolImage(nothing, {}, "↔");
    EXPECT_EQ(nothing.text(), "↔");

    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    QPushButton dressed(QIcon(pixmap), "Keep");
    // The cache key identifies an icon's contents. It must not change although "rotate.right"
    // would resolve here, which shows that a button already carrying an icon is left alone.
    const qint64 key = dressed.icon().cacheKey();
    setSymbolImage(dressed, {"rotate.right"}, "⟳");
    EXPECT_EQ(dressed.icon().cacheKey(), key);
    EXPECT_EQ(dressed.text(), "Keep");
}

}  // namespace
}  // namespace palomir
