#pragma once

// The print layout's image list, the column left of the canvas: one row per placed image
// with the selection shared with the canvas, reordering by drag, image files dropped on it,
// its context menu (the canvas's menu for the clicked row), the selection's seven commands
// under it and Reload, which reads every image of the sheet again from its file.

#include <QObject>
#include <map>
#include <memory>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/foundation/uuid.h"
#include "views/sheet/image_selection_table_view_row_view_controller.h"

class QAbstractButton;
class QListView;
class QMenu;
class QMimeData;
class QPoint;
class QPushButton;
class QWidget;

namespace palomir {

class PrintLayoutPanelHost;
struct PlacedImage;

// The image list's own drag format: a dragged row's image id as UUID text.
inline constexpr const char* imageQueueRowMimeType = "com.hollowmere.plm.imagequeue.row";

class ImageListPanel : public QObject {
public:
    // The column, a child of `parent`; the rows report their buttons to `rowDelegate`, an
    // object that implements ImageSelectionRowDelegate.
    ImageListPanel(PrintLayoutPanelHost& window, QObject& rowDelegate, QWidget* parent);
    QWidget* column() const { return column_; }
    // Once the canvas is set up: the list's keys go to the canvas first.
    void configureImageQueue();

    // The rows rebuilt from the sheet; the list's selection follows the canvas's.
    void reloadImageQueue();
    void syncQueueSelectionFromSheet();
    ImageSelectionTableViewRowViewController& rowController(const Uuid& id);
    const std::map<Uuid, std::unique_ptr<ImageSelectionTableViewRowViewController>>& rowControllers() const {
        return rowControllers_;
    }
    void setRowProfileControlsHidden(bool hidden);
    bool rowProfileControlsHidden() const { return rowProfileControlsHidden_; }

    // The rows `ids` moved before `row`, as one undo step; false when nothing moved.
    bool reorderImages(const std::vector<Uuid>& ids, int row);
    // The dropped files the sheet takes as images.
    static std::vector<URL> imageFileURLs(const QMimeData& mime);
    // A drop on the list: rows of this list reorder (onto a row counts as above it), image
    // files are added; false when refused.
    bool acceptDrop(const QMimeData& mime, int row, bool fromThisList);
    // The list's context menu for a click at `row` (-1: below the last row), filled as it opens.
    void updateQueueContextMenu(QMenu& menu, int clickedRow);
    QMenu* queueContextMenu() const { return queueMenu_; }

    // Changed source files decoded again on the cache's queue (all of them with `force`); the
    // status line names those that came back.
    void reloadSourceImages(bool force);

    // The selection's commands: enabled while the canvas has an anchor image.
    void setImageActionsEnabled(bool enabled);
    std::vector<QAbstractButton*> imageActionButtons() const;
    QListView* imageQueueTableView() const { return imageQueueTableView_; }
    QPushButton* reloadImagesButton() const { return reloadImagesButton_; }
    // The buttons' symbols, once the window's theme is known.
    void showActionSymbols();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class QueueModel;

    void buildActions(QWidget* column);
    void buildImageQueue();
    void connectActions();
    void queueSelectionDidChange();
    void showQueueContextMenu(const QPoint& position);
    void installListRow(int row, const PlacedImage& image);

    PrintLayoutPanelHost& window_;
    QObject& rowDelegate_;
    QWidget* column_ = nullptr;
    QListView* imageQueueTableView_ = nullptr;
    QueueModel* queueModel_ = nullptr;
    QMenu* queueMenu_ = nullptr;
    QPushButton* rotateButton_ = nullptr;
    QPushButton* duplicateButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* centerButton_ = nullptr;
    QPushButton* centerHorizontalButton_ = nullptr;
    QPushButton* centerVerticalButton_ = nullptr;
    QPushButton* exportTileButton_ = nullptr;
    QPushButton* reloadImagesButton_ = nullptr;
    std::map<Uuid, std::unique_ptr<ImageSelectionTableViewRowViewController>> rowControllers_;
    bool isSyncingSelection_ = false;
    bool rowProfileControlsHidden_ = false;
    static constexpr int queueRowHeight = 56;
};

}  // namespace palomir
