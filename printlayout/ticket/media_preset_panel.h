#pragma once

// The print layout's media preset popup: named print tickets with the sheet's colour path,
// kept in the shared store. The popup is a view of the store, rebuilt after every change
// made here.

#include <QObject>
#include <optional>
#include <string>

class QMenu;
class QPushButton;
class QWidget;

namespace palomir {

class PrintLayoutPanelHost;
struct MediaPresetMenuItem;

class MediaPresetPanel : public QObject {
public:
    // The popup and its menu, children of `parent`.
    MediaPresetPanel(PrintLayoutPanelHost& window, QWidget* parent);

    void rebuildMenu();
    // What a popup or Delete Preset item does, by the role and name it carries.
    void selected(const MediaPresetMenuItem& item);
    void savePreset();
    void applyPreset(const std::string& name);
    void deletePreset(const std::string& name);
    // A recorded colour path back on the sheet ("Printer Managed", "No Color Management",
    // an ICC profile's path, none for grayscale); only with pixel-path colour on.
    void applyColorPath(const std::optional<std::string>& profile, const std::optional<std::string>& intent);

    // A push button with the menu: the style draws its chevron inside the frame, at the
    // right and centred (a tool button's menu mark sits in its corner and is cut).
    QPushButton* popUp() const { return popUp_; }
    QMenu* menu() const { return menu_; }

private:
    void showTitle(const std::string& title);

    PrintLayoutPanelHost& window_;
    QPushButton* popUp_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace palomir
