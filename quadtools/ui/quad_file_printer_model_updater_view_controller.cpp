/*
 * Shows an opened curve beside its migrated form, with the text of the result below, and saves it
 * under a name that carries the printer model. The base screen does the loading and migrating and
 * calls the hooks here, which refresh the text and the graphs. The opened file stays in original,
 * so a reset can show its text again.
 */
#include "quadtools/ui/quad_file_printer_model_updater_view_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/window_opener.h"
#include "quadtools/ui/quad_tool_windows.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

QuadFilePrinterModelUpdaterViewController::QuadFilePrinterModelUpdaterViewController(QWidget* parent)
    : QuadConversionScreen(parent) {
    setTitle("Printer Model Migration");
    quadTextView_ = makeQuadTextView(this);

    QGridLayout* curves = layOutCurves(QStringLiteral("Migrated curve"));
    // The text takes the third row across both graph columns.
    curves->addWidget(quadTextView_, 2, 0, 1, 2);

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    side->addWidget(openButton_);
    dropView_->setMinimumSize(200, 80);
    side->addWidget(dropView_);
    side->addWidget(quadFileName_);
    side->addWidget(optionsStackView_);
    side->addStretch(1);
    side->addLayout(saveButtonsRow());
    rootLayout_->addLayout(side);
}

void QuadFilePrinterModelUpdaterViewController::didLoad() {
    quadTextView_->setPlainText(QString::fromStdString(original->text));
    refreshGraphs();
}

void QuadFilePrinterModelUpdaterViewController::didMigrate(const QuadCurves& migrated) {
    // The input curves stay those of the opened file.
    quadFile->outputQuadCurveArray = migrated;
    // The notes are stored before the text is built.
    quadFile->quadNotes = outputNotes();
    quadTextView_->setPlainText(QString::fromStdString(quadTextOrProblem(migrated)));
    refreshGraphs();
}

void QuadFilePrinterModelUpdaterViewController::didReset() {
    quadTextView_->setPlainText(QString::fromStdString(original->text));
    refreshGraphs();
}

void QuadFilePrinterModelUpdaterViewController::save() {
    // With nothing open this is skipped, and saveOutput gets the message that asks for a file.
    if (hasOutput() && !migratedModel) {
        showQuadToolAlert("Choose a printer model first",
                          "The curve is unchanged from the opened file. Pick the model to migrate it to, then save.");
        return;
    }
    // The suffix is a dash and the model name. The empty fallback matters only when there is no
    // output.
    saveOutput("Open or drop a QuadToneRIP curve, choose the printer model, then save.",
               "-" + migratedModel.value_or(std::string()));
}

QuadFilePrinterModelUpdaterViewController* QuadPrinterMigrationWindowLauncher::showWindow() {
    return showScreen<QuadFilePrinterModelUpdaterViewController>(printerModelUpdaterScreen);
}

}  // namespace palomir
