/*
 * Checks that a ticket survives its stored form, that the stored text is exact to the byte, that
 * bad input is refused in both directions, and that turning the paper turns its bounds. Many of
 * the refused documents are one good document changed in a single place, so that the change alone
 * accounts for the refusal. The tests share no state; each builds its own tickets.
 */
#include "platform/printing/print_ticket.h"

#include <gtest/gtest.h>

#include <string>

namespace palomir {
namespace {

// Nearly every field differs from its default, so one lost on the way shows up in the comparison.
// Only one of the two centring flags is set, which would reveal a swap between them.
PrintTicket fullTicket() {
    PrintTicket t;
    t.printerName = "Epson_P900";
    t.printerType = "EPSON SC-P900 Series";
    t.paperName = "A4";
    t.paperSize = {841.89, 595.28};
    t.imageableBounds = {8.5, 14.25, 824.89, 566.5};
    t.orientation = PrintTicket::Orientation::landscape;
    t.margins = {14.25, 8.5, 14.25, 8.5};
    t.scalingFactor = 0.97;
    t.horizontalPagination = PrintTicket::Pagination::fit;
    t.verticalPagination = PrintTicket::Pagination::clip;
    t.horizontallyCentered = true;
    t.settings = {{"MediaType", "Matte"}, {"cupsPrintQuality", "High"}, {"ripCurve1", "-"}, {"Note", "Grüße"}};
    return t;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(PrintTicket, RoundTripsFieldForField) {
    const PrintTicket t = fullTicket();
    auto bytes = t.encode();
    ASSERT_TRUE(bytes);
    // An empty optional never equals a ticket, so a refused document fails here as well.
    EXPECT_EQ(PrintTicket::decode(*bytes), t);
    // Covers the other end: no names and no settings at all.
    PrintTicket minimal;
    EXPECT_EQ(PrintTicket::decode(*minimal.encode()), minimal);
}

TEST(PrintTicket, StoredFormIsCompactInItsKeyOrder) {
    PrintTicket t;
    t.paperName = "US Letter";
    // Put in as b, a and expected as a, b, because the map sorts its keys.
    t.settings = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(text(*t.encode()),
              R"({"format":"PalomirPrintTicket","version":1,"paperName":"US Letter","paperSize":[612,792],)"
              R"("imageableBounds":[[0,0],[612,792]],"orientation":"portrait",)"
              R"("margins":{"top":0,"left":0,"bottom":0,"right":0},"scalingFactor":1,)"
              R"("horizontalPagination":"automatic","verticalPagination":"automatic",)"
              R"("horizontallyCentered":false,"verticallyCentered":false,"settings":{"a":"1","b":"2"}})");
}

TEST(PrintTicket, RefusedDocumentsGiveNone) {
    const std::string good = text(*fullTicket().encode());
    // Changes the first match only. If the text is not found, the expectation names it before
    // replace() throws for the bad position.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    std::string padded = good;
    // The blanks go in before the closing brace, so the text stays valid JSON and only its length
    // is wrong. A good document of 500 bytes would get 65,037 blanks, which makes 65,537.
    padded.insert(padded.size() - 1, std::string(PrintTicket::maxDocumentBytes + 1 - good.size(), ' '));
    const std::pair<const char*, std::string> cases[] = {
        {"binary property list", std::string("bplist00\xd4\x01\x02", 11)},
        {"keyed archive text", "<?xml version=\"1.0\"?><plist/>"},
        {"plain array", "[1,2]"},
        {"65,537 bytes", padded},
        {"10,000 nested brackets", "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}"},
        {"unknown key", replaced("\"version\":1", "\"version\":1,\"extra\":0")},
        {"version 2", replaced("\"version\":1", "\"version\":2")},
        {"version 1.0", replaced("\"version\":1", "\"version\":1.0")},
        {"wrong format", replaced("PalomirPrintTicket", "OtherTicket")},
        {"missing paperSize", replaced("\"paperSize\":[841.89,595.28],", "")},
        {"NaN as text", replaced("[841.89,595.28]", "[\"NaN\",595.28]")},
        {"huge number", replaced("[841.89,595.28]", "[1e999,595.28]")},
        {"zero width", replaced("[841.89,595.28]", "[0,595.28]")},
        {"negative imageable size", replaced("[824.89,566.5]", "[-1,566.5]")},
        {"scaling above 100", replaced("\"scalingFactor\":0.97", "\"scalingFactor\":101")},
        {"unknown orientation", replaced("\"landscape\"", "\"sideways\"")},
        {"settings value a number", replaced("\"High\"", "7")},
        {"control character in a name", replaced("Epson_P900", "Epson\\u0007P900")},
        {"C1 control character", replaced("Epson_P900", "Epson\\u0085P900")},
        {"space in a settings key", replaced("\"Note\"", "\"No te\"")},
        {"invalid UTF-8", replaced("Epson_P900", "Epson\xff")},
        {"missing margin", replaced("\"top\":14.25,", "")},
        {"empty", ""},
    };
    for (const auto& [label, bytes] : cases) EXPECT_EQ(PrintTicket::decode(bytes), std::nullopt) << label;
    // Leading white space is skipped, so it does not refuse a good document.
    EXPECT_TRUE(PrintTicket::decode("  \n" + good));
}

TEST(PrintTicket, EncodingRefusesValuesOutOfLimits) {
    auto t = fullTicket();
    t.paperSize.width = std::numeric_limits<double>::infinity();
    EXPECT_EQ(t.encode(), std::nullopt);
    t = fullTicket();
    // One byte over the limit of 1024.
    t.printerName = std::string(1025, 'x');
    EXPECT_EQ(t.encode(), std::nullopt);
    t = fullTicket();
    t.settings[""] = "x";
    EXPECT_EQ(t.encode(), std::nullopt);
    t = fullTicket();
    // With the four settings already there this makes 261, over the limit of 256.
    for (int i = 0; i < 257; ++i) t.settings["k" + std::to_string(i)] = "v";
    EXPECT_EQ(t.encode(), std::nullopt);
}

TEST(PrintTicket, TurningThePaperTurnsItsImageableBounds) {
    PrintTicket t;
    t.paperSize = {612, 792};
    t.imageableBounds = {18, 36, 576, 720};  // left 18, bottom 36, right 18, top 36
    t.setOrientation(PrintTicket::Orientation::landscape);
    EXPECT_EQ(t.paperSize, (PrintTicket::Size{792, 612}));
    EXPECT_EQ(t.imageableBounds, (PrintTicket::Rect{36, 18, 720, 576}));
    // Asking for the same orientation again must change nothing.
    t.setOrientation(PrintTicket::Orientation::landscape);
    EXPECT_EQ(t.paperSize, (PrintTicket::Size{792, 612}));
    // The gaps now differ on all four sides (left 10, bottom 20, right 82, top 92), so a mix-up of
    // two edges would show, which the even margins above could hide.
    t.imageableBounds = {10, 20, 700, 500};
    t.setOrientation(PrintTicket::Orientation::portrait);
    EXPECT_EQ(t.paperSize, (PrintTicket::Size{612, 792}));
    EXPECT_EQ(t.imageableBounds, (PrintTicket::Rect{612 - 520, 10, 500, 700}));
    t.setOrientation(PrintTicket::Orientation::landscape);
    EXPECT_EQ(t.imageableBounds, (PrintTicket::Rect{10, 20, 700, 500}));
}

}  // namespace
}  // namespace palomir
