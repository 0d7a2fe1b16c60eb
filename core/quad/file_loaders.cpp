/*
 * Turns a chosen file into a QuadDataFile holding undecoded curve lines, and tells the user when
 * that fails. Control runs from the open panel through reading with a size limit, decoding and
 * line splitting to the recent documents list. The panel and alert services are looked up at each
 * use and may be absent: then no file is chosen, or the failure is reported by the return value
 * alone.
 */
#include "core/quad/file_loaders.h"

#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

std::optional<std::filesystem::path> chooseFileURL(const std::vector<std::string>& allowedTypes,
                                                   const std::string& title) {
    auto* panels = FilePanelService::current();
    if (!panels) return std::nullopt;
    OpenPanelRequest request;
    request.title = title;
    request.allowedExtensions = allowedTypes;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = false;
    auto chosen = panels->runOpenPanel(request);
    // No service, a cancelled panel and an empty path all give nullopt, so callers cannot tell
    // them apart and need not.
    if (chosen.empty() || chosen.front().empty()) return std::nullopt;
    return chosen.front();
}

std::optional<std::filesystem::path> chooseFileURLOfType(const std::string& type) {
    return chooseFileURL({type}, "Choose a " + type + " file to open");
}

std::optional<std::string> decodeTextData(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    // Counts the bytes where the encodings put accented lower-case letters: é is 0x8E in Mac Roman
    // but 0xE9 in Windows-1252. Bytes 0xA0 to 0xDF count for neither side, and a tie, including 0
    // to 0, goes to Windows-1252.
    size_t a = 0, b = 0;
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c <= 0x9F) ++a;
        if (c >= 0xE0) ++b;
    }
    if (b >= a) {
        // Windows-1252 leaves a few bytes such as 0x81 undefined, so this can fail; Latin-1 has a
        // character for each byte value.
        if (auto text = decodeText(bytes, TextEncoding::windows1252)) return text;
        return decodeText(bytes, TextEncoding::isoLatin1);
    }
    return decodeText(bytes, TextEncoding::macRoman);
}

int showCannotOpenAlert(const std::string& kind, const std::string& message) {
    auto* alerts = AlertService::current();
    if (!alerts) return -1;
    return alerts->runModal({AlertStyle::informational, "Can't open " + kind + " File", message, {"OK"}});
}

void showReadErrorAlert(const std::string& kind, const std::string& fileName) {
    showCannotOpenAlert(kind, "Could not read \u201c" + fileName +
                                  "\u201d. The file may be damaged or saved in a format this window can't open. "
                                  "Choose a different file.");
}

// A null result means either a cancelled panel, which is silent, or a failed read, for which
// readQuadFile has already shown its alert. Callers should not add another.
std::shared_ptr<QuadDataFile> openQuadFileWithPanel() {
    auto url = chooseFileURL({"quad"}, "Choose a quad file");
    if (!url) return nullptr;
    return readQuadFile(*url);
}

void showQuadReadingNotices(const QuadDataFile& file) {
    if (file.readNotices.empty()) return;
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    std::string text;
    for (const auto& notice : file.readNotices) text += (text.empty() ? "" : "\n") + notice;
    const std::string name = file.fileName.empty() ? std::string("The file") : "\u201c" + file.fileName + "\u201d";
    alerts->runModal({AlertStyle::informational,
                      "Curves Read in the Header\u2019s Order",
                      name + " names its channels differently from its header. " + text,
                      {"OK"}});
}

std::shared_ptr<QuadDataFile> readQuadFile(const std::filesystem::path& url) {
    std::optional<std::string> bytes;
    try {
        bytes = readFile(url, quadFileSizeLimit);
    } catch (const FileReadError& error) {
        // An error with its own sentence ends here. Other read errors fall through with bytes
        // still unset and get the general message below, so one failure shows one alert.
        if (auto sentence = error.refusalSentence()) {
            showCannotOpenAlert("Quad", *sentence);
            return nullptr;
        }
    }
    std::optional<std::string> text;
    // An empty file leaves text unset and is answered like an unreadable one.
    if (bytes && !bytes->empty()) text = decodeTextData(*bytes);
    if (!text) {
        showCannotOpenAlert("Quad", "Could not read \u201c" + url.filename().string() +
                                        "\u201d. Make sure the file is still there, then try again.");
        return nullptr;
    }
    auto model = std::make_shared<QuadDataFile>();
    // Text ending in a newline yields a final empty line: "0\r\n" becomes "0" and "".
    model->rawQuadData = splitLines(*text, {.keepEmptyLastLine = true});
    model->fileName = url.filename().string();
    // Noted last, so that a file which failed to read or decode does not enter the recent
    // documents.
    noteLoadedFile(url);
    return model;
}

}  // namespace palomir
