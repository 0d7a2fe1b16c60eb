#pragma once

// What every test of the file loaders stands on: a private home, scripted alerts and
// panels, and the recent documents the loaders note chosen files in. Every panel a test
// scripts must have been asked for by its end.

#include <gtest/gtest.h>

#include "core/quad/file_loaders.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/settings.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir::testing {

class FileLoaderTest : public ::testing::Test {
protected:
    TempHome home;
    InstalledAlertService alerts;
    InstalledFilePanelService panels;
    Settings settings{home.configHome() / "loaders.json"};
    RecentDocuments recents{settings};

    void SetUp() override {
        setRecentDocumentNoter([this](const std::filesystem::path& file) { recents.noteNewRecentDocument(file); });
    }
    void TearDown() override {
        setRecentDocumentNoter(nullptr);
        EXPECT_EQ(panels->pendingResponses(), 0u);
    }
};

}  // namespace palomir::testing
