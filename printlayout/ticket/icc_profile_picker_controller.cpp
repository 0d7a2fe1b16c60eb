/*
 * Lets the user search a list of profiles and choose one, and hands the outcome to a completion.
 * Each edit of the search text recomputes filtered_, the indices into all_ that the list model
 * reads directly from the picker, and then resets the model. Choose, a double click, Cancel and
 * Escape lead to finish(), which closes the dialog, runs the completion and schedules the picker's
 * deletion. present() has to come before that: it stores the completion and registers the picker
 * as the shown one, and finish() reports and deletes on the strength of these.
 */
#include "printlayout/ticket/icc_profile_picker_controller.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/ui/system_colors.h"

namespace palomir {

namespace {

// Does not own the picker. Set by present() and cleared by finish(), or by the destructor when the
// parent window deletes the picker before it has finished.
ICCProfilePickerController* shownPicker = nullptr;

constexpr int rowHeight = 32;

QString folderOf(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).parent_path().string());
}

QFont pointFont(const QFont& base, qreal points) {
    QFont font = base;
    font.setPointSizeF(points);
    return font;
}

}  // namespace

// Holds no rows of its own: as a nested class it reads the picker's private all_ and filtered_, so
// it has to be reset after each change to filtered_.
class ICCProfilePickerController::ProfileListModel : public QAbstractListModel {
public:
    // Owned by the picker: a view never owns the model it shows.
    explicit ProfileListModel(ICCProfilePickerController& picker) : QAbstractListModel(&picker), picker_(picker) {}
    // By now filtered_ already has its new contents. The reset makes the view read the rows again
    // and drop its selection, which applyFilter() then restores.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // The list is flat, so a valid parent, which is a row, has no children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(picker_.filtered_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= picker_.filtered_.size())
            return {};
        // Two steps from row to profile: with filtered_ holding {2, 5}, row 1 shows all_[5].
        const ICCProfileInfo& profile = picker_.all_[picker_.filtered_[static_cast<size_t>(index.row())]];
        switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(profile.name);
        case Qt::ToolTipRole: return QString::fromStdString(profile.path);
        case folderRole: return folderOf(profile.path);
        default: return {};
        }
    }

private:
    const ICCProfilePickerController& picker_;
};

// One row: the name, cut at its end, over its folder, cut at its start in small secondary
// text, so the distinguishing tail of a long path stays visible.
class ICCProfilePickerController::ProfileRowView : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // With the text emptied, the style draws only the row's background and selection;
        // otherwise the name would appear a second time beneath the one drawn below.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const QRect row = opt.rect.adjusted(4, 2, -4, 0);
        const QFont nameFont = opt.font;
        const QFont pathFont = pointFont(opt.font, 10);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics pathMetrics(pathFont);
        // The view uses the same painter for other rows, so the font and pen set here must be
        // undone.
        painter->save();
        painter->setFont(nameFont);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect nameRect(row.left(), row.top(), row.width(), nameMetrics.height());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, row.width()));
        painter->setFont(pathFont);
        painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : SystemColors::secondaryLabel());
        // QRect::bottom() is top plus height minus 1, so the added 1 puts the folder directly
        // under the name: a name at 2 with height 15 ends at 16, and the folder starts at 17.
        const QRect pathRect(row.left(), nameRect.bottom() + 1, row.width(), pathMetrics.height());
        painter->drawText(pathRect, Qt::AlignLeft | Qt::AlignVCenter,
                          pathMetrics.elidedText(index.data(folderRole).toString(), Qt::ElideLeft, row.width()));
        painter->restore();
    }
    // The fixed height is what makes the view's uniform item sizes valid.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
    }
};

ICCProfilePickerController::ICCProfilePickerController(std::vector<ICCProfileInfo> profiles,
                                                       std::optional<std::string> selectedPath,
                                                       const std::string& printerName, QWidget* parent)
    : QDialog(parent), all_(std::move(profiles)), selectedPath_(std::move(selectedPath)) {
    // keys_[i] belongs to all_[i], so an index returned by filterKeys() addresses either list.
    // Reordering or changing one without the other would show the wrong profiles.
    keys_.reserve(all_.size());
    for (const auto& profile : all_) keys_.push_back(ICCProfileCatalog::profileKey(profile));
    filtered_.resize(all_.size());
    for (size_t i = 0; i < all_.size(); ++i) filtered_[i] = i;
    // The order matters: prefillSearch() writes to the search field, and applyFilter() needs the
    // model, table, label and button as well as the pre-filled text.
    buildInterface();
    prefillSearch(printerName);
    applyFilter();
}

ICCProfilePickerController::~ICCProfilePickerController() {
    if (shownPicker == this) shownPicker = nullptr;
}

void ICCProfilePickerController::buildInterface() {
    // A title bar without close, minimise or zoom: Choose and Cancel are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Choose an ICC Profile"));
    setFixedSize(520, 420);

    searchField_ = new QLineEdit(this);
    searchField_->setPlaceholderText(QStringLiteral("Search profiles by printer or paper"));
    searchField_->setClearButtonEnabled(true);

    model_ = new ProfileListModel(*this);
    table_ = new QListView(this);
    table_->setModel(model_);
    // The view doesn't take ownership of its delegate, so the table is made its parent.
    table_->setItemDelegate(new ProfileRowView(table_));
    table_->setUniformItemSizes(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    countLabel_ = new QLabel(this);
    countLabel_->setFont(pointFont(countLabel_->font(), 11));
    QPalette secondary = countLabel_->palette();
    secondary.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
    countLabel_->setPalette(secondary);

    chooseButton_ = new QPushButton(QStringLiteral("Choose"), this);
    // As the default button it answers Return while the search field has the focus. Cancel gives
    // up autoDefault below so that it doesn't take over that role when focused.
    chooseButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(searchField_);
    layout->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(countLabel_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(chooseButton_);
    layout->addLayout(buttons);

    connect(searchField_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // The clicked index isn't used: the press has already selected the row, and chooseSelected()
    // reads the selection.
    connect(table_, &QListView::doubleClicked, this, [this] { chooseSelected(); });
    connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseSelected(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
}

void ICCProfilePickerController::prefillSearch(const std::string& printerName) {
    // Tokens come longest first, so the most specific one that finds a profile wins. For "Epson
    // SC-P900" and a single profile /icc/SC-P900/Velvet.icc, NSCP900 finds nothing and SCP900
    // becomes the search. If no token matches, the field stays empty and the whole list is shown.
    for (const auto& token : ICCProfileCatalog::modelTokens(printerName)) {
        if (!ICCProfileCatalog::filterKeys(keys_, token).empty()) {
            // Keeps textChanged from running applyFilter() here, since the constructor calls it
            // next.
            QSignalBlocker quiet(searchField_);
            searchField_->setText(QString::fromStdString(token));
            return;
        }
    }
}

std::vector<ICCProfileInfo> ICCProfilePickerController::filtered() const {
    std::vector<ICCProfileInfo> list;
    list.reserve(filtered_.size());
    for (size_t i : filtered_) list.push_back(all_[i]);
    return list;
}

void ICCProfilePickerController::applyFilter() {
    filtered_ = ICCProfileCatalog::filterKeys(keys_, searchField_->text().toStdString());
    model_->reset();
    const QString total = QString::number(all_.size());
    countLabel_->setText(filtered_.size() == all_.size() ? total + QStringLiteral(" profiles")
                                                         : QString::number(filtered_.size()) + QStringLiteral(" of ") +
                                                               total + QStringLiteral(" profiles"));
    // The profile at selectedPath_ is preferred when the search keeps it, else the first row is
    // taken; -1 means that there is nothing to select. Clicks don't update selectedPath_, so each
    // new search starts again from the path given at construction.
    int row = filtered_.empty() ? -1 : 0;
    if (selectedPath_) {
        for (size_t i = 0; i < filtered_.size(); ++i) {
            if (all_[filtered_[i]].path == *selectedPath_) {
                row = static_cast<int>(i);
                break;
            }
        }
    }
    if (row >= 0) {
        const QModelIndex index = model_->index(row);
        table_->setCurrentIndex(index);
        table_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        table_->scrollTo(index);
    }
    // With no results, disabling the button also stops Return from choosing.
    chooseButton_->setEnabled(!filtered_.empty());
}

void ICCProfilePickerController::chooseSelected() {
    const QModelIndexList rows = table_->selectionModel()->selectedIndexes();
    // Without a selection the picker stays open and the completion isn't called.
    if (rows.isEmpty()) return;
    const int row = rows.front().row();
    if (row < 0 || static_cast<size_t>(row) >= filtered_.size()) return;
    finish(all_[filtered_[static_cast<size_t>(row)]]);
}

// QDialog calls this for Escape. Going through finish() is what lets the completion hear of the
// cancellation.
void ICCProfilePickerController::reject() { finish(std::nullopt); }

void ICCProfilePickerController::present(QWidget* window, Completion completion) {
    completion_ = std::move(completion);
    shownPicker = this;
    // Passing the flags along matters, because setParent() without them resets the window flags
    // and the dialog would become a plain child widget. Changing the parent also hides a widget,
    // so it comes before open().
    if (window && parentWidget() != window) setParent(window, windowFlags());
    open();  // window-modal on its parent
    searchField_->setFocus();
}

ICCProfilePickerController* ICCProfilePickerController::shown() { return shownPicker; }

// Calls QDialog::done() directly because the overridden reject() would lead back here.
void ICCProfilePickerController::finish(std::optional<ICCProfileInfo> profile) {
    // Closed before the completion runs; a second finish finds no completion.
    QDialog::done(profile ? Accepted : Rejected);
    // Moved to a local and cleared first, so a completion that itself leads back to finish() isn't
    // run again.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(std::move(profile));
    // Only a presented picker deletes itself; one that was never presented stays with its creator.
    // Deletion is deferred because this can run inside a signal from one of the picker's own
    // buttons, which must outlive the call.
    if (shownPicker == this) {
        shownPicker = nullptr;
        deleteLater();
    }
}

}  // namespace palomir
