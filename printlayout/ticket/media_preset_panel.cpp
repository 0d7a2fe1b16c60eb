// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "printlayout/ticket/media_preset_panel.h"

#include <QMenu>
#include <QPushButton>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/unicode_text.h"
#include "platform/graphics/image.h"
#include "platform/printing/print_ticket.h"
#include "printlayout/ticket/media_preset_menu_model.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "store/media_preset_capture.h"
#include "store/media_preset_store.h"
#include "store/varnel_store.h"

namespace palomir {

namespace {

constexpr const char* kStoreClosedTitle = "Presets unavailable";
constexpr const char* kStoreClosedText = "The shared Varnel store is not open.";

}  // namespace

// The button belongs to the parent widget and the menu to the button, so Qt deletes both and the
// panel keeps plain pointers. The menu is empty and the button has no text until rebuildMenu() is
// first called.
MediaPresetPanel::MediaPresetPanel(PrintLayoutPanelHost& window, QWidget* parent) : window_(window) {
    popUp_ = new QPushButton(parent);
    menu_ = new QMenu(popUp_);
    popUp_->setMenu(menu_);
    popUp_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MediaPresetPanel::showTitle(const std::string& title) { popUp_->setText(QString::fromStdString(title)); }

// Replaces the menu's items with a fresh model of the store and puts the fixed title back on the
// button. A caller that wants a preset's name shown must therefore set it afterwards, as
// savePreset() does.
void MediaPresetPanel::rebuildMenu() {
    // An item of the old menu may be the one being triggered: its actions go once it is done.
    for (QAction* action : menu_->actions()) {
        // Deletion waits for the event loop, so the action is taken off the menu now; otherwise
        // old and new items would show together.
        menu_->removeAction(action);
        // The entries of the submenu are its children and go with it.
        if (action->menu()) action->menu()->deleteLater();
        action->deleteLater();
    }
    const auto addItem = [this](QMenu* menu, const MediaPresetMenuItem& item) {
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        // The item is captured by value because the model is a temporary that ends with the loop
        // below, long before a click. Passing this as the context drops the connection when the
        // panel goes.
        connect(action, &QAction::triggered, this, [this, item] { selected(item); });
    };
    for (const MediaPresetMenuItem& item : mediaPresetMenuModel(VarnelStore::shared().database())) {
        if (item.role == MediaPresetMenuItem::Role::separator) {
            menu_->addSeparator();
        } else if (item.role == MediaPresetMenuItem::Role::deleteMenu) {
            auto* submenu = new QMenu(QString::fromStdString(item.title), menu_);
            menu_->addMenu(submenu);
            for (const MediaPresetMenuItem& entry : item.submenu) addItem(submenu, entry);
        } else {
            // The title item also becomes a normal action; triggering it reaches the default case
            // of selected() and does nothing.
            addItem(menu_, item);
        }
    }
    showTitle(mediaPresetTitle);
}

void MediaPresetPanel::selected(const MediaPresetMenuItem& item) {
    using Role = MediaPresetMenuItem::Role;
    switch (item.role) {
    case Role::savePreset:
        // Reset before the questions, so a cancelled save leaves the fixed title on the button and
        // not the name of the preset applied earlier.
        showTitle(mediaPresetTitle);
        savePreset();
        break;
    case Role::applyPreset: applyPreset(item.presetName); break;
    case Role::deletePreset: deletePreset(item.presetName); break;
    default: break;
    }
}

// Asks for a name, asks again if that name is taken, then stores the current print info and the
// sheet's colour path under it. Each way out before store.save() leaves the store as it was.
void MediaPresetPanel::savePreset() {
    const std::shared_ptr<VarnelDatabase> database = VarnelStore::shared().database();
    if (!database) {
        window_.showAlert(kStoreClosedTitle, kStoreClosedText);
        return;
    }
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    // Used only to suggest a name; makePreset() is given the print info itself once the questions
    // are answered.
    const MediaPresetCapture::Capture captured = MediaPresetCapture::capture(window_.printInfo());
    Alert ask{AlertStyle::informational,
              "Save Media Preset",
              "Captures the current printer, paper, and driver settings (media type, quality, and the full driver "
              "ticket) as one named preset.",
              {"Save", "Cancel"}};
    AlertTextField field;
    // The media name comes first, then the paper name, then a fixed text: "Smooth Matte", or "US
    // Letter" if there is no media, or "New Preset" if there is neither.
    field.initialText = captured.media.value_or(window_.printInfo().paperName.value_or("New Preset"));
    field.width = 300;
    field.height = 24;
    ask.textFields = {field};
    const AlertResponse answer = alerts->run(ask);
    // Answers are indexes into the button list, so 0 is Save.
    if (answer.button != 0) return;
    // Trimmed before the lookup and the save, so " Matte " and "Matte" are the same preset. A name
    // of blanks only becomes empty and ends the save without a message.
    const std::string name(trimWhiteSpaceAndNewlines(answer.texts.empty() ? std::string() : answer.texts.front()));
    if (name.empty()) return;

    MediaPresetStore store(database);
    try {
        // Looked up first, so that an existing preset is replaced only after a yes.
        if (store.preset(name)) {
            const int replace =
                alerts->runModal(Alert{AlertStyle::warning,
                                       "Replace \u201c" + name + "\u201d?",
                                       "A preset with this name already exists; saving replaces its settings.",
                                       {"Replace", "Cancel"}});
            if (replace != 0) return;
        }
        const SheetLayout& layout = window_.sheetView().document().layout;
        std::optional<std::string> profile;
        std::optional<std::string> intent;
        // The colour mode is not stored as such but through the profile: none for grayscale, a
        // fixed marker for the printer-managed and unmanaged modes, a file path for the
        // app-managed one. applyColorPath() compares against the same markers, so both sides must
        // change together. The intent is recorded for the app-managed mode only.
        switch (layout.pixelColorMode) {
        case PixelColorMode::grayGamma22: break;
        case PixelColorMode::printerManagedRGB: profile = MediaPresetCapture::printerManagedProfile; break;
        case PixelColorMode::appManagedRGB:
            profile = layout.colorProfilePath;
            intent = std::string(rawValue(layout.colorIntent));
            break;
        case PixelColorMode::unmanagedDeviceRGB: profile = MediaPresetCapture::unmanagedProfile; break;
        }
        store.save(MediaPresetCapture::makePreset(name, window_.printInfo(), profile, intent));
    } catch (const std::exception& error) {
        window_.showAlert("Preset not saved", error.what());
        return;
    }
    rebuildMenu();
    // Has to follow rebuildMenu(), which sets the fixed title.
    showTitle(name);
}

// Checks everything before changing anything: the store is open, the preset is still there, its
// ticket can be read, and any drift from the saved record is accepted. Only then are the print
// info, the colour path and the controls updated, so a refusal at any step leaves the current
// settings alone.
void MediaPresetPanel::applyPreset(const std::string& name) {
    const std::shared_ptr<VarnelDatabase> database = VarnelStore::shared().database();
    if (!database) {
        window_.showAlert(kStoreClosedTitle, kStoreClosedText);
        return;
    }
    std::optional<MediaPreset> preset;
    try {
        preset = MediaPresetStore(database).preset(name);
    } catch (const std::exception& error) {
        window_.showAlert("Preset failed", error.what());
        return;
    }
    // The menu can be older than the store, which other applications also write, so a missing
    // preset just refreshes the menu.
    if (!preset) {
        rebuildMenu();
        return;
    }
    const auto backToTitle = [this] { showTitle(mediaPresetTitle); };
    const std::optional<PrintTicket> stored = MediaPresetCapture::unarchiveSettings(*preset);
    if (!stored) {
        window_.showAlert(
            "Preset ticket unreadable",
            "\u201c" + name +
                "\u201d has no readable driver ticket (it may have been saved by a newer version). Delete it "
                "and save the preset again.");
        backToTitle();
        return;
    }
    if (const auto drift = MediaPresetCapture::driftMessages(*preset, *stored); !drift.empty()) {
        std::string info = "\u201c" + name + "\u201d:\n\n";
        // The line break goes before each entry except the first, so the list has no blank line at
        // its start or end.
        for (std::size_t i = 0; i < drift.size(); ++i) info += (i ? "\n\u2022 " : "\u2022 ") + drift[i];
        info += "\n\nApplying it may print with the wrong settings.";
        AlertService* alerts = AlertService::current();
        // Cancel is listed first here, so 1 means Apply Anyway and the 0 used when there is no
        // alert service counts as a refusal.
        const int answer = alerts ? alerts->runModal(Alert{AlertStyle::warning,
                                                           "Preset no longer matches its saved record",
                                                           info,
                                                           {"Cancel", "Apply Anyway"}})
                                  : 0;
        if (answer != 1) {
            backToTitle();
            return;
        }
    }
    MediaPresetCapture::copyPrintInfo(*stored, window_.printInfo());
    applyColorPath(preset->profile, preset->intent);
    // Runs after the ticket has been copied and the colour path set, so the controls are filled
    // from the new values.
    window_.applyPrintInfoToControls();
    showTitle(name);
}

// Asks before looking at the store, so the question comes up even when the store is closed. After
// a yes the menu is rebuilt whether or not the deletion worked, and so shows what the store holds.
void MediaPresetPanel::deletePreset(const std::string& name) {
    AlertService* alerts = AlertService::current();
    // Delete is button 0 here, so the answer without an alert service has to be 1 to count as
    // Cancel.
    const int answer = alerts ? alerts->runModal(Alert{AlertStyle::warning,
                                                       "Delete preset \u201c" + name + "\u201d?",
                                                       "This does not change the current print settings.",
                                                       {"Delete", "Cancel"}})
                              : 1;
    // Leaves before the rebuild, so a cancelled deletion keeps the preset's name on the button.
    if (answer != 0) return;
    if (const std::shared_ptr<VarnelDatabase> database = VarnelStore::shared().database()) {
        try {
            MediaPresetStore(database).deleteNamed(name);
        } catch (const std::exception& error) {
            window_.showAlert("Delete failed", error.what());
        }
    }
    rebuildMenu();
}

// The path comes from the shared store, which other applications write, or from an
// imported job: only a regular file counts, so a FIFO or a device there is never opened
// as a profile.
void MediaPresetPanel::applyColorPath(const std::optional<std::string>& profile,
                                      const std::optional<std::string>& intent) {
    if (!VarnelFeatureSet::current().pixelPathColor) return;
    // Sets mode and path in one edit, so the sheet never has a new mode with the previous path. An
    // empty path clears the old profile.
    const auto setPath = [this](PixelColorMode mode, std::optional<std::string> path) {
        window_.sheetView().modifyDocument([&](SheetDocument& d) {
            d.layout.pixelColorMode = mode;
            d.layout.colorProfilePath = std::move(path);
        });
    };
    if (!profile) {
        // Grayscale changes the mode alone; whatever profile path the sheet had stays in the
        // layout.
        window_.sheetView().modifyDocument(
            [](SheetDocument& d) { d.layout.pixelColorMode = PixelColorMode::grayGamma22; });
    } else if (*profile == MediaPresetCapture::printerManagedProfile) {
        setPath(PixelColorMode::printerManagedRGB, std::nullopt);
    } else if (*profile == MediaPresetCapture::unmanagedProfile) {
        setPath(PixelColorMode::unmanagedDeviceRGB, std::nullopt);
    } else if (isRegularFile(*profile)) {
        setPath(PixelColorMode::appManagedRGB, *profile);
        // A missing intent, or a text that names no known one, leaves the sheet's present intent
        // in place.
        if (intent)
            if (const auto value = enumFromRawValue<VarnelRenderingIntent>(*intent))
                window_.sheetView().modifyDocument([&](SheetDocument& d) { d.layout.colorIntent = *value; });
    } else {
        // The fallback is set before the alert, so the sheet already has a usable mode while the
        // message is up.
        setPath(PixelColorMode::printerManagedRGB, std::nullopt);
        window_.showAlert(
            "Color profile not found",
            "\u201c" + std::filesystem::path(*profile).filename().string() +
                "\u201d is no longer installed \u2014 falling back to Printer Manages Colors. Reinstall the "
                "profile to restore app-managed color.");
    }
    // Reached from every branch, the fallback included, because each of them may have changed the
    // mode.
    window_.updateColorControlsEnabling();
    window_.sheetView().setNeedsDisplay();
}

}  // namespace palomir
