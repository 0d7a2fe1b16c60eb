/*
 * Gathers facts about the running program as label and value pairs and shows them either as plain
 * text or as a screen of selectable labels. Both forms take their rows from aboutRows(), so they
 * can't list different things. The chart and profile rows look at the disk again on each call; an
 * open screen keeps the values it was built with.
 */
#include "app/shell/about_view_controller.h"

#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtGlobal>
#include <filesystem>

#include "app/shell/library_versions.h"
#include "app/shell/testcharts/test_chart_library.h"
#include "diagnostics/application_support_folders.h"
#include "diagnostics/version_strings.h"
#include "platform/foundation/resources_folder.h"
#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"
#include "profiles/library/profile_library.h"

namespace palomir {

namespace {

namespace fs = std::filesystem;

// path::extension() keeps the leading dot, so it is cut off here: "Wedge.tif" gives "tif", and a
// name without an extension gives an empty string.
std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return lowerCased(ext);
}

// "3 in “folder”", or why there are none.
std::string foundIn(std::size_t count, const fs::path& folder) {
    std::error_code ec;
    // The error_code overload reports a folder that can't be examined as not a directory instead
    // of throwing, so such a folder reads as missing.
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        return "none, the folder \u201C" + folder.string() + "\u201D is missing";
    }
    return std::to_string(count) + " in \u201C" + folder.string() + "\u201D";
}

std::string testChartsRow() {
    const fs::path resources = resourcesFolder();
    std::error_code ec;
    // Without a TestCharts subfolder the row names the resources folder itself.
    const fs::path folder = fs::is_directory(resources / "TestCharts", ec) ? resources / "TestCharts" : resources;
    std::size_t charts = 0;
    for (const auto& entry : TestChartLibrary::resourceChartURLs()) {
        // Adds one for an image extension and nothing for others: Wedge.tif, Wedge.ti2 and
        // Target.png make 2.
        charts += TestChartLibrary::chartImageExtensions().count(lowerExtension(entry));
    }
    return foundIn(charts, folder);
}

std::string builtInProfilesRow() {
    const fs::path folder = ProfileLibrary::builtInProfilesFolder().value_or(fs::path());
    std::size_t profiles = 0;
    std::error_code ec;
    // A folder that can't be opened sets ec and the loop never runs; increment(ec) likewise ends
    // the count on an error instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = lowerExtension(it->path());
        // The comparison adds as 0 or 1.
        profiles += ext == "plm" || ext == "plmx";
    }
    return foundIn(profiles, folder);
}

}  // namespace

std::vector<AboutRow> aboutRows() {
    // qVersion() names the Qt loaded at run time, which can differ from the one compiled against.
    std::string libraries = std::string("Qt ") + qVersion();
    for (const auto& [name, version] : libraryVersions()) libraries += ", " + name + " " + version;
    return {
        {"Version", appVersionString() + " (" + appBuildString() + ")"},
        {"Edition", editionName()},
        {"System", "Linux " + osVersionString() + " on " + hardwareModel()},
        {"Libraries", libraries},
        {"Test charts", testChartsRow()},
        {"Built-in profiles", builtInProfilesRow()},
    };
}

std::string aboutText() {
    std::string text = "Palomir-Pro\n";
    for (const AboutRow& row : aboutRows()) text += row.label + ": " + row.value + "\n";
    return text;
}

AboutViewController::AboutViewController(QWidget* parent) : Screen(parent) {
    setTitle("About Palomir-Pro");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* name = new QLabel(QStringLiteral("Palomir-Pro"), this);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    name->setFont(font);
    layout->addWidget(name);
    layout->addSpacing(8);
    auto* rows = new QFormLayout;
    rows->setLabelAlignment(Qt::AlignRight);
    for (const AboutRow& row : aboutRows()) {
        auto* value = new QLabel(toQString(row.value), this);
        // The label without its colon becomes the object name, so findChild() can fetch a row's
        // value, for example by "Version".
        value->setObjectName(toQString(row.label));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addRow(toQString(row.label + ":"), value);
    }
    layout->addLayout(rows);
    layout->addStretch();
}

}  // namespace palomir
