/*
 * Appends profile-menu and edit requests to two vectors in order of arrival, so a test can read
 * back what was asked; no menu opens and no image changes.
 */
#pragma once

// An ImageSelectionRowDelegate that records the requests of the rows.

#include <QObject>
#include <vector>

#include "views/sheet/image_selection_table_view_row_view_controller.h"

namespace palomir::testing {

class FakeImageSelectionRowDelegate : public QObject, public ImageSelectionRowDelegate {
public:
    struct ProfileRequest {
        Uuid imageID;
        // Borrowed from the caller; it dangles once that row is destroyed.
        ImageSelectionTableViewRowViewController* row = nullptr;
    };
    std::vector<ProfileRequest> profileRequests;
    std::vector<Uuid> editRequests;

    void presentProfileMenu(const Uuid& imageID, ImageSelectionTableViewRowViewController& row) override {
        profileRequests.push_back({imageID, &row});
    }
    void editImage(const Uuid& imageID) override { editRequests.push_back(imageID); }
};

}  // namespace palomir::testing
