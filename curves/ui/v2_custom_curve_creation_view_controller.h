#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/printers/printer_models.h"
#include "curves/v2_custom_curve_creation_manager.h"
#include "measurements/located_lab_sample.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace palomir {

class MultiCIELabGraph;
class QuadCurveGraph;

// Turns one measured multi-ink chart into gray and toner curves: one row per measured ink
// strip names the ink, files it under a curve and sets its limit and overlaps; the curves'
// weights mix them; Save hands the result to the component curve editor.
class v2CustomCurveCreationViewController : public Screen,
                                            public CustomCurveCreationDelegate,
                                            public CustomCurveMeasurementIntake {
    Q_OBJECT
public:
    static constexpr int rowCount = 10;

    // The controls of one ink row; each carries the row as its "tag" property.
    struct InkRow {
        QWidget* stackView = nullptr;
        QComboBox* channelMenu = nullptr;
        QComboBox* typeMenu = nullptr;
        QSlider* limitSlider = nullptr;
        QLineEdit* limitLabel = nullptr;
        QSlider* startingOverlapSlider = nullptr;
        QLineEdit* startingOverlapLabel = nullptr;
        QSlider* endingOverlapSlider = nullptr;
        QLineEdit* endingOverlapLabel = nullptr;
    };

    explicit v2CustomCurveCreationViewController(QWidget* parent = nullptr);
    ~v2CustomCurveCreationViewController() override;

    QPointer<MultiCIELabGraph> multiCIELabGraph;
    QPointer<QuadCurveGraph> quadGraph;
    std::shared_ptr<v2CustomCurveCreationManager> model;
    QPointer<QComboBox> printModelPopupMenu;
    QPointer<QComboBox> inksetTypePopupMenu;
    QPointer<QComboBox> exportModePopup;
    PrinterModelNames printerModel;
    SupportedInksets supportedInksets;
    std::vector<QWidget*> inkSettingHStackViews;
    std::vector<LocatedLabSample> rawLocatedSamples;
    std::optional<std::string> rawMeasurementFileName;
    QPointer<QSlider> curve1PercentSlider;
    QPointer<QSlider> curve2PercentSlider;
    QPointer<QLineEdit> curve1PercentTextField;
    QPointer<QLineEdit> curve2PercentTextField;
    std::array<QSlider*, 3> tonerPercentSliders{};  // tags 2, 3, 4
    std::array<QLabel*, 3> tonerPercentLabels{};    // each toner slider's value
    std::array<InkRow, rowCount> rows{};
    std::vector<QComboBox*> inkChannelMenus;

    QPushButton* openButton() const { return openButton_; }
    QPushButton* showMeasuredPatchesButton() const { return patchesButton_; }
    QPushButton* autoLimitButton() const { return autoLimitButton_; }
    QCheckBox* partitionShapeCheckBox() const { return partitionShapeCheckBox_; }
    QPushButton* saveButton() const { return saveButton_; }
    // Below the controls until a file gives the window its inks: what to open.
    QLabel* emptyStateLabel() const { return emptyStateLabel_; }
    // What Save needs before it can hand curves on; empty once there are curves. Save
    // stays enabled and answers "No Curve Data", so its tooltip says this first.
    std::string saveRequirementText() const;

    // The type menus' titles, in CurveType order; anything else reads as NotUsed.
    static const std::vector<std::string>& curveTitles();
    static std::string curveTitle(CurveType type);
    static CurveType curveType(const std::string& title);
    static PrinterModelType printerModelType(const std::string& title);

    void loadMeasurementFile(std::shared_ptr<MeasurementFile> file) override;

    // Actions; the row controls' actions find their row by the sender's tag.
    void openMeasurementData();
    void showMeasuredPatchGrid();
    void didChangePrinterModel();
    void inkChannelDidChange(QObject* sender);
    void inkTypeDidChange(QObject* sender);
    void inkLimitSliderDidChange(QObject* sender);
    void inkLimitLabelDidChange(QObject* sender);
    void autoLimitButtonPressed();
    void partitionShapeToggleDidChange();
    void inkStartingOverlapSliderDidChange(QObject* sender);
    void inkStartingOverlapLabelDidChange(QObject* sender);
    void inkEndingOverlapSliderDidChange(QObject* sender);
    void inkEndingOverlapLabelDidChange(QObject* sender);
    void curvePercentDidChange(QObject* sender);
    void curvePercentTextFieldDidChange(QObject* sender);
    void saveCurves();

    void fillInkChannelMenus(PrinterModelType model);
    void fillInksetMenu(PrinterModelType model);
    void refreshLimitControls();
    std::pair<std::string, CurveType> rowChannelAndCurve(int row) const;
    static void selectCurveType(CurveType type, QComboBox* menu);

    void didCreateInkChannels(const InkChannelList& channels) override;
    void didClassifyInkChannels(const std::vector<InkChannelClassifier::Result>& results, InksetType inkset) override;
    void didAddInkChannels(const InkChannelList& channels, int previousCount) override;
    void didClassifyAddedInkChannels(const std::vector<InkChannelClassifier::Result>& results,
                                     int previousCount) override;
    void didUpdateFinalQuad(const std::vector<std::vector<double>>& quad) override;
    void showInkChannelGroups(const std::vector<InkChannelList>& lists) override;

private:
    // The graphs beside a column of panes: the header row of buttons and popups, the ink
    // rows under their titles, the weights, the buttons at the foot.
    void buildGraphs(QHBoxLayout* outer);
    void buildHeader(QVBoxLayout* side);
    void buildInkRows(QVBoxLayout* side);
    void buildWeights(QVBoxLayout* side);
    void buildButtons(QVBoxLayout* side);
    void buildRow(int row);
    void showChannelRow(int row, const InkChannel& channel);
    void applyCurvePercent(QObject* from, QWidget* mirror);
    static std::optional<double> pairedValue(QObject* sender, QSlider* slider, QLineEdit* field);
    void inkLimitDidChange(QObject* sender);
    void overlapsDidChange(QObject* sender);
    void showAllChannelsInLabGraph(const InkChannelList& channels);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPushButton* openButton_ = nullptr;
    QPushButton* patchesButton_ = nullptr;
    QPushButton* autoLimitButton_ = nullptr;
    QCheckBox* partitionShapeCheckBox_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QLabel* emptyStateLabel_ = nullptr;
};

}  // namespace palomir
