/*
 * Keeps the application's menus as a tree of menus and items and mirrors it into the attached Qt
 * menu bars. A change climbs from the item through its menu and the owner links to the model,
 * which rebuilds the Qt menus that show the changed menu; inside performBatch the rebuilds wait
 * until the outermost batch ends. In the other direction, a Qt menu about to show makes its menu
 * update, and a triggered action queues the item's perform. Menus must be held by shared_ptr,
 * because the pending list and the mirrors refer to them weakly.
 */
#include "platform/ui/main_menu_model.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <set>

#include "platform/ui/qt_text.h"
#include "platform/ui/responder_chain.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window_registry.h"

namespace palomir {

namespace {

// Marks the Qt menus created here, so that dropChildMirrors leaves other child menus alone.
const char* const mirrorProperty = "palomirMenuMirror";

// Qt reads a single ampersand as a shortcut marker, so it is doubled: "Cut & Paste" becomes "Cut
// && Paste" and shows as written. Each indentation level adds four spaces.
QString displayText(const MenuItem& item) {
    QString text = toQString(item.title());
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (item.indentationLevel() > 0) text.prepend(QString(4 * item.indentationLevel(), QLatin1Char(' ')));
    return text;
}

// Sends an editing command to the widget that has the keyboard focus, when it has it.
std::function<void()> focusCommand(const char* slot) {
    // Only the pointer to the slot name is captured, so callers must pass a string that outlives
    // the item, such as a literal. The focus is looked up when the command runs, not when the menu
    // is built.
    return [slot] {
        if (QWidget* w = QApplication::focusWidget()) {
            QMetaObject::invokeMethod(w, slot);
        }
    };
}

// The widget an Edit command starts from: the key window's focus widget, else the window.
QWidget* commandOrigin() {
    if (QWidget* w = QApplication::focusWidget()) return w;
    return QApplication::activeWindow();
}

// Qt looks methods up by full signature, so "del" is searched as "del()". A null widget has no
// slots.
bool hasSlot(QWidget* w, const char* slot) {
    return w && w->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0;
}

// Sends a named action along the responder chain; when no responder takes it, the focus
// widget's own slot runs (so a text field keeps its Select All).
std::shared_ptr<MenuItem> chainCommand(std::string title, const char* actionName, const char* fallbackSlot,
                                       std::string keyEquivalent) {
    auto item = MenuItem::make(
        std::move(title),
        [actionName, fallbackSlot] {
            QWidget* origin = commandOrigin();
            // Once a responder has taken the action the fallback must not run, or the command
            // would happen twice.
            if (sendAction(actionName, origin, nullptr)) return;
            if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, fallbackSlot);
        },
        std::move(keyEquivalent));
    item->setActionName(actionName);
    // Asks about the same two routes as the action, so the item is disabled only when neither a
    // responder nor the focus widget can take it.
    item->setValidator([actionName, fallbackSlot] {
        QWidget* origin = commandOrigin();
        return validateAction(actionName, origin) || hasSlot(QApplication::focusWidget(), fallbackSlot);
    });
    return item;
}

// The focused text editor (a spin box's by its line edit), if any.
QWidget* focusedEditor() {
    QWidget* w = QApplication::focusWidget();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->findChild<QLineEdit*>();
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return w;
    return nullptr;
}

// A line edit answers for itself, while the two text editors keep their history in a document.
// They share no editor base class, hence the separate casts. A null editor passes through every
// cast and gives false.
bool editorCan(QWidget* editor, bool redo) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return redo ? line->isRedoAvailable() : line->isUndoAvailable();
    QTextDocument* document = nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(editor)) document = text->document();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) document = plain->document();
    return document && (redo ? document->isRedoAvailable() : document->isUndoAvailable());
}

// A focused text editor keeps its own undo while it has typing to undo; a field whose value
// was committed (and shown again, which empties its history) leaves Undo to the key
// window's stacks, so the commit itself is undone.
QWidget* focusedTextEditor(bool redo) {
    // Undo and Redo are asked separately, so an editor with typing to undo but nothing to redo
    // takes Undo and leaves Redo to the window.
    QWidget* editor = focusedEditor();
    return editor && editorCan(editor, redo) ? editor : nullptr;
}

UndoManager* keyWindowUndoManager() {
    ScreenWindow* window = WindowRegistry::shared().keyWindow();
    return window ? window->undoManager() : nullptr;
}

// The target is chosen when the command runs, in the same order as in updateUndoItems, so the
// command does what the menu title says.
std::function<void()> undoCommand(bool redo) {
    return [redo] {
        if (QWidget* editor = focusedTextEditor(redo)) {
            QMetaObject::invokeMethod(editor, redo ? "redo" : "undo");
        } else if (UndoManager* manager = keyWindowUndoManager()) {
            redo ? manager->redo() : manager->undo();
        }
    };
}

}  // namespace

// ---- MenuItem

std::shared_ptr<MenuItem> MenuItem::make(std::string title, std::function<void()> action, std::string keyEquivalent) {
    // The fields are set directly because a new item has no parent to notify.
    auto item = std::make_shared<MenuItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    item->keyEquivalent_ = std::move(keyEquivalent);
    return item;
}

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    return item;
}

void MenuItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void MenuItem::setEnabled(bool enabled) {
    // Validators run each time a menu opens, and stopping here when nothing changed avoids a
    // rebuild of the Qt menu.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    changed();
}

void MenuItem::setIndentationLevel(int level) {
    // Negative levels become 0, which displayText relies on when it builds the padding.
    indentationLevel_ = std::max(0, level);
    changed();
}

void MenuItem::setChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    changed();
}

void MenuItem::setKeyEquivalent(std::string key) {
    keyEquivalent_ = std::move(key);
    changed();
}

// No rebuild is needed: the Qt action keeps a reference to the item and calls perform, which uses
// whatever action is set by then.
void MenuItem::setAction(std::function<void()> action) { action_ = std::move(action); }

// The back link is a raw pointer, so the old submenu must drop it before the new one gets it. In
// this order, setting the same submenu again also ends with a valid link.
void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
    if (submenu_) submenu_->owner_ = nullptr;
    submenu_ = std::move(submenu);
    if (submenu_) submenu_->owner_ = this;
    changed();
}

void MenuItem::perform() const {
    // Tested again here because the item may have been disabled between the click and the queued
    // run.
    if (enabled_ && action_) action_();
}

void MenuItem::changed() {
    // An item outside any menu changes silently.
    if (parent_) parent_->changed();
}

// ---- Menu

Menu::Menu(std::string title) : title_(std::move(title)) {}

// Items are shared and may outlive the menu, so their raw parent pointers are cleared.
Menu::~Menu() {
    for (auto& item : items_) item->parent_ = nullptr;
}

// An item has one parent at a time, so it leaves its former menu first. The caller's shared_ptr
// keeps it alive while that menu erases its own.
MenuItem* Menu::adopt(std::shared_ptr<MenuItem>& item) {
    if (item->parent_) item->parent_->removeItem(item.get());
    item->parent_ = this;
    return item.get();
}

MenuItem* Menu::addItem(std::shared_ptr<MenuItem> item) { return insertItem(std::move(item), items_.size()); }

MenuItem* Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
    if (!item) return nullptr;
    MenuItem* raw = adopt(item);
    // Capped only after adopt, because moving an item within its own menu shortens the list.
    // Moving the first of three items to index 3 leaves two, so the index becomes 2, the end.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    changed();
    return raw;
}

MenuItem* Menu::insertItemAfter(std::shared_ptr<MenuItem> item, const std::string& title) {
    // An unknown title puts the item at the end.
    int index = indexOfItem(title);
    return insertItem(std::move(item), index < 0 ? items_.size() : static_cast<std::size_t>(index) + 1);
}

void Menu::removeItem(const MenuItem* item) {
    auto it =
        std::find_if(items_.begin(), items_.end(), [item](const auto& candidate) { return candidate.get() == item; });
    if (it == items_.end()) return;
    (*it)->parent_ = nullptr;
    // This may destroy the item if the menu was its last owner, so the parent link is cut
    // beforehand and the pointer must not be used afterwards.
    items_.erase(it);
    changed();
}

void Menu::removeAllItems() {
    if (items_.empty()) return;
    for (auto& item : items_) item->parent_ = nullptr;
    items_.clear();
    changed();
}

MenuItem* Menu::item(const std::string& title) const {
    int index = indexOfItem(title);
    return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)].get();
}

// The first match wins when titles repeat, and separators never match.
int Menu::indexOfItem(const std::string& title) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i]->isSeparator() && items_[i]->title() == title) return static_cast<int>(i);
    }
    return -1;
}

int Menu::indexOfItem(const MenuItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) return static_cast<int>(i);
    }
    return -1;
}

// The update callback goes first because it may replace the items that are then validated. A
// validator must not add or remove items of this menu while the loop walks them. Submenus are not
// visited; their own Qt menus update them when they show.
void Menu::update() {
    auto run = [this] {
        if (needsUpdate_) needsUpdate_(*this);
        for (const auto& item : items_) {
            if (item->validator_) item->setEnabled(item->validator_());
        }
    };
    // In a batch, all these changes cost one rebuild. A menu outside the model has nothing to
    // rebuild and runs directly.
    if (MainMenuModel* m = model()) {
        m->performBatch(run);
    } else {
        run();
    }
}

// Climbs to the topmost menu, since only the root is given the model pointer. A detached menu
// therefore ends in null and its changes go nowhere.
MainMenuModel* Menu::model() const {
    const Menu* menu = this;
    while (menu->owner_ && menu->owner_->parent_) menu = menu->owner_->parent_;
    return menu->model_;
}

void Menu::changed() {
    if (MainMenuModel* m = model()) m->menuChanged(this);
}

// ---- MainMenuModel

MainMenuModel::MainMenuModel() : root_(std::make_shared<Menu>("")) {
    // Must come before the menus are built, or their changes would not find the model.
    root_->model_ = this;
    buildStandardMenus();
}

// Others may still hold the root, and a later change to it must not reach the destroyed model.
MainMenuModel::~MainMenuModel() { root_->model_ = nullptr; }

MainMenuModel& MainMenuModel::shared() {
    static MainMenuModel* model = new MainMenuModel();  // lives as long as the process
    return *model;
}

void MainMenuModel::buildStandardMenus() {
    performBatch([this] {
        auto file = std::make_shared<Menu>("File");
        auto open = MenuItem::make(
            "Open\u2026", [this] { openDocument(); }, "Ctrl+O");
        open->setActionName("openDocument:");
        open->setValidator([this] { return canOpenDocument(); });
        file->addItem(open);
        auto recent = MenuItem::make("Open Recent");
        recent->setSubmenu(std::make_shared<Menu>("Open Recent"));
        file->addItem(recent);
        file->addItem(MenuItem::separator());
        // The key window's own close: its screen may ask about unsaved changes first.
        auto close = MenuItem::make(
            "Close",
            [] {
                if (ScreenWindow* window = WindowRegistry::shared().keyWindow()) window->close();
            },
            "Ctrl+W");
        close->setValidator([] {
            ScreenWindow* window = WindowRegistry::shared().keyWindow();
            return window && window->isVisible();
        });
        file->addItem(close);
        file->addItem(MenuItem::separator());
        file->addItem(MenuItem::make(
            "Quit", [] { quitAfterAskingEveryWindow(); }, "Ctrl+Q"));

        auto edit = std::make_shared<Menu>("Edit");
        // Undo and Redo must stay the first two items, because undoItems_ picks them by position
        // below. They have no validator; updateUndoItems sets their titles and state.
        edit->addItem(MenuItem::make("Undo", undoCommand(false), "Ctrl+Z"));
        edit->addItem(MenuItem::make("Redo", undoCommand(true), "Ctrl+Shift+Z"));
        edit->addItem(MenuItem::separator());
        edit->addItem(MenuItem::make("Cut", focusCommand("cut"), "Ctrl+X"));
        edit->addItem(MenuItem::make("Copy", focusCommand("copy"), "Ctrl+C"));
        edit->addItem(MenuItem::make("Paste", focusCommand("paste"), "Ctrl+V"));
        // Delete has no shortcut, so the Delete key still reaches the focused widget.
        edit->addItem(chainCommand("Delete", "delete:", "del", {}));
        edit->addItem(chainCommand("Select All", "selectAll:", "selectAll", "Ctrl+A"));

        auto window = std::make_shared<Menu>("Window");
        window->addItem(MenuItem::make(
            "Minimize",
            [] {
                if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
            },
            "Ctrl+M"));
        // The list is rebuilt whenever the menu updates, which includes each time it is about to
        // show.
        window->setNeedsUpdate([this](Menu& menu) { rebuildWindowList(menu); });

        auto help = std::make_shared<Menu>("Help");

        // Each holder takes its menu's title, and this is the title by which menu() finds it.
        for (auto& menu : {file, edit, window, help}) {
            auto holder = MenuItem::make(menu->title());
            holder->setSubmenu(menu);
            root_->addItem(holder);
        }
    });
    Menu* edit = menu({"Edit"});
    // Remembered as items because their titles change with the action to undo, so a later search
    // for "Undo" could miss.
    undoItems_ = {edit->items()[0], edit->items()[1]};
    connect(UndoManager::changeNotifier(), SIGNAL(changed()), this, SLOT(updateUndoItems()));
    // Without a QApplication there is no widget focus to follow, and this part is skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this] {
            // Typing in the focused editor changes what Undo does.
            disconnect(editorChanges_);
            if (QWidget* editor = focusedEditor()) {
                if (auto* line = qobject_cast<QLineEdit*>(editor))
                    editorChanges_ = connect(line, &QLineEdit::textChanged, this, &MainMenuModel::updateUndoItems);
                else if (auto* text = qobject_cast<QTextEdit*>(editor))
                    editorChanges_ = connect(text, &QTextEdit::textChanged, this, &MainMenuModel::updateUndoItems);
                else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
                    editorChanges_ =
                        connect(plain, &QPlainTextEdit::textChanged, this, &MainMenuModel::updateUndoItems);
            }
            // Runs even when no editor has the focus, since leaving one hands Undo back to the
            // window.
            updateUndoItems();
        });
    }
    updateUndoItems();
}

namespace {
// The screen that takes "openDocument:" in the key window, whatever has the focus there.
ResponderTarget* keyWindowOpenTarget() {
    ScreenWindow* window = WindowRegistry::shared().keyWindow();
    if (!window || !window->screen()) return nullptr;
    return targetForAction("openDocument:", window->screen());
}
}  // namespace

void MainMenuModel::openDocument() {
    if (ResponderTarget* target = keyWindowOpenTarget()) {
        target->performAction("openDocument:", nullptr);
    } else if (openFallback_) {
        openFallback_();
    }
}

// Makes the same lookup as openDocument. A target that refuses disables the item even when a
// fallback is set, because openDocument would choose that target too.
bool MainMenuModel::canOpenDocument() const {
    if (ResponderTarget* target = keyWindowOpenTarget()) return target->validateAction("openDocument:");
    return static_cast<bool>(openFallback_);
}

// Removes only what the previous call added, through weak references, so Minimize and items
// inserted by others stay. Two visible windows and one extra, for example, add five items: a
// separator, two windows, a separator and the extra.
void MainMenuModel::rebuildWindowList(Menu& window) {
    for (auto& weak : windowListItems_) {
        if (auto item = weak.lock()) window.removeItem(item.get());
    }
    windowListItems_.clear();
    auto append = [&](std::shared_ptr<MenuItem> item) {
        // Recorded before the move below, which empties the pointer.
        windowListItems_.push_back(item);
        window.addItem(std::move(item));
    };
    // Asked before the list goes in, so the shell sees only the items that stay.
    auto extras = windowMenuExtras_ ? windowMenuExtras_(window) : std::vector<std::shared_ptr<MenuItem>>{};
    std::vector<ScreenWindow*> open;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (w->isVisible()) open.push_back(w);
    if (!open.empty()) append(MenuItem::separator());
    ScreenWindow* key = WindowRegistry::shared().keyWindow();
    for (ScreenWindow* w : open) {
        // The window may be gone by the time its item is chosen, so the action holds a guarded
        // pointer and then does nothing.
        QPointer<ScreenWindow> guard(w);
        auto item = MenuItem::make(fromQString(w->windowTitle()), [guard] {
            if (!guard) return;
            if (guard->isMinimized()) guard->showNormal();
            guard->show();
            guard->raise();
            guard->activateWindow();
        });
        item->setChecked(w == key);
        item->setRepresentedObject(guard);
        append(std::move(item));
    }
    if (!extras.empty()) append(MenuItem::separator());
    for (auto& item : extras) append(std::move(item));
}

void MainMenuModel::updateUndoItems() {
    auto undo = undoItems_.first.lock();
    auto redo = undoItems_.second.lock();
    // Either item may have been removed from the menu and destroyed; then there is nothing to keep
    // current.
    if (!undo || !redo) return;
    std::string undoTitle = "Undo";
    std::string redoTitle = "Redo";
    bool canUndo = false;
    bool canRedo = false;
    UndoManager* manager = keyWindowUndoManager();
    // An editor's undo keeps the plain title. Otherwise the window's manager decides, and its
    // action name is appended: "Move" gives "Undo Move".
    if (focusedTextEditor(false)) {
        canUndo = true;
    } else if (manager) {
        canUndo = manager->canUndo();
        if (canUndo && !manager->undoActionName().empty()) undoTitle += " " + manager->undoActionName();
    }
    if (focusedTextEditor(true)) {
        canRedo = true;
    } else if (manager) {
        canRedo = manager->canRedo();
        if (canRedo && !manager->redoActionName().empty()) redoTitle += " " + manager->redoActionName();
    }
    // This runs on every text change in the focused editor, so leaving early saves a rebuild of
    // the Edit menu per keystroke.
    if (undo->title() == undoTitle && redo->title() == redoTitle && undo->isEnabled() == canUndo &&
        redo->isEnabled() == canRedo)
        return;
    // Four setters, but one rebuild at the end of the batch.
    performBatch([&] {
        undo->setTitle(undoTitle);
        undo->setEnabled(canUndo);
        redo->setTitle(redoTitle);
        redo->setEnabled(canRedo);
    });
}

// Follows exact titles down from the root: {"File", "Open Recent"} passes through two holders. An
// empty path gives the root, and a step that is missing or has no submenu gives null.
Menu* MainMenuModel::menu(const std::vector<std::string>& path) const {
    Menu* current = root_.get();
    for (const auto& title : path) {
        MenuItem* holder = current->item(title);
        if (!holder || !holder->submenu()) return nullptr;
        current = holder->submenu();
    }
    return current;
}

MenuItem* MainMenuModel::item(const std::vector<std::string>& path) const {
    if (path.empty()) return nullptr;
    // All but the last title name the menu, and the last names the item in it.
    Menu* parent = menu(std::vector<std::string>(path.begin(), path.end() - 1));
    return parent ? parent->item(path.back()) : nullptr;
}

// Searches depth first and tests an item before its submenu, so of several equal titles the first
// in that order is returned.
MenuItem* MainMenuModel::findItem(const std::string& title) const {
    std::function<MenuItem*(const Menu&)> search = [&](const Menu& menu) -> MenuItem* {
        for (const auto& item : menu.items()) {
            if (!item->isSeparator() && item->title() == title) return item.get();
            if (item->submenu()) {
                if (MenuItem* found = search(*item->submenu())) return found;
            }
        }
        return nullptr;
    };
    return search(*root_);
}

// Unlike Menu::update, this visits the whole tree and runs validators only, not the update
// callbacks.
void MainMenuModel::validateItems() {
    std::function<void(Menu&)> validate = [&](Menu& menu) {
        for (const auto& item : menu.items()) {
            if (item->validator_) item->setEnabled(item->validator_());
            if (item->submenu()) validate(*item->submenu());
        }
    };
    performBatch([&] { validate(*root_); });
}

MenuItem* MainMenuModel::insertItem(const std::vector<std::string>& menuPath, std::shared_ptr<MenuItem> item,
                                    const std::string& afterTitle) {
    Menu* target = menu(menuPath);
    return target ? target->insertItemAfter(std::move(item), afterTitle) : nullptr;
}

// Batches nest, and only the outermost one rebuilds. If the changes throw, the depth is restored
// and the exception passes on without a rebuild; the menus noted so far wait for the next batch to
// finish.
void MainMenuModel::performBatch(const std::function<void()>& changes) {
    ++batchDepth_;
    try {
        changes();
    } catch (...) {
        --batchDepth_;
        throw;
    }
    if (--batchDepth_ > 0) return;
    // Taken out before the rebuild, so that a batch started during it collects a list of its own.
    auto pending = std::move(pending_);
    pending_.clear();
    std::set<Menu*> live;
    std::vector<std::shared_ptr<Menu>> menus;
    for (auto& weak : pending) {
        // Drops menus that have died and repeats of the same menu, keeping the order of first
        // change.
        if (auto m = weak.lock(); m && live.insert(m.get()).second) menus.push_back(m);
    }
    for (auto& m : menus) {
        // A refreshed ancestor rebuilds its whole subtree.
        bool covered = false;
        // Walks up from the menu looking for another changed one. If both the root and File
        // changed, File is skipped, because refreshing the root fills File again.
        for (MenuItem* owner = m->ownerItem(); owner && owner->parentMenu(); owner = owner->parentMenu()->ownerItem()) {
            if (live.count(owner->parentMenu())) {
                covered = true;
                break;
            }
        }
        // A menu taken out of the tree during the batch no longer leads to this model and is left
        // out.
        if (!covered && m->model() == this) menuChanged(m.get());
    }
}

void MainMenuModel::menuChanged(Menu* menu) {
    if (batchDepth_ > 0) {
        // Kept weakly because the menu may be destroyed before the batch ends.
        pending_.push_back(menu->weak_from_this());
        return;
    }
    // The root is shown by the bars themselves, and the other menus by the Qt menus listed in
    // mirrors_.
    if (menu == root_.get()) {
        for (auto& bar : bars_) {
            if (bar) refreshBar(bar);
        }
        return;
    }
    auto it = mirrors_.find(menu);
    if (it == mirrors_.end()) return;
    // Entries are keyed by address, which a new menu can reuse after the old one dies. An expired
    // reference shows that the entry belongs to the old one.
    if (it->second.menu.expired()) {
        mirrors_.erase(it);
        return;
    }
    // Copied because filling a menu drops and registers mirrors, which changes the map and its
    // lists during the loop.
    auto qmenus = it->second.menus;
    for (auto& q : qmenus) {
        if (auto* qmenu = qobject_cast<QMenu*>(q.data())) fill(qmenu, *menu);
    }
}

// Attaching a bar again adds no second entry but does refresh it. Bars that have been destroyed
// are cleared out on the way.
void MainMenuModel::attach(QMenuBar* bar) {
    if (!bar) return;
    bars_.erase(std::remove_if(bars_.begin(), bars_.end(), [](const auto& b) { return b.isNull(); }), bars_.end());
    if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.emplace_back(bar);
    refreshBar(bar);
}

// Only removes the bar from the list, so changes to the root no longer reach it. The menus it
// already shows stay in place.
void MainMenuModel::detach(QMenuBar* bar) {
    bars_.erase(std::remove_if(bars_.begin(), bars_.end(), [bar](const auto& b) { return b.isNull() || b == bar; }),
                bars_.end());
}

void MainMenuModel::registerMirror(QMenu* qmenu, Menu* menu) {
    qmenu->setProperty(mirrorProperty, true);
    auto& mirror = mirrors_[menu];
    // An entry left by a dead menu at the same address is replaced, so its Qt menus are not filled
    // with this menu's items.
    if (mirror.menu.expired()) mirror = Mirror{menu->weak_from_this(), {}};
    mirror.menus.emplace_back(qmenu);
    std::weak_ptr<Menu> weak = menu->weak_from_this();
    QPointer<QMenu> guard(qmenu);
    connect(qmenu, &QMenu::aboutToShow, this, [weak, guard] {
        auto m = weak.lock();
        if (!m || !guard) return;
        // The menu shows the items of the window whose bar it hangs from.
        ScreenWindow* owner = nullptr;
        for (QWidget* w = guard->parentWidget(); w && !owner; w = w->parentWidget()) {
            owner = qobject_cast<ScreenWindow*>(w);
        }
        // Stays in force until the handler returns, so the callback and the validators in update
        // run within it.
        WindowRegistry::MenuWindowScope scope(owner);
        m->update();
    });
    // When destroyed is emitted the object is no longer a QMenu, so it is kept as a plain QObject
    // pointer and only its address is compared.
    QObject* raw = qmenu;
    connect(qmenu, &QObject::destroyed, this, [this, menu, raw] {
        auto it = mirrors_.find(menu);
        if (it == mirrors_.end()) return;
        auto& list = it->second.menus;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [raw](const auto& q) { return q.isNull() || static_cast<QObject*>(q.data()) == raw; }),
            list.end());
        if (list.empty()) mirrors_.erase(it);
    });
}

// First unregisters the mirrors at every depth, then deletes only the direct children, which take
// their own submenus with them.
void MainMenuModel::dropChildMirrors(QWidget* container) {
    const auto children = container->findChildren<QMenu*>();
    for (QMenu* child : children) {
        if (!child->property(mirrorProperty).toBool()) continue;
        for (auto it = mirrors_.begin(); it != mirrors_.end();) {
            auto& list = it->second.menus;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [child](const auto& q) { return q.isNull() || q.data() == child; }),
                       list.end());
            it = list.empty() ? mirrors_.erase(it) : std::next(it);
        }
        // Cuts the aboutToShow and destroyed handlers, so a menu waiting for deletion can no
        // longer act on the model. The destroyed handler would have removed the mirror entry,
        // which is why that is done by hand above.
        child->disconnect(this);
    }
    // Deleted later: the menu being rebuilt may be the one whose signal is being handled.
    for (QMenu* child : container->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(mirrorProperty).toBool()) {
            // Without a parent, the old menu is not found again by a rebuild that comes before its
            // deletion.
            child->setParent(nullptr);
            child->deleteLater();
        }
    }
}

void MainMenuModel::refreshBar(QMenuBar* bar) { refresh(bar, *root_); }

void MainMenuModel::fill(QMenu* qmenu, Menu& menu) { refresh(qmenu, menu); }

// The container is either a bar or a menu, so one of the two casts is null. Old submenus are
// dropped first, as clearing the container removes its actions but not the child menus. The
// function calls itself for submenus, so the tree must have no cycles.
void MainMenuModel::refresh(QWidget* container, Menu& menu) {
    dropChildMirrors(container);
    auto* bar = qobject_cast<QMenuBar*>(container);
    auto* qmenu = qobject_cast<QMenu*>(container);
    if (bar) bar->clear();
    if (qmenu) qmenu->clear();

    for (const auto& itemPtr : menu.items()) {
        const MenuItem& item = *itemPtr;
        if (item.isSeparator()) {
            if (bar) bar->addSeparator();
            if (qmenu) qmenu->addSeparator();
            continue;
        }
        if (Menu* sub = item.submenu()) {
            auto* child = new QMenu(displayText(item), container);
            QAction* holder = bar ? bar->addMenu(child) : qmenu->addMenu(child);
            holder->setEnabled(item.isEnabled());
            registerMirror(child, sub);
            refresh(child, *sub);
            continue;
        }
        auto* action = new QAction(displayText(item), container);
        if (!item.keyEquivalent().empty()) {
            action->setShortcut(QKeySequence(toQString(item.keyEquivalent())));
        }
        action->setEnabled(item.isEnabled());
        // Unchecked items are not made checkable, so a click does not tick them; the mark comes
        // from the model.
        if (item.isChecked()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The item may be removed between the click and the queued call, and then nothing happens.
        std::weak_ptr<const MenuItem> weak = itemPtr;
        // Run after the triggering signal returns: the action may rebuild this very menu.
        connect(action, &QAction::triggered, this, [this, weak] {
            QMetaObject::invokeMethod(
                this,
                [this, weak] {
                    auto i = weak.lock();
                    if (!i) return;
                    // The observer hears of a choice before it runs, and only when perform would
                    // accept the item as enabled.
                    if (choiceObserver_ && i->isEnabled()) choiceObserver_(*i);
                    i->perform();
                },
                Qt::QueuedConnection);
        });
        container->addAction(action);
    }
}

}  // namespace palomir
