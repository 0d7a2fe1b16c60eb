/*
 * Fills the profile windows with synthetic toning profiles and returns each as an object the
 * caller owns. The profiles come from one .quad fixture, whose curves tonedComponent() scales and
 * pairs with a computed Lab ramp. Each manager or editor gets its profile first and is then driven
 * through its own handlers, so the picture shows a state the user interface can reach. A step that
 * yields nothing throws instead of giving an empty window.
 */
#include "app/shell/screenshots/profile_screenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <cmath>
#include <stdexcept>

#include "app/shell/screenshots/dialog_screenshots.h"
#include "app/shell/screenshots/shown_window.h"
#include "core/quad/file_loaders.h"
#include "core/quad/quad_data_file.h"
#include "platform/ui/screen_factory.h"
#include "profiles/documents/component_curve_editor_intake.h"
#include "profiles/ui/editors/component_curve_editor_view_controller.h"
#include "profiles/ui/editors/profile_manager_view_controller.h"
#include "profiles/ui/editors/v2_profile_manager_view_controller.h"
#include "profiles/ui/profile_windows.h"

namespace palomir {

namespace {

struct Tone {
    const char* name;
    double strength, a, b;
};

// The fixture's curves scaled by the component's strength, with the ramp a toner of that
// tint measures: paper white to a deep tinted black, a little dark in the middle tones.
std::shared_ptr<PLM_InkComponent> tonedComponent(const QuadDataFile& quad, const Tone& tone) {
    auto component = std::make_shared<PLM_InkComponent>(tone.name);
    component->inkList = quad.inkList;
    // This is a copy, because the same quad is scaled again for the next tone.
    QuadCurveSet curves = *quad.outputQuadCurveArray;
    // Rounding keeps the ink values whole: 30000 at strength 0.85 becomes 25500.
    for (auto& curve : curves)
        for (double& value : curve) value = std::round(value * tone.strength);
    component->curveArray = curves;
    std::vector<CIELab> lab;
    for (int i = 0; i < 21; ++i) {
        const double t = i / 20.0;
        const double tint = std::sin(t * 3.14159);
        // The tint is 0 at paper white, about 1 at step 10 and almost 0 again at step 20. For
        // Sepia, step 10 gives L 96.5 - 40 - 7 = 49.5, a 6.6 and b 17.8, while step 20 ends at L
        // 16.5.
        lab.emplace_back(96.5 - 80 * t - 7 * tint, 0.6 + tone.a * tint, 1.8 + tone.b * tint);
    }
    component->labArray = lab;
    return component;
}

std::shared_ptr<QuadDataFile> fixtureQuad() {
    auto quad = readQuadFile(std::filesystem::path(PALOMIR_SOURCE_DIR) / "views/testdata/warm_carbon_8.quad");
    if (!quad) throw std::runtime_error("the .quad fixture did not load");
    quad->load(quad->rawQuadData);
    // tonedComponent() dereferences the curve array without a check, so a quad without curves has
    // to be stopped here.
    if (!quad->outputQuadCurveArray) throw std::runtime_error("the .quad fixture has no curves");
    return quad;
}

// The manager over the four components, the warm one selected, and its window.
std::pair<std::unique_ptr<QObject>, ProfileManagerViewController*> managerWithComponents() {
    const auto quad = fixtureQuad();

    auto [window, manager] = shownWindow<ProfileManagerViewController>(profileManagerScreen, {900, 560});
    auto profile = std::make_shared<PLM_Profile>();
    for (const Tone& tone : {Tone{"Cool", 0.92, -2.5, -7}, Tone{"Neutral", 1.0, 0, 0}, Tone{"Sepia", 0.85, 6, 16},
                             Tone{"Warm", 0.96, 2.5, 8}})
        profile->inkComponents.push_back(tonedComponent(*quad, tone));
    profile->profileName = "Selenium Split";
    manager->profile = profile;
    manager->currentProfileName->setText(QStringLiteral("Selenium Split"));
    manager->reloadTable();
    // Warm is pushed last, so its index is 3; inkComponentSheet() opens the same row, and a change
    // in the order of the tones must be followed in both places.
    manager->inkComponentTableView->selectRow(3);
    return {std::move(window), manager};
}

}  // namespace

std::unique_ptr<QObject> profileManagerWindow() { return managerWithComponents().first; }

std::unique_ptr<QObject> inkComponentSheet() {
    auto [window, manager] = managerWithComponents();
    manager->tableViewDoubleAction(3);
    // The editor exists only after the double-click action has run, and a null one means that the
    // action opened nothing.
    auto* editor = manager->presentedEditor();
    if (!editor) throw std::runtime_error("the ink component sheet did not open");
    QWidget* sheet = editor->window();
    // Only the sheet is photographed; its manager stays, hidden, for the rest of the run.
    (void)window.release();
    manager->window()->hide();
    return std::unique_ptr<QObject>(sheet);
}

std::unique_ptr<QObject> kcmyProfileManagerWindow() {
    const auto quad = fixtureQuad();
    auto [window, manager] = shownWindow<v2ProfileManagerViewController>(kcmyProfileManagerScreen, {820, 560});
    auto profile = std::make_shared<PLM_Profile>();
    for (const Tone& tone : {Tone{"Black", 1.0, 0, 0}, Tone{"Cyan", 0.9, -6, -10}, Tone{"Magenta", 0.9, 8, -3},
                             Tone{"Yellow", 0.9, 0, 12}})
        profile->inkComponents.push_back(tonedComponent(*quad, tone));
    profile->inkList = quad->inkList;
    manager->profile = profile;
    manager->reloadTable();
    for (auto [tag, title] : {std::pair{1, "Cyan Curve"}, std::pair{2, "Magenta Curve"}, std::pair{3, "Yellow Curve"},
                              std::pair{4, "Cyan Curve"}, std::pair{5, "Magenta Curve"}}) {
        // Setting the text in code does not emit Qt's activated signal, so the handler is called
        // directly for each menu. Menu 0 is left as it is, and the cyan and magenta curves are
        // used twice, for menus 1 and 4 and for menus 2 and 5.
        manager->inkTypeMenus[static_cast<size_t>(tag)]->setCurrentText(QString::fromUtf8(title));
        manager->inkTypeChanged(manager->inkTypeMenus[static_cast<size_t>(tag)]);
    }
    manager->encodeV3Button->setHidden(false);
    manager->encodeV3Profile();
    if (!manager->v3Profile) throw std::runtime_error("the KCMY profile did not encode");
    // A structured binding is not moved from implicitly on return and a unique_ptr cannot be
    // copied, so the move has to be written out.
    return std::move(window);
}

std::unique_ptr<QObject> componentCurveEditorWindow() {
    const auto quad = fixtureQuad();
    auto profile = std::make_shared<PLM_Profile>();
    for (const Tone& tone : {Tone{"Neutral", 1.0, 0, 0}, Tone{"Warm", 0.96, 2.5, 8}})
        profile->inkComponents.push_back(tonedComponent(*quad, tone));
    profile->inkList = quad->inkList;
    profile->profileName = "Warm Split";
    auto editor = ComponentCurveEditorViewController::make(profile);
    if (!editor) throw std::runtime_error("the component curve editor is not registered");
    auto* window =
        new ScreenWindow(std::move(editor), ScreenFactory::shared().registration(componentCurveEditorScreen));
    auto* screen = static_cast<ComponentCurveEditorViewController*>(window->screen());
    window->resize(960, 640);
    window->show();
    // Lets the show and resize events run before the editor's state is changed.
    QCoreApplication::processEvents();
    // Index 1 is Warm, the second of the two components pushed above.
    screen->didSelectComponent(1);
    screen->showInkSumCheckbox->setChecked(true);
    screen->showOriginalCheckbox->setChecked(true);
    screen->blackBoostSlider->setValue(62);
    screen->didToggleShowOriginal();
    screen->didToggleShowInkSum();
    // Handling one event can queue another, such as a repaint after a layout, so several rounds
    // are run.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return std::unique_ptr<QObject>(window);
}

std::unique_ptr<QObject> componentCurveSavePanel() {
    const auto window = componentCurveEditorWindow();
    // The reference cast throws std::bad_cast for another kind of window, while the pointer cast
    // gives null, which the next line checks. The local window keeps the screen alive while
    // firstPanel() runs the click.
    auto* screen = dynamic_cast<ComponentCurveEditorViewController*>(dynamic_cast<ScreenWindow&>(*window).screen());
    if (!screen) throw std::runtime_error("the component curve editor did not open");
    return firstPanel("Saving the components", PanelKind::save, [screen] { screen->saveButton->click(); });
}

}  // namespace palomir
