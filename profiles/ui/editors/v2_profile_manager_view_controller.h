#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/screen.h"
#include "profiles/documents/plm_profile.h"
#include "profiles/documents/v3_kcmy_profile.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace palomir {

class ComponentListModel;
class QuadCurveGraph;

// The "KCMY Profile Manager" window: gives the inks of an opened profile their KCMY roles
// and shows the encoded chart the roles give. It saves nothing.
class v2ProfileManagerViewController : public Screen {
    Q_OBJECT
public:
    static constexpr int kInkCount = 10;
    // The label texts, which become the keys of the profile's ink-type map; menu N reads label N.
    static const std::array<const char*, kInkCount> kInkLabels;

    explicit v2ProfileManagerViewController(QWidget* parent = nullptr);

    std::shared_ptr<PLM_Profile> profile;
    int selectedComponent = 0;
    std::optional<v3KCMYProfile> v3Profile;
    QPushButton* encodeV3Button = nullptr;
    QPushButton* openButton = nullptr;
    QTableView* inkComponentTableView = nullptr;
    QuadCurveGraph* quadGraph = nullptr;
    QLabel* graphCaption = nullptr;
    const std::vector<std::string> inkTypes = {"Gray Curve", "Cyan Curve", "Magenta Curve", "Yellow Curve", "Not Used"};
    std::vector<QComboBox*> inkTypeMenus;
    std::vector<QLabel*> inkChannelLabels;

    void openProfile();
    // Applies the menu's chosen role to the ink its "tag" names.
    void inkTypeChanged(QComboBox* menu);
    void setInkType(KCMYInkType type, const std::string& ink);
    void encodeV3Profile();
    void selectionDidChange();
    void reloadTable();

    static KCMYInkType inkTypeForTitle(const std::string& title);

private:
    ComponentListModel* model_ = nullptr;
};

}  // namespace palomir
