/*
 * Checks that a ticket's paper survives the way through the settings and back, and that damaged
 * data is refused without harm. Most tests build a Letter landscape or an A4 portrait ticket,
 * remember or flatten one, and apply the result to the other, so that a field which was not
 * restored shows up as a difference. The remaining ones cover matching, stored JSON of the wrong
 * shape, the one entry kept per printer, and the choice of a queue. They share the process-wide
 * settings, which are cleared before each test.
 */
#include "printlayout/ticket/paper_memory.h"

#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "platform/printing/test_support/fake_printers.h"
#include "printlayout/ticket/ticket_printer.h"

namespace palomir {
namespace {

class PaperMemoryTest : public ::testing::Test {
protected:
    // Each fake printer gives its queue name, its display name and its driver type, in that order.
    print_test::InstalledPrinters printers{
        {{"P900", "Epson P900", "EPSON SC-P900"}, {"Office", "Office Laser", "Generic PCL"}}};
    // The settings outlive a test, so an entry remembered by an earlier one would otherwise be
    // found by the next.
    void SetUp() override {
        Settings::shared().remove(PaperMemory::lastUsedKey);
        Settings::shared().remove(PaperMemory::byPrinterKey);
    }

    // The size is not set here: the ticket's default becomes 792 by 612 when turned. Turning must
    // come last, since it also swaps the bounds, from {18, 36, 576, 720} to {36, 18, 720, 576}.
    static PrintTicket letterLandscape() {
        PrintTicket t;
        t.printerName = "P900";
        t.printerType = "EPSON SC-P900";
        t.paperName = "US Letter";
        t.settings["PageSize"] = "Letter";
        t.imageableBounds = {18, 36, 576, 720};
        t.setOrientation(PrintTicket::Orientation::landscape);
        return t;
    }
    // Differs from the Letter ticket in printer, keyword, name, size, bounds and orientation,
    // which makes it a good target for restoring.
    static PrintTicket a4() {
        PrintTicket t;
        t.printerName = "Office";
        t.paperName = "A4";
        t.settings["PageSize"] = "A4";
        t.paperSize = {595, 842};
        t.imageableBounds = {0, 0, 595, 842};
        return t;
    }
};

TEST_F(PaperMemoryTest, RemembersThePortraitSidesAndTheOrientation) {
    const PrintTicket ticket = letterLandscape();
    ASSERT_EQ(ticket.paperSize, (PrintTicket::Size{792, 612}));
    PaperMemory::remember(ticket);
    auto entry = PaperMemory::lastUsed();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->printerName, "P900");
    EXPECT_EQ(entry->portraitWidth, 612);
    EXPECT_EQ(entry->portraitHeight, 792);
    EXPECT_TRUE(entry->isLandscape);
    EXPECT_EQ(entry->paperName, "Letter");
    EXPECT_EQ(entry->paperDisplayName, "US Letter");
    EXPECT_EQ(PaperMemory::entry("P900"), entry);

    // Through the page format: the ticket gets the remembered paper back exactly.
    PrintTicket restored = a4();
    PaperMemory::apply(*entry, restored, true);
    // Comparing whole tickets also covers the printer and its type. Those come from selecting the
    // queue, not from the page format.
    EXPECT_EQ(restored, ticket);

    // By hand, as when the page format is lost: the same paper in landscape.
    PaperMemory::Entry byHand = *entry;
    byHand.pageFormat.reset();
    PrintTicket manual = a4();
    // Without a page format apply sets Letter at 612 by 792 and then turns it. The printer stays
    // "Office" because selecting it was not asked for.
    PaperMemory::apply(byHand, manual, false);
    EXPECT_EQ(manual.printerName, "Office");
    EXPECT_EQ(manual.orientation, PrintTicket::Orientation::landscape);
    EXPECT_EQ(manual.paperSize, (PrintTicket::Size{792, 612}));
    EXPECT_EQ(manual.settings.at("PageSize"), "Letter");
    EXPECT_EQ(manual.paperName, "US Letter");
    EXPECT_TRUE(byHand.matches(manual));
}

TEST_F(PaperMemoryTest, DamagedPageFormatFallsBackToNameAndSize) {
    // The page format breaks off before its closing brace, so it does not parse and the other
    // members have to do.
    PaperMemory::Entry entry{"P900", "Letter", "US Letter", 612, 792, false, "{\"format\":\"PalomirPageFormat\""};
    PrintTicket ticket = a4();
    PaperMemory::apply(entry, ticket, false);
    EXPECT_EQ(ticket.paperSize, (PrintTicket::Size{612, 792}));
    EXPECT_EQ(ticket.settings.at("PageSize"), "Letter");
    EXPECT_EQ(ticket.orientation, PrintTicket::Orientation::portrait);

    // A page format that reads but holds another paper is not trusted either.
    PrintTicket other = a4();
    // The text itself is valid, but its keyword "A4" does not match the entry's "Letter", which
    // sends apply on to the fallback.
    entry.pageFormat = PaperMemory::flattenPageFormat(other);
    // This target starts in landscape, so the expected 612 by 792 also shows that it was turned
    // back.
    PrintTicket target = letterLandscape();
    PaperMemory::apply(entry, target, false);
    EXPECT_EQ(target.settings.at("PageSize"), "Letter");
    EXPECT_EQ(target.paperSize, (PrintTicket::Size{612, 792}));
}

TEST_F(PaperMemoryTest, PageFormatIsReadStrictly) {
    const PrintTicket source = letterLandscape();
    const std::string good = PaperMemory::flattenPageFormat(source);
    // The full text is compared because it is a stored format: the order of the keys and the plain
    // form of whole numbers are part of it.
    EXPECT_EQ(good,
              "{\"format\":\"PalomirPageFormat\",\"version\":1,\"pageSize\":\"Letter\",\"paperName\":\"US "
              "Letter\",\"paperSize\":[792,612],\"imageableBounds\":[[36,18],[720,576]],\"orientation\":"
              "\"landscape\"}");
    // Changes the first occurrence only. The text to replace must occur in the good document, or
    // std::string::replace throws.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Nearly every case spoils one thing in a good document. The bounds with an extra bracket nest
    // four deep where three are allowed, and the one padded with spaces would still be valid JSON,
    // so its length is what refuses it.
    const std::string refused[] = {
        "",
        "[]",
        replaced("PalomirPageFormat", "Other"),
        replaced("\"version\":1", "\"version\":2"),
        replaced("\"version\":1", "\"version\":1.0"),
        replaced("\"orientation\":\"landscape\"", "\"orientation\":\"sideways\""),
        replaced("[792,612]", "[792,0]"),
        replaced("[792,612]", "[792,1e7]"),
        replaced("[792,612]", "[792]"),
        replaced("\"paperName\":\"US Letter\"", "\"paperName\":7"),
        replaced("\"pageSize\":\"Letter\"", "\"pageSize\":\"Letter\",\"extra\":1"),
        replaced("\"pageSize\":\"Letter\"", "\"pageSize\":\"Bad\\u0001\""),
        replaced("[[36,18],[720,576]]", "[[[36],18],[720,576]]"),
        good + std::string(70000, ' '),
    };
    for (const auto& data : refused) {
        PrintTicket ticket = a4();
        // The message is cut to 200 characters so that the padded case does not flood the output.
        EXPECT_FALSE(PaperMemory::restorePageFormat(data, ticket)) << data.substr(0, 200);
        EXPECT_EQ(ticket, a4());
    }
    PrintTicket ticket = a4();
    // The keyword is optional, but leaving it out is not neutral: the target's own "A4" has to go.
    // The printer is not part of the format and stays.
    EXPECT_TRUE(PaperMemory::restorePageFormat(replaced(",\"pageSize\":\"Letter\"", ""), ticket));
    EXPECT_EQ(ticket.settings.count("PageSize"), 0u);
    EXPECT_EQ(ticket.paperSize, source.paperSize);
    EXPECT_EQ(ticket.printerName, "Office");
}

TEST_F(PaperMemoryTest, Matching) {
    // The members not given here keep their defaults, so this entry has no names and is matched by
    // size.
    const PaperMemory::Entry letter{"P900", std::nullopt, std::nullopt, 612, 792};
    struct Case {
        const char* label;
        PaperMemory::Entry entry;
        PrintTicket::Size size;
        std::optional<std::string> keyword;
        bool matches;
    };
    PaperMemory::Entry named = letter;
    named.paperName = "Letter";
    // The first three cases surround the tolerance: a difference of exactly one point still
    // matches. The last three show that the keyword decides only when both sides have one.
    const Case cases[] = {
        {"0.5 pt larger", letter, {612.5, 792.5}, std::nullopt, true},
        {"1 pt larger", letter, {613, 793}, std::nullopt, true},
        {"1.5 pt larger", letter, {613.5, 793.5}, std::nullopt, false},
        {"landscape sides", letter, {792, 612}, std::nullopt, true},
        {"equal names, other sizes", named, {595, 842}, "Letter", true},
        {"other names, equal sizes", named, {612, 792}, "LetterSmall", false},
        {"a name on one side only: sizes", named, {612, 792}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        PrintTicket t;
        t.paperSize = c.size;
        if (c.keyword) t.settings["PageSize"] = *c.keyword;
        EXPECT_EQ(c.entry.matches(t), c.matches) << c.label;
    }
}

TEST_F(PaperMemoryTest, StoredEntriesAndTheirText) {
    // A missing height and a width given as text are both fatal, since a required member of the
    // wrong type counts as absent.
    EXPECT_EQ(PaperMemory::Entry::fromJson(Json::parse(R"({"printer":"P900","width":612})")), std::nullopt);
    EXPECT_EQ(PaperMemory::Entry::fromJson(Json::parse(R"({"printer":"P900","width":"612","height":792})")),
              std::nullopt);
    EXPECT_EQ(PaperMemory::Entry::fromJson(Json::parse("[]")), std::nullopt);
    // Optional members of the wrong type are dropped one by one, and the entry itself survives.
    auto entry = PaperMemory::Entry::fromJson(
        Json::parse(R"({"printer":"P900","width":612,"height":792,"landscape":"yes","paperName":5})"));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->isLandscape);
    EXPECT_EQ(entry->paperName, std::nullopt);
    EXPECT_EQ(entry->displayText(), "8.5 \u00d7 11 in");
    entry->paperDisplayName = "US Letter";
    EXPECT_EQ(entry->displayText(), "US Letter");

    // Values of the wrong shape under either key must read as nothing remembered.
    Settings::shared().setJson(PaperMemory::lastUsedKey, Json("not an entry"));
    EXPECT_EQ(PaperMemory::lastUsed(), std::nullopt);
    Settings::shared().setJson(PaperMemory::byPrinterKey, Json::array());
    EXPECT_EQ(PaperMemory::entry("P900"), std::nullopt);
}

TEST_F(PaperMemoryTest, OneEntryPerPrinterTheLastOne) {
    PrintTicket first = letterLandscape();
    PaperMemory::remember(first);
    PrintTicket office = a4();
    PaperMemory::remember(office);
    // The second paper for P900 replaces its Letter entry, while the one for Office is left alone.
    PrintTicket second = a4();
    second.printerName = "P900";
    PaperMemory::remember(second);
    EXPECT_EQ(PaperMemory::entry("P900")->paperName, "A4");
    EXPECT_EQ(PaperMemory::entry("Office")->paperName, "A4");
    EXPECT_EQ(PaperMemory::lastUsed()->printerName, "P900");
    PrintTicket nameless = a4();
    nameless.printerName.reset();
    // The odd keyword would show up in the last used entry if a ticket without a printer were
    // stored.
    nameless.settings["PageSize"] = "Other";
    PaperMemory::remember(nameless);
    EXPECT_EQ(PaperMemory::lastUsed()->paperName, "A4");
}

TEST_F(PaperMemoryTest, SelectingThePrinter) {
    PrintTicket ticket = a4();
    // The display name finds the queue as well, and the ticket then holds the queue name.
    EXPECT_TRUE(selectTicketPrinter(ticket, "Epson P900"));
    EXPECT_EQ(ticket.printerName, "P900");
    EXPECT_EQ(ticket.printerType, "EPSON SC-P900");
    EXPECT_FALSE(selectTicketPrinter(ticket, "Gone"));
    EXPECT_EQ(ticket.printerName, "P900");

    // A remembered printer that is gone leaves the ticket's own.
    PaperMemory::Entry gone{"Gone", "A4", "A4", 595, 842};
    PrintTicket office = a4();
    PaperMemory::apply(gone, office, true);
    EXPECT_EQ(office.printerName, "Office");
    PaperMemory::Entry p900{"P900", "A4", "A4", 595, 842};
    // The paper is the same as before, so only the printer and its type change.
    PaperMemory::apply(p900, office, true);
    EXPECT_EQ(office.printerName, "P900");
    EXPECT_EQ(office.printerType, "EPSON SC-P900");
}

}  // namespace
}  // namespace palomir
