/*
 * Holds a table of printer drivers with their ink sets as short text and expands it into head
 * records. Each entry has the form count:codes, and heads() turns it into one Head, passing over
 * entries it can't parse. The two queries filter a fresh expansion on each call, so callers own
 * what they get and no state is shared beyond the constant table. Order matters throughout: sets
 * are listed by rising channel count, and headsCovering takes the first that fits.
 */
#include "rip/varnel_head_registry.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

#include "rip/rip_text.h"

namespace palomir {

using namespace rip_text;

namespace {

using Sets = std::vector<std::string>;
// Rows share these lists, so an edit to one changes each driver that uses it. Keep the entries in
// rising order of count and make the count match the number of codes, since heads() does not
// compare the two.
const Sets listA = {"1:K", "3:C,M,Y", "4:K,C,M,Y", "5:C,LC,M,LM,Y", "6:K,C,LC,M,LM,Y"};
const Sets listB = {"8:K,LK,LLK,C,LC,M,LM,Y"};
const Sets listC = {"8:K,LK,LLK,C,LC,M,LM,Y", "10:K,LK,LLK,C,LC,M,LM,Y,OR,GR"};
const Sets listD = {"1:K", "2:K,LK", "3:C,M,Y", "4:K,C,M,Y", "5:C,LC,M,LM,Y", "6:K,C,LC,M,LM,Y", "7:K,LK,C,LC,M,LM,Y"};
// The black here is PK or MK, never K, so a request that includes K finds no head for drivers with
// this list.
const Sets listE = {
    "1:PK", "2:PK,GL", "3:C,M,Y", "4:C,M,Y,GL", "5:PK,C,M,Y,GL", "7:PK,C,M,Y,R,OR,GL", "8:MK,PK,C,M,Y,R,OR,GL"};
const Sets listF = {"8:K,LK,LLK,C,LC,M,LM,Y", "10:K,LK,LLK,C,LC,M,LM,Y,V,MK"};
const Sets listG = {"8:K,LK,LLK,C,LC,M,LM,Y", "10:K,LK,LLK,C,LC,M,LM,Y,V,MK", "12:K,LK,LLK,C,LC,M,LM,Y,V,MK,OR,GR"};
const Sets listH = {
    "1:PK", "2:PK,GL", "3:C,M,Y", "4:C,M,Y,GL", "5:PK,C,M,Y,GL", "7:PK,C,M,Y,R,B,GL", "8:MK,PK,C,M,Y,R,B,GL"};

}  // namespace

const std::vector<VarnelHeadRegistry::RawHead>& VarnelHeadRegistry::rawHeads() {
    // Built on the first call, which copies the lists above into the rows, so those must already
    // be constructed by then. The returned reference stays valid until the program ends.
    static const std::vector<RawHead> rows = {
        {"escp2-10000", "Epson Stylus Pro 10000", listA},
        {"escp2-11880", "Epson Stylus Pro 11880", listB},
        {"escp2-1400", "Epson Stylus Photo 1400", listA},
        {"escp2-3800", "Epson Stylus Pro 3800", listB},
        {"escp2-3880", "Epson Stylus Pro 3880", listB},
        {"escp2-4800", "Epson Stylus Pro 4800", listB},
        {"escp2-4880", "Epson Stylus Pro 4880", listB},
        {"escp2-4900", "Epson Stylus Pro 4900", listC},
        {"escp2-7500", "Epson Stylus Pro 7500", listA},
        {"escp2-7600", "Epson Stylus Pro 7600", listD},
        {"escp2-7800", "Epson Stylus Pro 7800", listB},
        {"escp2-7880", "Epson Stylus Pro 7880", listB},
        {"escp2-7900", "Epson Stylus Pro 7900", listC},
        {"escp2-9500", "Epson Stylus Pro 9500", listA},
        {"escp2-9600", "Epson Stylus Pro 9600", listD},
        {"escp2-9800", "Epson Stylus Pro 9800", listB},
        {"escp2-9880", "Epson Stylus Pro 9880", listB},
        {"escp2-9900", "Epson Stylus Pro 9900", listC},
        {"escp2-artisan1430", "Epson Artisan 1430", listA},
        {"escp2-p10000", "Epson SureColor P10000", listB},
        {"escp2-p20000", "Epson SureColor P20000", listB},
        {"escp2-p400", "Epson SureColor P400", listE},
        {"escp2-p5000ce", "Epson SureColor P5000 Commercial Edition", listC},
        {"escp2-p5000se", "Epson SureColor P5000 Standard Edition", listC},
        {"escp2-p600", "Epson SureColor P600", listB},
        {"escp2-p6000", "Epson SureColor P6000", listB},
        {"escp2-p700", "Epson SureColor P700", listF},
        {"escp2-p7000", "Epson SureColor P7000", listC},
        {"escp2-p7000c", "Epson SureColor P7000 Commercial Edition", listC},
        {"escp2-p7570", "Epson SureColor P7570", listG},
        {"escp2-p800", "Epson SureColor P800", listB},
        {"escp2-p8000", "Epson SureColor P8000", listB},
        {"escp2-p900", "Epson SureColor P900", listF},
        {"escp2-p9000", "Epson SureColor P9000", listC},
        {"escp2-p9000c", "Epson SureColor P9000 Commercial Edition", listC},
        {"escp2-p9570", "Epson SureColor P9570", listG},
        {"escp2-r1800", "Epson Stylus Photo R1800", listH},
        {"escp2-r1900", "Epson Stylus Photo R1900", listE},
        {"escp2-r2400", "Epson Stylus Photo R2400", listB},
        {"escp2-r2880", "Epson Stylus Photo R2880", listB},
        {"escp2-r3000", "Epson Stylus Photo R3000", listB},
        {"escp2-varnel600", "VarnelRIP 600-dpi Test Head (150 nozzles)", listF},
    };
    return rows;
}

std::vector<VarnelHeadRegistry::Head> VarnelHeadRegistry::heads() {
    std::vector<Head> out;
    for (const auto& row : rawHeads()) {
        for (const auto& set : row.inkSets) {
            // Only the first colon splits an entry, and empty pieces are dropped: "8:" and ":K"
            // each leave one part, fail the size test below and are skipped.
            size_t colon = set.find(':');
            std::vector<std::string> parts;
            if (colon == std::string::npos) {
                if (!set.empty()) parts.push_back(set);
            } else {
                if (colon > 0) parts.push_back(set.substr(0, colon));
                if (colon + 1 < set.size()) parts.push_back(set.substr(colon + 1));
            }
            if (parts.size() != 2 || parts[0].empty()) continue;
            std::string_view number = parts[0];
            // from_chars accepts a minus sign but no plus sign, so one leading plus is removed by
            // hand: "+8" reads as 8, while "+" alone leaves nothing and is skipped.
            if (number.front() == '+') number.remove_prefix(1);
            std::int64_t channels = 0;
            auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), channels);
            // The number must use up the whole piece, so "8x" is skipped rather than read as 8,
            // and so is a count too large for 64 bits.
            if (ec != std::errc() || ptr != number.data() + number.size() || number.empty()) continue;
            out.push_back({row.driver, row.printer, channels, splitDropEmpty(parts[1], ',')});
        }
    }
    return out;
}

// Matches the full driver name exactly and keeps the table order of its sets; an unknown driver
// gives an empty list.
std::vector<VarnelHeadRegistry::Head> VarnelHeadRegistry::headsForDriver(const std::string& driver) {
    std::vector<Head> out;
    for (auto& head : heads())
        if (head.driver == driver) out.push_back(std::move(head));
    return out;
}

// Walks the heads in table order and keeps the first fit for each driver. For K, C, M and Y on
// listD the 4-channel set is taken, and the 6- and 7-channel sets that also fit are passed over.
std::vector<VarnelHeadRegistry::Head> VarnelHeadRegistry::headsCovering(const std::vector<std::string>& covering) {
    std::set<std::string> taken;
    std::vector<Head> out;
    for (auto& head : heads()) {
        // all_of is true for an empty request, so each driver then gives its first set.
        bool fits = std::all_of(covering.begin(), covering.end(), [&](const std::string& code) {
            return std::find(head.codes.begin(), head.codes.end(), code) != head.codes.end();
        });
        // rfind with position 0 can only match at the start, which makes this a prefix test.
        if (!fits || taken.count(head.driver) || head.driver.rfind("escp2-varnel", 0) == 0) continue;
        // The driver name must be recorded before the move on the next line, which may leave
        // head.driver empty.
        taken.insert(head.driver);
        out.push_back(std::move(head));
    }
    return out;
}

}  // namespace palomir
