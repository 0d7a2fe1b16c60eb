/*
 * Checks the scripted fakes for alerts, file panels and the workspace. Each test creates an
 * Installed object, which puts its fake where current() finds it, queues answers, makes calls and
 * reads back what the fake recorded. Answers are used up in the order they were queued, so the
 * enqueue lines must match the order of the calls. A call without a fitting answer is expected to
 * do two things: report a non-fatal test failure and throw UnscriptedCall.
 */
#include "platform/testing/fake_services.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace palomir::testing {
namespace {

TEST(FakeServices, AlertAnswersFromTheScriptAndRecordsExactTexts) {
    InstalledAlertService alerts;
    // Fatal, because the calls through current() below would otherwise reach some other service
    // and not this script.
    ASSERT_EQ(AlertService::current(), alerts.shared().get());
    alerts->enqueueResponse(1);
    // The title is turned into an index when the alert runs: "Cancel" is third of the three
    // buttons below, so the second call answers 2.
    alerts->enqueueButton("Cancel");
    Alert a{
        AlertStyle::informational, "Open \u201cx.quad\u201d in\u2026", "", {"Linearization", "Print Layout", "Cancel"}};
    EXPECT_EQ(AlertService::current()->runModal(a), 1);
    EXPECT_EQ(AlertService::current()->runModal(a), 2);
    // Fatal because the next lines index into the list.
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Open \u201cx.quad\u201d in\u2026");
    EXPECT_EQ(alerts->alerts()[0].buttons, a.buttons);
    EXPECT_EQ(alerts->pendingResponses(), 0u);
}

TEST(FakeServices, AlertFieldsAndCheckBoxAnswerScriptedValuesElseTheirInitialOnes) {
    InstalledAlertService alerts;
    Alert a;
    a.messageText = "Set Chart Grid Size";
    a.buttons = {"OK", "Cancel"};
    // The last string of each field is its initial text; an answer without texts gives back "21"
    // and "1".
    a.textFields = {{"Rows:", std::nullopt, "e.g. 21", "21"}, {"Columns:", std::nullopt, "e.g. 1", "1"}};
    a.checkbox = AlertCheckbox{"Don't show this again", false};
    alerts->enqueueButton("OK", {"12", "3"}, true);
    alerts->enqueueResponse(1);
    // One text for two fields can be queued without complaint, since the mismatch shows only once
    // an alert takes the answer.
    alerts->enqueueResponse(0, {"only one"});

    AlertResponse scripted = AlertService::current()->run(a);
    EXPECT_EQ(scripted.button, 0);
    EXPECT_EQ(scripted.texts, (std::vector<std::string>{"12", "3"}));
    EXPECT_TRUE(scripted.checkboxOn);
    AlertResponse initial = AlertService::current()->run(a);
    EXPECT_EQ(initial.button, 1);
    EXPECT_EQ(initial.texts, (std::vector<std::string>{"21", "1"}));
    EXPECT_FALSE(initial.checkboxOn);
    // The inner macro catches the exception and the outer one demands exactly one failure, so this
    // passes only if the fake both reports and throws.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(AlertService::current()->run(a), UnscriptedCall), "1 texts for 2 fields");
    // The refused alert was recorded as well, hence three and not two.
    EXPECT_EQ(alerts->alerts().size(), 3u);
}

TEST(FakeServices, SheetsStayOpenUntilAnsweredAndAreRecordedApartFromModalAlerts) {
    InstalledAlertService alerts;
    int windowA = 0, windowB = 0;
    // Two plain ints are enough as parents here, as the test needs only two distinct addresses.
    const AlertParent a(&windowA), b(&windowB);
    Alert sheet;
    sheet.messageText = "Lab Curve is not available for this profile";
    sheet.textFields = {{"", AlertSwatch{1, 0, 0}, "Red", ""}};
    std::vector<AlertResponse> answers;
    AlertService::current()->beginSheet(a, sheet, [&](AlertResponse r) {
        answers.push_back(r);
        // A completion that begins another sheet leaves it open for the next round.
        AlertService::current()->beginSheet(a, sheet, [&](AlertResponse r2) { answers.push_back(r2); });
    });
    EXPECT_TRUE(AlertService::current()->hasAttachedSheet(a));
    EXPECT_FALSE(AlertService::current()->hasAttachedSheet(b));
    EXPECT_TRUE(alerts->alerts().empty());
    ASSERT_EQ(alerts->sheets().size(), 1u);
    EXPECT_TRUE(alerts->sheets()[0].parent == a);

    // Queued after beginSheet, which shows that a sheet takes its answer when answerSheets() runs
    // and not when it opens.
    alerts->enqueueResponse(0, {"Rot"});
    // The round covers the sheets open at its start: the first is answered, its completion opens
    // the second, and the count is still 1.
    EXPECT_EQ(alerts->answerSheets(), 1u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].texts, std::vector<std::string>{"Rot"});
    EXPECT_EQ(alerts->openSheets(), 1u);
    EXPECT_TRUE(AlertService::current()->hasAttachedSheet(a));

    // The test gives the sheet no button titles, yet an answer by the title "OK" must fit it.
    alerts->enqueueButton("OK");
    EXPECT_EQ(alerts->answerSheets(), 1u);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_FALSE(AlertService::current()->hasAttachedSheet(a));
    // The record keeps answered sheets; openSheets() counts only those still waiting.
    EXPECT_EQ(alerts->sheets().size(), 2u);
    EXPECT_EQ(alerts->answerSheets(), 0u);
}

TEST(FakeServices, UnscriptedCallsFailTheTestLoudly) {
    InstalledAlertService alerts;
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW(alerts->runModal({AlertStyle::warning, "Nobody scripted me", "", {}}), UnscriptedCall),
        "Nobody scripted me");
    // An answer is queued this time, but its title is not among the alert's buttons, which must
    // fail just as loudly.
    alerts->enqueueButton("Delete");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(alerts->runModal({AlertStyle::warning, "m", "", {"OK"}}), UnscriptedCall),
                            "Delete");

    InstalledFilePanelService panels;
    // A save answer must not satisfy an open panel, so the open call below still counts as
    // unscripted.
    panels->enqueueSaveResponse(std::nullopt);
    OpenPanelRequest open;
    open.title = "Choose a Quad File";
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(panels->runOpenPanel(open), UnscriptedCall), "Choose a Quad File");

    InstalledWorkspaceService workspace;
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(workspace->moveToTrash("/tmp/x"), UnscriptedCall), "/tmp/x");
}

TEST(FakeServices, PanelsAnswerInOrderAndNonModalFormsCallBack) {
    InstalledFilePanelService panels;
    panels->enqueueOpenResponse({"/a.quad", "/b.quad"});
    panels->enqueueSaveResponse(std::filesystem::path("/out.plm"));
    // An empty list stands for a cancelled open panel, as std::nullopt does for a save panel.
    panels->enqueueOpenResponse({});
    OpenPanelRequest open;
    open.allowedExtensions = {"quad"};
    open.allowsMultipleSelection = true;
    EXPECT_EQ(FilePanelService::current()->runOpenPanel(open).size(), 2u);
    SavePanelRequest save;
    save.nameFieldStringValue = "Untitled.plm";
    std::optional<std::filesystem::path> saved;
    // The result is checked on the very next line, so the fake has to call back before
    // beginSavePanel returns.
    FilePanelService::current()->beginSavePanel(save, [&](auto chosen) { saved = chosen; });
    EXPECT_EQ(saved, std::filesystem::path("/out.plm"));
    EXPECT_TRUE(FilePanelService::current()->runOpenPanel(open).empty());  // cancelled
    panels->enqueueOpenResponse({"/c.quad"});
    std::vector<std::filesystem::path> opened;
    FilePanelService::current()->beginOpenPanel(open, [&](auto chosen) { opened = chosen; });
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{"/c.quad"});
    // Two modal calls and one non-modal call share this record.
    EXPECT_EQ(panels->openRequests().size(), 3u);
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, std::vector<std::string>{"quad"});
    EXPECT_EQ(panels->saveRequests().at(0).nameFieldStringValue, "Untitled.plm");
}

TEST(FakeServices, WorkspaceRecordsEveryCall) {
    // Holding the pointer keeps the earlier service alive, so the comparison at the end cannot
    // match a new object at a reused address.
    std::shared_ptr<WorkspaceService> before = WorkspaceService::currentShared();
    {
        InstalledWorkspaceService workspace;
        workspace->enqueueResult(true);
        workspace->enqueueResult(false);
        // Revealing uses up no result: the queued true goes to composeMail and the false to
        // moveToTrash.
        WorkspaceService::current()->revealInFileManager({"/p/a.tif"});
        EXPECT_TRUE(WorkspaceService::current()->composeMail("help@example.com", "Problem", "Body", {"/r.zip"}));
        EXPECT_FALSE(WorkspaceService::current()->moveToTrash("/p/a.tif"));
        const auto& calls = workspace->calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, WorkspaceCall::Kind::reveal);
        EXPECT_EQ(calls[1].recipient, "help@example.com");
        EXPECT_EQ(calls[1].subject, "Problem");
        EXPECT_EQ(calls[1].files, std::vector<std::filesystem::path>{"/r.zip"});
        EXPECT_EQ(calls[2].kind, WorkspaceCall::Kind::moveToTrash);
    }
    EXPECT_EQ(WorkspaceService::currentShared(), before);
}

}  // namespace
}  // namespace palomir::testing
