// The image list beside the canvas: one row per placed image, the selection shared with the
// canvas, reordering by drag, file drops and the context menu.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "platform/ui/qt_text.h"
#include "printlayout/window/image_reorder.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "views/qimage_conversion.h"

namespace palomir {

// The list's rows as items: the drag data and the drops go to the controller.
class SheetLayoutViewController::QueueModel : public QStandardItemModel {
public:
    // The controller is also the QObject parent, so it owns the model and the reference in owner_
    // does not outlive it.
    QueueModel(SheetLayoutViewController& owner) : QStandardItemModel(&owner), owner_(owner) {}

    // Two kinds of drag are known here: rows of this list under their own type, and files as a URI
    // list.
    QStringList mimeTypes() const override { return {imageQueueRowMimeType, "text/uri-list"}; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // The invalid index stands for the list's empty area; letting it take drops allows a drop
        // below the last row. Only real rows can be dragged.
        Qt::ItemFlags f = QStandardItemModel::flags(index) | Qt::ItemIsDropEnabled;
        return index.isValid() ? f | Qt::ItemIsDragEnabled : f;
    }

    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        const auto& images = owner_.sheetView().document().images;
        QStringList ids;
        std::vector<int> rows;
        // Rows beyond the document's images are skipped, since the model and the document may
        // differ in length. Sorting then puts the ids in sheet order, whatever order the rows were
        // selected in.
        for (const QModelIndex& index : indexes)
            if (index.row() < static_cast<int>(images.size())) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        for (int row : rows) ids << toQString(images[static_cast<std::size_t>(row)].id.string());
        // Without data the view starts no drag.
        if (ids.isEmpty()) return nullptr;
        auto* mime = new QMimeData;
        // One id per line; acceptDrop splits on the same character, so both must change together.
        mime->setData(imageQueueRowMimeType, ids.join('\n').toUtf8());
        return mime;
    }

    bool canDropMimeData(const QMimeData* mime, Qt::DropAction, int, int, const QModelIndex&) const override {
        if (!mime) return false;
        // Files are accepted only if at least one passes the extension check in imageFileURLs, so
        // the drop indicator does not promise a drop that would add nothing.
        return mime->hasFormat(imageQueueRowMimeType) || !imageFileURLs(*mime).empty();
    }

    bool dropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int, const QModelIndex& parent) override {
        if (!mime || action == Qt::IgnoreAction) return false;
        // A drop onto a row counts as a drop above it.
        if (row < 0) row = parent.isValid() ? parent.row() : rowCount();
        owner_.acceptDrop(*mime, row, mime->hasFormat(imageQueueRowMimeType));
        // The controller has rebuilt the rows: the view must not remove the dragged ones.
        return false;
    }

private:
    SheetLayoutViewController& owner_;
};

void SheetLayoutViewController::buildImageQueue() {
    queueModel_ = new QueueModel(*this);
    // The model has to be set before the connections below: setModel gives the view a new
    // selection model, and connections to the earlier one would no longer hear anything.
    imageQueueTableView_->setModel(queueModel_);
    imageQueueTableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    imageQueueTableView_->setDragEnabled(true);
    imageQueueTableView_->setAcceptDrops(true);
    imageQueueTableView_->setDropIndicatorShown(true);
    imageQueueTableView_->setDragDropMode(QAbstractItemView::DragDrop);
    imageQueueTableView_->setDefaultDropAction(Qt::MoveAction);
    imageQueueTableView_->setUniformItemSizes(true);
    imageQueueTableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    imageQueueTableView_->installEventFilter(this);
    queueMenu_ = new QMenu(imageQueueTableView_);
    connect(imageQueueTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { queueSelectionDidChange(); });
    // The current row can move without the selection changing, and it decides the anchor, so both
    // signals lead to the same handler.
    connect(imageQueueTableView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { queueSelectionDidChange(); });
    connect(imageQueueTableView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showQueueContextMenu(position); });
}

void SheetLayoutViewController::configureImageQueue() { sheetView_->setAlliedKeyView(imageQueueTableView_); }

// Returns the image's row controller, creating it on first use. It is kept by image id, not by
// row, so it survives reordering and reloads until reloadImageQueue finds its image gone.
ImageSelectionTableViewRowViewController& SheetLayoutViewController::rowController(const Uuid& id) {
    auto& slot = rowControllers_[id];
    if (!slot) {
        slot = std::make_unique<ImageSelectionTableViewRowViewController>();
        slot->delegate = this;
    }
    return *slot;
}

// Fills the image's row controller from the document and places its view in the list. The model
// must already hold this row. The profile text is the image's own profile name, else the sheet's
// default marked "(sheet)", else the prompt to assign one.
void SheetLayoutViewController::installListRow(int row, const PlacedImage& image) {
    const SheetDocument& document = sheetView_->document();
    ImageSelectionTableViewRowViewController& controller = rowController(image.id);
    std::string profileText;
    if (image.profile)
        profileText = image.profile->name;
    else if (document.defaultProfile)
        profileText = document.defaultProfile->name + " (sheet)";
    controller.imageID = image.id;
    QWidget* view = controller.view();
    controller.fileNameLabel->setText(toQString(image.sourceURL.path().filename().string()));
    // A long name is cut by the row; the tooltip names the whole file and where it is.
    controller.fileNameLabel->setToolTip(toQString(image.sourceURL.path().string()));
    if (auto entry = cache_->lookup(image.sourceURL.path())) {
        const QImage picture = toQImage(entry->preview);
        controller.thumbnailImageView->setPixmap(
            QPixmap::fromImage(picture.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        // The controller is reused between reloads, so an old thumbnail must be cleared when the
        // cache has no entry.
        controller.thumbnailImageView->clear();
    }
    controller.assignProfileButton->setText(profileText.empty() ? QString::fromUtf8("Assign Profile\u2026")
                                                                : toQString(profileText + " \u25be"));
    controller.setAssignProfileHidden(rowProfileControlsHidden_);

    // The row's view lives in a holder the list owns, so that a reload can take it back.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    view->setParent(holder);
    layout->addWidget(view);
    // Changing a widget's parent hides it, so it has to be shown again.
    view->show();
    // The view takes ownership of the holder and deletes it when the row goes, along with anything
    // still inside it.
    imageQueueTableView_->setIndexWidget(queueModel_->index(row, 0), holder);
}

// Rebuilds all rows from the document in a fixed order: rescue the views that are still needed,
// drop the controllers of images that are gone, clear and refill the model, install the row
// widgets, then restore the selection from the sheet.
void SheetLayoutViewController::reloadImageQueue() {
    if (!viewLoaded_ || !imageQueueTableView_) return;
    const auto& images = sheetView_->document().images;
    std::set<Uuid> ids;
    for (const auto& image : images) ids.insert(image.id);
    for (auto it = rowControllers_.begin(); it != rowControllers_.end();) {
        if (ids.count(it->first)) {
            // Taken out of its holder before the list drops the holders.
            if (it->second->isViewLoaded()) it->second->view()->setParent(nullptr);
            ++it;
        } else {
            if (it->second->isViewLoaded()) delete it->second->view();
            it = rowControllers_.erase(it);
        }
    }
    // Clearing the model empties the list's selection; without the flag queueSelectionDidChange
    // would pass that on and deselect everything on the sheet. The former value is put back
    // afterwards, so a reload inside a running sync does not end that sync early.
    const bool wasSyncing = std::exchange(isSyncingSelection_, true);
    queueModel_->clear();
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto* item = new QStandardItem;
        item->setSizeHint(QSize(200, queueRowHeight));
        item->setEditable(false);
        queueModel_->appendRow(item);
    }
    for (std::size_t i = 0; i < images.size(); ++i) installListRow(static_cast<int>(i), images[i]);
    isSyncingSelection_ = wasSyncing;
    syncQueueSelectionFromSheet();
}

// Copies the sheet's selection and anchor into the list; queueSelectionDidChange goes the other
// way. Both share isSyncingSelection_ and return at once while it is set, so neither answers the
// change the other is making.
void SheetLayoutViewController::syncQueueSelectionFromSheet() {
    if (isSyncingSelection_ || !imageQueueTableView_) return;
    isSyncingSelection_ = true;
    QItemSelectionModel* selection = imageQueueTableView_->selectionModel();
    const auto& selected = sheetView_->selectedIDs();
    if (selected.empty()) {
        selection->clearSelection();
    } else {
        QItemSelection rows;
        const auto& images = sheetView_->document().images;
        std::optional<int> anchorRow;
        for (std::size_t i = 0; i < images.size(); ++i) {
            const QModelIndex index = queueModel_->index(static_cast<int>(i), 0);
            if (selected.count(images[i].id)) rows.select(index, index);
            if (!anchorRow && sheetView_->anchorID() && images[i].id == *sheetView_->anchorID())
                anchorRow = static_cast<int>(i);
        }
        // Replaces the list's selection in one step, so rows no longer selected on the sheet are
        // cleared too.
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
        if (anchorRow) {
            const QModelIndex index = queueModel_->index(*anchorRow, 0);
            // NoUpdate moves the current row to the anchor without altering the selection just
            // made.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            imageQueueTableView_->scrollTo(index);
        }
    }
    isSyncingSelection_ = false;
}

void SheetLayoutViewController::queueSelectionDidChange() {
    if (isSyncingSelection_ || !imageQueueTableView_) return;
    const auto& images = sheetView_->document().images;
    std::vector<int> rows;
    // Rows past the end of the document's images are left out, which keeps the indexing below
    // within range.
    for (const QModelIndex& index : imageQueueTableView_->selectionModel()->selectedRows())
        if (index.row() < static_cast<int>(images.size())) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    isSyncingSelection_ = true;
    std::optional<int> anchorRow;
    const int current = imageQueueTableView_->selectionModel()->currentIndex().row();
    // The current row becomes the anchor if it is selected, otherwise the lowest selected row in
    // the list does. With rows 1 and 4 selected and row 2 current, row 4 is the anchor. No current
    // row gives -1, which is never among the rows.
    if (std::find(rows.begin(), rows.end(), current) != rows.end())
        anchorRow = current;
    else if (!rows.empty())
        anchorRow = rows.back();
    std::set<Uuid> ids;
    for (int row : rows) ids.insert(images[static_cast<std::size_t>(row)].id);
    std::optional<Uuid> anchor;
    if (anchorRow) anchor = images[static_cast<std::size_t>(*anchorRow)].id;
    sheetView_->setSelection(ids, anchor);
    isSyncingSelection_ = false;
}

// Moves the images with these ids to the given row as one undo step. If reorderedImages returns
// nothing, the document stays as it is and the result is false.
bool SheetLayoutViewController::reorderImages(const std::vector<Uuid>& ids, int row) {
    auto reordered = reorderedImages(sheetView_->document().images, ids, row);
    if (!reordered) return false;
    sheetView_->replaceImages(std::move(*reordered), "Reorder Images");
    reloadImageQueue();
    refreshStatusLine();
    return true;
}

// Keeps the local files whose extension is in sheetImageExtensions, in the order given. Remote
// URLs and names without an extension are dropped.
std::vector<URL> SheetLayoutViewController::imageFileURLs(const QMimeData& mime) {
    std::vector<URL> urls;
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile()) continue;
        const std::filesystem::path path(url.toLocalFile().toStdString());
        std::string extension = path.extension().string();
        if (extension.empty()) continue;
        // The path's extension includes its dot, and the set is searched without it in lower case:
        // "scan.TIF" gives ".TIF", then "TIF", then "tif".
        extension.erase(0, 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (sheetImageExtensions().count(extension)) urls.push_back(URL::fileURL(path));
    }
    return urls;
}

// Handles both kinds of drop. Rows of this list are reordered to the given row, and lines that do
// not parse as ids are skipped. Files are added to the sheet, and the row plays no part.
bool SheetLayoutViewController::acceptDrop(const QMimeData& mime, int row, bool fromThisList) {
    if (fromThisList) {
        std::vector<Uuid> ids;
        for (const QByteArray& line : mime.data(imageQueueRowMimeType).split('\n'))
            if (auto id = Uuid::parse(line.trimmed().toStdString())) ids.push_back(*id);
        return reorderImages(ids, row);
    }
    const std::vector<URL> urls = imageFileURLs(mime);
    if (urls.empty()) return false;
    sheetView_->addImages(urls, true);
    return true;
}

// Refills the menu with copies of the canvas menu's entries, aimed at the list. It is cleared
// first, so a click outside the image rows leaves it empty and showQueueContextMenu does not open
// it.
void SheetLayoutViewController::updateQueueContextMenu(QMenu& menu, int clickedRow) {
    if (!imageQueueTableView_) return;
    menu.clear();
    const auto& images = sheetView_->document().images;
    if (clickedRow < 0 || clickedRow >= static_cast<int>(images.size())) return;
    const QModelIndex index = queueModel_->index(clickedRow, 0);
    // A click inside the selection keeps all of it; a click on another row selects that row alone.
    // The change reaches the sheet through queueSelectionDidChange before the canvas menu is built
    // for it.
    if (!imageQueueTableView_->selectionModel()->isSelected(index))
        imageQueueTableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    imageQueueTableView_->setFocus(Qt::PopupFocusReason);
    std::unique_ptr<QMenu> canvasMenu = sheetView_->makeContextMenu();
    for (QAction* action : canvasMenu->actions()) {
        if (action->isSeparator()) {
            menu.addSeparator();
            continue;
        }
        // The canvas menu and its actions go away when this method returns, so each entry is
        // copied by text and action name.
        QAction* copy = menu.addAction(action->text());
        const QVariant name = action->property("palomirActionName");
        copy->setProperty("palomirActionName", name);
        // Checked against the list, the same target the triggered action is sent to.
        copy->setEnabled(palomir::validateAction(name.toString().toStdString(), imageQueueTableView_));
        QPointer<SheetLayoutViewController> self(this);
        connect(copy, &QAction::triggered, this, [self, name, copy] {
            if (self) sendAction(name.toString().toStdString(), self->imageQueueTableView_, copy);
        });
    }
}

void SheetLayoutViewController::showQueueContextMenu(const QPoint& position) {
    const QModelIndex index = imageQueueTableView_->indexAt(position);
    // A position below the last row has no valid index and is passed on as -1.
    updateQueueContextMenu(*queueMenu_, index.isValid() ? index.row() : -1);
    if (!queueMenu_->isEmpty()) queueMenu_->popup(imageQueueTableView_->viewport()->mapToGlobal(position));
}

}  // namespace palomir
