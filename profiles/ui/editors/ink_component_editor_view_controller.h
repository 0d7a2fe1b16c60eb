#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/ui/screen.h"
#include "profiles/documents/plm_profile.h"

class QLineEdit;
class QPushButton;
class QShowEvent;

namespace palomir {

class ColorSampleView;
class MeasurementFile;
class QuadCurveGraph;
class QuadDataFile;

// What the editor hands its finished component to. Components are compared by identity:
// `component` is the editor's own object, never one of the profile's.
class InkComponentEditorDelegate {
public:
    virtual ~InkComponentEditorDelegate() = default;
    virtual void didFinishEditingComponent(const std::shared_ptr<PLM_InkComponent>& component) = 0;
    virtual void didAddComponent(const std::shared_ptr<PLM_InkComponent>& component) = 0;
    virtual void removeDuplicateComponents(const std::string& name, const std::shared_ptr<PLM_InkComponent>& component,
                                           bool editing) = 0;
    virtual std::vector<int> duplicateComponentIndices(const std::string& name,
                                                       const std::shared_ptr<PLM_InkComponent>& component,
                                                       bool editing) = 0;
};

// The "Ink Component" sheet: builds one component from a .quad and a measurement file, or
// from a .plmc, and hands it to its delegate once it is complete and its name is free.
class InkComponentEditorViewController : public Screen {
    Q_OBJECT
public:
    static constexpr const char* kDefaultName = "Curve Name";

    explicit InkComponentEditorViewController(QWidget* parent = nullptr);

    InkComponentEditorDelegate* delegate = nullptr;  // not owned; the presenter outlives its sheet
    std::shared_ptr<PLM_InkComponent> inkComponent = std::make_shared<PLM_InkComponent>(kDefaultName);
    bool isEditing = false;
    std::shared_ptr<QuadDataFile> quad;
    std::optional<std::vector<CIELab>> labArray;

    QLineEdit* componentNameTextField = nullptr;
    ColorSampleView* inkSampleView = nullptr;
    QuadCurveGraph* quadCurveGraph = nullptr;
    QLineEdit* quadNotesTextField = nullptr;
    QPushButton* openComponentButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* finishButton = nullptr;

    // Shows the component when it is complete (each time the editor comes on screen).
    void viewAppeared();
    // The name field's action: a text of only white space is ignored, any other is kept as typed.
    void didUpdateInkComponentTextField();
    void openComponentFile();
    // openComponentFile after the panel: by the file's extension, in lower case.
    void loadComponentFile(const std::filesystem::path& path);
    void loadMeasurement(const std::shared_ptr<MeasurementFile>& file);
    std::vector<std::string> missingParts() const;
    void finishEditing();
    void didPressCancel();

    static std::string measurementFormatDescription(const std::string& token);
    static void presentUnsupportedMeasurementAlert(const std::string& token);
    static void presentIncompleteComponentAlert(const std::vector<std::string>& missing);
    // True for "Replace", false for "Rename".
    static bool confirmReplaceDuplicate(const std::string& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadQuad(const std::filesystem::path& path);
    void loadPLMComponent(const std::filesystem::path& path);
    void showCurves(const std::vector<std::string>& inks, const std::vector<std::vector<double>>& curves);
    void showSamples(const std::vector<CIELab>& samples);
    void closeEditor();

    bool nameEdited_ = false;  // the field holds typed text its action has not taken yet
};

}  // namespace palomir
