#pragma once

#include <filesystem>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/ui/screen.h"
#include "views/controls/qor_drop_view.h"

class QPushButton;

namespace palomir {

class ColorPreviewImageView;

// Told which image file the user chose in a colour-matching panel.
class ColorMatchingViewControllerDelegate {
public:
    virtual ~ColorMatchingViewControllerDelegate() = default;
    virtual void colorMatchingImageDidChange(const std::filesystem::path& file) = 0;
};

// The image chooser the colour-matching windows embed: a drop area for TIFF and JPEG files,
// an image well that takes dropped images, and "Open Image…". Each route hands the chosen
// file to the delegate.
class ColorMatchingImageViewController : public Screen, public QorDropViewDelegate {
    Q_OBJECT
public:
    explicit ColorMatchingImageViewController(QWidget* parent = nullptr);
    ~ColorMatchingImageViewController() override;

    ColorMatchingViewControllerDelegate* delegate = nullptr;  // not owned

    void openImage();
    void dropView(QorDropView& view, const std::filesystem::path& file) override;

    QorDropView* dropArea;
    ColorPreviewImageView* imageView;
    QPushButton* openImageButton;

private:
    NotificationCenter::Token dragToken_;
};

}  // namespace palomir
