#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/print_panel.h"
#include "sheet/sheet_document.h"

class QWidget;

namespace palomir {

// What the guidance tab says for one print.
struct PrintGuidance {
    std::string heading;
    std::vector<std::string> lines;  // after the heading
    std::string tabWord;
    std::vector<std::pair<std::string, std::string>> summaryItems;
};

// The print panel's checklist of the driver settings that keep the print path as the
// sheet expects, chosen by colour path, then by output mode.
class PrintGuidanceAccessoryController : public QObject, public PrintPanelAccessory {
    Q_OBJECT
public:
    explicit PrintGuidanceAccessoryController(QObject* parent = nullptr) : QObject(parent) {}
    ~PrintGuidanceAccessoryController() override;

    SheetOutputMode outputMode = SheetOutputMode::negativeFilm;
    std::optional<PixelColorMode> pixelColorMode;
    std::optional<std::string> quadCurveName;
    bool isVarnelRIP = false;
    // The window's printer when it is no RIP printer: the summary names it as such.
    std::optional<std::string> plainPrinterName;
    std::optional<std::string> colorProfileName;
    bool curvePreset = false;

    PrintGuidance guidance() const;

    QWidget* accessoryView() override;
    std::string title() const override;
    std::vector<std::pair<std::string, std::string>> localizedSummaryItems() const override;
    std::set<std::string> keyPathsForValuesAffectingPreview() const override { return {}; }

private:
    QPointer<QWidget> view_;
};

}  // namespace palomir
