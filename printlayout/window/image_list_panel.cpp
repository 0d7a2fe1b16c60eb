// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include "printlayout/window/image_list_panel.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>
#include <utility>

#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/responder_chain.h"
#include "printlayout/window/image_reorder.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "sheet/sheet_image_extensions.h"
#include "views/controls/symbol_image.h"
#include "views/qimage_conversion.h"

namespace palomir {

namespace {

// The ignored width lets the grid share the column evenly, so a long word cannot widen it. The
// button has a tooltip but no text until showActionSymbols runs.
QPushButton* toolButton(const char* tip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setToolTip(QString::fromUtf8(tip));
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// The list's rows as items: the drag data and the drops go to the panel.
class ImageListPanel::QueueModel : public QStandardItemModel {
public:
    // The panel is the model's QObject parent and frees it. Row i of the model stands for
    // images[i] of the sheet's document; the items themselves carry no image data.
    explicit QueueModel(ImageListPanel& owner, PrintLayoutPanelHost& window)
        : QStandardItemModel(&owner), owner_(owner), window_(window) {}

    QStringList mimeTypes() const override { return {imageQueueRowMimeType, "text/uri-list"}; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    // The invalid index also accepts drops, which lets the view take them between rows and in the
    // empty space below the last one. Only real rows can be dragged.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QStandardItemModel::flags(index) | Qt::ItemIsDropEnabled;
        return index.isValid() ? f | Qt::ItemIsDragEnabled : f;
    }

    // Writes the dragged rows' ids as UTF-8 text, one per line, in sheet order whatever order they
    // were selected in: rows 4 and 1 give the id of row 1, then that of row 4. A row past the end
    // of the document's images is left out. With no ids left the result is null, and the view then
    // starts no drag.
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        const auto& images = window_.sheetView().document().images;
        QStringList ids;
        std::vector<int> rows;
        for (const QModelIndex& index : indexes)
            if (index.row() < static_cast<int>(images.size())) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        for (int row : rows) ids << toQString(images[static_cast<std::size_t>(row)].id.string());
        if (ids.isEmpty()) return nullptr;
        auto* mime = new QMimeData;
        mime->setData(imageQueueRowMimeType, ids.join('\n').toUtf8());
        return mime;
    }

    // The position plays no part here. A file drop is accepted as soon as one of its files passes
    // imageFileURLs; acceptDrop later filters out the others.
    bool canDropMimeData(const QMimeData* mime, Qt::DropAction, int, int, const QModelIndex&) const override {
        if (!mime) return false;
        return mime->hasFormat(imageQueueRowMimeType) || !imageFileURLs(*mime).empty();
    }

    // Turns the view's drop position into an insertion row for acceptDrop. A drop onto row 2
    // arrives as row -1 with parent row 2 and becomes 2; a drop in the empty space of a five-row
    // list has no valid parent and becomes 5.
    bool dropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int, const QModelIndex& parent) override {
        if (!mime || action == Qt::IgnoreAction) return false;
        // A drop onto a row counts as a drop above it.
        if (row < 0) row = parent.isValid() ? parent.row() : rowCount();
        owner_.acceptDrop(*mime, row, mime->hasFormat(imageQueueRowMimeType));
        // The controller has rebuilt the rows: the view must not remove the dragged ones.
        return false;
    }

private:
    ImageListPanel& owner_;
    PrintLayoutPanelHost& window_;
};

// The order of the steps matters: buildActions adds to the column's layout, connectActions needs
// the buttons, and buildImageQueue needs the list view. None of them may ask the window for its
// canvas yet. The column belongs to `parent`, while the panel takes no QObject parent and must be
// freed by its creator.
ImageListPanel::ImageListPanel(PrintLayoutPanelHost& window, QObject& rowDelegate, QWidget* parent)
    : window_(window), rowDelegate_(rowDelegate) {
    column_ = new QWidget(parent);
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* listTitle = new QLabel(tr("Images"), column_);
    listTitle->setStyleSheet("font-weight: bold");
    layout->addWidget(listTitle);
    imageQueueTableView_ = new QListView(column_);
    imageQueueTableView_->setObjectName("imageQueueTableView");
    // The stretch of 1 gives the list all spare height; the buttons below keep theirs.
    layout->addWidget(imageQueueTableView_, 1);
    buildActions(column_);
    column_->setMinimumWidth(220);
    connectActions();
    buildImageQueue();
}

// Named buttons in three rows: the selection's commands, centring, and export with Reload.
void ImageListPanel::buildActions(QWidget* column) {
    auto* actions = new QGridLayout;
    actions->setSpacing(2);
    rotateButton_ = toolButton("Rotate 90\u00b0 Clockwise", column);
    duplicateButton_ = toolButton("Duplicate", column);
    deleteButton_ = toolButton("Delete", column);
    centerButton_ = toolButton("Center in Printable Area", column);
    centerHorizontalButton_ = toolButton("Center Horizontally", column);
    centerVerticalButton_ = toolButton("Center Vertically", column);
    exportTileButton_ = toolButton("Export Tile\u2026", column);
    QPushButton* const rows[2][3] = {{rotateButton_, duplicateButton_, deleteButton_},
                                     {centerButton_, centerHorizontalButton_, centerVerticalButton_}};
    for (int row = 0; row < 2; ++row)
        for (int cell = 0; cell < 3; ++cell) actions->addWidget(rows[row][cell], row, cell);
    // Spans two of the three columns, which leaves the third cell of this row for Reload.
    actions->addWidget(exportTileButton_, 2, 0, 1, 2);
    // "Reload Images" in full would be cut in its third of the row; the tip names it.
    reloadImagesButton_ = new QPushButton(tr("Reload"), column);
    reloadImagesButton_->setAccessibleName(tr("Reload Images"));
    reloadImagesButton_->setToolTip(tr("Reload Images: read every image of the sheet again from its file"));
    reloadImagesButton_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    actions->addWidget(reloadImagesButton_, 2, 2);
    // The cast relies on the constructor having given the column a QVBoxLayout before this call.
    static_cast<QVBoxLayout*>(column->layout())->addLayout(actions);
}

void ImageListPanel::connectActions() {
    // The canvas is built after the list: each button asks the window for it when pressed.
    const std::pair<QPushButton*, void (*)(SheetView&)> commands[] = {
        {rotateButton_, [](SheetView& canvas) { canvas.rotateSelected(); }},
        {centerButton_, [](SheetView& canvas) { canvas.centerSelected(true, true); }},
        {centerHorizontalButton_, [](SheetView& canvas) { canvas.centerSelected(true, false); }},
        {centerVerticalButton_, [](SheetView& canvas) { canvas.centerSelected(false, true); }},
        {duplicateButton_, [](SheetView& canvas) { canvas.duplicateSelected(); }},
        {deleteButton_, [](SheetView& canvas) { canvas.deleteSelection(); }}};
    // The function pointer is copied into the lambda because the local array is gone by the time a
    // button is pressed.
    for (const auto& [button, command] : commands)
        connect(button, &QPushButton::clicked, this, [this, command = command] { command(window_.sheetView()); });
    connect(exportTileButton_, &QPushButton::clicked, this, [this] { window_.exportSelectedTile(); });
    // A press forces the reload, so files that the cache does not regard as stale are read again
    // too.
    connect(reloadImagesButton_, &QPushButton::clicked, this, [this] { reloadSourceImages(true); });
}

void ImageListPanel::showActionSymbols() {
    // A symbol and a word: the symbol is the theme's icon when it has one, else a glyph.
    const std::tuple<QPushButton*, std::vector<std::string>, const char*, const char*> symbols[] = {
        {rotateButton_, {"rotate.right", "arrow.clockwise"}, "\u27f3", "Rotate"},
        {centerButton_, {"target", "scope", "smallcircle.fill.circle"}, "\u25ce", "Center"},
        {centerHorizontalButton_, {"align.horizontal.center", "arrow.left.and.right"}, "\u2194", "Center H"},
        {centerVerticalButton_, {"align.vertical.center", "arrow.up.and.down"}, "\u2195", "Center V"},
        // The usual fonts have no U+29C9 (two joined squares); a squared plus stands in.
        {duplicateButton_, {"plus.square.on.square"}, "\u229e", "Duplicate"},
        {deleteButton_, {"minus"}, "\u2212", "Delete"},
        {exportTileButton_, {}, "\u21e5", "Export Tile\u2026"}};
    for (const auto& [button, candidates, glyph, word] : symbols) {
        const QString name = tr(word);
        setSymbolImage(*button, candidates, QString::fromUtf8(glyph) + QChar(' ') + name);
        // Once an icon is set the word stands alone, or the button would show both the icon and
        // the glyph.
        if (!button->icon().isNull()) button->setText(name);
    }
}

// Reload is left out on purpose: it acts on the whole sheet, so setImageActionsEnabled must not
// disable it when nothing is selected.
std::vector<QAbstractButton*> ImageListPanel::imageActionButtons() const {
    return {duplicateButton_, deleteButton_,           exportTileButton_,    rotateButton_,
            centerButton_,    centerHorizontalButton_, centerVerticalButton_};
}

void ImageListPanel::setImageActionsEnabled(bool enabled) {
    for (QAbstractButton* button : imageActionButtons()) button->setEnabled(enabled);
}

// The flag is kept as well as applied, because installListRow reads it for rows that are built or
// rebuilt later.
void ImageListPanel::setRowProfileControlsHidden(bool hidden) {
    rowProfileControlsHidden_ = hidden;
    for (auto& [id, row] : rowControllers_) row->setAssignProfileHidden(hidden);
}

// Returning true ends the event, so a key the canvas has handled does not also move the list's
// selection. A key it declines goes on to the list's own navigation. The canvas is asked only for
// key presses of the list, since the tests before it fail for anything else.
bool ImageListPanel::eventFilter(QObject* watched, QEvent* event) {
    // Keys of the focused list go to the canvas first.
    if (watched == imageQueueTableView_ && event->type() == QEvent::KeyPress &&
        window_.sheetView().handleKeyDown(*static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

// The model is set before the selection signals are connected, because setModel gives the view a
// new selection model and connections to the old one would be lost.
void ImageListPanel::buildImageQueue() {
    queueModel_ = new QueueModel(*this, window_);
    imageQueueTableView_->setModel(queueModel_);
    imageQueueTableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    imageQueueTableView_->setDragEnabled(true);
    imageQueueTableView_->setAcceptDrops(true);
    imageQueueTableView_->setDropIndicatorShown(true);
    imageQueueTableView_->setDragDropMode(QAbstractItemView::DragDrop);
    imageQueueTableView_->setDefaultDropAction(Qt::MoveAction);
    // The view may measure one item and use its size for the rest. This holds because
    // reloadImageQueue gives each item the same size hint; rows of differing heights would need it
    // off.
    imageQueueTableView_->setUniformItemSizes(true);
    imageQueueTableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    imageQueueTableView_->installEventFilter(this);
    // One menu serves each opening; updateQueueContextMenu clears and refills it.
    queueMenu_ = new QMenu(imageQueueTableView_);
    connect(imageQueueTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { queueSelectionDidChange(); });
    // The current row can move while the selected rows stay the same, and it decides the anchor,
    // so this signal is needed beside selectionChanged.
    connect(imageQueueTableView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { queueSelectionDidChange(); });
    connect(imageQueueTableView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showQueueContextMenu(position); });
}

void ImageListPanel::configureImageQueue() { window_.sheetView().setAlliedKeyView(imageQueueTableView_); }

// Creates the controller on first request and then returns the same one for that id, so it
// survives reorders and list rebuilds. The reference stays good until reloadImageQueue erases the
// id. The delegate is a plain pointer, so the row delegate must outlive the panel's use of it.
ImageSelectionTableViewRowViewController& ImageListPanel::rowController(const Uuid& id) {
    auto& slot = rowControllers_[id];
    if (!slot) {
        slot = std::make_unique<ImageSelectionTableViewRowViewController>();
        slot->delegate = &rowDelegate_;
    }
    return *slot;
}

// Fills the image's controller and puts its view into the list. The row must already exist in the
// model, as the widget is attached to its index.
void ImageListPanel::installListRow(int row, const PlacedImage& image) {
    const SheetDocument& document = window_.sheetView().document();
    ImageSelectionTableViewRowViewController& controller = rowController(image.id);
    // The image's own profile wins over the sheet's default, which is marked as such: a default
    // called "Gray" shows as "Gray (sheet)". With neither, the text stays empty and the button
    // offers to assign one.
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
    if (auto entry = window_.cache()->lookup(image.sourceURL.path())) {
        const QImage picture = toQImage(entry->preview);
        // Fits the preview into 40 by 40 and keeps its proportions: 320 by 200 becomes 40 by 25.
        controller.thumbnailImageView->setPixmap(
            QPixmap::fromImage(picture.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        // Controllers are reused across rebuilds, so without this a row could keep showing a
        // picture that the cache no longer has.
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
    view->show();
    // The view takes ownership of the holder and drops it when the model is cleared.
    imageQueueTableView_->setIndexWidget(queueModel_->index(row, 0), holder);
}

// Rebuilds the rows in three steps: rescue the views of images still on the sheet, drop the
// controllers of those that are gone, then clear the model and fill it again. Does nothing until
// the window's view is loaded.
void ImageListPanel::reloadImageQueue() {
    if (!window_.isViewLoaded() || !imageQueueTableView_) return;
    const auto& images = window_.sheetView().document().images;
    std::set<Uuid> ids;
    for (const auto& image : images) ids.insert(image.id);
    for (auto it = rowControllers_.begin(); it != rowControllers_.end();) {
        if (ids.count(it->first)) {
            // Taken out of its holder before the list drops the holders.
            if (it->second->isViewLoaded()) it->second->view()->setParent(nullptr);
            ++it;
        } else {
            // Deleting the view also takes it out of its holder, so the holder does not delete it
            // a second time.
            if (it->second->isViewLoaded()) delete it->second->view();
            // erase returns the next entry, which is why this branch does not advance the iterator
            // itself.
            it = rowControllers_.erase(it);
        }
    }
    // Clearing the model empties the list's selection; without the flag that would be passed on
    // and deselect everything on the canvas. The earlier value is restored afterwards, so a call
    // made during another sync leaves that one's guard in place.
    const bool wasSyncing = std::exchange(isSyncingSelection_, true);
    queueModel_->clear();
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto* item = new QStandardItem;
        // An index widget does not affect the size of its row, so the hint is what gives the row
        // its height.
        item->setSizeHint(QSize(200, queueRowHeight));
        item->setEditable(false);
        queueModel_->appendRow(item);
    }
    for (std::size_t i = 0; i < images.size(); ++i) installListRow(static_cast<int>(i), images[i]);
    isSyncingSelection_ = wasSyncing;
    // The rebuilt list starts with nothing selected; this brings back the canvas's selection by
    // id, even when the rows have moved.
    syncQueueSelectionFromSheet();
}

// Carries the selection from canvas to list; queueSelectionDidChange goes the other way. Both hold
// isSyncingSelection_ while they work and return at once when it is set, so that a change does not
// echo back and forth.
void ImageListPanel::syncQueueSelectionFromSheet() {
    if (isSyncingSelection_ || !imageQueueTableView_) return;
    isSyncingSelection_ = true;
    QItemSelectionModel* selection = imageQueueTableView_->selectionModel();
    const auto& selected = window_.sheetView().selectedIDs();
    if (selected.empty()) {
        // This leaves the current row where it is, so keyboard navigation continues from there.
        selection->clearSelection();
    } else {
        QItemSelection rows;
        const auto& images = window_.sheetView().document().images;
        std::optional<int> anchorRow;
        for (std::size_t i = 0; i < images.size(); ++i) {
            const QModelIndex index = queueModel_->index(static_cast<int>(i), 0);
            if (selected.count(images[i].id)) rows.select(index, index);
            if (!anchorRow && window_.sheetView().anchorID() && images[i].id == *window_.sheetView().anchorID())
                anchorRow = static_cast<int>(i);
        }
        // Replaces the old selection in one step, which also deselects rows that the canvas no
        // longer has selected.
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
        if (anchorRow) {
            const QModelIndex index = queueModel_->index(*anchorRow, 0);
            // NoUpdate moves only the current row. A selecting flag here could reduce a selection
            // of several rows to the anchor.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            imageQueueTableView_->scrollTo(index);
        }
    }
    isSyncingSelection_ = false;
}

// Carries the list's selection to the canvas as image ids plus one anchor. The current row is the
// anchor when it is selected, else the last selected row. With rows 1, 3 and 4 selected, current
// row 3 gives anchor 3, while current row 2, just deselected, gives 4. An empty selection is
// passed on with no anchor.
void ImageListPanel::queueSelectionDidChange() {
    if (isSyncingSelection_ || !imageQueueTableView_) return;
    const auto& images = window_.sheetView().document().images;
    std::vector<int> rows;
    for (const QModelIndex& index : imageQueueTableView_->selectionModel()->selectedRows())
        if (index.row() < static_cast<int>(images.size())) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    isSyncingSelection_ = true;
    std::optional<int> anchorRow;
    // Without a current index this is -1, which matches no selected row.
    const int current = imageQueueTableView_->selectionModel()->currentIndex().row();
    if (std::find(rows.begin(), rows.end(), current) != rows.end())
        anchorRow = current;
    else if (!rows.empty())
        anchorRow = rows.back();
    std::set<Uuid> ids;
    for (int row : rows) ids.insert(images[static_cast<std::size_t>(row)].id);
    std::optional<Uuid> anchor;
    if (anchorRow) anchor = images[static_cast<std::size_t>(*anchorRow)].id;
    window_.sheetView().setSelection(ids, anchor);
    isSyncingSelection_ = false;
}

// Computes the new order first and leaves the document alone if none of the ids is on the sheet,
// the one case that returns false. The list is rebuilt after the replacement because its rows are
// matched to images by position.
bool ImageListPanel::reorderImages(const std::vector<Uuid>& ids, int row) {
    auto reordered = reorderedImages(window_.sheetView().document().images, ids, row);
    if (!reordered) return false;
    window_.sheetView().replaceImages(std::move(*reordered), "Reorder Images");
    reloadImageQueue();
    window_.refreshStatusLine();
    return true;
}

// Judges files by extension alone and does not open them. "scan.TIF" is looked up as "tif"; remote
// URLs and names without an extension are skipped. A file listed twice is returned twice.
std::vector<URL> ImageListPanel::imageFileURLs(const QMimeData& mime) {
    std::vector<URL> urls;
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile()) continue;
        const std::filesystem::path path(url.toLocalFile().toStdString());
        std::string extension = path.extension().string();
        if (extension.empty()) continue;
        extension.erase(0, 1);
        // The unsigned char parameter matters: tolower is undefined for negative values, which
        // bytes outside ASCII can have where char is signed.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (sheetImageExtensions().count(extension)) urls.push_back(URL::fileURL(path));
    }
    return urls;
}

// Handles both kinds of drop. For rows of this list it reads back the lines written by mimeData,
// skipping those that do not parse as an id. For files `row` is not used, so the drop position
// does not decide where they go.
bool ImageListPanel::acceptDrop(const QMimeData& mime, int row, bool fromThisList) {
    if (fromThisList) {
        std::vector<Uuid> ids;
        for (const QByteArray& line : mime.data(imageQueueRowMimeType).split('\n'))
            if (auto id = Uuid::parse(line.trimmed().toStdString())) ids.push_back(*id);
        return reorderImages(ids, row);
    }
    const std::vector<URL> urls = imageFileURLs(mime);
    if (urls.empty()) return false;
    window_.sheetView().addImages(urls, true);
    return true;
}

void ImageListPanel::updateQueueContextMenu(QMenu& menu, int clickedRow) {
    if (!imageQueueTableView_) return;
    menu.clear();
    const auto& images = window_.sheetView().document().images;
    // Leaves the menu empty, which showQueueContextMenu takes as the sign not to open it.
    if (clickedRow < 0 || clickedRow >= static_cast<int>(images.size())) return;
    const QModelIndex index = queueModel_->index(clickedRow, 0);
    // A click inside the selection keeps all of it, so a command can act on several images. A
    // click outside selects that row alone, and the selection signals pass this to the canvas
    // before its menu is built below.
    if (!imageQueueTableView_->selectionModel()->isSelected(index))
        imageQueueTableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    imageQueueTableView_->setFocus(Qt::PopupFocusReason);
    std::unique_ptr<QMenu> canvasMenu = window_.sheetView().makeContextMenu();
    for (QAction* action : canvasMenu->actions()) {
        if (action->isSeparator()) {
            menu.addSeparator();
            continue;
        }
        // The canvas's menu lives only until this function returns, so its actions are copied
        // rather than shared. The action name, captured by value, is what the copy sends along the
        // responder chain when triggered, starting at the list.
        QAction* copy = menu.addAction(action->text());
        const QVariant name = action->property("palomirActionName");
        copy->setProperty("palomirActionName", name);
        copy->setEnabled(palomir::validateAction(name.toString().toStdString(), imageQueueTableView_));
        QPointer<ImageListPanel> self(this);
        connect(copy, &QAction::triggered, this, [self, name, copy] {
            if (self) sendAction(name.toString().toStdString(), self->imageQueueTableView_, copy);
        });
    }
}

// The position is in viewport coordinates, as indexAt expects, and is mapped from the viewport for
// the popup. A click on no row passes -1.
void ImageListPanel::showQueueContextMenu(const QPoint& position) {
    const QModelIndex index = imageQueueTableView_->indexAt(position);
    updateQueueContextMenu(*queueMenu_, index.isValid() ? index.row() : -1);
    if (!queueMenu_->isEmpty()) queueMenu_->popup(imageQueueTableView_->viewport()->mapToGlobal(position));
}

// Collects the source paths, narrows them to stale ones unless forced, and leaves the decoding to
// the cache. The completion then refreshes canvas, rows and status line.
void ImageListPanel::reloadSourceImages(bool force) {
    std::vector<std::filesystem::path> paths;
    std::set<std::string> seen;
    for (const PlacedImage& image : window_.sheetView().document().images) {
        std::filesystem::path path = image.sourceURL.path();
        // A file placed several times is read once: a, a, b, a gives a, b. Paths are compared as
        // text, so two spellings of one file count as two.
        if (seen.insert(path.native()).second) paths.push_back(std::move(path));
    }
    if (!force) paths = window_.cache()->staleURLs(paths);
    if (paths.empty()) return;
    // The panel may be gone when the decoding ends; the guarded pointer lets the completion notice
    // this and stop.
    QPointer<ImageListPanel> self(this);
    window_.cache()->reload(paths, [self, paths](SourceImageCache::Entries entries) {
        if (!self) return;
        SheetView& canvas = self->window_.sheetView();
        canvas.invalidatePreviews();
        canvas.setNeedsDisplay();
        self->reloadImageQueue();
        std::vector<std::string> names;
        // Walking the requested paths rather than the entries keeps the names in sheet order. A
        // path without an entry goes unnamed, and if none came back the status line stays as it
        // was.
        for (const auto& path : paths)
            if (entries.count(path.native())) names.push_back(path.filename().string());
        if (names.empty()) return;
        self->window_.showStatusText(names.size() == 1 ? "Reloaded changed image: " + names[0]
                                                       : "Reloaded " + std::to_string(names.size()) +
                                                             " changed images: " + joinedText(names, ", "));
    });
}

}  // namespace palomir
