/*
 * Turns Qt events and menu choices into records of windows, clicks and keys for the action trail.
 * The event filter sees the application's events before their receivers do. For a click or key it
 * wraps the window in a tree of nodes, describes the window's state and passes both on. The nodes
 * point at live widgets and the tree is local to the handling of one event, so pointers into it
 * are valid only during that record call. The filter always returns false, so widgets still get
 * their events.
 */
#include "app/shell/ui_action_trail_bridge.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen.h"
#include "platform/ui/screen_window.h"

namespace palomir {

namespace {

// Qt gives the name with its namespaces, so palomir::ScreenWindow becomes ScreenWindow. A class
// without Q_OBJECT appears under the name of its nearest base that has it.
std::string bareClassName(const QObject* object) {
    std::string name = object->metaObject()->className();
    auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// Menus, tool tips and the like are the toolkit's own windows, never reported.
bool isReportedWindow(const QWidget* w) {
    if (!w || !w->isWindow()) return false;
    Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// Spin boxes count as well, so kind() reports them as text fields and not as controls.
bool isTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// Qt modifiers outside these four, such as the keypad flag, are dropped.
unsigned trailModifiers(Qt::KeyboardModifiers m) {
    unsigned bits = 0;
    if (m & Qt::ShiftModifier) bits |= trailShift;
    if (m & Qt::MetaModifier) bits |= trailMeta;
    if (m & Qt::AltModifier) bits |= trailAlt;
    if (m & Qt::ControlModifier) bits |= trailCtrl;
    return bits;
}

QString withoutMnemonic(QString text) {
    // A doubled ampersand stands for a real one, so it is parked as a control character while the
    // single ones are removed. "Save && &Close" becomes "Save & Close"; removing the single ones
    // first would lose both kinds.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QLatin1String("&"));
    return text;
}

}  // namespace

// ---- WidgetTrailNode

WidgetTrailNode::WidgetTrailNode(QWidget* widget, const WidgetTrailNode* parent) : widget_(widget), parent_(parent) {}
WidgetTrailNode::~WidgetTrailNode() = default;

void WidgetTrailNode::loadChildren() const {
    if (loaded_) return;
    // Set before the scan and kept even when no child is found, so the widget is scanned once. The
    // node therefore shows the children as they were at first use.
    loaded_ = true;
    for (QObject* child : widget_->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Dialogs and popups can be children of a widget too, but they are windows of their own
        // and do not belong in this tree.
        if (w && !w->isWindow()) children_.push_back(std::make_unique<WidgetTrailNode>(w, this));
    }
}

std::size_t WidgetTrailNode::childCount() const {
    loadChildren();
    return children_.size();
}

const TrailNode* WidgetTrailNode::child(std::size_t index) const {
    loadChildren();
    return index < children_.size() ? children_[index].get() : nullptr;
}

// Climbs from the descendant to this node's widget, then walks back down through the nodes,
// creating them on the way. For a button inside a panel the chain is button, panel, and it is read
// in reverse. The node's own widget gives an empty chain and returns this node. A widget outside
// the tree, or one behind a child window, gives null.
const WidgetTrailNode* WidgetTrailNode::find(QWidget* descendant, QPoint at) const {
    std::vector<QWidget*> chain;
    for (QWidget* w = descendant; w && w != widget_; w = w->parentWidget()) chain.push_back(w);
    const WidgetTrailNode* node = this;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        node->loadChildren();
        const WidgetTrailNode* next = nullptr;
        for (const auto& c : node->children_) {
            if (c->widget_ == *it) next = c.get();
        }
        if (!next) return nullptr;
        node = next;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(descendant)) {
        QPoint inViewport = view->viewport()->mapFrom(descendant, at);
        QModelIndex index = view->indexAt(inViewport);
        if (index.isValid()) node->hitRow_ = index.row();
    }
    return node;
}

// Item views count as controls, while labels and plain containers come out as other.
TrailNode::Kind WidgetTrailNode::kind() const {
    if (isTextField(widget_)) return Kind::textField;
    if (qobject_cast<QAbstractButton*>(widget_) || qobject_cast<QComboBox*>(widget_) ||
        qobject_cast<QAbstractSlider*>(widget_) || qobject_cast<QAbstractItemView*>(widget_)) {
        return Kind::control;
    }
    return Kind::other;
}

std::string WidgetTrailNode::className() const { return bareClassName(widget_); }

// These classes share no base with isReadOnly(), so each is asked in turn. A widget that is none
// of them is not editable.
bool WidgetTrailNode::isEditable() const {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) return !e->isReadOnly();
    if (auto* e = qobject_cast<QTextEdit*>(widget_)) return !e->isReadOnly();
    if (auto* e = qobject_cast<QPlainTextEdit*>(widget_)) return !e->isReadOnly();
    if (auto* e = qobject_cast<QAbstractSpinBox*>(widget_)) return !e->isReadOnly();
    return false;
}

bool WidgetTrailNode::isEnabled() const { return widget_->isEnabled(); }
// A widget is visible in Qt only if its ancestors up to the window are shown as well, so one test
// covers both cases.
bool WidgetTrailNode::isHiddenOrInHiddenAncestor() const { return !widget_->isVisible(); }
bool WidgetTrailNode::isButton() const { return qobject_cast<QAbstractButton*>(widget_) != nullptr; }
bool WidgetTrailNode::isPopUpButton() const { return qobject_cast<QComboBox*>(widget_) != nullptr; }
bool WidgetTrailNode::isTableView() const { return qobject_cast<QAbstractItemView*>(widget_) != nullptr; }

// Qt widgets name no action; the signal a control reports with stands in for it.
std::optional<std::string> WidgetTrailNode::actionName() const {
    if (kind() != Kind::control) return std::nullopt;
    if (isPopUpButton()) return "activated";
    if (qobject_cast<QAbstractSlider*>(widget_)) return "valueChanged";
    // Item views end up here along with the buttons.
    return "clicked";
}

std::optional<std::string> WidgetTrailNode::doubleActionName() const {
    if (isTableView()) return "doubleClicked";
    return std::nullopt;
}

std::optional<std::string> WidgetTrailNode::targetClassName() const {
    // Looks for the nearest enclosing screen. The window itself is still tested before the loop
    // stops, but its parent is not, so a dialog is never credited to the screen it was opened
    // from.
    for (QWidget* w = widget_; w; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<Screen*>(w)) return screen->typeName();
        if (w->isWindow()) break;
    }
    return std::nullopt;
}

std::string WidgetTrailNode::rawLabel() const {
    // The first source with any text wins. A button showing just an icon falls through to its
    // accessible name and then its tool tip. A line edit has those two sources alone, so its
    // contents are not used as a label.
    QString label;
    if (auto* b = qobject_cast<QAbstractButton*>(widget_)) label = withoutMnemonic(b->text());
    if (label.isEmpty()) {
        if (auto* c = qobject_cast<QComboBox*>(widget_)) label = c->currentText();
    }
    if (label.isEmpty()) label = widget_->accessibleName();
    if (label.isEmpty()) label = widget_->toolTip();
    return label.toStdString();
}

std::string WidgetTrailNode::keyEquivalent() const {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    if (!b || b->shortcut().isEmpty()) return {};
    // A shortcut may be a series of key presses, of which the first one counts. Ctrl+K, Ctrl+S
    // gives "k" here, and keyEquivalentModifiers() reports the Ctrl bit from the same press.
    QKeyCombination combination = b->shortcut()[0];
    Qt::Key key = combination.key();
    // Qt would spell this key "esc", so the escape character is returned instead.
    if (key == Qt::Key_Escape) return "\x1B";
    return QKeySequence(key).toString().toLower().toStdString();
}

unsigned WidgetTrailNode::keyEquivalentModifiers() const {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    // An empty sequence has no first key, so it has to be ruled out before the index below.
    if (!b || b->shortcut().isEmpty()) return 0;
    return trailModifiers(b->shortcut()[0].keyboardModifiers());
}

// ---- UIActionTrailBridge

UIActionTrailBridge::UIActionTrailBridge(UIActionTrail& trail, MainMenuModel& menu) : trail_(trail) {
    qApp->installEventFilter(this);
    menu.setChoiceObserver([this](const MenuItem& item) {
        std::optional<std::string_view> menuTitle;
        if (item.parentMenu()) menuTitle = item.parentMenu()->title();
        trail_.menuDidSendAction(item.title(), menuTitle, std::nullopt);
    });
}

UIActionTrailBridge::~UIActionTrailBridge() {
    // qApp is null once the application object is gone, so the bridge may be destroyed after it.
    if (qApp) qApp->removeEventFilter(this);
}

void UIActionTrailBridge::installShared() {
    // The bridge is created on the first call and kept until the process ends. Later calls do
    // nothing, since a second filter would record each event twice.
    static UIActionTrailBridge* bridge = nullptr;
    if (!bridge) bridge = new UIActionTrailBridge(UIActionTrail::shared(), MainMenuModel::shared());
}

TrailWindow UIActionTrailBridge::describe(QWidget* window) {
    TrailWindow described;
    // The address identifies the window while it exists; after it is destroyed, a new window may
    // get the same value.
    described.id = reinterpret_cast<std::uintptr_t>(window);
    described.title = window->windowTitle().toStdString();
    described.representedFilePath = window->windowFilePath().toStdString();
    // Stands for windows that are not a ScreenWindow, such as plain dialogs, and for a
    // ScreenWindow that has no screen yet.
    described.controllerClassName = bareClassName(window);
    if (auto* sw = qobject_cast<ScreenWindow*>(window); sw && sw->screen()) {
        described.controllerClassName = sw->screen()->typeName();
    }
    return described;
}

TrailWindowState UIActionTrailBridge::windowState(QWidget* window, const TrailNode* contentRoot) {
    TrailWindowState state;
    state.window = describe(window);
    std::optional<std::uintptr_t> modal;
    if (QWidget* m = QApplication::activeModalWidget()) modal = reinterpret_cast<std::uintptr_t>(m);
    std::vector<std::uintptr_t> chain;
    // Lists this window first and then the windows it hangs from, at most eight. A dialog opened
    // over a main window gives two entries. The parent may be any widget inside the other window,
    // hence the step to its window().
    for (QWidget* w = window; w && chain.size() < 8; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        chain.push_back(reinterpret_cast<std::uintptr_t>(w));
    }
    state.acceptsInput = windowAcceptsInput(false, modal, chain, false);
    state.contentRoot = contentRoot;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // findChildren() goes down into child dialogs as well, so a default button found there has
        // to be passed over.
        if (b->isDefault() && b->window() == window) {
            // The button is looked up in the caller's tree, so the pointer lives as long as
            // contentRoot. With a root of another type, or none, the default button stays unset.
            if (auto* root = dynamic_cast<const WidgetTrailNode*>(contentRoot)) state.defaultButton = root->find(b);
            break;
        }
    }
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window leaves the flag at its default. Return in an editable multi-line
    // text inserts a line break instead of pressing the default button, and single-line fields do
    // not set the flag.
    if (focus && focus->window() == window) {
        auto* text = qobject_cast<QTextEdit*>(focus);
        auto* plain = qobject_cast<QPlainTextEdit*>(focus);
        state.firstResponderIsEditableMultiLineText = (text && !text->isReadOnly()) || (plain && !plain->isReadOnly());
    }
    return state;
}

bool UIActionTrailBridge::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A filter on the application also receives events for objects that are not widgets, timers
    // and native windows among them.
    if (!widget) return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Child widgets can receive this event too; the check lets just the top-level one through,
        // so an activation is reported once.
        if (isReportedWindow(widget)) trail_.windowDidBecomeKey(describe(widget));
        break;
    case QEvent::Close:
        if (isReportedWindow(widget)) trail_.windowWillClose(describe(widget));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        QWidget* window = widget->window();
        if (!isReportedWindow(window)) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that a widget ignores is sent on to its parent with the same time and global
        // position. Comparing both keeps the first delivery, made to the innermost widget, and
        // drops the repeats. The local position would not do, as it changes from parent to parent.
        if (mouse->timestamp() == lastPressTime_ && mouse->globalPosition() == lastPressPosition_) break;
        lastPressTime_ = mouse->timestamp();
        lastPressPosition_ = mouse->globalPosition();
        WidgetTrailNode root(window, nullptr);
        const WidgetTrailNode* hit = root.find(widget, mouse->position().toPoint());
        // Qt delivers the first press of a double-click as an ordinary press, so a double-click
        // gives one record with 1 and another with 2.
        int clicks = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        trail_.recordClick(hit, clicks, windowState(window, &root));
        break;
    }
    case QEvent::KeyPress: {
        QWidget* window = widget->window();
        // Key events travel up the parents; only the receiving widget reports.
        if (!isReportedWindow(window) || widget != QApplication::focusWidget()) break;
        auto* key = static_cast<QKeyEvent*>(event);
        TrailKeyEvent trailKey;
        // Return and the keypad's Enter are treated as the same key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            trailKey.key = TrailKeyEvent::Key::returnKey;
        } else if (key->key() == Qt::Key_Escape) {
            trailKey.key = TrailKeyEvent::Key::escape;
        }
        // Built from the key code and not from the typed text, so Shift+A gives "a" and the Shift
        // appears in the modifiers alone.
        trailKey.charactersIgnoringModifiers = QKeySequence(key->key()).toString().toLower().toStdString();
        trailKey.modifiers = trailModifiers(key->modifiers());
        trailKey.autoRepeat = key->isAutoRepeat();
        WidgetTrailNode root(window, nullptr);
        trail_.recordKey(trailKey, windowState(window, &root));
        break;
    }
    default: break;
    }
    return false;
}

}  // namespace palomir
