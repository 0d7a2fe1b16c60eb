/*
 * Keeps a folder of test-chart images for the user, fills it with copies of the charts in the
 * application's resources, and hands chosen charts to the print layout. Listing, adding, choosing
 * and revealing first call seedFromBundleIfNeeded, which copies the resources once per build
 * number. Seeding and adding both write through replaceWithCopy, and both ways of choosing files
 * end in loadCharts. Nothing is cached between calls except the fixed extension sets: the state is
 * the folder on disk and one setting, and built-in charts are told from the user's by file name.
 */
#include "app/shell/testcharts/test_chart_library.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <system_error>

#include "diagnostics/app_info.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/resources_folder.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/unicode_text.h"
#include "platform/foundation/uuid.h"
#include "platform/foundation/workspace_service.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen.h"
#include "platform/ui/window_opener.h"

namespace fs = std::filesystem;

namespace palomir {

namespace {

// Lower case with everything but the letters and numbers of any script dropped.
std::string lettersAndNumbersLowerCased(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // decodeUtf8 moves next past the character it reads, so bytes i to next are that
        // character: a two-byte letter at 0 leaves next at 2. On a failed decode i advances by one
        // byte instead, so the loop still ends.
        size_t next = i;
        const auto c = decodeUtf8(text, next);
        if (!c) {  // not UTF-8: keep the byte as it is
            out.push_back(text[i++]);
            continue;
        }
        if (isLetter(*c) || isNumeric(*c)) out += lowerCased(std::string_view(text).substr(i, next - i));
        i = next;
    }
    return out;
}

std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    // "Chart.TIF" gives ".TIF", then "TIF", then "tif", the dotless lower-case form that the
    // extension sets hold.
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return lowerCased(ext);
}

bool isChartImage(const fs::path& path) {
    return TestChartLibrary::chartImageExtensions().count(lowerExtension(path)) > 0;
}

// Top level only, hidden entries skipped, in listing order; nullopt when it cannot be listed.
std::optional<std::vector<fs::path>> listFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.') entries.push_back(it->path());
    }
    return entries;
}

// The file manager's order: case-insensitive, digit runs by value, in the user's locale.
void sortCharts(std::vector<TestChartLibrary::Chart>& charts) {
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so charts with equal names, such as a.tif and a.png, which are both
    // named "a", keep their listing order.
    std::stable_sort(charts.begin(), charts.end(), [&](const auto& a, const auto& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
}

TestChartLibrary::Chart makeChart(const fs::path& url, const fs::path& nameSource) {
    std::string name = nameSource.stem().string();
    return {url, name, TestChartLibrary::isInkSeparationChartName(name)};
}

// The name lies beside the destination so that the later rename stays within one folder. Its
// leading dot makes listFolder skip it, so a leftover is never listed as a chart, and the random
// part keeps two runs from colliding.
fs::path siblingName(const fs::path& destination, const char* purpose) {
    return destination.parent_path() / (std::string(".palomir-") + purpose + "-" + Uuid::random().string());
}

// Without a build number the version is "0", so seeding then happens once under that value.
std::string seedVersion() { return AppInfo::current().buildNumber.value_or("0"); }

}  // namespace

const std::set<std::string>& TestChartLibrary::chartImageExtensions() {
    static const std::set<std::string> extensions{"tif", "tiff", "png"};
    return extensions;
}

const std::set<std::string>& TestChartLibrary::chartDataExtensions() {
    static const std::set<std::string> extensions{"ti1", "ti2", "ti3", "cgats"};
    return extensions;
}

// Asking for the folder also creates it if needed. The result is empty only when there is no
// application support folder, so a returned path does not prove that the folder exists.
std::optional<fs::path> TestChartLibrary::folderURL() {
    auto resources = applicationSupportFolder({"Resources"});
    if (!resources) return std::nullopt;
    fs::path folder = *resources / "TestCharts";
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows later as an empty listing
    return folder;
}

std::vector<fs::path> TestChartLibrary::resourceChartURLs() {
    fs::path resources = resourcesFolder();
    if (resources.empty()) return {};
    std::error_code ec;
    if (fs::is_directory(resources / "TestCharts", ec)) {
        // A TestCharts folder is taken whole, without filtering, and an empty one gives an empty
        // list. The filtered listing below is for when that folder is missing or cannot be opened.
        if (auto entries = listFolder(resources / "TestCharts")) return *entries;
    }
    std::vector<fs::path> kept;
    for (const auto& entry : listFolder(resources).value_or(std::vector<fs::path>{})) {
        std::string ext = lowerExtension(entry);
        // A stem ending in "-reference" is kept whatever its extension, so "Target-Reference.txt"
        // passes although txt is in neither set.
        bool reference = lowerCased(entry.stem().string()).ends_with("-reference");
        if (chartImageExtensions().count(ext) || chartDataExtensions().count(ext) || reference) {
            kept.push_back(entry);
        }
    }
    return kept;
}

// Returns nothing on success and the error text on failure. The copy is made under a temporary
// name and then renamed into place, so a copy that fails halfway leaves the old destination
// untouched.
std::optional<std::string> TestChartLibrary::replaceWithCopy(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    // A chosen file that is a link is copied as what it names: a relative link would point
    // nowhere from inside the library. Links within a copied folder stay links.
    fs::path from = fs::is_symlink(fs::symlink_status(source, ec)) ? fs::canonical(source, ec) : source;
    // A link whose target is missing fails in canonical and stops here, before anything has been
    // written.
    if (ec) return ec.message();
    fs::path temporary = siblingName(destination, "copy");
    fs::copy(from, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return ec.message();
    }
    // A folder in the way cannot be renamed over: move it aside first and put it back
    // when the new entry cannot take its place.
    auto existing = fs::symlink_status(destination, ec);
    // The detour is needed when either side is a folder; a file over a file goes straight to the
    // plain rename below. Because symlink_status does not follow links, a link to a folder counts
    // as a link here.
    if (fs::exists(existing) && (fs::is_directory(existing) || fs::is_directory(fs::symlink_status(temporary)))) {
        fs::path aside = siblingName(destination, "old");
        fs::rename(destination, aside, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove_all(temporary, ignored);
            return ec.message();
        }
        fs::rename(temporary, destination, ec);
        std::error_code ignored;
        if (ec) {
            // Puts the old entry back under its own name before the unused copy is dropped.
            fs::rename(aside, destination, ignored);
            fs::remove_all(temporary, ignored);
            return ec.message();
        }
        // The old entry goes only after the new one is in place. If removal fails, the call still
        // succeeds and the hidden remainder stays out of the listings.
        fs::remove_all(aside, ignored);  // never follows symbolic links
        return std::nullopt;
    }
    // With no folder involved, the rename itself replaces an existing file or creates the entry.
    fs::rename(temporary, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return ec.message();
    }
    return std::nullopt;
}

void TestChartLibrary::seedFromBundleIfNeeded() {
    const std::string version = seedVersion();
    Settings& settings = Settings::shared();
    // The test is for equality, not for a newer build, so going back to an older build seeds again
    // too.
    if (settings.getString(seedVersionKey) == version) return;
    auto folder = folderURL();
    if (!folder) return;
    // Library entries with the same file name as a resource are replaced, and entries with other
    // names are left alone.
    for (const auto& entry : resourceChartURLs()) {
        replaceWithCopy(entry, *folder / entry.filename());  // single failures are not retried
    }
    // Only a library that exists counts as seeded; otherwise the next call tries again.
    std::error_code ec;
    if (fs::is_directory(*folder, ec)) settings.setString(seedVersionKey, version);
}

std::vector<TestChartLibrary::Chart> TestChartLibrary::builtInCharts() {
    seedFromBundleIfNeeded();
    auto folder = folderURL();
    std::vector<Chart> charts;
    for (const auto& entry : resourceChartURLs()) {
        if (!isChartImage(entry)) continue;
        fs::path url = entry;
        std::error_code ec;
        // The library copy is preferred, but the resource itself stands in when there is no
        // library or the copy is missing, so the list stays complete.
        if (folder && fs::exists(*folder / entry.filename(), ec)) url = *folder / entry.filename();
        charts.push_back(makeChart(url, entry));
    }
    sortCharts(charts);
    return charts;
}

std::vector<TestChartLibrary::Chart> TestChartLibrary::userCharts() {
    seedFromBundleIfNeeded();
    auto folder = folderURL();
    if (!folder) return {};
    auto entries = listFolder(*folder);
    if (!entries) return {};
    std::set<std::string> resourceNames;
    // Names are compared in lower case, so "Chart.TIF" in the library matches a resource called
    // "chart.tif". A user's file with exactly the name of a built-in chart is listed by
    // builtInCharts instead.
    for (const auto& r : resourceChartURLs()) resourceNames.insert(lowerCased(r.filename().string()));
    std::vector<Chart> charts;
    for (const auto& entry : *entries) {
        if (!isChartImage(entry) || resourceNames.count(lowerCased(entry.filename().string()))) continue;
        charts.push_back(makeChart(entry, entry));
    }
    sortCharts(charts);
    return charts;
}

// An image counts if it lies directly in the library folder or shares its file name with a
// resource chart, wherever it is stored. Subfolders of the library do not count by location.
bool TestChartLibrary::isTestChart(const fs::path& image) {
    if (!isChartImage(image)) return false;
    std::error_code ec;
    // Only the parent folder is resolved, not the image, so a link placed in the library still
    // counts as being there.
    fs::path parent = fs::weakly_canonical(fs::absolute(image, ec).parent_path(), ec);
    if (auto folder = folderURL()) {
        std::error_code ec2;
        fs::path library = fs::weakly_canonical(*folder, ec2);
        // If either path could not be resolved, the decision falls to the file name below.
        if (!ec && !ec2 && parent == library) return true;
    }
    const std::string name = lowerCased(image.filename().string());
    for (const auto& r : resourceChartURLs()) {
        if (lowerCased(r.filename().string()) == name) return true;
    }
    return false;
}

// Punctuation, spaces and case are ignored: "Ink Separation-02" folds to "inkseparation02" and
// matches. The second spelling is accepted as well.
bool TestChartLibrary::isInkSeparationChartName(const std::string& name) {
    std::string folded = lettersAndNumbersLowerCased(name);
    return folded.find("inkseparation") != std::string::npos || folded.find("inkseperation") != std::string::npos;
}

void TestChartLibrary::addChartsToLibrary() {
    seedFromBundleIfNeeded();
    auto folder = folderURL();
    FilePanelService* panels = FilePanelService::current();
    if (!folder || !panels) return;
    OpenPanelRequest request;
    request.title = "Add Charts to Library";
    request.prompt = "Add";
    request.message = "The charts are copied into the test-chart library and listed under Your Charts.";
    request.allowedExtensions.assign(chartImageExtensions().begin(), chartImageExtensions().end());
    request.allowsMultipleSelection = true;
    auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;

    std::vector<fs::path> kept;
    for (const auto& file : chosen) {
        fs::path destination = *folder / file.filename();
        std::error_code ec1, ec2;
        // A file picked from inside the library is its own destination, so it is not copied but is
        // still loaded with the others.
        if (fs::weakly_canonical(file, ec1) == fs::weakly_canonical(destination, ec2) && !ec1 && !ec2) {
            kept.push_back(destination);
            continue;
        }
        // One failed copy is logged and skipped, and the remaining files are still added.
        if (auto error = replaceWithCopy(file, destination)) {
            SystemLog::write(LogLevel::error, "TestChartLibrary",
                             "[TestChartLibrary] add failed for " + file.filename().string() + ": " + *error);
            continue;
        }
        kept.push_back(destination);
    }
    // If every copy failed, the list is empty and loadCharts returns before opening a print
    // layout.
    loadCharts(kept, true);
}

void TestChartLibrary::chooseAndLoadCharts() {
    seedFromBundleIfNeeded();
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Load Test Chart";
    request.directory = folderURL();
    request.allowedExtensions.assign(chartImageExtensions().begin(), chartImageExtensions().end());
    request.allowsMultipleSelection = true;
    auto chosen = panels->runOpenPanel(request);
    // Unlike addChartsToLibrary, this loads the files from where they are and copies nothing into
    // the library.
    if (!chosen.empty()) loadCharts(chosen, true);
}

bool TestChartLibrary::loadCharts(const std::vector<fs::path>& urls, bool noteRecent) {
    std::vector<fs::path> images;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(images), isChartImage);
    // Checked before showPrintLayout, so a selection without chart images opens no window.
    if (images.empty()) return false;
    auto* sheet = showPrintLayout<TestChartSheetIntake>();
    // The answer is false when no sheet could be obtained, and otherwise it is the sheet's own.
    return sheet && sheet->addImagesToSheet(images, noteRecent);
}

void TestChartLibrary::revealFolder() {
    seedFromBundleIfNeeded();
    auto folder = folderURL();
    if (!folder) return;
    if (WorkspaceService* workspace = WorkspaceService::current()) workspace->revealInFileManager({*folder});
}

}  // namespace palomir
