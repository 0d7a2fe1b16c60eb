/*
 * Shows an ink descriptor file as plain text and reinstalls the curves of a chosen quad queue. Two
 * paths run side by side: the open button fills the text view through the parser, while the pop-up
 * turns a displayed title back into a queue name that the install button hands to the installer.
 * The printer list is a snapshot taken by loadPrinters, so a caller that replaces the context must
 * call it again.
 */
#include "rip/ui/ink_descriptor_reader_view_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/quad/file_loaders.h"
#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"
#include "rip/quadtone_printer_tools.h"

namespace palomir {

InkDescriptorReaderViewController::InkDescriptorReaderViewController(QWidget* parent)
    : Screen(parent),
      qidfTextView(new QPlainTextEdit(this)),
      printerModelSelection(new QComboBox(this)),
      openButton(new QPushButton(QStringLiteral("Open Descriptor File\u2026"), this)),
      installButton(new QPushButton(QStringLiteral("Install Curves"), this)),
      context_(RipContext::live()) {
    setTitle("Ink Descriptor Reader");
    qidfTextView->setReadOnly(true);
    qidfTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    printerModelSelection->setMinimumContentsLength(24);
    printerModelSelection->setPlaceholderText(QStringLiteral("Select Printer"));

    auto* top = new QHBoxLayout;
    top->addWidget(openButton);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(printerModelSelection, 1);
    bottom->addWidget(installButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(qidfTextView, 1);
    layout->addLayout(bottom);
    resize(560, 480);

    connect(openButton, &QPushButton::clicked, this, &InkDescriptorReaderViewController::openDescriptorFile);
    // The activated signal comes from a user's choice, not from setCurrentIndex, so refilling the
    // pop-up in loadPrinters does not count as choosing a printer.
    connect(printerModelSelection, &QComboBox::activated, this,
            &InkDescriptorReaderViewController::didSelectPrinterModel);
    connect(installButton, &QPushButton::clicked, this, &InkDescriptorReaderViewController::didPressInstallQuadCurves);
    loadPrinters();
}

void InkDescriptorReaderViewController::loadPrinters() {
    destinations_ = context_.printers ? context_.printers->destinations() : std::vector<CupsDestination>{};
    allPrinterNames.clear();
    quadPrinterNames.clear();
    nonQuadPrinterNames.clear();
    printerModelSelection->clear();
    for (const auto& destination : destinations_) {
        const std::string& name = destination.displayName.empty() ? destination.name : destination.displayName;
        allPrinterNames.push_back(name);
        // The displayed name decides, whatever its case: "quad3880" and "Quad P900 @ studio" enter
        // the pop-up, "Office Laser" does not.
        if (asciiLowerCased(name).starts_with("quad")) {
            quadPrinterNames.push_back(name);
            printerModelSelection->addItem(toQString(name));
        } else {
            nonQuadPrinterNames.push_back(name);
        }
    }
    // Index -1 means no choice, so the pop-up shows its placeholder and any queue chosen before
    // the refill is forgotten.
    printerModelSelection->setCurrentIndex(-1);
    selectedPrinter = "Select Printer";
    // Nothing is installed before a queue has been chosen.
    installButton->setEnabled(false);
}

void InkDescriptorReaderViewController::openDescriptorFile() {
    auto path = chooseFileURL({"qidf", "txt"}, "Choose an Ink Descriptor File");
    // A cancelled panel leaves the file and text already shown in place.
    if (!path) return;
    inkDescriptorFile.emplace(*path);
    qidfTextView->setPlainText(toQString(inkDescriptorFile->rawFileContents.value_or("")));
}

void InkDescriptorReaderViewController::didSelectPrinterModel() {
    const int index = printerModelSelection->currentIndex();
    if (index < 0) {
        selectedPrinter = "Select Printer";
        installButton->setEnabled(false);
        return;
    }
    const std::string title = fromQString(printerModelSelection->itemText(index));
    // CUPS knows the queue behind each title; the rebuilt form serves only a title no queue carries.
    selectedPrinter = queueNameForm(title);
    // A title can differ from its queue: a destination named "QuadStudio" and displayed as "Quad
    // P900 @ studio" must install as "QuadStudio".
    for (const auto& destination : destinations_) {
        const std::string& name = destination.displayName.empty() ? destination.name : destination.displayName;
        if (name == title) {
            selectedPrinter = destination.name;
            break;
        }
    }
    installButton->setEnabled(true);
}

void InkDescriptorReaderViewController::didPressInstallQuadCurves() {
    // The method is public and can be called without a click, so it repeats the test the disabled
    // button makes.
    if (!installButton->isEnabled() || printerModelSelection->currentIndex() < 0) return;
    installQuadCurvesForQueue(context_, selectedPrinter);
}

}  // namespace palomir
