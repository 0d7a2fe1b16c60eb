/*
 * Builds the start window from one static table of tools and opens the tool whose button is
 * pressed. The constructor turns each table entry into a push button, and a click hands a copy of
 * that entry to openTool. That method either fronts an open window or makes a new one, prepares
 * its screen and brings it forward. Screens must be registered with ScreenFactory before the
 * controller is built, because whether a button is enabled is decided once, in the constructor.
 */
#include "app/shell/startup_view_controller.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "curves/ui/curve_windows.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "predictor/ui/predictor_windows.h"
#include "printqueue/ui/print_queue_windows.h"
#include "profiles/library/profile_library.h"
#include "quadtools/ui/quad_tool_windows.h"

namespace palomir {

const std::vector<StartupViewController::Tool>& StartupViewController::tools() {
    // The order here is the order of the buttons, and button() finds them by these titles, so each
    // title has to stay unique.
    static const std::vector<Tool> list{
        {"Linearization", linearizationScreen},
        {"Multi-Channel Linearization", multiChannelLinearizationScreen},
        {"Custom Curve Creation", customCurveCreationScreen},
        {"Advanced Profile Creation", profileCreationScreen},
        {"Advanced Toning Controls", predictorScreen},
        {"Print Layout", printLayoutScreen},
        {"Profile Library", profileLibraryScreen.withIdentifier(""), true},
        {"Print History", printHistoryScreen, true},
        {"Quad Curve Editor", quadEditorScreen},
        {"Quad Curve Blending", quadCurveBlendingScreen},
        {"Four-Ink Toning Blend", toningBlendScreen},
    };
    return list;
}

StartupViewController::StartupViewController(QWidget* parent) : Screen(parent) {
    setTitle("Palomir-Pro");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* name = new QLabel(QStringLiteral("Palomir-Pro"), this);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addSpacing(16);
    for (const Tool& tool : tools()) {
        auto* button = new QPushButton(QString::fromStdString(tool.title), this);
        button->setEnabled(ScreenFactory::shared().isRegistered(tool.screen));
        // The lambda keeps its own copy of the tool, and the connection ends with this controller.
        connect(button, &QPushButton::clicked, this, [tool] { openTool(tool); });
        layout->addWidget(button);
        buttons_.push_back(button);
    }
    layout->addStretch();
    setMinimumWidth(360);
}

// Matches the exact text shown on the button and gives null for an unknown title.
QPushButton* StartupViewController::button(const std::string& title) const {
    for (QPushButton* b : buttons_) {
        if (b->text().toStdString() == title) return b;
    }
    return nullptr;
}

Screen* StartupViewController::openTool(const Tool& tool) {
    // A reuse tool returns here, so prepareDestination does not run for it.
    if (tool.reuse) return WindowOpener::shared().showOrCreate(tool.screen);
    ScreenWindow* window = WindowOpener::shared().makeWindow(tool.screen);
    if (!window) return nullptr;
    prepareDestination(window->screen());
    WindowOpener::bringForward(window);
    return window->screen();
}

void StartupViewController::prepareDestination(Screen* destination) {
    // The cast gives null both for a null screen and for one without this interface, so either is
    // left alone.
    auto* printLayout = dynamic_cast<PrintLayoutSegueTarget*>(destination);
    if (!printLayout) return;
    printLayout->applyQtrPositiveOutputMode();
    if (QAbstractButton* checkbox = printLayout->calibrationModeCheckbox()) checkbox->setEnabled(true);
}

}  // namespace palomir
