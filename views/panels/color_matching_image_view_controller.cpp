// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "imaging/image_file_loader.h"

#include "views/panels/color_matching_image_view_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/controls/color_preview_image_view.h"

namespace palomir {

ColorMatchingImageViewController::ColorMatchingImageViewController(QWidget* parent)
    : Screen(parent),
      dropArea(new QorDropView(this)),
      imageView(new ColorPreviewImageView(this)),
      openImageButton(new QPushButton(QStringLiteral("Open Image\u2026"), this)) {
    // Extensions are listed without a dot, and a name such as "a.TIFF" passes too. The delegate
    // set on the next line is this panel, so an accepted drop comes back through dropView.
    dropArea->acceptedFileExtensions = {"tiff", "jpeg", "jpg", "tif"};
    dropArea->delegate = this;
    dropArea->setMinimumHeight(48);
    auto* hint = new QLabel(QStringLiteral("Drop a TIFF or JPEG image here"), dropArea);
    hint->setAlignment(Qt::AlignCenter);
    auto* dropLayout = new QVBoxLayout(dropArea);
    dropLayout->addWidget(hint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imageView, 1);
    layout->addWidget(dropArea);
    layout->addWidget(openImageButton, 0, Qt::AlignRight);
    connect(openImageButton, &QPushButton::clicked, this, &ColorMatchingImageViewController::openImage);
    // Each panel hears the drag posts of every image well, so the handler compares the payload
    // with its own imageView before it reports. A payload of another type makes any_cast return
    // null and is ignored, as is a well that has no path or no image yet.
    dragToken_ = NotificationCenter::shared().observe(kDidDragImage, [this](const std::any& payload) {
        auto* const* view = std::any_cast<ColorPreviewImageView*>(&payload);
        if (!view || *view != imageView || !imageView->droppedFilePath || !imageView->droppedImage()) return;
        if (delegate) delegate->colorMatchingImageDidChange(*imageView->droppedFilePath);
    });
}

// The handler captures `this`, so the observation ends before the rest of the panel is torn down.
ColorMatchingImageViewController::~ColorMatchingImageViewController() { dragToken_.reset(); }

// Needs both a path and an image, so a cancelled panel leaves the delegate untouched.
void ColorMatchingImageViewController::openImage() {
    const OpenedImageFile opened = openImageFileWithPanel();
    if (!opened.url || !opened.image) return;
    if (delegate) delegate->colorMatchingImageDidChange(*opened.url);
}

// Passes the path on without loading the image here, unlike the other two routes.
void ColorMatchingImageViewController::dropView(QorDropView&, const std::filesystem::path& file) {
    if (delegate) delegate->colorMatchingImageDidChange(file);
}

}  // namespace palomir
