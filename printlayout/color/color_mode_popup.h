#pragma once

// The colour-path popup: its list indents the printer profiles under their headers, while the
// closed popup shows the chosen entry's title without that indentation.

#include <QComboBox>

namespace palomir {

class ColorModePopUp : public QComboBox {
    Q_OBJECT
public:
    explicit ColorModePopUp(QWidget* parent = nullptr);

    // The chosen entry's title as the closed popup shows it.
    QString shownText() const { return currentText().trimmed(); }
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace palomir
