/*
 * Turns a measurement file on disk, or bytes already in memory, into a MeasurementFile holding its
 * lines, and refuses input that is not text. load and read both go through readFile to fromBytes,
 * which decodes, searches for control characters and splits; load reports a refusal by alert, read
 * hands the sentence back. The format is worked out later, on request, from the stored name and
 * first line. Window routing stands apart: a chart layout picks a window kind, and the router set
 * through setMeasurementWindowRouter shows the file in it.
 */
#include "measurements/measurement_file.h"

#include <cstdint>
#include <cstring>

#include "measurements/measurement_chart_layout.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_text.h"
#include "measurements/measurement_window_port.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/port.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// "Scan.TI3" gives "ti3", and a name without an extension gives an empty string. A name that is
// only ".csv" also gives an empty string, since std::filesystem takes a leading dot as part of the
// stem.
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = asciiLowerCased(path.extension().string());
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    return ext;
}

std::vector<std::filesystem::path> chooseMeasurementFile() {
    auto* panels = FilePanelService::current();
    // Without a panel service the result is empty, which the callers treat just like a cancelled
    // panel.
    if (!panels) return {};
    OpenPanelRequest request;
    request.title = "Choose a measurement file";
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.allowedExtensions = measurementFileExtensions(MeasurementCaller::processor);
    return panels->runOpenPanel(request);
}

}  // namespace

std::string windowName(MeasurementWindowKind kind) {
    switch (kind) {
    case MeasurementWindowKind::singleChannelLinearization: return "Single-Channel Linearization";
    case MeasurementWindowKind::multiChannelLinearization: return "Multi-Channel Linearization";
    case MeasurementWindowKind::customCurveCreation: return "Custom Curve Creation";
    case MeasurementWindowKind::advancedProfileCreation: return "Advanced Toner Profile Creation";
    }
    // Reached only for a value outside the enumerators. With no default case above, a compiler can
    // warn when a new kind is left out.
    return {};
}

MeasurementWindowKind windowKindFor(const MeasurementChartLayout& layout) {
    // This test must come first because it overrides the channel count: a four-channel chart of
    // 256 steps gets the profile window, while one of 21 steps that is not encoded goes on to the
    // multi-channel window. Counts other than 1 and 4 end at custom curves.
    if (layout.encoded || layout.steps == 256) return MeasurementWindowKind::advancedProfileCreation;
    if (layout.channels == 1) return MeasurementWindowKind::singleChannelLinearization;
    if (layout.channels == 4) return MeasurementWindowKind::multiChannelLinearization;
    return MeasurementWindowKind::customCurveCreation;
}

MeasurementWindowRouter* currentMeasurementWindowRouter() { return Port<MeasurementWindowRouter>::shared().current(); }
void setMeasurementWindowRouter(std::shared_ptr<MeasurementWindowRouter> router) {
    Port<MeasurementWindowRouter>::shared().set(std::move(router));
}

void openMeasurementInWindow(std::shared_ptr<MeasurementFile> file, MeasurementWindowKind kind) {
    // Holding the shared pointer for the whole call keeps the router alive even if another one is
    // set while the window is being shown. With no router set, the request is dropped silently.
    auto router = Port<MeasurementWindowRouter>::shared().currentShared();
    if (!router) return;
    switch (kind) {
    case MeasurementWindowKind::singleChannelLinearization: router->showLinearizationWindow(file); break;
    case MeasurementWindowKind::multiChannelLinearization: router->showMultiChannelLinearizationWindow(file); break;
    case MeasurementWindowKind::customCurveCreation: router->showCustomCurveCreationWindow(file); break;
    case MeasurementWindowKind::advancedProfileCreation: router->showAdvancedProfileCreationWindow(file); break;
    }
}

std::shared_ptr<MeasurementFile> MeasurementFile::chooseAndLoad() {
    const std::vector<std::filesystem::path> chosen = chooseMeasurementFile();
    if (chosen.empty()) return nullptr;
    return load(chosen.front());
}

MeasurementFile::Reading MeasurementFile::chooseAndRead() {
    const std::vector<std::filesystem::path> chosen = chooseMeasurementFile();
    if (chosen.empty()) return {nullptr, std::nullopt};
    return read(chosen.front());
}

namespace {

// The first control character of the text but tab and the line breaks (C0, DEL and C1), with
// the number of its line.
std::optional<std::string> controlCharacterSentence(std::string_view text) {
    size_t line = 1;
    size_t offset = 0;
    while (offset < text.size()) {
        // Printable ASCII, nearly all of a measurement file, needs no decoding: eight bytes
        // at a time are passed when none is below a space or from DEL up.
        while (offset + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + offset, 8);
            constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
            // Subtracting 0x20 from a byte below it borrows and sets the high bit (0x1F becomes
            // 0xFF), and ~word drops bytes whose high bit was already set. A borrow can mark a
            // neighbour wrongly, but only beside a byte that is truly below a space, so the yes or
            // no for the whole word holds.
            const std::uint64_t belowSpace = (word - ones * 0x20) & ~word & highs;
            // Bytes from 0x80 up show their own high bit, and 0x7F gains it by adding one. Only
            // 0xFF carries into the next byte, and it is flagged already.
            const std::uint64_t fromDel = (word | (word + ones)) & highs;
            // A line feed also stops the fast pass, so the code below steps through single
            // characters until eight plain bytes lie ahead again.
            if (belowSpace | fromDel) break;
            offset += 8;
        }
        if (offset >= text.size()) break;
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++offset;
            continue;
        }
        // nextCodePoint has to move offset past the character, as nothing else in this branch
        // does. Decoding is needed because a C1 control such as U+0085 takes two bytes in UTF-8,
        // and its second byte alone could belong to a printable character.
        const char32_t c = nextCodePoint(text, offset);
        if (c == '\n') {
            ++line;
            continue;
        }
        if (c == '\t' || c == '\r') continue;
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F)) continue;
        const std::string what =
            c == 0 ? std::string("a NUL character") : "a control character (" + cFormat("U+%04X", unsigned(c)) + ")";
        return "Line " + std::to_string(line) + " holds " + what +
               ", which no measurement text contains; the file may be binary or damaged.";
    }
    return std::nullopt;
}

}  // namespace

MeasurementFile::Reading MeasurementFile::fromBytes(std::string_view bytes, const std::string& fileName) {
    if (bytes.empty()) return {nullptr, "The file is empty."};
    // Plain UTF-8, nearly every measurement file, is split where it lies, without a decoded copy.
    std::optional<std::string> decoded;
    std::string_view text = bytes;
    if (!MeasurementText::decodesAsItStands(bytes)) {
        decoded = MeasurementText::decodeText(bytes);
        if (!decoded)
            return {nullptr,
                    "The file's text could not be decoded: it is neither UTF-8, UTF-16, Windows-1252 nor ISO "
                    "Latin 1 text."};
        text = *decoded;
    }
    // Runs on the decoded text, since the zero bytes of UTF-16 would otherwise count as NUL
    // characters.
    if (auto control = controlCharacterSentence(text)) return {nullptr, control};
    auto file = std::make_shared<MeasurementFile>();
    const std::string ext = lowerExtension(fileName);
    file->isCSV = ext == "csv";
    const bool keepSpaces = measurementExtensionKeepsSpaces(ext);
    file->measurementData = MeasurementText::lines(text, !keepSpaces);
    // Set only when spaces were really lost. When it stays empty, measurementData already holds
    // the lines as they stood in the file.
    if (!keepSpaces && text.find(' ') != std::string_view::npos)
        file->spacedLines = MeasurementText::lines(text, false);
    file->filename = std::filesystem::path(fileName).filename().string();
    return {file, std::nullopt};
}

std::shared_ptr<MeasurementFile> MeasurementFile::load(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = readFile(path, measurementFileSizeLimit);
    } catch (const FileReadError& error) {
        // The sentence is optional here and is passed on as it is; read has to supply its own
        // wording when there is none.
        presentMeasurementLoadFailure(error.refusalSentence());
        return nullptr;
    }
    auto reading = fromBytes(bytes, path.filename().string());
    if (!reading.file) {
        presentMeasurementRefusal(reading.refusal.value_or("The file could not be read."));
        return nullptr;
    }
    // Noted only after decoding succeeded, so a refused file is not recorded. The full path is
    // needed here, while fromBytes got just the name.
    noteLoadedFile(path);
    return reading.file;
}

MeasurementFile::Reading MeasurementFile::read(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = readFile(path, measurementFileSizeLimit);
    } catch (const FileReadError& error) {
        return {nullptr, error.refusalSentence().value_or("\u201C" + path.filename().string() +
                                                          "\u201D could not be read. Make sure the file is still "
                                                          "there, then try again.")};
    }
    auto reading = fromBytes(bytes, path.filename().string());
    if (reading.file) noteLoadedFile(path);
    return reading;
}

std::optional<std::string> MeasurementFile::recognisedFormatToken() const {
    // The name is tried alone first, so a file recognised by its name needs no lines and logs
    // nothing.
    if (filename)
        if (auto token = MeasurementText::formatToken(std::nullopt, filename)) return token;
    if (!measurementData || measurementData->empty()) return std::nullopt;
    writeMeasurementLog("Measurement Data Header: " + measurementData->front());
    return MeasurementText::formatToken(measurementData->front(), filename);
}

// Follows the same steps as recognisedFormatToken, so the two must be changed together. The
// failure text comes back as an ordinary string, and a caller has to compare against it to tell it
// from a token.
std::string MeasurementFile::formatIdentifier() const {
    if (filename) {
        if (auto token = MeasurementText::formatToken(std::nullopt, filename)) return *token;
    }
    if (measurementData && !measurementData->empty()) {
        const auto& first = measurementData->front();
        writeMeasurementLog("Measurement Data Header: " + first);
        if (auto token = MeasurementText::formatToken(first, filename)) return *token;
        presentUnrecognizedFormatAlert(first);
        return "Could not load file";
    }
    // A file without lines has no first line to quote, and the empty string makes the alert speak
    // of an empty line.
    presentUnrecognizedFormatAlert("");
    return "Could not load file";
}

void MeasurementFile::presentUnrecognizedFormatAlert(const std::string& firstLine) {
    auto* alerts = AlertService::current();
    // Without an alert service nothing is shown, yet formatIdentifier still returns its failure
    // text.
    if (!alerts) return;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Failed to Load Measurement Data";
    alert.informativeText = MeasurementText::unrecognizedFirstLineMessage(firstLine);
    alert.buttons = {"OK"};
    alerts->runModal(alert);
}

}  // namespace palomir
