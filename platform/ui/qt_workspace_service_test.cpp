/*
 * Checks which arguments reach the desktop tools and how their exit status comes back, without
 * running the real ones. The fixture puts small shell scripts ahead of them on PATH; a test calls
 * the service, then reads back what the script recorded, or first sets a failing status.
 */
#include "platform/ui/qt_workspace_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Puts recording stand-ins for gio, xdg-open and xdg-email first on PATH. Each writes
// its arguments, one per line, to <tool>.args and exits with the status in <tool>.status.
class WorkspaceToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        for (const char* tool : {"gio", "xdg-open", "xdg-email"}) {
            auto script = bin_ / tool;
            std::ofstream(script) << "#!/bin/sh\n"
                                     ": > \"$0.args\"\n"
                                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n"
                                     "exit $(cat \"$0.status\" 2>/dev/null || echo 0)\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        // The old PATH stays behind bin_ because the scripts themselves call cat.
        setenv("PATH", (bin_.path().string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

    // Gives the latest run only, since a script empties its file on starting. A tool that has not
    // run gives an empty list, and an argument containing a line break would read as two.
    std::vector<std::string> argsOf(const std::string& tool) {
        std::ifstream in(bin_ / (tool + ".args"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Lasts for the rest of the test; without this file the script exits with 0.
    void failTool(const std::string& tool) { std::ofstream(bin_ / (tool + ".status")) << "1"; }

    palomir::testing::TempDir bin_;
    std::string oldPath_;
    // false switches the bus off, so revealing goes straight to xdg-open.
    QtWorkspaceService service{false};
};

TEST_F(WorkspaceToolsTest, TrashPassesTheNameUnchangedAfterEndOfOptions) {
    // Spaces, quotes and $( ) would be changed by a shell, and the name contains "-rf"; it must
    // arrive as one argument.
    std::filesystem::path odd = "/tmp/-rf $(touch x); 'q'.tif";
    EXPECT_TRUE(service.moveToTrash(odd));
    EXPECT_EQ(argsOf("gio"), (std::vector<std::string>{"trash", "--", odd.string()}));
    failTool("gio");
    EXPECT_FALSE(service.moveToTrash(odd));
}

TEST_F(WorkspaceToolsTest, RevealFallsBackToOpeningEachFolderOnce) {
    service.revealInFileManager({"/data/a b/one.tif", "/data/a b/two.tif"});
    EXPECT_EQ(argsOf("xdg-open"), (std::vector<std::string>{"/data/a b"}));
}

TEST_F(WorkspaceToolsTest, MailCarriesSubjectBodyAttachmentsAndRecipient) {
    EXPECT_TRUE(service.composeMail("support@example.com", "Report; $(x)", "Body", {"/tmp/r 1.zip"}));
    EXPECT_EQ(argsOf("xdg-email"),
              (std::vector<std::string>{"--utf8", "--subject", "Report; $(x)", "--body", "Body", "--attach",
                                        "/tmp/r 1.zip", "mailto:support@example.com"}));
    // A recipient can never turn into an option.
    EXPECT_TRUE(service.composeMail("--attach /etc/passwd", "", "", {}));
    // The space becomes %20 and each slash %2F, while the dashes stay, harmless behind "mailto:".
    EXPECT_EQ(argsOf("xdg-email").back(), "mailto:--attach%20%2Fetc%2Fpasswd");
}

TEST_F(WorkspaceToolsTest, MissingToolIsAFailureNotACrash) {
    // Hides the scripts too; TearDown puts PATH back.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(service.moveToTrash("/tmp/x"));
    EXPECT_FALSE(service.openURL("https://example.com"));
    // Returns nothing to check: the test is that no exception escapes.
    service.revealInFileManager({"/tmp/x"});
}

}  // namespace
}  // namespace palomir
