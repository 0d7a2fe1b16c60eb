#pragma once

#include <QObject>
#include <QPointer>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

namespace palomir {

class Menu;
class MainMenuModel;

// One entry of a menu: a command, a submenu holder or a separator. Changing any
// property updates every menu bar that shows it.
class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    static std::shared_ptr<MenuItem> make(std::string title, std::function<void()> action = {},
                                          std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separator();

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    bool isSeparator() const { return separator_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Drawn as an indent before the title.
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level);
    // Drawn with a check mark (the key window in the Window menu).
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    // A QKeySequence text such as "Ctrl+Q"; empty for none.
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string key);
    const std::function<void()>& action() const { return action_; }
    void setAction(std::function<void()> action);
    // The selector text ("delete:") the item sends along the responder chain; empty for none.
    const std::string& actionName() const { return actionName_; }
    void setActionName(std::string name) { actionName_ = std::move(name); }
    // Asked as the item's menu opens: the item's enabled state. Empty keeps the state.
    void setValidator(std::function<bool()> validator) { validator_ = std::move(validator); }
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }

    Menu* submenu() const { return submenu_.get(); }
    void setSubmenu(std::shared_ptr<Menu> submenu);
    Menu* parentMenu() const { return parent_; }

    // Runs the action when the item is enabled and has one.
    void perform() const;

private:
    friend class Menu;
    friend class MainMenuModel;
    void changed();

    std::string title_;
    bool separator_ = false;
    bool enabled_ = true;
    int indentationLevel_ = 0;
    bool checked_ = false;
    std::string keyEquivalent_;
    std::function<void()> action_;
    std::string actionName_;
    std::function<bool()> validator_;
    std::any representedObject_;
    std::shared_ptr<Menu> submenu_;
    Menu* parent_ = nullptr;
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
    explicit Menu(std::string title);
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return title_; }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }

    MenuItem* addItem(std::shared_ptr<MenuItem> item);
    MenuItem* insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    // Right after the first item titled `title`; appended when there is none.
    MenuItem* insertItemAfter(std::shared_ptr<MenuItem> item, const std::string& title);
    void removeItem(const MenuItem* item);
    void removeAllItems();

    MenuItem* item(const std::string& title) const;
    // -1 when absent.
    int indexOfItem(const std::string& title) const;
    int indexOfItem(const MenuItem* item) const;

    // Called just before the menu opens, so it can rebuild its items; the items with a
    // validator then take its answer as their enabled state.
    void setNeedsUpdate(std::function<void(Menu&)> hook) { needsUpdate_ = std::move(hook); }
    bool hasNeedsUpdate() const { return static_cast<bool>(needsUpdate_); }
    void update();

    MenuItem* ownerItem() const { return owner_; }

private:
    friend class MenuItem;
    friend class MainMenuModel;
    void changed();
    MainMenuModel* model() const;
    MenuItem* adopt(std::shared_ptr<MenuItem>& item);

    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    std::function<void(Menu&)> needsUpdate_;
    MenuItem* owner_ = nullptr;
    MainMenuModel* model_ = nullptr;  // set on the root only
};

// The one main menu of the application (File with "Open…", "Open Recent", "Close" and "Quit",
// Edit, Window with the open windows, Help),
// mirrored into the QMenuBar of every window attached to it. Items are addressed by
// their title path, e.g. {"File", "Open Recent"}.
class MainMenuModel : public QObject {
    Q_OBJECT
public:
    MainMenuModel();
    ~MainMenuModel() override;
    static MainMenuModel& shared();

    // The menu bar itself: its items hold the top-level menus.
    Menu& root() { return *root_; }
    // The menu at a title path ({} is the root); nullptr when absent.
    Menu* menu(const std::vector<std::string>& path) const;
    // The item at a title path; nullptr when absent.
    MenuItem* item(const std::vector<std::string>& path) const;
    // Depth-first search of the whole tree for an item titled exactly `title`.
    MenuItem* findItem(const std::string& title) const;
    // Inserts into the menu at `menuPath` right after the item titled `afterTitle`
    // (appended when absent); nullptr when the menu does not exist.
    MenuItem* insertItem(const std::vector<std::string>& menuPath, std::shared_ptr<MenuItem> item,
                         const std::string& afterTitle);

    // Mirrors the model into `bar` (its previous content is replaced) and keeps it in step.
    void attach(QMenuBar* bar);
    void detach(QMenuBar* bar);

    // Several changes, one refresh of the menu bars at the end.
    void performBatch(const std::function<void()>& changes);

    // Asks every item's validator again, as for the key window now: the windows call it when
    // another one becomes key, so keyboard shortcuts follow the key window's items before
    // any menu is opened.
    void validateItems();

    // What File ▸ "Open…" does when the key window's screen takes no "openDocument:" itself:
    // the shell's panel for every type the application opens. Without it, Open is disabled in
    // such a window.
    void setOpenFallback(std::function<void()> open) { openFallback_ = std::move(open); }
    // Asked as the Window menu opens, after its list of open windows is rebuilt: the items the
    // shell puts after the list (the start window, the tools), given the menu as it stands.
    using WindowMenuExtras = std::function<std::vector<std::shared_ptr<MenuItem>>(const Menu&)>;
    void setWindowMenuExtras(WindowMenuExtras extras) { windowMenuExtras_ = std::move(extras); }

    // Told of every item the user chooses from a menu bar, just before its action runs.
    void setChoiceObserver(std::function<void(const MenuItem&)> observer) { choiceObserver_ = std::move(observer); }

private slots:
    // "Undo …" and "Redo …" follow the key window's stacks and the focused editor.
    void updateUndoItems();

private:
    friend class Menu;
    void menuChanged(Menu* menu);
    void refresh(QWidget* container, Menu& menu);
    void refreshBar(QMenuBar* bar);
    void fill(QMenu* qmenu, Menu& menu);
    void registerMirror(QMenu* qmenu, Menu* menu);
    void dropChildMirrors(QWidget* container);
    void buildStandardMenus();
    void openDocument();
    bool canOpenDocument() const;
    void rebuildWindowList(Menu& window);

    struct Mirror {
        std::weak_ptr<Menu> menu;
        // Held as widgets: a QMenu is only a QWidget by the time its destruction is announced.
        std::vector<QPointer<QWidget>> menus;
    };

    std::shared_ptr<Menu> root_;
    std::vector<QPointer<QMenuBar>> bars_;
    std::map<Menu*, Mirror> mirrors_;
    int batchDepth_ = 0;
    std::function<void(const MenuItem&)> choiceObserver_;
    std::function<void()> openFallback_;
    WindowMenuExtras windowMenuExtras_;
    // What the last rebuild of the Window menu appended, removed by the next one.
    std::vector<std::weak_ptr<MenuItem>> windowListItems_;
    std::vector<std::weak_ptr<Menu>> pending_;
    std::pair<std::weak_ptr<MenuItem>, std::weak_ptr<MenuItem>> undoItems_;
    QMetaObject::Connection editorChanges_;
};

}  // namespace palomir
