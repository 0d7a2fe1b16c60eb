/*
 * Checks the ink parser and the reading of quadinstall's output on plain strings, then runs whole
 * installs against a fake tool. The fixture puts fake alert and workspace services into FakeRip's
 * context and sets up the tool. A test then sets the tool's behaviour and queues the answers it
 * needs before it calls install. Afterwards it looks at the return value, the alerts shown, the
 * pages opened and the arguments the tool was given.
 */
#include "rip/quadtone_rip_installer.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_services.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

using Outcome = QuadCurveInstallOutcome;
using Inks = std::optional<std::vector<std::string>>;

// Each pair holds a PPD text and the list it should give. The lists of three and eleven codes sit
// just outside the accepted range, and the one of ten on its upper edge.
TEST(QuadToneRIPInstaller, InksFromPPDText) {
    const std::vector<std::pair<std::string, Inks>> cases = {
        {"*PPD-Adobe: \"4.3\"\n*%Inks   PhotoCMYK  \n", Inks({"K", "C", "M", "Y", "LC", "LM"})},
        {"*%Inks PhotoCMYK8\n", Inks({"MK", "C", "M", "Y", "R", "B", "PK", "GL"})},
        {"*%Inks PhotoCMYK7\r\n", Inks({"K", "C", "M", "Y", "LC", "LM", "LK"})},
        {"x\x0b*%Inks\tCMYK\t", Inks({"K", "C", "M", "Y"})},
        {"*%Inks K,LK,LLK,C,LC,M,LM,Y,V,MK\n", Inks({"K", "LK", "LLK", "C", "LC", "M", "LM", "Y", "V", "MK"})},
        {"*%Inks cmyk\n", std::nullopt},  // aliases are matched exactly
        {"*%Inks K,C,M\n", std::nullopt},
        {"*%Inks K,C,M,Y,LC,LM,LK,LLK,V,MK,GL\n", std::nullopt},
        {"*%Inks K, C, M, Y\n", std::nullopt},
        {"*%Inks K,C,M,Y,\n", std::nullopt},
        {"*%Inks K,C,M\xc2\xa0,Y\n", std::nullopt},        // a no-break space inside an entry
        {"*%Inks K,C,M\n*%Inks K,C,M,Y\n", std::nullopt},  // only the first line counts
        {"*NickName: \"x\"\n", std::nullopt},
        {" *%Inks CMYK\n", std::nullopt},
        {"a\xe2\x80\xa8*%Inks CMYK", Inks({"K", "C", "M", "Y"})},  // line separator
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(printerInksFromPPDText(text), expected) << text;

    rip_test::FakeRip rip;
    // 0xE9 followed by a quote is not valid UTF-8, so the inks are found only if the file is read
    // as Latin-1.
    writeFileAtomically(rip.dir / "ppd" / "latin.ppd", "*NickName: \"Caf\xe9\"\n*%Inks CMYK\n");
    EXPECT_EQ(printerInksFromPPD(rip.ctx, "latin"), Inks({"K", "C", "M", "Y"}));
    EXPECT_EQ(printerInksFromPPD(rip.ctx, "missing"), std::nullopt);
}

// Every output is judged for the curve abc. In "valid inks first" the message follows the curve's
// line and still wins, which pins the order of the checks; the last case shows that a mismatch
// belongs to the line before it and not to a later curve.
TEST(QuadToneRIPInstaller, OutcomeOfOneCurve) {
    struct Case {
        const char* label;
        std::string output;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {"installed", "Installing\n    Curve abc\n    Curve other\n", Outcome::installed()},
        {"only a similar name", "    Curve \n    Curve abc (old)\n", Outcome::notListed()},
        {"empty output", "", Outcome::notListed()},
        {"mismatch", "    Curve abc\nInks mismatch: printer K,C,M,Y,LC,LM,LK,LLK\n",
         Outcome::skipped("Inks mismatch in abc\nprinter K,C,M,Y,LC,LM,LK,LLK")},
        {"couldn't", "    Curve abc\nCouldn't open abc.quad\n", Outcome::skipped("Couldn't open abc.quad")},
        {"illegal", "    Curve abc\nIllegal curve name abc\n", Outcome::skipped("Illegal curve name abc")},
        {"empty line after", "    Curve abc\n\n", Outcome::installed()},
        {"valid inks first", "    Curve abc\n  Could not find valid inks in x.quad \t\n",
         Outcome::stopped("Could not find valid inks in x.quad")},
        {"mismatch on the first line is no report", "Inks mismatch: K\n    Curve abc\n", Outcome::installed()},
        {"another curve's mismatch", "    Curve other\nInks mismatch: K\n    Curve abc\n", Outcome::installed()},
    };
    for (const auto& c : cases) EXPECT_EQ(curveInstallOutcome("abc", c.output), c.expected) << c.label;

    // The first mismatch has no line before it and gives nothing. The second belongs to a, which
    // therefore has a report and is missing from the listed curves.
    auto listing = installerListing({"Inks mismatch: first", "    Curve a", "Inks mismatch: K,C", "    Curve b"});
    EXPECT_EQ(listing.mismatchReports, std::vector<std::string>{"Inks mismatch in a\nK,C\n"});
    EXPECT_EQ(listing.listedCurves, std::vector<std::string>{"b"});
}

class QuadToneRIPInstallTest : public ::testing::Test {
protected:
    rip_test::FakeRip rip;
    palomir::testing::InstalledAlertService alerts;
    palomir::testing::InstalledWorkspaceService workspace;

    // Each test starts from a working installation. One that needs another state, such as a
    // missing installer, changes it after this.
    void SetUp() override {
        rip.ctx.alerts = alerts.shared();
        rip.ctx.workspace = workspace.shared();
        rip.installQuadInstall();
    }
    bool install(const std::string& folder = "QuadP900", const std::string& curve = "abc") {
        return installQuadCurve(rip.ctx, folder, curve);
    }
    // Also catches a second alert shown by mistake. EXPECT is used because gtest's ASSERT can't
    // stand in a function that returns a value.
    const Alert& onlyAlert() {
        EXPECT_EQ(alerts->alerts().size(), 1u);
        return alerts->alerts().back();
    }
};

TEST_F(QuadToneRIPInstallTest, InstalledWithOtherFailuresNoted) {
    // old1 fails by the line after it and old2 by a mismatch, while fine succeeds and must stay
    // out of the note. abc sits between them to show that their failures do not count against it.
    rip.scenario({{"output",
                   "    Curve old1\nIllegal curve name old1\n    Curve abc\n    Curve old2\n"
                   "Inks mismatch: K,C\n    Curve fine\n"}});
    alerts->enqueueResponse(0);
    EXPECT_TRUE(install());
    // The tool is given the model, P900, and not the folder name QuadP900.
    EXPECT_EQ(rip.calls(), (std::vector<std::vector<std::string>>{{"P900"}}));
    const Alert& a = onlyAlert();
    EXPECT_EQ(a.style, AlertStyle::informational);
    EXPECT_EQ(a.messageText,
              "Installed \u201c"
              "abc\u201d for QuadP900.");
    EXPECT_EQ(a.informativeText,
              "It is now in the QuadToneRIP curve list for this printer.\n\nQuadToneRIP skipped these other curves in "
              "the folder:\nold1\nold2");
}

// A printer folder names the model quadinstall is given: one it would read as an option
// starts nothing, and the install says it failed.
TEST_F(QuadToneRIPInstallTest, ModelsThatReadAsOptionsStartNothing) {
    // "Quad-x" reads as an option only once "Quad" is removed, so the check has to act on the
    // model and not on the folder name.
    for (const char* folder : {"-x", "--help", "--", "Quad-x"}) {
        SCOPED_TRACE(folder);
        alerts->enqueueResponse(0);
        EXPECT_FALSE(install(folder));
        ASSERT_FALSE(alerts->alerts().empty());
    }
    // No recorded call means that each refusal came before the launch.
    EXPECT_TRUE(rip.calls().empty());
    EXPECT_EQ(runQuadInstall(rip.ctx, "--help"),
              "Could not run quadinstall: the printer model \u201c--help\u201d cannot be passed to quadinstall.");
}

TEST_F(QuadToneRIPInstallTest, FailureAlerts) {
    const std::string downloads =
        "Please download and run the latest version of the QuadToneRIP istaller .pkg file.\n\nClick OK to go to the "
        "QuadToneRIP Downloads page and then download and run the .pkg file";
    struct Case {
        const char* label;
        std::string output;
        std::string message, informative;
    };
    const std::string notInstalled =
        "QuadToneRIP did not install \u201c"
        "abc\u201d for P400.";
    // In the last case the ending "\n    Curve ab\n" has 14 characters, so 586 of the 700 x's fill
    // up the 600 that the alert shows. Its curve ab also shows that a mere prefix of abc does not
    // count.
    const std::vector<Case> cases = {
        {"ppd", "ALERT! **** Printer Description File (PPD) not found\n",
         "Printer Description File (PPD) has not been found for P400", downloads},
        {"stopped", "Could not find valid inks\n", "QuadToneRIP did not install any curves for P400.",
         "Could not find valid inks\n\nA .quad file in " + (rip.dir / "QTR" / "quadtone").string() +
             "/P400 has a first line QuadToneRIP can't read. Move that file out of the folder, then save again."},
        {"mismatch", "    Curve abc\nInks mismatch: printer K\n", notInstalled,
         "Inks mismatch in abc\nprinter K\n\nThe curve's inks don't match this printer's, so it can't print with "
         "them. Save the curve into the Quad folder of the printer it was made for."},
        {"illegal", "    Curve abc\nIllegal curve name\n", notInstalled,
         "Illegal curve name\n\nCurve names must be fewer than 40 characters, start with a letter, and only contain "
         "letters, numbers, underscores or dashes."},
        {"couldn't", "    Curve abc\nCouldn't read\n", notInstalled, "Couldn't read"},
        {"not listed", std::string(700, 'x') + "\n    Curve ab\n", notInstalled,
         "The installer did not list the curve. Its output ends with:\n" + std::string(586, 'x') + "\n    Curve ab\n"},
    };
    for (const auto& c : cases) {
        rip.scenario({{"output", c.output}});
        // Of these alerts only the PPD one has a Cancel button. Choosing it is what gives the
        // empty workspace list after the loop its meaning.
        alerts->enqueueButton(c.message == cases[0].message ? "Cancel" : "OK");
        EXPECT_FALSE(install("P400")) << c.label;
        // ASSERT ends the test before back() is called on an empty list.
        ASSERT_FALSE(alerts->alerts().empty());
        EXPECT_EQ(alerts->alerts().back().messageText, c.message) << c.label;
        EXPECT_EQ(alerts->alerts().back().informativeText, c.informative) << c.label;
        EXPECT_EQ(alerts->alerts().back().style, AlertStyle::warning) << c.label;
    }
    EXPECT_TRUE(workspace->calls().empty());  // Cancel opens nothing
    EXPECT_EQ(rip.calls().back(), std::vector<std::string>{"P400"});
}

TEST_F(QuadToneRIPInstallTest, ManualInstallOpensTheProfilesFolder) {
    // The space in the folder name has to come out as %20 in the opened URL.
    rip.ctx.paths.quadToneRIPProfilesFolder = rip.dir / "QTR Profiles";
    // The message goes to the error stream, so this also depends on runQuadInstall merging the two
    // streams.
    rip.scenario({{"stderr", "cp: Operation not permitted\n"}, {"status", "1"}});
    alerts->enqueueResponse(0);
    workspace->enqueueResult(true);
    EXPECT_FALSE(install());
    EXPECT_EQ(onlyAlert().messageText, "Please install curves manually");
    EXPECT_EQ(onlyAlert().informativeText, "Run the installP900.command file using the tranditional method from the " +
                                               (rip.dir / "QTR Profiles").string() + "/P900 folderl");
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].url, "file://" + rip.dir.path().string() + "/QTR%20Profiles/P900");
}

TEST_F(QuadToneRIPInstallTest, MissingRootOffersTheDownloadsPage) {
    // With the root gone the install ends before the tool is reached, hence the empty call list
    // below.
    std::filesystem::remove_all(rip.ctx.paths.quadToneRIPRoot);
    alerts->enqueueButton("OK");
    workspace->enqueueResult(true);
    EXPECT_FALSE(install());
    EXPECT_EQ(onlyAlert().messageText, "QuadToneRIP has not been installed");
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].url, "https://downloads.example/qtr");
    EXPECT_TRUE(rip.calls().empty());
}

TEST_F(QuadToneRIPInstallTest, LaunchFailureNamesTheReason) {
    std::filesystem::remove(rip.ctx.paths.quadInstaller());
    // The root has to be a directory, or the install would end at the missing installation alert
    // before any launch.
    std::filesystem::create_directories(rip.ctx.paths.quadToneRIPRoot / "bin");
    alerts->enqueueResponse(0);
    EXPECT_FALSE(install());
    // Only the start is compared, since the rest is whatever reason the process error gives.
    EXPECT_NE(onlyAlert().informativeText.find("Could not run " + rip.ctx.paths.quadInstaller().string() + ": "),
              std::string::npos);
}

TEST_F(QuadToneRIPInstallTest, HungInstallerIsStoppedAtTheTimeout) {
    // The sleep lasts well past the one-second limit, so the expected text holds the timeout note
    // and no curve line.
    rip.scenario({{"sleep", "30"}, {"output", "    Curve abc\n"}});
    auto output = runQuadInstall(rip.ctx, "P900");
    EXPECT_EQ(output, "\nquadinstall did not finish within 1 seconds.");
    rip.scenario({{"grandchild", ""}, {"output", "    Curve abc\n"}});
    EXPECT_EQ(runQuadInstall(rip.ctx, "P900"), "    Curve abc\n");  // the helper's pipe does not hold us
    // 0xFF can't occur in UTF-8, so it becomes U+FFFD, the bytes EF BF BD, and the marker before
    // it survives.
    rip.scenario({{"output", "    Curve \xff\n"}});
    EXPECT_EQ(runQuadInstall(rip.ctx, "P900"), "    Curve \xef\xbf\xbd\n");
}

// Matching respects case: both leading "Quad"s go, while the final "quad" stays.
TEST(QuadToneRIPInstaller, ModelDropsEveryQuad) {
    EXPECT_EQ(quadToneRIPModel("QuadP900"), "P900");
    EXPECT_EQ(quadToneRIPModel("P400"), "P400");
    EXPECT_EQ(quadToneRIPModel("QuadQuad3880quad"), "3880quad");
}

}  // namespace
}  // namespace palomir
