/*
 * Asks where to save a .vcp file with a Qt file dialog that carries an extra options view.
 * prepareOptions() makes the view, each run() builds a new dialog around it and takes it out
 * again, and the getters read the view once the dialog has gone. Without prepareOptions() the
 * dialog shows no options and the getters give empty answers.
 */
#include "views/panels/qt_varnel_rip_save_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include "platform/ui/qt_text.h"
#include "views/panels/varnel_rip_save_options_view.h"

namespace palomir {

QtVarnelRIPSavePanel::QtVarnelRIPSavePanel() = default;
// Defined here because deleting the options view needs its full type, which the header only
// forward declares.
QtVarnelRIPSavePanel::~QtVarnelRIPSavePanel() = default;

void QtVarnelRIPSavePanel::prepareOptions(const std::vector<VarnelRIPQueue>& queues,
                                          const std::vector<std::string>& inkCodes, bool allowUnspecified) {
    view_ = std::make_unique<VarnelRIPSaveOptionsView>(queues, inkCodes, allowUnspecified);
}

std::unique_ptr<QFileDialog> QtVarnelRIPSavePanel::makeDialog(const Spec& spec) {
    auto owned = std::make_unique<QFileDialog>(QApplication::activeWindow());
    QFileDialog& dialog = *owned;
    // The code below reaches into the dialog's own list and layout, which a native dialog does not
    // offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, !spec.canCreateDirectories);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("VarnelRIP profile (*.vcp)"));
    dialog.setDefaultSuffix(QStringLiteral("vcp"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // The directory is set first, because a bare file name is selected within the dialog's current
    // directory.
    if (spec.directory) dialog.setDirectory(pathToQString(*spec.directory));
    if (!spec.proposedName.empty()) dialog.selectFile(toQString(spec.proposedName));
    // The list's size, kind and date columns show in full (a folder of profiles is short); the name takes the rest.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        // A stretched last section would override the resize mode that the loop sets for that
        // column.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // New rows go below the dialog's own. With 4 rows there, the message takes row 4 and the
        // options row 5, or row 4 if there is no message.
        int row = grid->rowCount();
        if (!spec.message.empty()) {
            auto* label = new QLabel(toQString(spec.message), &dialog);
            label->setObjectName(QStringLiteral("panelMessage"));
            label->setWordWrap(true);
            grid->addWidget(label, row++, 0, 1, grid->columnCount());
        }
        // Adding the view makes it a child of the dialog while view_ still owns it. It has to be
        // taken out before the dialog is deleted, or it would be deleted twice.
        if (view_) grid->addWidget(view_.get(), row, 0, 1, grid->columnCount());
    }
    return owned;
}

std::optional<std::filesystem::path> QtVarnelRIPSavePanel::run(const Spec& spec) {
    std::unique_ptr<QFileDialog> owned = makeDialog(spec);
    QFileDialog& dialog = *owned;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Taken back before the dialog goes, so the next pass shows the same choices.
    if (view_) {
        view_->hide();
        view_->setParent(nullptr);
    }
    if (!accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return pathFromQString(files.front());
}

VarnelRIPSaveTarget QtVarnelRIPSavePanel::selectedTarget() const {
    return view_ ? view_->selectedTarget() : VarnelRIPSaveTarget{};
}

std::optional<std::string> QtVarnelRIPSavePanel::selectedResolution() const {
    return view_ ? view_->selectedResolution() : std::nullopt;
}

bool QtVarnelRIPSavePanel::installRequested() const {
    // The box can stay ticked while it is disabled, as after a change from a queue to a print
    // head, so both states are asked.
    return view_ && view_->installCheckbox->isEnabled() && view_->installCheckbox->isChecked();
}

}  // namespace palomir
