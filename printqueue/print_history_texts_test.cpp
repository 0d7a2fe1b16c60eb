/*
 * Checks the wording that the print history shows: column keys, table cells, status lines,
 * technical lines, the favourite cell, the delete question and the diagnostic line. Records are
 * built in memory by job() and then changed field by field, so the expectations in those tests
 * depend on the assignments above them. Texts are compared whole, separators and double spaces
 * included, which means that a change of wording in the tested functions has to be made here as
 * well.
 */
#include "printqueue/print_history_texts.h"

#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "store/color_label_store.h"

namespace palomir::history {
namespace {

// Optional fields such as the job name, client, paper and media stay unset, so a test sees the
// fallback texts until it fills them in.
PrintJobRecord job(std::string status = "done") {
    PrintJobRecord j;
    j.id = 1;
    j.createdAt = 1700000000;
    j.sourceApp = "Palomir-Pro";
    j.status = std::move(status);
    return j;
}

// A known identifier wins over the position, and the position is used only when the table does not
// know the identifier. "status" at 9 is still "status" for jobs, while the images table does not
// know it and has no column 9, so it gives an empty key.
TEST(PrintHistoryTexts, ColumnKeysByIdentifierThenPosition) {
    struct Case {
        const char* identifier;
        int position;
        const char* jobs;
        const char* images;
    };
    // A position of -1 acts as 0, giving "date" and "thumb". The last row shows both routes at
    // once: "hash" at 1 is found by position for jobs ("job") and by identifier for images.
    const Case cases[] = {
        {"status", 9, "status", ""},    {"favorite", 0, "favorite", "thumb"}, {"path", 7, "", "path"},
        {"other", 2, "email", "info"},  {"other", 5, "firstname", ""},        {"other", 7, "", ""},
        {"other", -1, "date", "thumb"}, {"hash", 1, "job", "hash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " @" + std::to_string(c.position));
        EXPECT_EQ(jobsColumnKey(c.identifier, c.position), c.jobs);
        EXPECT_EQ(imagesColumnKey(c.identifier, c.position), c.images);
    }
}

TEST(PrintHistoryTexts, JobCellsAndStatusLines) {
    PrintJobRecord j = job();
    j.clientEmail = "ann@example.com";
    // Runs the two functions as a chain: position 2 gives the key "email", which gives the
    // address. Position 7 gives an empty key, and an empty key must give empty text.
    EXPECT_EQ(jobCellText(j, jobsColumnKey("unknown", 2)), "ann@example.com");
    EXPECT_EQ(jobCellText(j, jobsColumnKey("unknown", 7)), "");
    EXPECT_EQ(jobCellText(j, "job"), "Untitled");
    // The client cell stays empty even though an e-mail address is set; the address does not stand
    // in for the name.
    EXPECT_EQ(jobCellText(j, "client"), "");
    j.imageCount = 12;
    EXPECT_EQ(jobCellText(j, "images"), "12");
    // The date is compared with the formatter's own result and otherwise only by its length of 16,
    // so no literal date is fixed here.
    EXPECT_EQ(jobCellText(j, "date"), formatJobDate(j.createdAt));
    EXPECT_EQ(formatJobDate(j.createdAt).size(), 16u);

    const std::string date = formatJobDate(j.createdAt);
    struct Case {
        const char* status;
        std::optional<std::string> reason;
        const char* word;
        std::string line;
    };
    // A failed job without a reason reads "unknown", and a status that is not recognised is worded
    // like "done".
    const Case cases[] = {
        {"queued", {}, "Queued", "Queued: " + date + "  \u00b7  Palomir-Pro \u2014 waiting in the print queue"},
        {"printing", {}, "Printing\u2026", "Printing now  \u00b7  queued " + date + "  \u00b7  Palomir-Pro"},
        {"failed", {}, "Failed", "Failed: unknown  \u00b7  " + date + "  \u00b7  Palomir-Pro"},
        {"failed", "file changed", "Failed", "Failed: file changed  \u00b7  " + date + "  \u00b7  Palomir-Pro"},
        {"draft", {}, "Saved", "Saved (not printed): " + date + "  \u00b7  Palomir-Pro"},
        {"done", {}, "Printed", "Printed: " + date + "  \u00b7  Palomir-Pro"},
        {"strange", {}, "Printed", "Printed: " + date + "  \u00b7  Palomir-Pro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        PrintJobRecord k = job(c.status);
        k.failedReason = c.reason;
        EXPECT_EQ(jobCellText(k, "status"), c.word);
        EXPECT_EQ(statusLine(k), c.line);
    }
}

TEST(PrintHistoryTexts, ImageCellsAndSummary) {
    PrintJobImage image;
    image.filePath = "/photos/2024/Harbour.tif";
    // Sizes are in points, 72 to the inch: 720 / 72 = 10.00 and 576 / 72 = 8.00.
    image.w = 720;
    image.h = 576;
    image.scale = 100;
    EXPECT_EQ(imageCellText(image, "info"), "10.00 \u00d7 8.00 in  \u00b7  100%");
    EXPECT_EQ(imageCellText(image, "hash"), "no hash");
    EXPECT_EQ(imageCellText(image, "name"), "Harbour.tif");
    EXPECT_EQ(imageCellText(image, "path"), "/photos/2024/Harbour.tif");
    EXPECT_EQ(imageCellText(image, ""), "");
    // Without a scale the separator before it must go too, not only the percentage.
    image.scale.reset();
    image.contentHash = "0123456789abcdef";
    EXPECT_EQ(imageCellText(image, "info"), "10.00 \u00d7 8.00 in");
    // The summary shortens the hash to its first eight characters.
    EXPECT_EQ(imageSummaryLine(image), "Harbour.tif  \u00b7  10.00 \u00d7 8.00 in  \u00b7  01234567");
}

TEST(PrintHistoryTexts, TechnicalLines) {
    PrintJobRecord j = job();
    // Knows the code "12" only; for other codes it returns no name, and the line must then show
    // the recorded text itself.
    const MediaLookup glossy = [](const PrintJobRecord&, const std::string& code) -> std::optional<std::string> {
        if (code == "12") return "Glossy Photo";
        return std::nullopt;
    };
    const std::string status = statusLine(j);
    // With nothing recorded there are three lines: the paper, curve and profile lines are left
    // out, while media, quality and ticket say "not recorded".
    EXPECT_EQ(technicalLines(j, glossy),
              (std::vector<std::string>{status, "Media: not recorded  \u00b7  Quality: not recorded",
                                        "Driver ticket: not recorded"}));
    j.paperSize = "Letter";
    j.mediaName = "12";
    j.quality = "High";
    j.qtrCurve = "PK-Warm";
    j.profile = "/usr/share/color/icc/Paper.icc";
    // Two arbitrary bytes are enough here, because the line reports only that a ticket is present.
    j.vendorBlob = Blob{1, 2};
    EXPECT_EQ(technicalLines(j, glossy),
              (std::vector<std::string>{
                  status, "Paper: Letter", "Media: Glossy Photo  \u00b7  Quality: High", "RIP curve: PK-Warm",
                  "Profile: /usr/share/color/icc/Paper.icc  \u00b7  Intent: -", "Driver ticket: recorded"}));
    // The media line is now at index 2, because the paper line precedes it. An empty but recorded
    // media name is shown as empty, not as "not recorded".
    for (const char* media : {"12a", "13", "+12x", ""}) {
        j.mediaName = media;
        EXPECT_EQ(technicalLines(j, glossy)[2], "Media: " + std::string(media) + "  \u00b7  Quality: High");
    }
    // A recorded ticket that cannot be read keeps the code.
    j.mediaName = "12";
    EXPECT_EQ(technicalLines(j, recordedTicketMediaName)[2], "Media: 12  \u00b7  Quality: High");
}

// A code is one optional sign followed by digits, within the signed 64-bit range:
// 9223372036854775807 passes and the next number up does not. A leading space, a second sign or a
// decimal point rules the text out.
TEST(PrintHistoryTexts, MediaChoiceCodes) {
    for (const char* yes : {"0", "12", "-3", "+7", "9223372036854775807", "-9223372036854775808"})
        EXPECT_TRUE(isMediaChoiceCode(yes)) << yes;
    for (const char* no : {"", "+", "-", "12a", " 12", "1.5", "9223372036854775808", "+-1", "--1", "Glossy"})
        EXPECT_FALSE(isMediaChoiceCode(no)) << no;
}

TEST(PrintHistoryTexts, FavoriteCellsAndDeleteQuestion) {
    // Label names live in the process's settings, which outlive a test.
    struct NoLabelNames {
        // Removed before the test as well as after it, so names left by an earlier test cannot
        // change the tooltips expected here.
        NoLabelNames() { Settings::shared().remove(ColorLabelStore::settingsKey); }
        ~NoLabelNames() { Settings::shared().remove(ColorLabelStore::settingsKey); }
    } noLabelNames;
    PrintJobRecord j = job();
    EXPECT_TRUE(favoriteCell(j).segments.empty());
    EXPECT_FALSE(favoriteCell(j).tooltip);
    // This label draws no dot, yet the tooltip is present and reads "None", unlike the unset label
    // above, which has no tooltip.
    j.colorLabel = 9;
    EXPECT_TRUE(favoriteCell(j).segments.empty());
    EXPECT_EQ(favoriteCell(j).tooltip, "None");
    j.isFavorite = true;
    j.colorLabel = 2;
    const FavoriteCell cell = favoriteCell(j);
    // The star comes first and has no colour of its own; the space before the dot belongs to the
    // dot's segment. Without the star, further down, the dot stands first and has no space.
    EXPECT_EQ(cell.segments,
              (std::vector<FavoriteSegment>{{"\u2605", std::nullopt}, {" \u25cf", ColorLabelStore::color(2)}}));
    EXPECT_EQ(cell.tooltip, "Orange");
    ColorLabelStore::setCustomName("Proofs", 2);
    EXPECT_EQ(favoriteCell(j).tooltip, "Proofs");
    j.isFavorite = false;
    EXPECT_EQ(favoriteCell(j).segments[0].text, "\u25cf");

    EXPECT_EQ(deleteQuestion(j), "Delete \u201cthis job\u201d from history?");
    j.jobName = "Harbour";
    EXPECT_EQ(deleteQuestion(j), "Delete \u201cHarbour\u201d from history?");
}

TEST(PrintHistoryTexts, DiagnosticLinesStayOneLine) {
    ::testing::internal::CaptureStdout();
    // A line break and the indentation after it fold into one space, and so does "\r\n"; the only
    // newline left is the one that ends the line.
    writeDiagnosticLine("[PrintHistory] load failed: step failed in: SELECT *\n       FROM jobs\r\nORDER BY id");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[PrintHistory] load failed: step failed in: SELECT * FROM jobs ORDER BY id\n");
}

}  // namespace
}  // namespace palomir::history
