/*
 * Lets the user choose, for each output channel, which source curve feeds it, or none. The source
 * curves and ink list come from the opened file and are replaced by the migrated ones after a
 * migration. The combo boxes hold the choices, and each user change rebuilds the whole output from
 * the sources, then updates the file's output curves, notes, text and graphs. Rows must therefore
 * be rebuilt whenever the sources change, before the mapping is read.
 */
#include "quadtools/ui/quad_swapping_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/foundation/unicode_text.h"
#include "platform/ui/window_opener.h"
#include "quadtools/ui/quad_tool_windows.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

QuadSwappingViewController::QuadSwappingViewController(QWidget* parent) : QuadConversionScreen(parent) {
    setTitle("Ink Channel Remapping");
    originalQuadTextView_ = makeQuadTextView(this);
    outputQuadTextView_ = makeQuadTextView(this);

    QGridLayout* curves = layOutCurves(QStringLiteral("Remapped curve"));
    curves->addWidget(originalQuadTextView_, 2, 0);
    curves->addWidget(outputQuadTextView_, 2, 1);

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(openButton_);
    openRow->addWidget(dropView_, 1);
    dropView_->setMinimumHeight(36);
    side->addLayout(openRow);
    side->addWidget(quadFileName_);
    side->addWidget(optionsStackView_);

    auto* rows = new QGroupBox(QStringLiteral("Output channels"), this);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setSpacing(2);
    // A fixed set of rows is built once and later filled, shown or hidden to suit the file, so the
    // connections are made a single time.
    for (int i = 0; i < rowCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        auto* row = new QWidget(rows);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        channelNumberLabels_[k] = new QLabel(row);
        channelNumberLabels_[k]->setMinimumWidth(48);
        sourceNameLabels_[k] = new QLabel(row);
        sourceNameLabels_[k]->setMinimumWidth(40);
        outputSelections_[k] = new QComboBox(row);
        outputSelections_[k]->setMinimumWidth(90);
        rowLayout->addWidget(channelNumberLabels_[k]);
        rowLayout->addWidget(sourceNameLabels_[k]);
        rowLayout->addWidget(new QLabel(QStringLiteral("\u2190"), row));
        rowLayout->addWidget(outputSelections_[k], 1);
        rowsLayout->addWidget(row);
        channelRows_[k] = row;
        // Rows stay hidden and disabled until a file supplies their channels.
        row->setVisible(false);
        outputSelections_[k]->setEnabled(false);
        // The activated signal comes only from a user's choice, not from setting the index in
        // code.
        connect(outputSelections_[k], &QComboBox::activated, this, [this] { applyChannelMapping(); });
    }
    side->addWidget(rows);
    side->addStretch(1);
    side->addLayout(saveButtonsRow());
    rootLayout_->addLayout(side);
}

// Both text views start with the file's own text, since the fresh rows map each channel to itself.
void QuadSwappingViewController::didLoad() {
    sourceCurves = original->curves;
    sourceInkList = original->inkList;
    originalQuadTextView_->setPlainText(QString::fromStdString(original->text));
    outputQuadTextView_->setPlainText(QString::fromStdString(original->text));
    rebuildChannelRows();
    refreshGraphs();
}

void QuadSwappingViewController::rebuildChannelRows() {
    std::vector<std::string> names;
    for (const auto& marker : sourceInkList) names.push_back(inkChannelName(marker));
    QStringList titles;
    for (const auto& name : names) titles << QString::fromStdString(name);
    // This entry follows the sources, so its index equals the number of ink names: 4 for a
    // four-ink file.
    titles << QStringLiteral("Empty");
    for (int i = 0; i < rowCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const bool used = k < names.size();
        QComboBox* selection = outputSelections_[k];
        {
            // Selecting here does not run the action.
            const QSignalBlocker blocker(selection);
            selection->clear();
            selection->addItems(titles);
            selection->setEnabled(used);
            // Each channel starts as its own source.
            if (used) selection->setCurrentIndex(i);
        }
        channelRows_[k]->setVisible(used);
        channelNumberLabels_[k]->setText(QStringLiteral("Ink %1").arg(i + 1));
        sourceNameLabels_[k]->setText(used ? QString::fromStdString(names[k]) : QString());
    }
}

// Gives one entry per ink in the source list: the index of the curve to use, or nothing for an
// empty channel. With four inks and four curves, index 2 takes the third curve, while index 4, the
// Empty entry, is out of range and gives nothing. An ink whose curve is absent does the same.
ChannelMapping QuadSwappingViewController::channelMapping() const {
    ChannelMapping mapping;
    const int sources = static_cast<int>(sourceCurves.size());
    for (std::size_t i = 0; i < sourceInkList.size(); ++i) {
        if (i >= outputSelections_.size()) {
            // Channels beyond the available rows have no combo box, so they keep their own curve.
            mapping.emplace_back(static_cast<int>(i));
            continue;
        }
        const int k = outputSelections_[i]->currentIndex();
        mapping.push_back(k >= 0 && k < sources ? std::optional<int>(k) : std::nullopt);
    }
    return mapping;
}

void QuadSwappingViewController::applyChannelMapping() {
    if (!quadFile || sourceCurves.empty()) return;
    // Starts from the sources and not from the last output, so repeated choices don't build on one
    // another.
    const QuadCurves output = remapCurves(sourceCurves, channelMapping());
    quadFile->outputQuadCurveArray = output;
    quadFile->quadNotes = outputNotes();
    outputQuadTextView_->setPlainText(QString::fromStdString(quadTextOrProblem(output)));
    refreshGraphs();
}

// Puts the base screen's notes first and the remapping note after them on a new line. With
// neither, there is no note at all.
std::optional<std::string> QuadSwappingViewController::outputNotes() const {
    std::vector<std::string> parts;
    if (auto notes = QuadConversionScreen::outputNotes()) parts.push_back(*notes);
    if (auto note = remapNote(channelMapping(), sourceInkList)) parts.push_back(*note);
    if (parts.empty()) return std::nullopt;
    return joinedText(parts, "\n");
}

// The migrated curves become the new sources, so earlier channel choices are dropped. The rows
// have to be rebuilt before the mapping is applied, because it reads their combo boxes.
void QuadSwappingViewController::didMigrate(const QuadCurves& migrated) {
    quadFile->inputQuadCurveArray = migrated;
    sourceCurves = migrated;
    sourceInkList = quadFile->inkList;
    rebuildChannelRows();
    applyChannelMapping();
}

// Goes back to the opened file's curves and inks and to the one-to-one rows. The text is the
// file's own and not a newly generated one.
void QuadSwappingViewController::didReset() {
    sourceCurves = original->curves;
    sourceInkList = original->inkList;
    rebuildChannelRows();
    outputQuadTextView_->setPlainText(QString::fromStdString(original->text));
    refreshGraphs();
}

// After a migration the suffix names the printer model, even if channels were remapped too.
void QuadSwappingViewController::save() {
    saveOutput("Open or drop a QuadToneRIP curve, choose the channels, then save.",
               migratedModel ? "-" + *migratedModel : "-remap");
}

QuadSwappingViewController* QuadRemappingWindowLauncher::showWindow() {
    return showScreen<QuadSwappingViewController>(quadSwappingScreen);
}

}  // namespace palomir
