/*
 * Checks the base class defaults through a service that overrides only runModal, for a direct run
 * and for a sheet.
 */
#include "platform/foundation/alert_service.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// A service that only knows runModal, as older implementations do.
class ButtonOnly : public AlertService {
public:
    int runModal(const Alert&) override {
        ++shown;
        // Index 1 differs from the response's default of 0, so the test notices a button that was
        // not passed on.
        return 1;
    }
    int shown = 0;
};

TEST(AlertService, DefaultsAnswerTheInitialValuesAndRunSheetsModally) {
    ButtonOnly service;
    Alert alert;
    alert.buttons = {"Rename", "Cancel"};
    alert.textFields = {{"", std::nullopt, "", "Warm"}, {"", std::nullopt, "Name", ""}};
    alert.checkbox = AlertCheckbox{"Don't show this again", true};
    AlertResponse response = service.run(alert);
    EXPECT_EQ(response.button, 1);
    EXPECT_EQ(response.texts, (std::vector<std::string>{"Warm", ""}));
    EXPECT_TRUE(response.checkboxOn);

    // Only the address matters, as a non-null window handle.
    int window = 0;
    std::optional<AlertResponse> completed;
    service.beginSheet(AlertParent(&window), alert, [&](AlertResponse r) { completed = r; });
    ASSERT_TRUE(completed);  // before beginSheet returned
    EXPECT_EQ(completed->button, 1);
    EXPECT_FALSE(service.hasAttachedSheet(AlertParent(&window)));
    // One call came from run, the other from beginSheet, which goes through run.
    EXPECT_EQ(service.shown, 2);
}

}  // namespace
}  // namespace palomir
