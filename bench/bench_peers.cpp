// The application against the programs a photographer would otherwise use for the same work,
// each as a whole process: ours (palomir_bench_ours, bench/peers_ours.cpp) and the peers run
// in turns, a warm-up turn first and then five, each process timed from its start to its end
// and its peak resident memory read from wait4 (bench/measured_run.c). A bar takes the median of the turns' ratios.
//   (a) the sheet save (bench/sheet_bench_document.h: 1, 4 and 8 placed strip TIFFs and
//       JPEGs on a Letter page at 720 dpi, a 16-bit grey negative) against the vips command
//       line doing the same steps (grey, the curve's table, Lanczos-3 resize, insert, save,
//       each a process of its own, its intermediates in files) and ImageMagick's convert; the
//       sheets agree in size and depth and in the mean level of every placement;
//   (b) the curve applied to a 64-Mpx 16-bit grey TIFF against vips maplut, ImageMagick's
//       -clut and ffmpeg's lut1d, all given the table ours applies; the outputs agree pixel
//       for pixel (ffmpeg, which works in floating point, within 8 levels of 65535);
//   (c) opening a 30,000-row .ti3 (palomir_bench_ours_measurements, bench/
//       peers_ours_measurements.cpp) against Argyll's average -m, which merges the readings of
//       each device value as our processing averages them: the averaged readings agree
//       within 0.01 in L*, a* and b*, and ours takes at most 0.45 of its time.
// Bars: time at most the peer's (0.45 of Argyll's); peak memory at most ImageMagick's and
// ffmpeg's. The vips
// command line's peak (its largest process) is shown, not barred: its intermediates live in
// files. ImageMagick runs with the policy in bench/imagemagick, which lifts Debian's limits on
// image size, memory and disk, for its process only; no peer gets this process's own
// ImageMagick settings.
// libvips brings in GLib, whose headers come before any Qt header.
#include "bench/sheet_bench_document.h"
#include "imaging/digital_negative_renderer.h"
#include "sheet/negative_exporter.h"
#include "sheet/sheet_renderer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "bench/temporary_folder.h"

extern char** environ;

namespace {

using namespace palomir;
namespace fs = std::filesystem;
using Command = std::vector<std::string>;

constexpr int kTurns = 5;

const fs::path& folder() { return bench::temporaryFolder(); }

// The first of `names` found on PATH, as a path; none when none is.
std::optional<std::string> onPath(const std::vector<std::string>& names) {
    const char* path = std::getenv("PATH");
    std::string entries = path ? path : "/usr/bin:/bin";
    for (const std::string& name : names) {
        std::size_t from = 0;
        while (from <= entries.size()) {
            const std::size_t to = std::min(entries.find(':', from), entries.size());
            const fs::path candidate = fs::path(entries.substr(from, to - from)) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
            from = to + 1;
        }
    }
    return std::nullopt;
}

// ImageMagick's own program: Debian's versioned name first (a plain `convert` earlier on PATH
// may be something else), then ImageMagick 7's.
const std::optional<std::string>& imageMagick() {
    static const std::optional<std::string> found = onPath({"convert-im6.q16", "magick", "convert"});
    return found;
}

struct ProcessFigures {
    bool succeeded = false;
    double seconds = 0;
    double peakMiB = 0;
};

// One process, its output thrown away, timed from before its start until its end. It is
// started through palomir_bench_measured_run (bench/measured_run.c), which reports its peak
// from wait4. The environment is this process's, less any ImageMagick configuration, plus
// `extra`.
ProcessFigures runProcess(const Command& command, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("MAGICK_", 0) != 0) environment.emplace_back(*e);
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> argv{const_cast<char*>(PALOMIR_BENCH_MEASURED_RUN)}, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const fs::path errors = folder() / "last-errors.txt";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    ProcessFigures figures;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    std::string told;
    char buffer[64];
    for (ssize_t n; spawned == 0 && (n = ::read(report[0], buffer, sizeof buffer)) > 0;) told.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long peakKiB = 0;
    int childStatus = -1;
    const bool reported = std::sscanf(told.c_str(), "%ld %d", &peakKiB, &childStatus) == 2;
    figures.peakMiB = static_cast<double>(peakKiB) / 1024.0;
    figures.succeeded = reported && WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0;
    if (!figures.succeeded) {
        std::ifstream in(errors);
        std::fprintf(stderr, "bench_peers: %s failed:\n%s\n", command[0].c_str(),
                     std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
    return figures;
}

// A program's work: one process or several in a row (their times added, the largest peak).
// `afterStep`, untimed, removes what a step's successors no longer need (the machine's disk
// is shared).
struct Program {
    std::string name;
    std::function<std::vector<Command>()> commands;
    std::vector<std::string> environment;
    bool peakBarred = true;
    std::function<void(std::size_t step)> afterStep = {};
    double timeLimit = 1.0;  // the bar on ours' time over this program's
};

ProcessFigures runProgram(const Program& program) {
    ProcessFigures total{true, 0, 0};
    const std::vector<Command> commands = program.commands();
    for (std::size_t step = 0; step < commands.size(); ++step) {
        const ProcessFigures one = runProcess(commands[step], program.environment);
        total.succeeded = total.succeeded && one.succeeded;
        total.seconds += one.seconds;
        total.peakMiB = std::max(total.peakMiB, one.peakMiB);
        if (program.afterStep) program.afterStep(step);
        if (!total.succeeded) break;
    }
    return total;
}

// Ours and each peer in turns; after the warm-up turn `check` compares the outputs (an empty
// text when they agree). Bars and counters under `name`.
void compareInTurns(benchmark::State& state, const std::string& name, const Program& ours,
                    const std::vector<Program>& peers, const std::function<std::string()>& check) {
    std::map<std::string, std::vector<double>> timeRatios, peakRatios, peaks;
    std::vector<double> ourTimes;
    for (auto _ : state) {
        for (int turn = 0; turn <= kTurns; ++turn) {
            const ProcessFigures mine = runProgram(ours);
            if (!mine.succeeded) return state.SkipWithError((ours.name + " failed").c_str());
            for (const Program& peer : peers) {
                const ProcessFigures theirs = runProgram(peer);
                if (!theirs.succeeded) return state.SkipWithError((peer.name + " failed").c_str());
                if (turn == 0) continue;
                timeRatios[peer.name].push_back(mine.seconds / theirs.seconds);
                peakRatios[peer.name].push_back(mine.peakMiB / theirs.peakMiB);
                peaks[peer.name].push_back(theirs.peakMiB);
            }
            if (turn == 0) {
                const std::string disagreement = check();
                if (!disagreement.empty()) return state.SkipWithError((name + ": " + disagreement).c_str());
                continue;
            }
            ourTimes.push_back(mine.seconds);
            peaks["ours"].push_back(mine.peakMiB);
        }
        state.SetIterationTime(bench::median(ourTimes));
    }
    state.counters["ours_s"] = bench::median(ourTimes);
    state.counters["ours_peak_MiB"] = bench::median(peaks["ours"]);
    for (const Program& peer : peers) {
        state.counters[peer.name + "_time"] = bench::median(timeRatios[peer.name]);
        state.counters[peer.name + "_peak_MiB"] = bench::median(peaks[peer.name]);
        bench::expectMedianAtMost(name + ": time / " + peer.name, timeRatios[peer.name], peer.timeLimit);
        if (peer.peakBarred) bench::expectMedianAtMost(name + ": peak / " + peer.name, peakRatios[peer.name], 1.0);
    }
}

// Where the levels the curve's table is read for come from. A sheet's placements are RGB
// sources whose grey is the luminance of their sRGB-encoded levels, as a ramp made in memory
// is; the curve apply's source is an untagged grey file, which is read as Gray Gamma 2.2.
enum class Levels { sheetGrey, greyFile };

// What ours writes for each 16-bit grey level with the benchmark sheet's curve: the
// level's negative through the curve, then in the written file's encoding (Gray Gamma 2.2),
// read back from every level run through the renderer and the exporter.
std::vector<std::uint16_t> negativeTable(Levels levels) {
    ensureImagingStarted();
    const vips::VImage identity =
        vips::VImage::identity(vips::VImage::option()->set("ushort", true)->set("size", 65536))
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    std::optional<Image> ramp;
    if (levels == Levels::sheetGrey) {
        ramp = Image(identity);
    } else {
        // Every level in a file of the source's kind, opened as ours opens the source.
        const fs::path rampFile = folder() / "levels-ramp.tif";
        identity.tiffsave(rampFile.c_str());
        ramp = openImage(rampFile);
    }
    if (!ramp) return std::vector<std::uint16_t>(65536);
    const Image negative = DigitalNegativeRenderer().renderNegative(*ramp, false, bench::sheetProfile().curve);
    const std::optional<SheetBitmap> rendered = NegativeExporter().renderGray(negative, 16);
    std::vector<std::uint16_t> values(65536);
    if (rendered)
        for (int v = 0; v < 65536; ++v)
            values[v] = static_cast<std::uint16_t>(std::lround(rendered->value(v, 0) * 65535));
    return values;
}

// The table as a 65536 × 1 16-bit grey TIFF (vips, ImageMagick) and as a 1-D .cube (ffmpeg).
const fs::path& tableTIFF(Levels levels) {
    static std::map<Levels, fs::path> paths;
    auto& path = paths[levels];
    if (path.empty()) {
        const fs::path file =
            folder() / (levels == Levels::sheetGrey ? "negative-table-sheet.tif" : "negative-table-grey.tif");
        const std::vector<std::uint16_t> table = negativeTable(levels);
        vips::VImage::new_from_memory(const_cast<std::uint16_t*>(table.data()), table.size() * 2, 65536, 1, 1,
                                      VIPS_FORMAT_USHORT)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
            .tiffsave(file.c_str());
        path = file;
    }
    return path;
}

const fs::path& tableCube() {
    static const fs::path path = [] {
        const fs::path file = folder() / "negative-table.cube";
        std::ofstream out(file);
        out << "LUT_1D_SIZE 65536\n";
        char line[96];
        for (std::uint16_t v : negativeTable(Levels::greyFile)) {
            const double level = v / 65535.0;
            std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", level, level, level);
            out << line;
        }
        return file;
    }();
    return path;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Where the sheet renderer puts a placed source: its scaled size and top-left corner in
// the page's top-down pixels (fitLanczos and bufferRows).
struct Placement {
    fs::path source;
    int width = 0, height = 0, x = 0, y = 0;
};

std::vector<Placement> placements(const SheetDocument& document, const PagePixels& page) {
    std::vector<Placement> result;
    const double s = 10;  // 720 dpi
    for (const PlacedImage& image : document.images) {
        const RectD target{image.frame.x * s, image.frame.y * s, image.frame.width * s, image.frame.height * s};
        const double k = std::min(target.width / bench::kSheetSourceWidth, target.height / bench::kSheetSourceHeight);
        Placement p;
        p.source = image.sourceURL.path();
        p.width = static_cast<int>(std::max(1.0, std::round(bench::kSheetSourceWidth * k)));
        p.height = static_cast<int>(std::max(1.0, std::round(bench::kSheetSourceHeight * k)));
        p.x = static_cast<int>(std::round(target.minX() + (target.width - p.width) * 0.5));
        const int bottom = static_cast<int>(std::round(target.minY() + (target.height - p.height) * 0.5));
        p.y = bufferRows(page.height, bottom, p.height).first;
        result.push_back(p);
    }
    return result;
}

// The vips command line doing the sheet's steps, each a process writing a .v file.
std::vector<Command> vipsSheet(const std::vector<Placement>& placed, const PagePixels& page, bool eightBit,
                               const fs::path& work, const fs::path& out) {
    fs::create_directories(work);
    const fs::path matrix = work / "luminance.mat";
    std::ofstream(matrix) << "3 1\n0.2126 0.7152 0.0722\n";
    auto at = [&](const std::string& name) { return (work / name).string(); };
    std::vector<Command> steps{
        {"vips", "black", at("black.v"), std::to_string(page.width), std::to_string(page.height)},
        {"vips", "linear", at("black.v"), at("white.v"), "1", "65535"},
        {"vips", "cast", at("white.v"), at("page-0.v"), "ushort"},
    };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placement& p = placed[i];
        const std::string n = std::to_string(i);
        steps.push_back({"vips", "recomb", p.source.string(), at("grey-" + n + ".v"), matrix.string()});
        steps.push_back(
            {"vips", "linear", at("grey-" + n + ".v"), at("scaled-" + n + ".v"), eightBit ? "257" : "1", "0.5"});
        steps.push_back({"vips", "cast", at("scaled-" + n + ".v"), at("levels-" + n + ".v"), "ushort"});
        steps.push_back({"vips", "maplut", at("levels-" + n + ".v"), at("negative-" + n + ".v"),
                         tableTIFF(Levels::sheetGrey).string()});
        steps.push_back({"vips", "resize", at("negative-" + n + ".v"), at("fitted-" + n + ".v"),
                         number(double(p.width) / bench::kSheetSourceWidth), "--vscale",
                         number(double(p.height) / bench::kSheetSourceHeight), "--kernel", "lanczos3"});
        steps.push_back({"vips", "insert", at("page-" + n + ".v"), at("fitted-" + n + ".v"),
                         at("page-" + std::to_string(i + 1) + ".v"), std::to_string(p.x), std::to_string(p.y)});
    }
    steps.push_back({"vips", "tiffsave", at("page-" + std::to_string(placed.size()) + ".v"), out.string()});
    return steps;
}

// ImageMagick's convert drawing the sheet in one process.
Command imageMagickSheet(const std::vector<Placement>& placed, const PagePixels& page, const fs::path& out) {
    Command command{*imageMagick(), "-size",       std::to_string(page.width) + "x" + std::to_string(page.height),
                    "xc:white",     "-colorspace", "Gray",
                    "-depth",       "16"};
    for (const Placement& p : placed) {
        for (const std::string& a :
             {std::string("("), p.source.string(), std::string("-grayscale"), std::string("Rec709Luma"),
              tableTIFF(Levels::sheetGrey).string(), std::string("-clut"), std::string("-filter"),
              std::string("Lanczos"), std::string("-resize"),
              std::to_string(p.width) + "x" + std::to_string(p.height) + "!", std::string(")"),
              std::string("-geometry"), "+" + std::to_string(p.x) + "+" + std::to_string(p.y),
              std::string("-composite")})
            command.push_back(a);
    }
    for (const char* a : {"-type", "Grayscale", "-depth", "16", "-compress", "None"}) command.push_back(a);
    command.push_back(out.string());
    return command;
}

std::vector<std::string> imageMagickEnvironment() {
    return {"MAGICK_CONFIGURE_PATH=" + (fs::path(PALOMIR_SOURCE_DIR) / "bench" / "imagemagick").string()};
}

// "" when `theirs` is a sheet of the size and depth of `mine` whose every placement's mean
// level is within 0.75 % of ours; otherwise what differs.
std::string sameSheet(const fs::path& mine, const fs::path& theirs, const std::vector<Placement>& placed,
                      std::vector<double>& differences) {
    try {
        const vips::VImage a = ImageFile::open(mine).value().load(vips::VImage::option());
        const vips::VImage b = ImageFile::open(theirs).value().load(vips::VImage::option());
        if (a.width() != b.width() || a.height() != b.height() || a.bands() != b.bands() || a.format() != b.format() ||
            a.format() != VIPS_FORMAT_USHORT || a.bands() != 1)
            return theirs.filename().string() + " differs in size, bands or depth";
        for (const Placement& p : placed) {
            const double ours = a.crop(p.x, p.y, p.width, p.height).avg();
            const double peer = b.crop(p.x, p.y, p.width, p.height).avg();
            const double difference = std::abs(peer - ours) / ours;
            differences.push_back(difference);
            if (!(difference <= 0.0075))
                return theirs.filename().string() + ": a placement's mean level differs by " +
                       number(100 * difference) + " %";
        }
    } catch (const vips::VError& error) {
        vips_error_clear();
        return error.what();
    } catch (const std::bad_optional_access&) {
        return theirs.filename().string() + " is not an image file";
    }
    return "";
}

void BM_SheetSaveAgainstPeers(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
    if (!onPath({"vips"}) || !imageMagick())
        return state.SkipWithError("the vips command line or ImageMagick is missing");
    const SheetDocument document = bench::sheetDocument(folder(), kind, count);
    const PagePixels page = pagePixels(document.layout, 720);
    const auto placed = placements(document, page);
    const std::string tag = std::to_string(kind) + "-" + std::to_string(count);
    const fs::path mine = folder() / ("ours-" + tag + ".tif"), vipsOut = folder() / ("vips-" + tag + ".tif"),
                   magickOut = folder() / ("magick-" + tag + ".tif"), work = folder() / ("vips-work-" + tag);
    const Program ours{"ours",
                       [&] {
                           return std::vector<Command>{{PALOMIR_BENCH_OURS, "sheet", folder().string(),
                                                        std::to_string(kind), std::to_string(count), mine.string()}};
                       },
                       {}};
    // Each step's .v input goes once the step has run; the sources and the table stay.
    std::vector<Command> vipsSteps;
    Program vips{"vips_cli",
                 [&] { return vipsSteps = vipsSheet(placed, page, kind == bench::jpeg, work, vipsOut); },
                 {},
                 false,
                 [&](std::size_t step) {
                     const Command& done = vipsSteps[step];
                     // vips OPERATION INPUT... OUTPUT ...: black has no input, insert two.
                     const std::size_t output = done[1] == "black" ? 2 : done[1] == "insert" ? 4 : 3;
                     std::error_code ignored;
                     for (std::size_t i = 2; i < output; ++i)
                         if (fs::path(done[i]).extension() == ".v") fs::remove(done[i], ignored);
                 }};
    Program magick{"imagemagick", [&] { return std::vector<Command>{imageMagickSheet(placed, page, magickOut)}; },
                   imageMagickEnvironment()};
    std::vector<double> vipsDifferences, magickDifferences;
    compareInTurns(state, std::string("sheet of ") + std::to_string(count) + " " + bench::kSheetSourceKinds[kind], ours,
                   {vips, magick}, [&] {
                       std::string disagreement = sameSheet(mine, vipsOut, placed, vipsDifferences);
                       if (disagreement.empty()) disagreement = sameSheet(mine, magickOut, placed, magickDifferences);
                       return disagreement;
                   });
    for (const auto& [peer, differences] :
         {std::pair{"vips_cli", &vipsDifferences}, {"imagemagick", &magickDifferences}})
        if (!differences->empty())
            state.counters[std::string(peer) + "_mean_diff_pct"] =
                100 * *std::max_element(differences->begin(), differences->end());
    std::error_code ignored;
    fs::remove_all(work, ignored);
    for (const fs::path& out : {mine, vipsOut, magickOut}) fs::remove(out, ignored);
}
BENCHMARK(BM_SheetSaveAgainstPeers)
    ->ArgsProduct({{bench::stripTIFF, bench::jpeg}, {1, 4, bench::kSheetMaxImages}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A photograph-like 8,000 × 8,000 16-bit grey strip TIFF.
const fs::path& curveSource() {
    static const fs::path path = [] {
        ensureImagingStarted();
        const fs::path file = folder() / "grey-64mpx.tif";
        const vips::VImage xy = vips::VImage::xyz(8000, 8000);
        const vips::VImage x = xy[0] / 8000.0, y = xy[1] / 8000.0;
        const vips::VImage ripple = (x * 2000.0 + y * 900.0).math(VIPS_OPERATION_MATH_SIN) * 0.08;
        ((x * 0.6 + y * 0.3 + ripple + 0.05) * 65535.0)
            .cast(VIPS_FORMAT_USHORT)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
            .tiffsave(file.c_str());
        return file;
    }();
    return path;
}

// The largest difference of two 16-bit grey images of one size, or none when they differ in
// size, bands or depth or cannot be read.
std::optional<double> largestDifference(const fs::path& a, const fs::path& b) {
    try {
        const vips::VImage x = ImageFile::open(a).value().load(vips::VImage::option());
        const vips::VImage y = ImageFile::open(b).value().load(vips::VImage::option());
        if (x.width() != y.width() || x.height() != y.height() || x.bands() != 1 || y.bands() != 1 ||
            x.format() != VIPS_FORMAT_USHORT || y.format() != VIPS_FORMAT_USHORT)
            return std::nullopt;
        return (x.cast(VIPS_FORMAT_INT) - y.cast(VIPS_FORMAT_INT)).abs().max();
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    } catch (const std::bad_optional_access&) {
        return std::nullopt;
    }
}

void BM_CurveApplyAgainstPeers(benchmark::State& state) {
    if (!onPath({"vips"}) || !imageMagick() || !onPath({"ffmpeg"}))
        return state.SkipWithError("the vips command line, ImageMagick or ffmpeg is missing");
    const fs::path source = curveSource(), table = tableTIFF(Levels::greyFile), cube = tableCube();
    const fs::path mine = folder() / "curve-ours.tif", vipsOut = folder() / "curve-vips.tif",
                   magickOut = folder() / "curve-magick.tif", ffmpegOut = folder() / "curve-ffmpeg.tif";
    auto one = [](Command command) { return [command] { return std::vector<Command>{command}; }; };
    const Program ours{"ours", one({PALOMIR_BENCH_OURS, "curve", source.string(), mine.string()}), {}};
    const Program vips{"vips", one({"vips", "maplut", source.string(), vipsOut.string(), table.string()}), {}, false};
    const Program magick{"imagemagick",
                         one({*imageMagick(), source.string(), table.string(), "-clut", "-depth", "16", "-compress",
                              "None", magickOut.string()}),
                         imageMagickEnvironment()};
    const Program ffmpeg{"ffmpeg",
                         one({"ffmpeg", "-v", "error", "-y", "-i", source.string(), "-vf",
                              "lut1d=file=" + cube.string(), "-pix_fmt", "gray16le", ffmpegOut.string()}),
                         {}};
    std::map<std::string, double> differences;
    compareInTurns(state, "64-Mpx 16-bit curve apply", ours, {vips, magick, ffmpeg}, [&]() -> std::string {
        for (const auto& [out, tolerance] : {std::pair{vipsOut, 0.0}, {magickOut, 0.0}, {ffmpegOut, 8.0}}) {
            const auto difference = largestDifference(mine, out);
            if (!difference) return out.filename().string() + " differs in size, bands or depth";
            differences[out.filename().string()] = *difference;
            if (*difference > tolerance)
                return out.filename().string() + " differs by up to " + number(*difference) + " levels";
        }
        return "";
    });
    state.counters["ffmpeg_largest_diff"] = differences["curve-ffmpeg.tif"];
}
BENCHMARK(BM_CurveApplyAgainstPeers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 30,000-row .ti3 of a 21-step grey wedge measured again and again, as a linearization
// chart read many times over: device values in percent (Argyll's scale), Lab readings
// scattered a little around each step's.
const fs::path& measurementFile() {
    static const fs::path path = [] {
        const fs::path file = folder() / "wedge-30000.ti3";
        std::ofstream out(file);
        out << "CTI3\n\nDESCRIPTOR \"Argyll Calibration Target chart information 3\"\n"
               "ORIGINATOR \"Argyll chartread\"\nCOLOR_REP \"RGB_LAB\"\n\n"
               "NUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n"
               "SAMPLE_ID SAMPLE_NAME RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n"
               "NUMBER_OF_SETS 30000\nBEGIN_DATA\n";
        char line[160];
        for (int i = 0; i < 30000; ++i) {
            const int step = i % 21;
            const double device = 100.0 - 5.0 * step;
            const double L = 95.0 - 90.0 * step / 20.0 + 0.01 * (i % 7), a = 0.25 + 0.002 * (i % 5),
                         b = -0.5 - 0.003 * (i % 3);
            std::snprintf(line, sizeof line, "%d A%d %.5f %.5f %.5f %.5f %.5f %.5f\n", i + 1, step + 1, device, device,
                          device, L, a, b);
            out << line;
        }
        out << "END_DATA\n";
        return file;
    }();
    return path;
}

// The Lab readings of a .ti3's data rows (LAB_L, LAB_A and LAB_B by the data format).
std::vector<CIELab> ti3Readings(const fs::path& path) {
    std::ifstream in(path);
    std::vector<CIELab> readings;
    std::vector<std::string> columns;
    bool inData = false, inFormat = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(w);
        if (fields.empty()) continue;
        if (fields[0] == "BEGIN_DATA_FORMAT") {
            inFormat = true;
            continue;
        }
        if (fields[0] == "END_DATA_FORMAT") {
            inFormat = false;
            continue;
        }
        if (inFormat) {
            columns.insert(columns.end(), fields.begin(), fields.end());
            continue;
        }
        if (fields[0] == "BEGIN_DATA") {
            inData = true;
            continue;
        }
        if (fields[0] == "END_DATA") break;
        if (!inData) continue;
        auto at = [&](const char* name) {
            const auto it = std::find(columns.begin(), columns.end(), name);
            const auto i = static_cast<std::size_t>(it - columns.begin());
            return it == columns.end() || i >= fields.size() ? NAN : std::strtod(fields[i].c_str(), nullptr);
        };
        readings.emplace_back(at("LAB_L"), at("LAB_A"), at("LAB_B"));
    }
    return readings;
}

// "L a b" lines.
std::vector<CIELab> labLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<CIELab> readings;
    for (double L, a, b; in >> L >> a >> b;) readings.emplace_back(L, a, b);
    return readings;
}

void BM_MeasurementOpenAgainstArgyll(benchmark::State& state) {
    if (!onPath({"average"})) return state.SkipWithError("Argyll's average is missing");
    const fs::path source = measurementFile();
    const fs::path mine = folder() / "readings-ours.txt", theirs = folder() / "readings-average.ti3";
    const Program ours{
        "ours",
        [&] {
            return std::vector<Command>{{PALOMIR_BENCH_OURS_MEASUREMENTS, source.string(), mine.string()}};
        },
        {}};
    const Program average{"argyll_average",
                          [&] {
                              return std::vector<Command>{{"average", "-m", source.string(), theirs.string()}};
                          },
                          {},
                          false,
                          {},
                          0.45};
    double largest = 0;
    compareInTurns(state, "30,000-row .ti3 open", ours, {average}, [&]() -> std::string {
        std::vector<CIELab> a = labLines(mine), b = ti3Readings(theirs);
        if (a.empty() || a.size() != b.size())
            return "ours gave " + std::to_string(a.size()) + " averaged readings, average " + std::to_string(b.size());
        auto byLightness = [](const CIELab& x, const CIELab& y) { return x.L < y.L; };
        std::sort(a.begin(), a.end(), byLightness);
        std::sort(b.begin(), b.end(), byLightness);
        for (std::size_t i = 0; i < a.size(); ++i)
            largest =
                std::max({largest, std::abs(a[i].L - b[i].L), std::abs(a[i].a - b[i].a), std::abs(a[i].b - b[i].b)});
        return largest <= 0.01 ? "" : "an averaged reading differs by " + number(largest);
    });
    state.counters["largest_lab_diff"] = largest;
}
BENCHMARK(BM_MeasurementOpenAgainstArgyll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
