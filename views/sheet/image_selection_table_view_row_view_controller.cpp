/*
 * Builds one row of the image list when it is first asked for and passes its button clicks on to a
 * delegate. The click handlers hand over the row's imageID, and the delegate does the work. The
 * delegate is looked up at each click, so it can be set after the row was built.
 */
#include "views/sheet/image_selection_table_view_row_view_controller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace palomir {

ImageSelectionTableViewRowViewController::ImageSelectionTableViewRowViewController() = default;

ImageSelectionTableViewRowViewController::~ImageSelectionTableViewRowViewController() = default;

QWidget* ImageSelectionTableViewRowViewController::view() {
    // Later calls return the same row, so the buttons are not made or connected twice.
    if (view_) return view_;
    // Two lines beside the thumbnail: the file name with Edit…, and under it the profile
    // button as wide as the row, so a profile's name reads whole in a narrow list.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* thumbnail = new QLabel(row);
    thumbnail->setFixedSize(40, 40);
    thumbnail->setAlignment(Qt::AlignCenter);
    thumbnail->setScaledContents(false);
    auto* name = new QLabel(row);
    name->setTextInteractionFlags(Qt::NoTextInteraction);
    // An explicit minimum replaces the label's own, which follows its text, so a long file name is
    // cut off instead of forcing the row wider.
    name->setMinimumWidth(60);
    auto* profile = new QPushButton(row);
    profile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* edit = new QPushButton(QString::fromUtf8("Edit\u2026"), row);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(name, 1);
    top->addWidget(edit);
    lines->addLayout(top);
    lines->addWidget(profile);
    layout->addWidget(thumbnail);
    layout->addLayout(lines, 1);
    connect(profile, &QPushButton::clicked, this, &ImageSelectionTableViewRowViewController::assignProfilePressed);
    connect(edit, &QPushButton::clicked, this, &ImageSelectionTableViewRowViewController::editPressed);
    thumbnailImageView = thumbnail;
    fileNameLabel = name;
    assignProfileButton = profile;
    editButton = edit;
    view_ = row;
    return row;
}

void ImageSelectionTableViewRowViewController::setAssignProfileHidden(bool hidden) {
    // Builds the row if needed, because before that there is no button to hide and the setting
    // would be lost.
    view();
    if (assignProfileButton) assignProfileButton->setHidden(hidden);
}

void ImageSelectionTableViewRowViewController::assignProfilePressed() {
    // The cast gives null when no delegate is set or when it is of another type, and the click
    // then does nothing.
    if (auto* d = dynamic_cast<ImageSelectionRowDelegate*>(delegate.data())) d->presentProfileMenu(imageID, *this);
}

void ImageSelectionTableViewRowViewController::editPressed() {
    if (auto* d = dynamic_cast<ImageSelectionRowDelegate*>(delegate.data())) d->editImage(imageID);
}

}  // namespace palomir
