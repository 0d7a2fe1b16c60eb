#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/color_label_store.h"
#include "store/print_job_record.h"
#include "store/varnel_database.h"

namespace palomir {

class VarnelStore;

// The print history's texts, cell contents and keys: pure functions of the store's records,
// shared by the history window and its tests.
namespace history {

inline constexpr const char* kEmptyHistoryText =
    "No printed jobs yet \u2014 every print is recorded here automatically.";
inline constexpr const char* kSelectJobText = "Select a job.";
inline constexpr const char* kSeparator = "  \u00b7  ";

// The column's key: its identifier when that is a key, else the key at its position
// (-1, not found, counts as 0); empty for no key.
std::string jobsColumnKey(const std::string& identifier, int position);
std::string imagesColumnKey(const std::string& identifier, int position);

// "yyyy-MM-dd HH:mm" in local time.
std::string formatJobDate(double createdAt);

std::string jobCellText(const PrintJobRecord& job, const std::string& key);
std::string imageCellText(const PrintJobImage& image, const std::string& key);
std::string statusWord(const std::string& status);
std::string statusLine(const PrintJobRecord& job);
// "name  ·  w × h in  ·  hash8" of one image of the detail pane.
std::string imageSummaryLine(const PrintJobImage& image);

// An optional sign then digits only, within 64 bits.
bool isMediaChoiceCode(const std::string& media);
// The display text of a numeric media code, or none (then the code itself shows).
using MediaLookup = std::function<std::optional<std::string>(const PrintJobRecord& job, const std::string& code)>;
// The lookup through the job's recorded ticket and its printer's PPD.
std::optional<std::string> recordedTicketMediaName(const PrintJobRecord& job, const std::string& code);
// The status, paper, media, RIP-curve, profile and ticket lines of the detail pane.
std::vector<std::string> technicalLines(const PrintJobRecord& job, const MediaLookup& mediaLookup);

// The favourite column: "★" in the system's yellow, then the label's dot.
struct FavoriteSegment {
    std::string text;
    std::optional<LabelColor> color;  // none: the star's yellow
    bool operator==(const FavoriteSegment&) const = default;
};
struct FavoriteCell {
    std::vector<FavoriteSegment> segments;
    std::optional<std::string> tooltip;
};
FavoriteCell favoriteCell(const PrintJobRecord& job);

// The delete question: "Delete “name” from history?".
std::string deleteQuestion(const PrintJobRecord& job);
inline constexpr const char* kDeleteInformative =
    "The record and its placements are removed. Source image files are not touched.";

// One diagnostic line ("[PrintHistory] …", "[PrintQueue] …") to standard output, flushed.
void writeDiagnosticLine(const std::string& line);

// Fills in the missing sheet and image thumbnails of the store's jobs.
void backfillThumbnails(std::shared_ptr<VarnelDatabase> database);

// The store the history and the queue work on: VarnelStore::shared() unless a test set its own.
VarnelStore& historyStore();
void setHistoryStoreForTesting(VarnelStore* store);

}  // namespace history
}  // namespace palomir
