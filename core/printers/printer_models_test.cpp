/*
 * Pins the code-to-header mapping, the borders of the tone classes, the JSON form of MediaType and
 * the contents of the name tables. Most checks are rows of input and expected output, so a new
 * case is usually a new row. The DecodingError cases cover both a wrong JSON type and an integer
 * out of range.
 */
#include "core/printers/printer_models.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/decoding_error.h"

namespace palomir {
namespace {

TEST(PrinterModels, HeaderLineForEveryCode) {
    // Codes 8, 5, 9 and 0 have no case of their own in the switch and must all give the 8-ink
    // line.
    const std::vector<std::pair<int, std::string>> cases = {
        {4, "## QuadToneRIP K,C,M,Y"},
        {6, "## QuadToneRIP K,C,M,Y,LC,LM"},
        {7, "## QuadToneRIP K,C,M,Y,LC,LM,LK"},
        {10, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,OR,GR"},
        {11, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK"},
        {12, "## QuadToneRIP MK,C,M,Y,R,B,PK,GL"},
        {13, "## QuadToneRIP MK,C,M,Y,R,OR,PK,GL"},
        {8, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},
        {5, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},
        {9, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},
        {0, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},
    };
    for (const auto& [code, line] : cases) EXPECT_EQ(qtrHeaderLine(code), line) << code;
}

TEST(PrinterModels, ToneClassesAndLabels) {
    const double nan = std::nan("");
    // The rows sit on or near the borders. (1, -1) and (4, 4) show that both limits are inclusive,
    // while (-0.5, 3) shows that one small value is not enough for class 0. A zero or NaN that
    // fits no quadrant ends in 6.
    const std::vector<std::tuple<double, double, int>> cases = {
        {1, -1, 0}, {4, 4, 1}, {4.5, 2, 2}, {3, -2, 3}, {-3, -2, 4}, {-0.5, 3, 5}, {3, 0, 6}, {0, -2, 6}, {nan, 2, 6},
    };
    for (const auto& [a, b, tone] : cases) EXPECT_EQ(toneClass(a, b), tone) << a << "," << b;
    std::vector<std::string> labels;
    for (int i = 0; i <= 6; ++i) labels.push_back(toneClassLabel(i));
    EXPECT_EQ(labels, (std::vector<std::string>{"NT", "WN", "Sep", "Sel", "Cl", "Spl", "Cst"}));
}

TEST(PrinterModels, MediaTypeIsAnIntegerInJson) {
    for (auto media : {MediaType::Gloss, MediaType::Matte, MediaType::Gravure, MediaType::DTPGravure}) {
        Json j = media;
        EXPECT_EQ(j.dump(), std::to_string(static_cast<int>(media)));
        // Goes through text and back, so the written form is tested as well as the in-memory
        // value.
        EXPECT_EQ(Json::parse(j.dump()).get<MediaType>(), media);
        nlohmann::json plain = media;
        EXPECT_EQ(plain.get<MediaType>(), media);
    }
    // 7 and -1 are integers outside 0 to 3; the string "1" and 1.5 fail earlier, at the type
    // check, and are not converted.
    EXPECT_THROW(Json(7).get<MediaType>(), DecodingError);
    EXPECT_THROW(Json(-1).get<MediaType>(), DecodingError);
    EXPECT_THROW(Json("1").get<MediaType>(), DecodingError);
    EXPECT_THROW(Json(1.5).get<MediaType>(), DecodingError);
}

TEST(PrinterModels, NameTables) {
    PrinterModelNames names;
    EXPECT_EQ(names.name, "P600-P800");
    EXPECT_EQ(names.supportedPrinters,
              (std::vector<std::string>{"1400/1430", "P400", "x800-x890", "P600/P800", "P700/P900", "P4000/P6000/P8000",
                                        "x900", "P5000/P7000/P9000", "x600", "R1800"}));
    SupportedInksets sets;
    EXPECT_EQ(sets.inksetNames.size(), 9u);
    EXPECT_EQ(sets.UCK2, (std::vector<std::string>{"UCK2", "UmbraProK4", "Custom"}));
    // P400 is the last enumerator, so adding or removing one before it changes this number.
    EXPECT_EQ(static_cast<int>(PrinterModelType::P400), 20);
}

}  // namespace
}  // namespace palomir
