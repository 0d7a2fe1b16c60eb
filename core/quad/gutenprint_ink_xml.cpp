/*
 * Turns one ink channel into the XML text of a Gutenprint curve, and separately writes a reference
 * .quad file into a folder. The constructor stores its inputs, derives the file name from the
 * marker line, then builds the text once into lut. The members are public, so changing one later
 * leaves lut as it was; xmlText() builds afresh from the current values.
 */
#include "core/quad/gutenprint_ink_xml.h"

#include <charconv>
#include <cmath>

#include "core/quad/ink_code_words.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/workspace_service.h"

namespace palomir {

namespace {

// Gutenprint refuses the whole curve for any value outside the declared bounds.
double clampedInkValue(double v) {
    // NaN fails every comparison and would slip past both limits, so it is tested by name. Small
    // negatives stop here too: -0.2 would otherwise print as "-0".
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 65535) return 65535;
    return v;
}

// An "&" or "<" in the marker would stop Gutenprint's parser before <gutenprint>.
std::string escapedElementText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Going byte by byte is fine for UTF-8, whose multi-byte characters never contain these
        // ASCII bytes.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

gutenprintInkXML::gutenprintInkXML(std::vector<double> quadArray_, std::string channelName_, std::string paperName_)
    : channelName(std::move(channelName_)), quadArray(std::move(quadArray_)), paperName(std::move(paperName_)) {
    // The qualifier is needed because the member channelName hides the function of that name.
    if (auto code = palomir::channelName(channelName))
        if (auto word = inkWord(*code)) channelFileName = *word + ".xml";
    // Comes last because xmlText() reads the members set above.
    lut = xmlText();
}

std::string gutenprintInkXML::valueLines() const {
    std::string out;
    size_t count = std::min<size_t>(quadArray.size(), 256);
    // The longest line is "65535" and a line feed, six bytes.
    out.reserve(count * 6);
    char buf[32];
    for (size_t i = 0; i < count; ++i) {
        // Fixed with no decimals rounds half to even, as "%.0f" does.
        auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, clampedInkValue(quadArray[i]), std::chars_format::fixed, 0);
        (void)ec;
        out.append(buf, end);
        out += '\n';
    }
    return out;
}

std::string gutenprintInkXML::xmlText() const {
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<!-- " + paperName + " -->\n";
    text += "<channelname>\n";
    text += escapedElementText(channelName) + "\n";
    text += "</channelname>\n";
    text += "<gutenprint>\n";
    text += "<curve wrap=\"nowrap\" type=\"spline\" gamma=\"0\">\n";
    // These bounds must stay equal to the limits in clampedInkValue.
    text += "<sequence count=\"256\" lower-bound=\"0\" upper-bound=\"65535\">\n";
    text += valueLines();
    text += "</sequence>\n";
    text += "</curve>\n";
    text += "</gutenprint>";
    return text;
}

void writeReferenceQuad(const std::string& text, const std::filesystem::path& folder) {
    std::filesystem::path dir = folder;
    // Without this step a trailing slash would leave the name empty and the file would be called
    // "_ref.quad".
    if (!dir.has_filename()) dir = dir.parent_path();  // "Paper-LIN/" still has a name
    std::filesystem::path file = dir / (dir.filename().string() + "_ref.quad");
    try {
        writeFileAtomically(file, text);
    } catch (const std::exception& error) {
        Alert alert;
        alert.style = AlertStyle::warning;
        alert.messageText = "can't save xml referecne quad file";
        alert.informativeText = error.what();
        alert.buttons = {"OK"};
        if (auto* alerts = AlertService::current()) alerts->runModal(alert);
    }
    // Stands outside the try block, so it runs after a failed write too, once the modal alert has
    // returned.
    if (auto* workspace = WorkspaceService::current()) workspace->revealInFileManager({folder});
}

}  // namespace palomir
