/*
 * Sends drag events to the window of a shown QorDropView and checks the verdict, the highlight and
 * what reaches the delegate. localFiles builds the drag data, Drag plays the events and keeps the
 * answers, and two delegates record the files they are given. A Drag holds only references, so its
 * view and data must outlive it. enterAndMove has to come before drop, because the verdict a drop
 * relies on is made at entry.
 */
#include "views/controls/qor_drop_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <memory>

namespace palomir {
namespace {

using Paths = std::vector<std::filesystem::path>;

std::unique_ptr<QMimeData> localFiles(const std::vector<QString>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// Takes single files only, as the quad tools do.
struct SingleFileDelegate : QorDropViewDelegate {
    Paths received;
    void dropView(QorDropView&, const std::filesystem::path& file) override { received.push_back(file); }
};

// Keeps lists apart from single files, so a test can tell which overload was called. The using
// declaration keeps the single-file overload visible by name, which the override below would
// otherwise hide.
struct EveryDropDelegate : SingleFileDelegate {
    std::vector<Paths> lists;
    using SingleFileDelegate::dropView;
    void dropView(QorDropView&, const Paths& files) override { lists.push_back(files); }
};

// A drop view filling a shown window; the drag goes to the window as the window system
// delivers it: entry, a move, then a drop or a leave.
struct Drag {
    QorDropView& view;
    const QMimeData& data;
    bool entered = false;
    bool moved = false;
    // windowHandle() is null until the widget has a native window, so the view is shown first.
    // Later drags over the same view find it visible and reuse the window.
    QWindow* window() {
        if (!view.isVisible()) {
            view.resize(120, 80);
            view.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        }
        return view.windowHandle();
    }
    void enterAndMove() {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window(), &enter);
        // The drag offers copy and move; it counts as entered only when the view accepts it as a
        // copy.
        entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window(), &move);
        moved = move.isAccepted() && move.dropAction() == Qt::CopyAction;
    }
    bool drop() {
        QDropEvent event(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window(), &event);
        return event.isAccepted();
    }
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(window(), &event);
    }
};

TEST(QorDropView, AcceptsOnlyLocalFilesOfItsExtensions) {
    struct Case {
        std::vector<QString> files;
        bool accepted;
    };
    // The extension is compared without regard to case, and one wrong file refuses the whole drag.
    // "/tmp/quad" has no extension although its name matches one, and "a.quad.txt" counts as txt.
    const Case cases[] = {
        {{"/tmp/A.QUAD"}, true}, {{"/tmp/a.quad", "/tmp/b.quad"}, true}, {{"/tmp/a.quad", "/tmp/b.txt"}, false},
        {{"/tmp/quad"}, false},  {{"/tmp/a.quad.txt"}, false},
    };
    for (const Case& c : cases) {
        QorDropView view;
        view.acceptedFileExtensions = {"quad"};
        const auto data = localFiles(c.files);
        Drag drag{view, *data};
        drag.enterAndMove();
        EXPECT_EQ(drag.entered, c.accepted) << c.files.front().toStdString();
        EXPECT_EQ(drag.moved, c.accepted);
        EXPECT_EQ(view.fileTypeIsOk, c.accepted);
    }

    QMimeData link;
    link.setUrls({QUrl("https://example.org/a.quad")});
    QMimeData mixed;
    // One web link among local files is enough to empty the whole list.
    mixed.setUrls({QUrl::fromLocalFile("/tmp/a.quad"), QUrl("https://example.org/b.quad")});
    QMimeData text;
    text.setText("/tmp/a.quad");
    for (const QMimeData* data : {&link, &mixed, &text}) {
        EXPECT_TRUE(QorDropView::droppedFileURLs(*data).empty());
        QorDropView view;
        Drag drag{view, *data};
        drag.enterAndMove();
        EXPECT_FALSE(drag.entered);
        EXPECT_FALSE(view.fileTypeIsOk);
        // An empty list answers false, unlike a refused list of files, which answers true.
        EXPECT_FALSE(view.performDragOperation(*data));
    }
    QorDropView none;
    none.acceptedFileExtensions.clear();
    EXPECT_FALSE(none.acceptsFiles({"a.quad"}));
    const QorDropView defaults;
    EXPECT_TRUE(defaults.acceptDrops());
    EXPECT_TRUE(defaults.acceptsFiles({"a.plmc", "b.TI3", "c.csv"}));
}

TEST(QorDropView, HandsAcceptedFilesToTheDelegate) {
    QorDropView view;
    SingleFileDelegate single;
    view.delegate = &single;
    const auto one = localFiles({"/tmp/One.quad"});
    Drag drag{view, *one};
    drag.enterAndMove();
    EXPECT_TRUE(view.highlight);
    EXPECT_TRUE(drag.drop());
    EXPECT_FALSE(view.highlight);
    // The path arrives with its capital letter, so the case-blind comparison does not alter what
    // is handed over.
    EXPECT_EQ(single.received, Paths{"/tmp/One.quad"});

    // Three files reach only the list method, which this delegate leaves doing nothing.
    const auto three = localFiles({"/tmp/a.quad", "/tmp/b.txt", "/tmp/c.csv"});
    Drag many{view, *three};
    many.enterAndMove();
    EXPECT_TRUE(many.drop());
    // Still the one file from the first drop.
    EXPECT_EQ(single.received.size(), 1u);

    EveryDropDelegate every;
    view.delegate = &every;
    many.enterAndMove();
    EXPECT_TRUE(many.drop());
    EXPECT_EQ(every.lists, (std::vector<Paths>{{"/tmp/a.quad", "/tmp/b.txt", "/tmp/c.csv"}}));
    // A list is not also handed over file by file.
    EXPECT_TRUE(every.received.empty());

    // Without a delegate the drag is still answered and the drop handled.
    view.delegate = nullptr;
    many.enterAndMove();
    EXPECT_TRUE(many.entered);
    EXPECT_TRUE(many.drop());

    // A refused list: the drop answers true and calls nothing.
    view.delegate = &every;
    view.acceptedFileExtensions = {"tif"};
    many.enterAndMove();
    EXPECT_FALSE(many.entered);
    // The highlight follows the drag, not the verdict, so a refused drag shows it too.
    EXPECT_TRUE(view.highlight);
    EXPECT_TRUE(view.performDragOperation(*three));
    // The one list is from the earlier accepted drop.
    EXPECT_EQ(every.lists.size(), 1u);
    many.leave();
    EXPECT_FALSE(view.highlight);
}

}  // namespace
}  // namespace palomir
