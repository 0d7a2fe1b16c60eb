#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/varnel_database.h"

namespace palomir {

// The print-history archive (".varnelhistory"): one JSON document carrying jobs from one
// shared store to another. Dates are seconds since 1970 and travel to the millisecond.
struct PrintJobArchive {
    struct ArchivedImage {
        std::string filePath;
        std::optional<std::string> contentHash;
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;
        double marginTop = 0;
        double marginRight = 0;
        double marginBottom = 0;
        double marginLeft = 0;
        std::optional<double> scale;
        std::string markStyle = "none";
        std::optional<Blob> placement;
        std::optional<Blob> thumbnail;
        bool operator==(const ArchivedImage&) const = default;
    };

    struct ArchivedJob {
        double createdAt = 0;
        std::string sourceApp;
        std::optional<std::string> jobName;
        std::optional<std::string> notes;
        std::string status;
        std::optional<std::string> paperSize;
        std::optional<std::string> mediaName;
        std::optional<std::string> quality;
        std::optional<std::string> qtrCurve;
        std::optional<std::string> profile;
        std::optional<std::string> intent;
        std::optional<Blob> vendorBlob;
        std::optional<Blob> sheetThumbnail;
        std::optional<bool> isFavorite;
        std::optional<std::int64_t> colorLabel;
        std::optional<std::string> clientName;
        std::optional<std::string> clientFirstName;
        std::optional<std::string> clientLastName;
        std::optional<std::string> clientBusiness;
        std::optional<std::string> clientEmail;
        std::optional<std::string> clientPhone;
        std::optional<std::string> clientAddress;
        std::vector<ArchivedImage> images;
        bool operator==(const ArchivedJob&) const = default;
    };

    std::int64_t formatVersion = 1;
    double exportedAt = 0;
    std::string exportedBy;
    std::vector<ArchivedJob> jobs;
    std::optional<std::map<std::string, std::string>> colorLabelNames;

    bool operator==(const PrintJobArchive&) const = default;

    // Pretty-printed JSON with sorted keys; throws JsonWriteError for a non-finite number.
    std::string encode() const;
    // Strict reading; throws DecodingError naming the key that refused the document.
    static PrintJobArchive decode(std::string_view bytes);

    // "yyyy-MM-dd'T'HH:mm:ss.SSS+0000" of the date rounded to the nearest millisecond.
    static std::string formatDate(double secondsSince1970);
    static std::optional<double> parseDate(std::string_view text);
};

}  // namespace palomir
