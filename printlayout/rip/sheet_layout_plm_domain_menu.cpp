// The correction-profile menu of one placed image.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "printlayout/rip/sheet_layout_plm_domain.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "diagnostics/application_support_folders.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/window_opener.h"
#include "printlayout/window/sheet_layout_host.h"
#include "profiles/library/profile_library.h"

namespace palomir {

namespace {

// QAction has no mixed state, and a submenu's title no check mark: they show a dash and a
// check mark drawn as icons. Items that are on take the same drawn mark rather than the
// style's check box, so one menu never shows two kinds of tick.
QIcon stateIcon(ProfileMenuState state) {
    // The stroke coordinates below are fixed for this 16 by 16 canvas, so a change of size means
    // changing them as well.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    // Any state other than mixed gets the check mark, off included. Whether an item shows an icon
    // at all is decided in showProfileMenu, which sets one for mixed and on and leaves the rest
    // bare.
    if (state == ProfileMenuState::mixed)
        painter.drawLine(4, 8, 12, 8);
    else
        painter.drawPolyline(QPolygon({QPoint(3, 8), QPoint(7, 12), QPoint(13, 4)}));
    return QIcon(pixmap);
}

}  // namespace

// Collects what the sheet knows into a context and lets profileMenuModel turn that and the saved
// profile files into items; no widget is created here. Before the view is loaded the context
// carries just the QTR profile name, so the menu can still be built.
std::vector<ProfileMenuItem> SheetLayoutPLMDomain::profileMenuItems(const Uuid& imageID) const {
    ProfileMenuContext context;
    context.qtrProfileName = qtrProfileName_;
    if (window_.isViewLoaded()) {
        const SheetDocument& document = window_.sheetView().document();
        // An id that matches no placed image leaves imageProfile at its initial value.
        for (const auto& image : document.images)
            if (image.id == imageID) context.imageProfile = image.profile;
        if (document.defaultProfile) context.defaultProfileName = document.defaultProfile->name;
        context.qtrPositive = document.layout.outputMode == SheetOutputMode::qtrPositive;
    }
    return profileMenuModel(VarnelChromeProfile::savedProfileURLs(), context);
}

// Builds the menu from profileMenuItems and pops it up without waiting for a choice. The choice
// arrives later through performProfileMenuAction, so whatever that needs must outlive this call.
bool SheetLayoutPLMDomain::showProfileMenu(const Uuid& imageID, QWidget* anchor) {
    // Kept in a member because popup() returns at once. performProfileMenuAction reads it when an
    // item is triggered, and opening the menu for another image replaces it.
    profileMenuTargetID_ = imageID;
    const auto items = profileMenuItems(imageID);
    // Owned by the window, not the anchor: an action may rebuild the image list and its rows.
    auto* menu = new QMenu(&window_.hostView());
    // Closing the menu deletes it along with its submenus and actions, so nobody else has to free
    // it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QIcon mixed = stateIcon(ProfileMenuState::mixed);
    const QIcon checked = stateIcon(ProfileMenuState::on);
    // A lambda cannot name itself, so it receives itself as self to descend into submenus. The
    // return type is spelled out because it cannot be deduced while the body is calling itself.
    const auto fill = [&](QMenu& into, const std::vector<ProfileMenuItem>& list, const auto& self) -> void {
        for (const auto& item : list) {
            if (item.separator) {
                into.addSeparator();
                continue;
            }
            // Indentation is made of four spaces per level: an item at level 2 has eight spaces
            // before its title.
            const QString title = QString(item.indentation * 4, QLatin1Char(' ')) + QString::fromStdString(item.title);
            // An item with children becomes a submenu title. Its own action, file and enabled flag
            // are not used; its state still shows as an icon.
            if (!item.submenu.empty()) {
                QMenu* sub = into.addMenu(title);
                if (item.state == ProfileMenuState::mixed) sub->setIcon(mixed);
                if (item.state == ProfileMenuState::on) sub->setIcon(checked);
                self(*sub, item.submenu, self);
                continue;
            }
            QAction* action = into.addAction(title);
            action->setEnabled(item.enabled);
            if (item.state == ProfileMenuState::mixed) action->setIcon(mixed);
            if (item.state == ProfileMenuState::on) action->setIcon(checked);
            // An item without an action is shown but not connected, so clicking it just closes the
            // menu.
            if (item.action == ProfileMenuAction::none) continue;
            // The action and file are copied into the handler because items is gone by the time it
            // runs. With menu as the context object, the connection ends when the menu is deleted.
            QObject::connect(action, &QAction::triggered, menu,
                             [this, act = item.action, file = item.file] { performProfileMenuAction(act, file); });
        }
    };
    fill(*menu, items, fill);
    profileMenu_ = menu;
    // With an anchor the menu opens at its lower left corner, otherwise at the mouse pointer.
    if (anchor)
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->rect().bottom())));
    else
        menu->popup(QCursor::pos());
    return true;
}

// Carries out a choice for the image last stored in profileMenuTargetID_. The file matters just to
// the library presets; the other actions ignore it.
void SheetLayoutPLMDomain::performProfileMenuAction(ProfileMenuAction action,
                                                    const std::optional<std::filesystem::path>& file) {
    switch (action) {
    case ProfileMenuAction::none: return;
    case ProfileMenuAction::libraryPreset:
        // Goes the same way as a file opened from disk, so a VarnelChrome correction still asks
        // whether it is for this image or the whole sheet.
        if (file) openCorrectionProfile(*file, profileMenuTargetID_);
        return;
    case ProfileMenuAction::libraryPresetForTile:
    case ProfileMenuAction::libraryPresetForSheet:
        if (!file) return;
        // These two items already state the scope, so the question is skipped: the tile item
        // passes the stored image id, the sheet item passes nullopt, which applyCorrectionProfile
        // takes as the sheet default.
        if (const auto profile = readVarnelChromeProfile(*file))
            applyCorrectionProfile(
                *profile, *file,
                action == ProfileMenuAction::libraryPresetForTile ? profileMenuTargetID_ : std::nullopt);
        return;
    case ProfileMenuAction::choose:
        if (profileMenuTargetID_) chooseProfileFile(*profileMenuTargetID_);
        return;
    case ProfileMenuAction::manageLibrary: WindowOpener::shared().showOrCreate(profileLibraryScreen); return;
    case ProfileMenuAction::noCorrection:
        // This assigns an actual profile named None, while useSheetDefault below assigns nullopt.
        // The two must stay distinct, or an image could not opt out of the sheet's default.
        window_.assignProfile(TileProfile{{}, "None", ProcessKind::negative}, profileMenuTargetID_);
        return;
    case ProfileMenuAction::useSheetDefault: window_.assignProfile(std::nullopt, profileMenuTargetID_); return;
    }
}

void SheetLayoutPLMDomain::chooseProfileFile(const Uuid& imageID) {
    // Selected before the panel opens, so the image stays selected even if the panel is cancelled.
    if (window_.isViewLoaded()) window_.sheetView().selectImage(imageID);
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Choose a profile (.vcp, .cube, .vdn, .plmc)";
    request.allowedExtensions = {"vcp", "cube", "vdn", "plmc"};
    request.directory = profilesFolderURL();
    const auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;
    // Noted before the file is read, so it counts as recent even when openCorrectionProfile then
    // refuses it.
    RecentDocuments::shared().noteNewRecentDocument(chosen.front());
    openCorrectionProfile(chosen.front(), imageID);
}

}  // namespace palomir
