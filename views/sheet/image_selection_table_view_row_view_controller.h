#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/foundation/uuid.h"

namespace palomir {

class ImageSelectionTableViewRowViewController;

// Told of a row's two buttons; the window that lists the sheet's images implements it.
class ImageSelectionRowDelegate {
public:
    virtual ~ImageSelectionRowDelegate() = default;
    // The row is passed so that a menu can open at its profile button.
    virtual void presentProfileMenu(const Uuid& imageID, ImageSelectionTableViewRowViewController& row) = 0;
    virtual void editImage(const Uuid& imageID) = 0;
};

// One row of the window's image list: thumbnail, file name, a profile button and an edit
// button. It only reports presses, with its image's id, to its delegate.
class ImageSelectionTableViewRowViewController : public QObject {
    Q_OBJECT
public:
    ImageSelectionTableViewRowViewController();
    ~ImageSelectionTableViewRowViewController() override;

    // Builds the row's widgets on first access; the caller owns the widget.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }

    QPointer<QLabel> thumbnailImageView;
    QPointer<QLabel> fileNameLabel;
    QPointer<QAbstractButton> assignProfileButton;
    QPointer<QAbstractButton> editButton;
    // An object that implements ImageSelectionRowDelegate; held weakly.
    QPointer<QObject> delegate;
    Uuid imageID = Uuid::random();

    void setAssignProfileHidden(bool hidden);

public slots:
    void assignProfilePressed();
    void editPressed();

private:
    QPointer<QWidget> view_;
};

}  // namespace palomir
