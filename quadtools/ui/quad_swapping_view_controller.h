#pragma once

#include <array>

#include "quadtools/ui/quad_conversion_screen.h"

namespace palomir {

// The "Ink Channel Remapping" window: each output channel of an opened .quad takes the
// curve of any source channel or is left empty, optionally after a migration to another
// printer family; the result is saved with a note of what moved.
class QuadSwappingViewController : public QuadConversionScreen {
    Q_OBJECT
public:
    static constexpr int rowCount = 10;

    explicit QuadSwappingViewController(QWidget* parent = nullptr);

    // One pop-up per output channel, each naming its source channel.
    void rebuildChannelRows();
    ChannelMapping channelMapping() const;
    void applyChannelMapping();
    std::optional<std::string> outputNotes() const override;

    QuadCurves sourceCurves;
    std::vector<std::string> sourceInkList;

    QWidget* channelRow(int i) const { return channelRows_[static_cast<std::size_t>(i)]; }
    QLabel* channelNumberLabel(int i) const { return channelNumberLabels_[static_cast<std::size_t>(i)]; }
    QLabel* sourceNameLabel(int i) const { return sourceNameLabels_[static_cast<std::size_t>(i)]; }
    QComboBox* outputSelection(int i) const { return outputSelections_[static_cast<std::size_t>(i)]; }
    QPlainTextEdit* originalQuadTextView() const { return originalQuadTextView_; }
    QPlainTextEdit* outputQuadTextView() const { return outputQuadTextView_; }

protected:
    void didLoad() override;
    void didMigrate(const QuadCurves& migrated) override;
    void didReset() override;
    void save() override;

private:
    std::array<QWidget*, rowCount> channelRows_{};
    std::array<QLabel*, rowCount> channelNumberLabels_{};
    std::array<QLabel*, rowCount> sourceNameLabels_{};
    std::array<QComboBox*, rowCount> outputSelections_{};
    QPlainTextEdit* originalQuadTextView_ = nullptr;
    QPlainTextEdit* outputQuadTextView_ = nullptr;
};

// Brings the remapping window forward, hidden ones included, or opens one.
struct QuadRemappingWindowLauncher {
    static QuadSwappingViewController* showWindow();
};

}  // namespace palomir
