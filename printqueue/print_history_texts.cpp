/*
 * Turns stored print jobs and their images into the strings shown in table cells and detail lines.
 * A table column is first resolved to a key, and the cell functions then choose the record's field
 * by that key, giving an empty string for a key they have no text for. The detail lines are built
 * from the same small helpers, so sizes, hashes and dates read alike everywhere. The store behind
 * it all can be swapped through one file-wide pointer.
 */
#include "printqueue/print_history_texts.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/foundation/dates.h"
#include "platform/foundation/numbers.h"
#include "sheet/print_job_capture.h"
#include "store/media_preset_capture.h"
#include "store/varnel_store.h"

namespace palomir::history {
namespace {

// An identifier matching a key wins over the position. The positional list may be shorter than the
// key list: for jobs, an unknown identifier at position -1 gives "date", at 5 "firstname", and at
// 6 or beyond an empty string.
std::string keyFor(const std::string& identifier, int position, const std::vector<std::string>& keys,
                   const std::vector<std::string>& byPosition) {
    for (const auto& key : keys)
        if (identifier == key) return key;
    const int at = position < 0 ? 0 : position;
    return at < static_cast<int>(byPosition.size()) ? byPosition[static_cast<size_t>(at)] : std::string();
}

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

// Sizes come in points, 72 to the inch: 576 by 720 reads "8.00 × 10.00 in".
std::string inches(double w, double h) { return cFormat("%.2f \u00d7 %.2f in", w / 72, h / 72); }

// A hash shorter than eight characters is shown whole, as substr stops at the end.
std::string hashPrefix(const PrintJobImage& image) {
    return image.contentHash ? image.contentHash->substr(0, 8) : std::string("no hash");
}

// A path without a slash comes back unchanged; one ending in a slash gives an empty string.
std::string lastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Not owned; null means the shared store is used.
VarnelStore* testStore = nullptr;

}  // namespace

std::string jobsColumnKey(const std::string& identifier, int position) {
    static const std::vector<std::string> keys{"date",  "job",    "email",     "client", "lastname", "firstname",
                                               "paper", "images", "thumbnail", "status", "favorite"};
    static const std::vector<std::string> byPosition{"date", "job", "email", "client", "lastname", "firstname"};
    return keyFor(identifier, position, keys, byPosition);
}

std::string imagesColumnKey(const std::string& identifier, int position) {
    static const std::vector<std::string> keys{"thumb", "name", "info", "hash", "path"};
    static const std::vector<std::string> byPosition{"thumb", "name", "info", "hash"};
    return keyFor(identifier, position, keys, byPosition);
}

// Takes seconds since the system clock's epoch; the fraction survives the conversion up to the
// clock's own tick.
std::string formatJobDate(double createdAt) {
    const auto point = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(createdAt)));
    return formatDate(point, DatePattern::minutes);
}

// Any status not listed reads as "Printed", and statusLine falls back the same way, so a new
// status has to be added to both.
std::string statusWord(const std::string& status) {
    if (status == "queued") return "Queued";
    if (status == "printing") return "Printing\u2026";
    if (status == "failed") return "Failed";
    if (status == "draft") return "Saved";
    return "Printed";
}

// The "thumbnail" and "favorite" keys end in the empty string here; favoriteCell builds the
// content for the latter.
std::string jobCellText(const PrintJobRecord& job, const std::string& key) {
    if (key == "date") return formatJobDate(job.createdAt);
    if (key == "job") return job.jobName.value_or("Untitled");
    if (key == "email") return orEmpty(job.clientEmail);
    if (key == "client") return orEmpty(job.clientName);
    if (key == "lastname") return orEmpty(job.clientLastName);
    if (key == "firstname") return orEmpty(job.clientFirstName);
    if (key == "paper") return orEmpty(job.paperSize);
    if (key == "images") return std::to_string(job.imageCount);
    if (key == "status") return statusWord(job.status);
    return {};
}

std::string imageCellText(const PrintJobImage& image, const std::string& key) {
    if (key == "name") return lastPathComponent(image.filePath);
    if (key == "path") return image.filePath;
    if (key == "info") {
        std::string text = inches(image.w, image.h);
        // The scale is already a percentage and is only rounded: 66.7 shows as "67%". Without a
        // scale the size stands alone.
        if (image.scale) text += kSeparator + cFormat("%.0f%%", *image.scale);
        return text;
    }
    if (key == "hash") return hashPrefix(image);
    return {};
}

std::string statusLine(const PrintJobRecord& job) {
    const std::string date = formatJobDate(job.createdAt);
    const std::string& app = job.sourceApp;
    const std::string sep = kSeparator;
    if (job.status == "queued") return "Queued: " + date + sep + app + " \u2014 waiting in the print queue";
    if (job.status == "printing") return "Printing now" + sep + "queued " + date + sep + app;
    if (job.status == "failed") return "Failed: " + job.failedReason.value_or("unknown") + sep + date + sep + app;
    if (job.status == "draft") return "Saved (not printed): " + date + sep + app;
    return "Printed: " + date + sep + app;
}

std::string imageSummaryLine(const PrintJobImage& image) {
    return lastPathComponent(image.filePath) + kSeparator + inches(image.w, image.h) + kSeparator + hashPrefix(image);
}

bool isMediaChoiceCode(const std::string& media) {
    if (media.empty()) return false;
    const char* first = media.data();
    const char* last = media.data() + media.size();
    // from_chars takes a leading minus but not a plus.
    if (*first == '+') {
        ++first;
        // With the plus skipped, from_chars would still accept a minus, so "+-5" has to be refused
        // here, as is a lone "+".
        if (first == last || *first == '-') return false;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Both tests are needed: "12a" parses as 12 but stops before the end, while
    // 9223372036854775808 is read to the end but reports a range error.
    return error == std::errc() && end == last;
}

// Gives none when the job has no readable ticket or the ticket names no printer, so the caller
// keeps showing the code.
std::optional<std::string> recordedTicketMediaName(const PrintJobRecord& job, const std::string& code) {
    const auto ticket = PrintJobCapture::printInfo(job);
    if (!ticket || !ticket->printerName) return std::nullopt;
    return MediaPresetCapture::mediaTypeDisplayName(*ticket->printerName, code);
}

std::vector<std::string> technicalLines(const PrintJobRecord& job, const MediaLookup& mediaLookup) {
    std::vector<std::string> lines{statusLine(job)};
    if (job.paperSize) lines.push_back("Paper: " + *job.paperSize);
    std::string media = job.mediaName.value_or("not recorded");
    // Only numeric codes are looked up; a media name already in words is shown as recorded. The
    // lookup may be an empty function, which would throw if called, hence the test. When it finds
    // nothing, the code itself stays.
    if (job.mediaName && isMediaChoiceCode(*job.mediaName) && mediaLookup)
        if (auto name = mediaLookup(job, *job.mediaName)) media = *name;
    lines.push_back("Media: " + media + kSeparator + "Quality: " + job.quality.value_or("not recorded"));
    if (job.qtrCurve) lines.push_back("RIP curve: " + *job.qtrCurve);
    // The intent appears only along with a profile; paper and curve lines are likewise left out
    // when absent, whereas media, quality and ticket always get a line.
    if (job.profile) lines.push_back("Profile: " + *job.profile + kSeparator + "Intent: " + job.intent.value_or("-"));
    lines.push_back(std::string("Driver ticket: ") + (job.vendorBlob ? "recorded" : "not recorded"));
    return lines;
}

FavoriteCell favoriteCell(const PrintJobRecord& job) {
    FavoriteCell cell;
    if (job.isFavorite) cell.segments.push_back({"\u2605", std::nullopt});
    const int label = static_cast<int>(job.colorLabel);
    // A label whose value changes when narrowed to int gets no dot, so it can't pass for another
    // label's colour. If it is 1 or more it still gets a tooltip, the one for label 0.
    if (job.colorLabel == label)
        if (auto color = ColorLabelStore::color(label))
            cell.segments.push_back({job.isFavorite ? " \u25cf" : "\u25cf", *color});
    if (job.colorLabel >= 1) cell.tooltip = ColorLabelStore::displayName(job.colorLabel == label ? label : 0);
    return cell;
}

std::string deleteQuestion(const PrintJobRecord& job) {
    return "Delete \u201c" + job.jobName.value_or("this job") + "\u201d from history?";
}

void writeDiagnosticLine(const std::string& line) {
    // One line each, also when an error's text (a store error quotes its SQL) runs over several.
    std::string flat;
    flat.reserve(line.size() + 1);
    // A line break and the spaces and breaks after it become one space, so "a\r\n  b" is written
    // as "a b". Spaces elsewhere are kept.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\n' && line[i] != '\r') {
            flat += line[i];
            continue;
        }
        while (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\n' || line[i + 1] == '\r')) ++i;
        flat += ' ';
    }
    std::fputs((flat + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void backfillThumbnails(std::shared_ptr<VarnelDatabase> database) { PrintJobCapture::backfillThumbnails(database); }

VarnelStore& historyStore() { return testStore ? *testStore : VarnelStore::shared(); }

// Passing null brings back the shared store. The pointer is kept as is, so the caller must reset
// it before destroying the store.
void setHistoryStoreForTesting(VarnelStore* store) { testStore = store; }

}  // namespace palomir::history
