/*
 * Checks how PPD text becomes a queue and which curve folders a queue may use. The first test
 * feeds parse with text directly, the second goes through allQueues with PPD files in a fake RIP
 * directory, and the third builds queues by hand over temporary folders and links. Expected values
 * are compared whole, including the wording of the refusals, so a changed message has to be
 * changed here too.
 */
#include "rip/varnel_rip_queue.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_home.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

// Puts a first line in front of the body, because the parser finds a quoted keyword only after a
// line break.
std::string ppd(const std::string& body) { return "*PPD-Adobe: \"4.3\"\n" + body; }

TEST(VarnelRIPQueue, ParseKeywords) {
    using Q = std::optional<VarnelRIPQueue>;
    // The driver alone is enough for a queue. What follows are the defaults: the name passed in,
    // zero channels, empty lists and the Curves folder under the default root.
    auto q = VarnelRIPQueue::parse(ppd("*VarnelDriverId: \"escp2-p900\"\n"), "Fallback");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->name, "Fallback");
    EXPECT_EQ(q->channels, 0);
    EXPECT_TRUE(q->inkCodes.empty());
    EXPECT_TRUE(q->resolutions.empty());
    EXPECT_EQ(q->defaultResolutionChoice, std::nullopt);
    EXPECT_EQ(q->curvesRoot, "/Library/Printers/VarnelRIP/Curves");
    EXPECT_EQ(q->varnelRIPRoot, "/Library/Printers/VarnelRIP");

    // Four ways to have no driver: the keyword on the first line with no line break before it, an
    // empty value, a missing closing quote, and two blanks after the colon.
    EXPECT_EQ(VarnelRIPQueue::parse("*VarnelDriverId: \"escp2-p900\"\n", "first line"), Q());
    EXPECT_EQ(VarnelRIPQueue::parse(ppd("*VarnelDriverId: \"\"\n"), "empty"), Q());
    EXPECT_EQ(VarnelRIPQueue::parse(ppd("*VarnelDriverId: \"escp2-p900\n"), "unterminated"), Q());
    EXPECT_EQ(VarnelRIPQueue::parse(ppd("*VarnelDriverId:  \"escp2-p900\"\n"), "two blanks"), Q());

    struct Channels {
        std::string value;
        std::int64_t expected;
    };
    // The last three rows sit at the limits of the type: the largest value fits, one more gives 0,
    // and the smallest value is still read exactly.
    for (const auto& c : std::vector<Channels>{{"+8", 8},
                                               {"-3", -3},
                                               {"10 ", 0},
                                               {"8a", 0},
                                               {"", 0},
                                               {"+", 0},
                                               {"9223372036854775807", INT64_MAX},
                                               {"9223372036854775808", 0},
                                               {"-9223372036854775808", INT64_MIN}}) {
        auto parsed =
            VarnelRIPQueue::parse(ppd("*VarnelDriverId: \"d\"\n*VarnelRawChannels: \"" + c.value + "\"\n"), "q");
        EXPECT_EQ(parsed->channels, c.expected) << c.value;
    }

    // One PPD with every keyword that parse reads, several of them repeated or malformed, so that
    // the rules for skipping and for the last value winning show in one result.
    auto full = VarnelRIPQueue::parse(
        ppd("*VarnelQueue: \"\"\n*VarnelCurvesRoot: \"/srv/curves\"\n*VarnelDriverId: \"escp2-p900\"\n"
            "*VarnelInkCodes: \" K , LK,,\t,C\"\n*VarnelSlotOrder: \"K  LK\tLLK C\"\n"
            "*VarnelResolutionMap: 720dpi 720x720\n*VarnelResolutionMap: lone\n*VarnelResolutionMap: a b c\n"
            "*VarnelResolutionMap: 1440dpi 1440x720\n*VarnelResolutionMap: 720dpi 720hq\n"
            "*VarnelResolutionMap: 2880dpi 2880x1440\r\n"
            "*Resolution 720dpi/720 DPI: \"x\"\n*Resolution 1440dpi: \"x\"\n*Resolution 360dpi/360 DPI: \"x\"\n"
            "*Resolution nocolon\n*DefaultResolution: 720dpi\n*DefaultResolution:  1440dpi \n"),
        "ignored");
    ASSERT_TRUE(full);
    // The empty *VarnelQueue value is kept; the name passed in does not replace it.
    EXPECT_EQ(full->name, "");
    EXPECT_EQ(full->curvesRoot, "/srv/curves");
    // The double comma leaves no trace, but the piece that holds only a tab is trimmed to an empty
    // code and stays.
    EXPECT_EQ(full->inkCodes, (std::vector<std::string>{"K", "LK", "", "C"}));
    EXPECT_EQ(full->slotOrder, (std::vector<std::string>{"K", "LK\tLLK", "C"}));
    // 720dpi comes first with its second driver name. The map lines with one and three words are
    // skipped, 360dpi has a text but no map line and is left out, and the carriage return after
    // 2880x1440 is gone.
    EXPECT_EQ(full->resolutions, (std::vector<VarnelRIPQueue::Resolution>{{"720dpi", "720 DPI", "720hq"},
                                                                          {"1440dpi", "1440dpi", "1440x720"},
                                                                          {"2880dpi", "2880dpi", "2880x1440"}}));
    // The second default line wins, without the blanks around its value.
    EXPECT_EQ(full->defaultResolutionChoice, "1440dpi");
}

// Writes seven PPD files, of which three may come back as queues.
TEST(VarnelRIPQueue, AllQueuesFromTheirPPDs) {
    rip_test::FakeRip rip;
    auto write = [&](const std::string& file, const std::string& text) {
        writeFileAtomically(rip.dir / "ppd" / file, text);
    };
    write("zeta.ppd", ppd("*VarnelDriverId: \"escp2-p900\"\n"));
    // The single byte \xe9 is not valid UTF-8 here, so the whole file has to be read as Latin-1.
    write("Alpha.ppd", ppd("*NickName: \"Caf\xe9\"\n*VarnelDriverId: \"escp2-p700\"\n*VarnelInkCodes: \"K,\xe9\"\n"));
    write("beta.ppd", ppd("*VarnelDriverId: \"escp2-p400\"\n*VarnelQueue: \"Beta Named\"\n"));
    // The comment signs alone fill the 16384 bytes that are searched, which puts the driver line
    // out of reach.
    write("late.ppd", ppd(std::string(16384, '%') + "\n*VarnelDriverId: \"escp2-p900\"\n"));
    // Its text would make a queue. It is missing from the expected names because of the capital
    // extension.
    write("UPPER.PPD", ppd("*VarnelDriverId: \"escp2-p900\"\n"));
    write("plain.ppd", ppd("*NickName: \"Plain\"\n"));
    // Passes the check of the head, which looks only for the start of the driver line, and is then
    // refused by parse for its empty value.
    write("empty.ppd", ppd("*VarnelDriverId: \"\"\n"));
    auto queues = VarnelRIPQueue::allQueues(rip.ctx);
    std::vector<std::string> names;
    for (const auto& q : queues) names.push_back(q.name);
    // Sorted without regard to case: a plain byte order would put "Beta Named" in the same place
    // but fail for mixed names such as "alpha" and "Beta". beta.ppd appears under the name its
    // *VarnelQueue line gives.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta Named", "zeta"}));
    EXPECT_EQ(queues[0].inkCodes, (std::vector<std::string>{"K", "\xc3\xa9"}));  // read as Latin-1
    // No *VarnelCurvesRoot line, so the root comes from the context's VarnelRIP folder.
    EXPECT_EQ(queues[2].curvesRoot, (rip.dir / "VarnelRIP" / "Curves").string());
}

TEST(VarnelRIPQueue, InstalledCurveFilesAndUnusableFolders) {
    palomir::testing::TempDir root;
    VarnelRIPQueue queue;
    queue.name = "P900";
    // Curves root and VarnelRIP root are the same folder here, which counts as inside.
    queue.varnelRIPRoot = root.path().string();
    queue.curvesRoot = root.path().string();
    EXPECT_TRUE(queue.installedCurveFiles().empty());  // no folder yet
    std::filesystem::create_directories(root / "P900");
    // Covers a capital extension, a blank in the name, a file of another type and a name that
    // starts with a dot.
    for (const char* f : {"b warm.VCP", "a.quad", "C.trc", "notes.txt", ".hidden.vcp"})
        writeFileAtomically(root / "P900" / f, "x");
    auto files = queue.installedCurveFiles();
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name + "=" + f.location.filename().string());
    // The order ignores case, so C follows b_warm. The names are cleaned while the paths keep the
    // real file names: ".hidden" does not start with a letter and becomes "P_hidden".
    EXPECT_EQ(names, (std::vector<std::string>{"a=a.quad", "b_warm=b warm.VCP", "C=C.trc", "P_hidden=.hidden.vcp"}));

    struct Bad {
        std::string name, root, problem;
    };
    const std::string r = root.path().string();
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_symlink(root / "elsewhere", root / "link");
    palomir::testing::TempDir outside;
    // Lies inside the root by its path but leads out of it once resolved, so a comparison of the
    // spelled paths would accept it.
    std::filesystem::create_symlink(outside.path(), root / "escape");
    const auto notInside = [](const std::string& curvesRoot) {
        return "The curves root \u201c" + curvesRoot + "\u201d in the PPD of P900 is not inside the VarnelRIP folder.";
    };
    // The PPD chooses the curves root: it may not lead out of the VarnelRIP root.
    for (const auto& b : std::vector<Bad>{
             {"P900", outside.path().string(), notInside(outside.path().string())},
             {"P900", "/etc", notInside("/etc")},
             {"P900", r + "/../", notInside(r + "/../")},
             {"P900", r + "-sibling", notInside(r + "-sibling")},
             {"P900", r + "/escape", notInside(r + "/escape")},
             {"..", r, "The queue name \u201c..\u201d in its PPD cannot be used as a folder name."},
             {"a/../../etc", r,
              "The queue name \u201c"
              "a/../../etc\u201d in its PPD cannot be used as a folder name."},
             {"", r, "The queue name \u201c\u201d in its PPD cannot be used as a folder name."},
             {"P900", "relative/root",
              "The curves root \u201crelative/root\u201d in the PPD of P900 is not an absolute path."},
         }) {
        VarnelRIPQueue q;
        q.name = b.name;
        q.varnelRIPRoot = r;
        q.curvesRoot = b.root;
        // The folder, the reason and the file list are checked together: a refused queue must not
        // list files either.
        EXPECT_EQ(q.queueFolder().folder, std::nullopt) << b.name;
        EXPECT_EQ(q.queueFolder().problem, b.problem);
        EXPECT_TRUE(q.installedCurveFiles().empty());
    }
    VarnelRIPQueue linked;
    linked.name = "link";  // a link inside the root that leads back into it is still inside
    linked.varnelRIPRoot = r;
    linked.curvesRoot = r;
    // root/link resolves to root/elsewhere, whose parent is the curves root again.
    EXPECT_TRUE(linked.queueFolder().folder);
    VarnelRIPQueue below = linked;
    below.name = "P900";
    below.curvesRoot = r + "/elsewhere";
    // The P900 folder was never created under "elsewhere"; a folder is returned all the same,
    // because only its position is checked.
    EXPECT_EQ(below.queueFolder().folder, root / "elsewhere" / "P900");
    below.varnelRIPRoot.clear();  // a queue that does not know the root writes nowhere
    EXPECT_EQ(below.queueFolder().problem, notInside(r + "/elsewhere"));
}

}  // namespace
}  // namespace palomir
