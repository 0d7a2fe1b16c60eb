/*
 * Renders a crash report as plain text and delivers it through either of two sinks. DiskSink
 * writes a new owner-only file on the calling thread; HTTPSink checks its settings there, then
 * posts the text from a background queue. Both report the outcome through the log and an optional
 * completion, which for a queued transfer runs inside the job.
 */
#include "diagnostics/crash_report_bundle.h"

#include <curl/curl.h>

#include <mutex>

#include "diagnostics/application_support_folders.h"
#include "diagnostics/plm_log.h"
#include "platform/dispatch/global_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace fs = std::filesystem;

std::string CrashReportBundle::reportText() const {
    std::string text = "==== PalomirAtelier Crash Report ====\n";
    text += "Source:      " + source + "\n";
    text += "App Version: " + appVersion + " (" + appBuild + ")\n";
    text += "OS Version:  " + osVersion + "\n";
    // The crash time and the session state are left out together with their headings when absent,
    // so a reader of the report can't count on either.
    if (crashTime) text += "Crash Time:  " + crashTimeText(*crashTime) + "\n";
    text += "\n";
    if (sessionState) {
        text += "---- Session State at Crash (key window and last action) ----\n" + *sessionState + "\n\n";
    }
    text += "---- Diagnostic Context (input data) ----\n" + diagnosticContext + "\n\n";
    text += "---- Recent Breadcrumbs ----\n" + breadcrumbs + "\n\n";
    text += "---- Crash ----\n" + crashText + "\n";
    return text;
}

std::string crashTimeText(std::chrono::system_clock::time_point time) {
    return formatDate(time, DatePattern::secondsZone);
}

std::string crashReportFileName(std::chrono::system_clock::time_point date, int index) {
    std::string name = "crash-" + formatDate(date, DatePattern::fileStamp);
    // The first file carries no number; the second with the same stamp ends in "-2".
    if (index >= 2) name += "-" + std::to_string(index);
    return name + ".txt";
}

// An empty provider falls back to the standard crash report folder, so send can call folder_
// without a check.
DiskSink::DiskSink(FolderProvider folder, Clock clock, PLMLog* log)
    : folder_(folder ? std::move(folder) : FolderProvider(crashReportsFolderURL)),
      clock_(std::move(clock)),
      log_(log) {}

std::optional<fs::path> DiskSink::reportFileURL(const fs::path& folder, std::chrono::system_clock::time_point date) {
    for (int index = 1; index <= 100; ++index) {
        const fs::path candidate = folder / crashReportFileName(date, index);
        std::error_code error;
        // symlink_status looks at the link itself, so a link with a missing target still counts as
        // a taken name.
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
    }
    return std::nullopt;
}

void DiskSink::send(const CrashReportBundle& bundle, Completion completion) {
    PLMLog& log = log_ ? *log_ : PLMLog::shared();
    auto finish = [&](bool delivered) {
        if (completion) completion(delivered);
    };
    const auto folder = folder_();
    if (!folder) {
        log.log(PLMLogLevel::error, PLMLogCategory::app, "DiskSink: could not resolve crash reports directory");
        finish(false);
        return;
    }
    // The file is stamped with the time of the crash when known, otherwise with the time of
    // writing.
    const auto date = bundle.crashTime.value_or(clock_.now());
    try {
        const auto file = reportFileURL(*folder, date);
        if (!file) throw std::runtime_error("no free crash report file name");
        writeFileAtomically(*file, bundle.reportText(), NewFileAccess::ownerOnly);
        log.log(PLMLogLevel::info, PLMLogCategory::app, "DiskSink: wrote crash report to " + file->string());
        finish(true);
    } catch (const std::exception& e) {
        log.log(PLMLogLevel::error, PLMLogCategory::app,
                std::string("DiskSink: failed to write crash report: ") + e.what());
        finish(false);
    }
}

HTTPSink::HTTPSink(PLMLog* log) : log_(log) {}

namespace {

// libcurl treats a count other than the full size as a write error and ends the transfer; without
// a callback it would write the reply to standard output.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void curlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void HTTPSink::send(const CrashReportBundle& bundle, Completion completion) {
    PLMLog* log = log_ ? log_ : &PLMLog::shared();
    if (!isEnabled || !endpoint) {
        log->log(PLMLogLevel::info, PLMLogCategory::app, "HTTPSink: disabled or no endpoint; not sending");
        if (completion) completion(false);
        return;
    }
    if (endpoint->size() <= 8 || !startsWithIgnoringAsciiCase(*endpoint, "https://")) {
        log->log(PLMLogLevel::error, PLMLogCategory::app, "HTTPSink: the endpoint is not an https URL; not sending");
        if (completion) completion(false);
        return;
    }
    curlGlobalInit();
    // The job holds its own copies of the URL, text and completion, so neither the bundle nor the
    // sink has to outlive this call. The log is captured as a bare pointer and must still exist
    // when the job runs.
    GlobalQueue::userInitiated(
        [log, url = *endpoint, authorities = certificateAuthorities, body = bundle.reportText(), completion] {
            bool delivered = false;
            CURL* curl = curl_easy_init();
            if (!curl) {
                log->log(PLMLogLevel::error, PLMLogCategory::app, "HTTPSink: send failed: could not start a transfer");
                if (completion) completion(false);
                return;
            }
            curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/plain; charset=utf-8");
            // A header with nothing after the colon removes the one libcurl may add itself; with
            // Expect, a large post could wait for a 100 reply before sending its body.
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            // Only encrypted web transfers: never plain http, file:// or other schemes, also not
            // through a redirect.
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
            if (authorities) curl_easy_setopt(curl, CURLOPT_CAINFO, authorities->c_str());
            // A reply without a status line is "not an HTTP response": it must give code 0, not an error.
            curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 1L);
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // CURLOPT_POSTFIELDS keeps the pointer without copying, so body must live until the
            // transfer ends. The size is given next so that libcurl does not look for a
            // terminating zero.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
            // Keeps libcurl from using signals for timeouts, which matters when transfers run on
            // several threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
            const CURLcode result = curl_easy_perform(curl);
            // CURLE_OK means the exchange finished, not that the server accepted the report: a 500
            // reply lands in the other branch and is judged by its status.
            if (result != CURLE_OK) {
                log->log(PLMLogLevel::error, PLMLogCategory::app,
                         std::string("HTTPSink: send failed: ") + curl_easy_strerror(result));
            } else {
                long code = 0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
                // A missing status is logged as -1, which lies outside 200 to 299 and so counts as
                // not delivered.
                const long status = code == 0 ? -1 : code;
                log->log(PLMLogLevel::info, PLMLogCategory::app,
                         "HTTPSink: send finished, status " + std::to_string(status));
                delivered = status >= 200 && status <= 299;
            }
            // libcurl does not own the header list, so it is freed here, once the transfer is
            // over.
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
            if (completion) completion(delivered);
        });
}

}  // namespace palomir
