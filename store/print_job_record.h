#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/varnel_database.h"

namespace palomir {

// Dates are seconds since 1970-01-01 00:00:00 UTC as the column stores them (REAL), so a
// stored value reads back bit for bit.

struct PrintJobRecord {
    std::optional<std::int64_t> id;
    double createdAt = 0;
    std::string sourceApp;
    std::optional<std::string> jobName;
    std::optional<std::string> clientName;
    std::optional<std::string> notes;
    std::string status = "done";
    std::optional<std::int64_t> queueOrder;
    std::optional<std::string> failedReason;
    std::optional<std::string> paperSize;
    std::optional<std::string> mediaName;
    std::optional<std::string> quality;
    std::optional<std::string> qtrCurve;
    std::optional<std::string> profile;
    std::optional<std::string> intent;
    std::optional<Blob> vendorBlob;
    std::optional<double> blobVerifiedAt;
    std::optional<Blob> sheetThumbnail;
    bool isFavorite = false;
    std::int64_t colorLabel = 0;
    std::int64_t imageCount = 0;
    std::optional<std::string> clientEmail;
    std::optional<std::string> clientFirstName;
    std::optional<std::string> clientLastName;

    bool operator==(const PrintJobRecord&) const = default;
};

struct PrintJobImage {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> jobID;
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

    bool operator==(const PrintJobImage&) const = default;
};

struct ClientRecord {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> business;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
    std::optional<std::string> contact;
    std::optional<std::string> notes;

    // Trimmed business, else trimmed "first last", else the stored name untrimmed.
    std::string displayName() const;
    // Nothing but spaces and tabs in name, first and last name, business, email, phone, address.
    bool isEmpty() const;

    bool operator==(const ClientRecord&) const = default;
};

// Row decoding: a missing column, NULL or a value of another kind gives the field's default.
PrintJobRecord decodeJobRow(const SQLRow& row);
PrintJobImage decodeImageRow(const SQLRow& row);
ClientRecord decodeClientRow(const SQLRow& row);

// Writing rules shared by every insert and update of the store.
namespace sqlbind {
// NULL when absent or empty; a text of spaces is kept as it is.
SQLValue optionalText(const std::optional<std::string>& text);
SQLValue requiredText(const std::string& text);
SQLValue optionalInteger(const std::optional<std::int64_t>& value);
SQLValue optionalBlob(const std::optional<Blob>& bytes);  // an empty buffer stays a zero-length BLOB
SQLValue optionalReal(const std::optional<double>& value);
SQLValue flag(bool value);
}  // namespace sqlbind

}  // namespace palomir
