/*
 * Builds or changes one ink component: curves and ink names come from a .quad file, Lab readings
 * from a measurement file, or the whole component from a .plmc. A successful load updates the
 * shared `inkComponent` and redraws the graph or the samples, so the widgets follow the object
 * that will be handed over. Finishing takes a pending name, checks a new component for missing
 * parts, settles duplicate names with the delegate, hands the component over and closes.
 * `inkComponent` must be in place before the editor is shown, because the show event fills the
 * widgets from it.
 */
#include "profiles/ui/editors/ink_component_editor_view_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "core/quad/file_loaders.h"
#include "core/quad/quad_data_file.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_file.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/foundation/alert_service.h"
#include "platform/ui/need_tool_tip.h"
#include "profiles/documents/plm_file_loaders.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {

namespace {

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// A part counts as missing both when the optional holds nothing and when it holds an empty
// container, so an empty curve set cannot pass for a loaded one.
template <class T>
bool missingOrEmpty(const std::optional<T>& value) {
    return !value || value->empty();
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can have for bytes outside ASCII.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

// The widgets get this editor as their parent, so Qt deletes them with it and the raw member
// pointers need no cleanup.
InkComponentEditorViewController::InkComponentEditorViewController(QWidget* parent) : Screen(parent) {
    setTitle("Ink Component");

    componentNameTextField = new QLineEdit(QString::fromUtf8(kDefaultName), this);
    componentNameTextField->setObjectName(QStringLiteral("componentNameTextField"));
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // does not mark the name as edited.
    connect(componentNameTextField, &QLineEdit::textEdited, this, [this] { nameEdited_ = true; });
    // editingFinished can also fire when focus leaves an untouched field. The flag keeps the
    // field's text from overwriting the component's name in that case.
    connect(componentNameTextField, &QLineEdit::editingFinished, this, [this] {
        if (nameEdited_) didUpdateInkComponentTextField();
    });

    inkSampleView = new ColorSampleView(this);
    inkSampleView->setMinimumHeight(28);
    quadCurveGraph = new QuadCurveGraph(this);
    quadCurveGraph->setMinimumSize(360, 240);
    quadNotesTextField = new QLineEdit(this);
    quadNotesTextField->setReadOnly(true);
    quadNotesTextField->setPlaceholderText(QStringLiteral("Notes of the .quad file"));

    openComponentButton = new QPushButton(QStringLiteral("Open Component\u2026"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    finishButton = new QPushButton(QStringLiteral("Finish"), this);
    finishButton->setDefault(true);
    connect(openComponentButton, &QPushButton::clicked, this, [this] { openComponentFile(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { didPressCancel(); });
    connect(finishButton, &QPushButton::clicked, this, [this] { finishEditing(); });
    // A new component missing a part answers Finish with an alert; its tooltip names the parts.
    setNeedToolTip(finishButton, [this] {
        // An existing component under edit is not checked for completeness in finishEditing
        // either, so it gets no hint.
        const auto missing = isEditing ? std::vector<std::string>{} : missingParts();
        if (missing.empty()) return QString();
        std::string joined;
        // Two missing parts read as one instruction: "the component's .quad file, then the
        // component's measurement file (.txt or .ti3)".
        for (const auto& part : missing) joined += (joined.empty() ? "" : ", then ") + part;
        return QString::fromStdString("Open Component\u2026 and load " + joined + " to finish");
    });

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name:"), this));
    nameRow->addWidget(componentNameTextField, 1);
    nameRow->addWidget(openComponentButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(finishButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(quadCurveGraph, 1);
    layout->addWidget(inkSampleView);
    layout->addWidget(quadNotesTextField);
    layout->addLayout(buttons);
}

void InkComponentEditorViewController::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    viewAppeared();
}

// Needs a non-null `inkComponent`. If the name or one of the three parts is missing, the widgets
// stay as they are, so a new component keeps the default text in its name field.
void InkComponentEditorViewController::viewAppeared() {
    const auto& component = *inkComponent;
    if (component.name.empty() || missingOrEmpty(component.curveArray) || missingOrEmpty(component.labArray) ||
        missingOrEmpty(component.inkList))
        return;
    componentNameTextField->setText(QString::fromStdString(component.name));
    // setText has just replaced whatever was typed, so there is no pending text left for
    // finishEditing to take.
    nameEdited_ = false;
    showCurves(*component.inkList, *component.curveArray);
    showSamples(*component.labArray);
}

// The flag is cleared before the blank check, so a blank text is dealt with once and the component
// keeps its last name.
void InkComponentEditorViewController::didUpdateInkComponentTextField() {
    nameEdited_ = false;
    const QString text = componentNameTextField->text();
    if (isBlank(text)) return;
    inkComponent->name = text.toStdString();
}

// The panel offers the same kinds of file that loadComponentFile can tell apart, so a new kind has
// to be added in both places. Without a chosen path nothing changes.
void InkComponentEditorViewController::openComponentFile() {
    std::vector<std::string> types = {"quad"};
    for (const auto& extension : measurementFileExtensions(MeasurementCaller::componentEditor))
        types.push_back(extension);
    types.push_back("plmc");
    auto path = chooseFileURL(types, "Select a PLM Component, measurement, or quad file");
    if (path) loadComponentFile(*path);
}

void InkComponentEditorViewController::loadComponentFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // path::extension() includes the dot: "Wedge.TI3" gives ".TI3", then "TI3", and "ti3" after
    // lowercasing. The check avoids erasing from an empty string when the name has no extension.
    if (!extension.empty()) extension.erase(0, 1);
    extension = lowercased(extension);
    if (extension == "quad") {
        loadQuad(path);
    } else if (isMeasurementFileExtension(extension, MeasurementCaller::componentEditor)) {
        if (auto file = MeasurementFile::load(path)) loadMeasurement(file);
    } else if (extension == "plmc") {
        loadPLMComponent(path);
    }
}

// The component is changed only after the curves have been parsed, so a file that can't be used
// leaves the component, `quad` and the graph untouched.
void InkComponentEditorViewController::loadQuad(const std::filesystem::path& path) {
    auto file = readQuadFile(path);
    if (!file) return;
    file->load(file->rawQuadData);
    if (!file->inputQuadCurveArray) {
        // A first line that names no known ink set gives no curves: keep what the editor had.
        showCannotOpenAlert("Quad", "Could not read \u201c" + path.filename().string() + "\u201d. " +
                                        file->readProblem.value_or("The file may be damaged or saved in a format "
                                                                   "this window can't open.") +
                                        " Choose a different file.");
        return;
    }
    showQuadReadingNotices(*file);
    quad = file;
    showCurves(file->inkList, *file->inputQuadCurveArray);
    quadNotesTextField->setText(QString::fromStdString(file->quadNotes.value_or("")));
    // Curves and ink names are stored together from the same file, which is why missingParts
    // treats them as a single part.
    inkComponent->curveArray = file->inputQuadCurveArray;
    inkComponent->inkList = file->inkList;
    quadCurveGraph->updateChartData();
}

// Replaces the component object itself instead of filling the current one, so a pointer taken from
// `inkComponent` earlier no longer refers to the component being edited. Parts the file lacks are
// drawn as empty, and missingParts reports them when a new component is finished.
void InkComponentEditorViewController::loadPLMComponent(const std::filesystem::path& path) {
    auto component = readPLMComponent(path);
    if (!component) return;
    inkComponent = component;
    labArray = component->labArray;
    showSamples(component->labArray.value_or(std::vector<CIELab>{}));
    showCurves(component->inkList.value_or(std::vector<std::string>{}), component->curveArray.value_or(QuadCurveSet{}));
}

// Replaces only the Lab readings; curves and ink names from an earlier .quad stay, so the two
// files can be loaded in either order.
void InkComponentEditorViewController::loadMeasurement(const std::shared_ptr<MeasurementFile>& file) {
    if (!file) return;
    if (missingOrEmpty(file->measurementData)) {
        presentMeasurementLoadFailure();
        return;
    }
    // A file this window cannot use, or that holds nothing usable, ends in one alert and
    // leaves the component's Lab ramp as it was.
    auto reading = readMeasurementFile(*file, MeasurementCaller::componentEditor, MeasurementDataUsage::Correction,
                                       [](const std::string& token) { presentUnsupportedMeasurementAlert(token); });
    if (!reading) return;
    // A reference into `reading`, which lives until the method returns; the assignments below make
    // the copies that outlast it.
    const std::vector<CIELab>& lab = reading->readings;
    labArray = lab;
    inkComponent->labArray = lab;
    showSamples(lab);
}

// The order of the list is the order in which the alert and the tooltip tell the user to load the
// files. An empty result means the component can be added.
std::vector<std::string> InkComponentEditorViewController::missingParts() const {
    std::vector<std::string> parts;
    if (missingOrEmpty(inkComponent->curveArray) || missingOrEmpty(inkComponent->inkList))
        parts.emplace_back("the component's .quad file");
    if (missingOrEmpty(inkComponent->labArray)) parts.emplace_back("the component's measurement file (.txt or .ti3)");
    return parts;
}

// Each early return leaves the editor open with its data intact, so the user can load what is
// missing or pick another name and finish again. Without a delegate the editor just closes.
void InkComponentEditorViewController::finishEditing() {
    // A name typed but not yet confirmed counts, as if its field had ended editing; focus
    // events, which would end it elsewhere, are not to be relied on.
    if (nameEdited_) didUpdateInkComponentTextField();
    if (!isEditing) {
        const auto missing = missingParts();
        if (!missing.empty()) {
            presentIncompleteComponentAlert(missing);
            return;
        }
    }
    if (delegate) {
        // The component is passed along with its name so that the delegate can leave this very
        // object out of the search.
        const auto duplicates = delegate->duplicateComponentIndices(inkComponent->name, inkComponent, isEditing);
        if (!duplicates.empty()) {
            if (!confirmReplaceDuplicate(inkComponent->name)) {
                // Focus and selection let the user type the new name straight over the rejected
                // one.
                componentNameTextField->setFocus();
                componentNameTextField->selectAll();
                return;
            }
            // Duplicates go before the component is handed over. The delegate then looks up or
            // appends at positions that already account for the removed entries.
            delegate->removeDuplicateComponents(inkComponent->name, inkComponent, isEditing);
        }
        if (isEditing)
            delegate->didFinishEditingComponent(inkComponent);
        else
            delegate->didAddComponent(inkComponent);
    }
    closeEditor();
}

void InkComponentEditorViewController::didPressCancel() { closeEditor(); }

// Inside a sheet, window() is the enclosing dialog, and closing only this widget would leave an
// empty dialog behind. When the editor is itself the top-level window it closes directly.
void InkComponentEditorViewController::closeEditor() {
    if (QWidget* sheet = window(); sheet && sheet != this) {
        sheet->close();
        return;
    }
    close();
}

// The graph reads its public fields when asked to update, so inks and curves are both set before
// updateChartData and never drawn as a mismatched pair.
void InkComponentEditorViewController::showCurves(const std::vector<std::string>& inks,
                                                  const std::vector<std::vector<double>>& curves) {
    quadCurveGraph->inkList = inks;
    quadCurveGraph->quadCurve = curves;
    quadCurveGraph->updateChartData();
}

void InkComponentEditorViewController::showSamples(const std::vector<CIELab>& samples) {
    inkSampleView->colorSamples = samples;
    inkSampleView->update();
}

// The result completes the sentence "This file is ..., which the Profile Component Editor can't
// read". An unknown token "abc" becomes: in the “abc” format.
std::string InkComponentEditorViewController::measurementFormatDescription(const std::string& token) {
    const MeasurementFormat* format = measurementFormatNamed(token);
    return format ? format->description : "in the \u201c" + token + "\u201d format";
}

void InkComponentEditorViewController::presentUnsupportedMeasurementAlert(const std::string& token) {
    auto* alerts = AlertService::current();
    if (!alerts) return;
    alerts->runModal({AlertStyle::warning,
                      "Can't Use This Measurement File",
                      "This file is " + measurementFormatDescription(token) +
                          ", which the Profile Component Editor can't read.\n\nLoad the component's measurements "
                          "as a .txt file from i1Profiler, SpyderPrint or the QuadToneRIP Step Wedge Tool, or as "
                          "an ArgyllCMS .ti3 file.",
                      {"OK"}});
}

void InkComponentEditorViewController::presentIncompleteComponentAlert(const std::vector<std::string>& missing) {
    auto* alerts = AlertService::current();
    if (!alerts) return;
    std::string joined;
    for (const auto& part : missing) joined += (joined.empty() ? "" : ", then ") + part;
    alerts->runModal(
        {AlertStyle::warning,
         "This Component Isn't Complete",
         "Click Open Component and load " + joined + ".\n\nTo leave without adding a component, close this window.",
         {"OK"}});
}

// runModal's result is compared with the button's position in the list: "Rename" is 0 and
// "Replace" is 1, so reordering the buttons would swap their meaning. Without an alert service the
// answer is false, and nothing is removed unasked.
bool InkComponentEditorViewController::confirmReplaceDuplicate(const std::string& name) {
    auto* alerts = AlertService::current();
    if (!alerts) return false;
    return alerts->runModal({AlertStyle::warning,
                             "A Component Named \u201c" + name + "\u201d Already Exists",
                             "Components are saved by name, so only one of the two would be kept when you save "
                             "the profile. Rename this component, or replace the other one with it.",
                             {"Rename", "Replace"}}) == 1;
}

}  // namespace palomir
