/*
 * Exercises the settings store through its public calls and checks the results in three places:
 * the values read back, the file as jq sees it, and the log lines. Most tests give a store its own
 * file in a temporary folder. The last one uses the shared store and follows it into a temporary
 * home and back, so it must remove the key it sets.
 */
#include "platform/foundation/settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/json_writer.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/system_log.h"
#include "platform/testing/refused_files.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Reads the file with a separate JSON parser, so a mistake shared by the store's own reader and
// writer would still show. Each result of the filter is one compact line ending in a newline. The
// jq program must be installed.
std::string jq(const std::filesystem::path& file, const std::string& filter) {
    auto result = ProcessRunner{"jq", {"-c", filter, file.string()}}.run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return result.standardOutput;
}

// Collects log messages while it lives. The sink holds a pointer to this object, so the destructor
// has to clear it. Create it before the Settings under test, since loading already logs.
struct CapturedLog {
    std::vector<std::string> lines;
    CapturedLog() {
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    }
    ~CapturedLog() { SystemLog::setSink({}); }
};

std::vector<std::filesystem::path> corruptCopies(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) out.push_back(e.path());
    return out;
}

TEST(Settings, TypedValuesPersistAndJqReadsTheFile) {
    testing::TempDir dir;
    const auto file = dir / "sub" / "settings.json";
    {
        // The inner scope ends this store before another opens the file, so the later values can
        // only come from the disk.
        Settings s(file);
        s.setBool("flag", true);
        // Too large for 32 bits, so a narrower integer on the way would show.
        s.setInt("count", -1234567890123);
        s.setDouble("gamma", 2.2);
        s.setString("name", "Gr\u00FC\u00DFe \"/\"");
        s.setStringList("list", {"a", "b"});
        s.setStringMap("map", {{"k", "v"}, {"a", "b"}});
        s.setJson("raw", Json::parse(R"({"x":[1,{"y":null}]})"));
        s.setInt("gone", 1);
        s.remove("gone");
    }
    // Object keys come out sorted, so "a" precedes "k" although the map was given the other way
    // round. The last result shows that the removed key is gone from the file too.
    EXPECT_EQ(jq(file, ".flag, .count, .gamma, .name, .list, .map, .raw, has(\"gone\")"),
              "true\n-1234567890123\n2.2\n\"Gr\u00FC\u00DFe \\\"/\\\"\"\n[\"a\",\"b\"]\n{\"a\":\"b\",\"k\":\"v\"}\n"
              "{\"x\":[1,{\"y\":null}]}\nfalse\n");
    Settings again(file);
    EXPECT_EQ(again.getBool("flag"), true);
    EXPECT_EQ(again.getInt("count"), -1234567890123);
    EXPECT_EQ(again.getDouble("gamma"), 2.2);
    EXPECT_EQ(again.getString("name"), "Gr\u00FC\u00DFe \"/\"");
    EXPECT_EQ(again.getStringList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(again.getStringMap("map"), (std::map<std::string, std::string>{{"a", "b"}, {"k", "v"}}));
    EXPECT_EQ(again.getJson("raw"), Json::parse(R"({"x":[1,{"y":null}]})"));
    EXPECT_FALSE(again.contains("gone"));
    // Settings hold file paths: only their owner reads them.
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions(), std::filesystem::perms(0700));
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
}

TEST(Settings, AKeyOfAnotherTypeReadsAsAbsent) {
    testing::TempDir dir;
    Settings s(dir / "settings.json");
    // Text that looks like a number stays text: neither getInt nor getDouble converts "12".
    s.setString("text", "12");
    s.setInt("int", 12);
    s.setDouble("double", 1.5);
    s.setBool("bool", false);
    s.setJson("mixedList", Json::parse(R"(["a", 1])"));
    s.setJson("mixedMap", Json::parse(R"({"a": "b", "c": 2})"));
    // This is 2^64 - 1, which does not fit a signed 64-bit integer; it must read as absent and not
    // wrap to -1.
    s.setJson("huge", Json::parse("18446744073709551615"));
    EXPECT_FALSE(s.getInt("text"));
    EXPECT_FALSE(s.getDouble("text"));
    EXPECT_FALSE(s.getBool("int"));
    EXPECT_FALSE(s.getString("int"));
    EXPECT_EQ(s.getDouble("int"), 12.0);  // an integer is a number
    EXPECT_FALSE(s.getInt("double"));
    EXPECT_FALSE(s.getInt("bool"));
    EXPECT_FALSE(s.getStringList("mixedList"));
    EXPECT_FALSE(s.getStringMap("mixedMap"));
    EXPECT_FALSE(s.getStringMap("text"));
    EXPECT_FALSE(s.getInt("huge"));
    EXPECT_FALSE(s.getString("missing"));
}

TEST(Settings, ValuesTheFileCannotHoldAreRefused) {
    testing::TempDir dir;
    CapturedLog log;
    Settings s(dir / "settings.json");
    // A good value goes in first, to show that the refused NaN leaves it in place.
    s.setDouble("gamma", 2.2);
    s.setDouble("gamma", NAN);
    s.setJson("raw", Json::array({1.0, INFINITY}));
    s.setString("bytes", "\xff\xfe");
    EXPECT_EQ(s.getDouble("gamma"), 2.2);
    EXPECT_FALSE(s.contains("raw"));
    EXPECT_FALSE(s.contains("bytes"));
    // One line for each refused call: the NaN, the infinity inside an array and the bytes that are
    // not UTF-8.
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(jq(dir / "settings.json", "."), "{\"gamma\":2.2}\n");
}

TEST(Settings, CorruptFileIsMovedAsideLoggedAndNeverOverwritten) {
    testing::TempDir dir;
    const auto file = dir / "settings.json";
    // Three kinds of damage: text cut short, valid JSON that is not an object, and an empty file.
    for (const std::string damaged : {"{\"a\": tru", "[1, 2]", ""}) {
        writeFileAtomically(file, damaged);
        CapturedLog log;
        Settings s(file);
        EXPECT_FALSE(s.contains("a"));
        EXPECT_FALSE(std::filesystem::exists(file));
        // The name is free after the move, so saving works again and creates a new file.
        s.setInt("a", 1);
        EXPECT_EQ(jq(file, ".a"), "1\n");
        // Only the load logs; a second line would mean that the save had failed.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(file.string()), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(".corrupt-"), std::string::npos) << log.lines[0];
    }
    // Three damaged files, possibly within one second: three copies, each as it was.
    auto copies = corruptCopies(dir.path());
    ASSERT_EQ(copies.size(), 3u);
    std::set<std::string> contents;
    // A set ignores the order in which the folder lists its entries. Three different contents in
    // three copies show that no copy replaced another.
    for (const auto& c : copies) contents.insert(readFile(c));
    EXPECT_EQ(contents, (std::set<std::string>{"{\"a\": tru", "[1, 2]", ""}));
}

TEST(Settings, ASettingsFileThatIsNoRegularFileOrTooLargeIsLeftAsItIs) {
    testing::TempDir dir;
    const auto files = testing::makeRefusedFiles(dir.path(), "json", settingsFileSizeLimit);
    for (const auto& file : {files.fifo, files.zero, files.huge}) {
        SCOPED_TRACE(file);
        // Taken without following links, so a link replaced by an ordinary file would be noticed.
        const auto type = std::filesystem::symlink_status(file).type();
        CapturedLog log;
        Settings s(file);
        s.setInt("a", 1);
        // The value is kept in memory although the store may not write it to the file.
        EXPECT_EQ(s.getInt("a"), 1);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), type);
        // The refusal is logged once, at load; the save that setInt triggers returns without a
        // message.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(file == files.huge ? "larger than 16 MiB" : "not a regular file"),
                  std::string::npos)
            << log.lines[0];
    }
    // One byte over the limit, and still that size after setInt.
    EXPECT_EQ(std::filesystem::file_size(files.huge), settingsFileSizeLimit + 1);
    // Nothing moved aside, nothing written beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(Settings, SharedLivesInTheConfigFolderOfTheHomeInPlace) {
    EXPECT_EQ(Settings::shared().file(), configDirectory() / "Palomir-Pro" / "settings.json");
    Settings::shared().setString("probe", "x");
    EXPECT_EQ(jq(Settings::shared().file(), ".probe"), "\"x\"\n");
    {
        testing::TempHome home;
        EXPECT_EQ(Settings::shared().file(), home.configHome() / "Palomir-Pro" / "settings.json");
        // An absent "probe" shows that the values were read again for the new home, not just the
        // path changed.
        EXPECT_FALSE(Settings::shared().contains("probe"));
        Settings::shared().setString("probe", "inner");
    }
    EXPECT_EQ(Settings::shared().file(), configDirectory() / "Palomir-Pro" / "settings.json");
    // The outer value is back, so "inner" went only to the temporary home's file.
    EXPECT_EQ(Settings::shared().getString("probe"), "x");
    Settings::shared().remove("probe");
}

}  // namespace
}  // namespace palomir
