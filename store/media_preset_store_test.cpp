/*
 * Runs the preset store against a migrated SQLite file in a temporary directory. Results are
 * checked twice where it matters: through the store, and through sqliteCLI, which reads the same
 * file without the store's own conversions.
 */
#include "store/media_preset_store.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_home.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

class MediaPresetStoreTest : public ::testing::Test {
protected:
    // Declaration order matters: the directory must exist before the file is opened, and it is
    // destroyed last, after the store and the connection.
    palomir::testing::TempDir dir;
    std::filesystem::path file = dir / "Varnel.sqlite";
    std::shared_ptr<VarnelDatabase> db = testing::migratedDatabase(file);
    MediaPresetStore store{db};

    static MediaPreset preset(std::string name, std::optional<Blob> blob = std::nullopt) {
        MediaPreset p;
        p.name = std::move(name);
        p.paperSize = "Letter (612x792 pt)";
        p.mediaName = "Matte";
        p.vendorBlob = std::move(blob);
        return p;
    }
};

TEST_F(MediaPresetStoreTest, ListsIgnoringCaseAndLooksUpExactly) {
    for (const char* name : {"gamma", "Beta", "alpha"}) store.save(preset(name));
    std::vector<std::string> names;
    for (const auto& p : store.allPresets()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "gamma"}));
    EXPECT_EQ(store.presetNames(), names);

    store.save(preset("Matte"));
    EXPECT_EQ(store.preset("matte"), std::nullopt);
    ASSERT_TRUE(store.preset("Matte"));
    EXPECT_EQ(store.preset("Matte")->mediaName, "Matte");
}

TEST_F(MediaPresetStoreTest, SavingAnExistingNameKeepsItsRow) {
    const auto first = store.save(preset("Baryta"));
    auto changed = preset("Baryta", Blob{});
    // A foreign id must neither redirect the update nor survive in the returned preset; the name
    // decides.
    changed.id = 4242;
    changed.quality = "High";
    // Together with the NULL expected below, this shows that an update clears what the new preset
    // lacks.
    changed.mediaName.reset();
    const auto saved = store.save(changed);
    EXPECT_EQ(saved.id, first.id);
    auto stored = store.preset("Baryta");
    EXPECT_EQ(stored->id, first.id);
    EXPECT_EQ(stored->quality, "High");
    EXPECT_EQ(stored->mediaName, std::nullopt);
    EXPECT_EQ(stored->vendorBlob, Blob{});
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM presets"), "1\n");
}

TEST_F(MediaPresetStoreTest, TicketIsNullOrZeroLengthBlob) {
    store.save(preset("none"));
    store.save(preset("empty", Blob{}));
    store.save(preset("some", testing::bytes("ticket")));
    // typeof separates NULL from an empty blob: length of NULL prints as nothing, length of Blob{}
    // as 0, and "ticket" has 6 bytes.
    EXPECT_EQ(sqliteCLI(file, "SELECT name, typeof(vendor_blob), length(vendor_blob) FROM presets ORDER BY id"),
              "none|null|\nempty|blob|0\nsome|blob|6\n");
    EXPECT_EQ(store.preset("none")->vendorBlob, std::nullopt);
    EXPECT_EQ(store.preset("empty")->vendorBlob, Blob{});
}

TEST_F(MediaPresetStoreTest, DeleteAndClosedConnection) {
    store.save(preset("keep"));
    EXPECT_NO_THROW(store.deleteNamed("missing"));
    EXPECT_EQ(store.allPresets().size(), 1u);
    store.deleteNamed("keep");
    EXPECT_TRUE(store.allPresets().empty());

    db->close();
    EXPECT_THROW(store.save(preset("lost")), VarnelDatabaseError);
    // Read through sqliteCLI because the store's own connection is closed by now.
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM presets"), "0\n");
}

}  // namespace
}  // namespace palomir
