/*
 * Supplies a table of damaged measurement files held in memory, each paired with the exact
 * sentence expected for it. Two builders write otherwise regular CTI3 and CGATS text and let the
 * caller spoil one thing at a time, such as the row count, a single row or the end marker. The
 * table adds a few byte sequences that are hardly text at all. Line numbers in the sentences
 * follow from the builders' headers, so a header line added or removed changes them.
 */
#pragma once

// Broken copies of the files instruments and colour programs write, each with the sentence
// that refuses it. Every window that opens measurement files is tested with the whole table:
// exactly one alert (or its status line) and nothing of the file shown.

#include <string>
#include <vector>

namespace palomir::testing {

// The table fills this by position, so the order of the fields matters: all four are strings, and
// a swap would still compile.
struct BrokenMeasurementFile {
    std::string what;      // for the test's messages
    std::string name;      // the file name, whose extension decides how it is read
    std::string bytes;     // what is on disk
    std::string sentence;  // what the user is told first
};

// The declared count and the rows written are separate, so a file can promise more than it holds,
// as with 54 and 22.
inline std::string ti3Ramp(int declared, int rows, bool endData) {
    std::string text =
        "CTI3\n\nDESCRIPTOR \"Argyll Calibration Target chart information 3\"\nORIGINATOR \"Argyll chartread\"\n"
        "KEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"RGB_LAB\"\n\nNUMBER_OF_FIELDS 8\n"
        "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B \nEND_DATA_FORMAT\n\n"
        "NUMBER_OF_SETS " +
        std::to_string(declared) + "\nBEGIN_DATA\n";
    for (int i = 0; i < rows; ++i) {
        // The divisor is fixed at 53, not rows - 1, so 54 rows run from 100 down to 0 and a
        // shorter file is a true beginning of the full ramp. With 22 rows the last device value is
        // about 60.4.
        const std::string device = std::to_string(100.0 - 100.0 * i / 53);
        text += std::to_string(i + 1) + " \"A" + std::to_string(i + 1) + "\" " + device + " " + device + " " + device +
                " " + std::to_string(95.0 - 85.0 * i / 53) + " 0.100000 -0.200000 \n";
    }
    if (endData) text += "END_DATA\n";
    return text;
}

inline std::string cgatsRamp(const std::vector<std::string>& rows, bool endData = true) {
    std::string text =
        "CGATS.17\nORIGINATOR\t\"i1Profiler\"\nNUMBER_OF_FIELDS\t5\nBEGIN_DATA_FORMAT\n"
        "SampleID\tRGB_R\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" +
        std::to_string(rows.size()) + "\nBEGIN_DATA\n";
    for (const auto& row : rows) text += row + "\n";
    if (endData) text += "END_DATA\n";
    return text;
}

inline std::vector<BrokenMeasurementFile> brokenMeasurementFiles() {
    const std::vector<std::string> good = {"1\t255\t95.1\t0.2\t-1.1", "2\t128\t50.2\t0.1\t-0.4", "3\t0\t8.5\t0.3\t0.2"};
    // Works on a copy of the good rows, so each case differs from a readable file in one row.
    auto withRow = [&](size_t index, const std::string& row) {
        auto rows = good;
        rows[index] = row;
        return cgatsRamp(rows);
    };
    std::string utf16Garbage;
    for (int i = 0; i < 40; ++i) utf16Garbage += std::string("\x01\x00\x1b\x00", 4);
    return {
        {"cut short", "ramp.ti3", ti3Ramp(54, 22, false),
         "The file says 54 readings but holds 22; it may be cut short."},
        {"no END_DATA", "ramp.txt", cgatsRamp(good, false),
         "The readings that start on line 9 are not followed by an END_DATA line; the file may be cut short."},
        {"a ragged row", "ramp.txt", withRow(1, "2\t128\t50.2\t0.1"),
         "Line 10 has 4 fields where NUMBER_OF_FIELDS says 5."},
        {"text in a number column", "ramp.txt", withRow(1, "2\t128\tdark\t0.1\t-0.4"),
         "Line 10 has \u201Cdark\u201D in the LAB_L column, which is not a number."},
        {"a NUL character", "ramp.txt", withRow(2, std::string("3\t0\t8.5\0\t0.3\t0.2", 15)),
         "Line 11 holds a NUL character, which no measurement text contains; the file may be binary or damaged."},
        {"a control character", "ramp.ti3", "CTI3\n\x07\x08 chart\n",
         "Line 2 holds a control character (U+0007), which no measurement text contains; the file may be binary or "
         "damaged."},
        {"UTF-16-looking garbage", "ramp.txt", utf16Garbage,
         "Line 1 holds a control character (U+0001), which no measurement text contains; the file may be binary or "
         "damaged."},
        {"a 0-byte file", "ramp.txt", "", "The file is empty."},
        {"a binary file named .ti3", "ramp.ti3", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "Line 2 holds a control character (U+001A), which no measurement text contains; the file may be binary or "
         "damaged."},
    };
}

}  // namespace palomir::testing
