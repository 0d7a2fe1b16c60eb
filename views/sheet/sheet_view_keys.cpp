/*
 * Turns keys, named actions and right-clicks into changes of the selection and the placed images.
 * Ctrl shortcuts come in through performKeyEquivalent and plain keys through keyPressEvent, which
 * passes the arrows to nudge. Menu items carry only an action name: it is validated as the menu
 * opens and sent with sendAction when triggered, and performAction handles the few names that
 * belong to this view. A right-click settles the selection before the menu is built, because the
 * image menu acts on what is selected.
 */
#include "views/sheet/sheet_view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "diagnostics/varnel_feature_set.h"
#include "platform/ui/undo_manager.h"

namespace palomir {

namespace {

// Dynamic property that ties a QAction to its action name, so that the aboutToShow handler can
// look the name up.
constexpr const char* actionNameProperty = "palomirActionName";

// Drops flags such as KeypadModifier, which would otherwise spoil the exact comparison with Ctrl.
Qt::KeyboardModifiers deviceIndependent(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

}  // namespace

// Returns true only if the key was acted on; false leaves it to whoever else may want it. The
// modifiers must be Ctrl alone, so Ctrl+Shift+R isn't taken.
bool SheetView::performKeyEquivalent(const QKeyEvent& event) {
    if (!hasKeyFocus()) return false;
    if (deviceIndependent(event.modifiers()) != Qt::ControlModifier) return false;
    if (event.key() == Qt::Key_R && !selectedIDs_.empty()) {
        rotateSelected();
        return true;
    }
    if (event.key() == Qt::Key_A && !document_.images.empty()) {
        selectAllImages();
        return true;
    }
    return false;
}

void SheetView::keyPressEvent(QKeyEvent* event) {
    // An ignored key event travels on to the parent widget, so without a selection the arrows stay
    // free for the widgets around the view.
    if (selectedIDs_.empty() || event->key() == 0 || event->key() == Qt::Key_unknown) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape: setSelection({}, std::nullopt); return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: deleteSelection(); return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: nudge(*event); return;
    default: event->ignore(); return;
    }
}

// Moves the selection by 0.5, or by 5 with Shift, in sheet units. Up adds to y because the sheet's
// y axis points upwards.
void SheetView::nudge(const QKeyEvent& event) {
    const double step = (event.modifiers() & Qt::ShiftModifier) ? 5.0 : 0.5;
    double dx = 0, dy = 0;
    switch (event.key()) {
    case Qt::Key_Up: dy = step; break;
    case Qt::Key_Down: dy = -step; break;
    case Qt::Key_Left: dx = -step; break;
    default: dx = step; break;
    }
    // A held key repeats; only its first press keeps the list for the one undo step.
    std::optional<std::vector<PlacedImage>> snapshot;
    if (!event.isAutoRepeat()) snapshot = document_.images;
    std::map<Uuid, RectD> frames;
    for (const auto& image : document_.images) {
        if (selectedIDs_.count(image.id)) frames[image.id] = image.frame;
    }
    // One delta is worked out for the whole selection, so the images keep their distances when one
    // of them reaches its limit.
    const PointD delta = clampedMoveDelta(frames, dx, dy);
    modifyDocument([&](SheetDocument& d) {
        for (auto& image : d.images) {
            if (!selectedIDs_.count(image.id)) continue;
            image.frame.x += delta.x;
            image.frame.y += delta.y;
        }
    });
    setNeedsDisplay();
    // Sent even when the clamped delta is zero and nothing has moved.
    reportImagesMoved();
    // Repeats leave here without a snapshot. A press at the limit leaves here too, so it adds no
    // empty undo step.
    if (!snapshot || document_.images == *snapshot) return;
    registerSnapshot(selectedIDs_.size() < 2 ? "Nudge Image" : "Nudge Images", *snapshot, selectedIDs_, anchorID_);
}

// ---- Responder actions

bool SheetView::respondsToAction(std::string_view action) const {
    return action == "delete:" || action == "selectAll:" || action == "cancelOperation:";
}

void SheetView::performAction(std::string_view action, QObject* sender) {
    (void)sender;
    if (action == "delete:") {
        deleteSelection();
    } else if (action == "selectAll:") {
        selectAllImages();
    } else if (action == "cancelOperation:") {
        if (anchorID_) selectImage(std::nullopt);
    }
}

// Only deletion depends on the selection; other names, known or not, are reported as valid.
bool SheetView::validateAction(std::string_view action) const {
    if (action == "delete:") return !selectedIDs_.empty();
    return true;
}

// ---- Context menus

namespace {

struct MenuEntry {
    const char* title;
    const char* action;  // nullptr: a separator
};

std::unique_ptr<QMenu> buildMenu(SheetView* view, const std::vector<MenuEntry>& entries) {
    auto menu = std::make_unique<QMenu>();
    for (const auto& entry : entries) {
        if (!entry.action) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(entry.title));
        const std::string name = entry.action;
        action->setProperty(actionNameProperty, QString::fromStdString(name));
        // The lambda owns a copy of the name. With the view as context object, the connection ends
        // when the view is destroyed.
        QObject::connect(action, &QAction::triggered, view, [view, action, name] { sendAction(name, view, action); });
    }
    QMenu* raw = menu.get();
    // Validation runs at each opening, so the items follow the selection of that moment.
    // Separators have no name and are skipped. The menu is also the sender, so the bare pointer
    // goes no further than the connection.
    QObject::connect(raw, &QMenu::aboutToShow, view, [view, raw] {
        for (QAction* action : raw->actions()) {
            const QString name = action->property(actionNameProperty).toString();
            if (!name.isEmpty()) action->setEnabled(validateAction(name.toStdString(), view));
        }
    });
    return menu;
}

}  // namespace

std::unique_ptr<QMenu> SheetView::makeContextMenu() {
    const VarnelFeatureSet& features = VarnelFeatureSet::current();
    std::vector<MenuEntry> entries{{"Edit Image\u2026", "editSelected:"},
                                   {nullptr, nullptr},
                                   {"Rotate 90\u00b0 Clockwise", "rotateSelectedClockwise:"},
                                   {"Center Horizontally", "centerHorizontally:"},
                                   {"Center Vertically", "centerVertically:"},
                                   {"Center in Printable Area", "centerInPrintableArea:"}};
    // The flags are read on every call, so a change shows in the next menu.
    if (features.qtrIntegration || features.negativeDomain) {
        entries.push_back({nullptr, nullptr});
        entries.push_back({"Assign Profile\u2026", "assignProfile:"});
    }
    entries.push_back({nullptr, nullptr});
    entries.push_back({"Duplicate", "duplicateSelected:"});
    entries.push_back({"Delete", "delete:"});
    return buildMenu(this, entries);
}

std::unique_ptr<QMenu> SheetView::makeEmptyAreaMenu() {
    return buildMenu(this, {{"Add Images\u2026", "addImages:"}, {"Auto-Arrange", "autoArrange:"}});
}

void SheetView::contextMenuEvent(QContextMenuEvent* event) {
    setFocus(Qt::PopupFocusReason);
    const auto inverse = sheetToViewTransform().inverted();
    if (!inverse) return;
    const PointD q = (*inverse)(viewPoint(event->pos()));
    std::unique_ptr<QMenu> menu;
    if (const auto hit = imageAt(q)) {
        // A click on a selected image keeps the whole selection, so the menu applies to all of it;
        // a click on another image selects that one alone.
        if (!selectedIDs_.count(hit->id)) selectImage(hit->id);
        menu = makeContextMenu();
    } else {
        if (!selectedIDs_.empty()) setSelection({}, std::nullopt);
        menu = makeEmptyAreaMenu();
    }
    if (contextMenuPresenter_) {
        // The menu is destroyed when this function returns, so a presenter mustn't keep the
        // reference.
        contextMenuPresenter_(*menu);
    } else {
        menu->exec(event->globalPos());
    }
}

}  // namespace palomir
