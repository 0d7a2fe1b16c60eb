/*
 * Builds the status line by appending pieces in a fixed order: image count, notes or default
 * profile, mixed-context warning, calibration remarks. The notes are appended as they come, with
 * no separator added.
 */
#include "printlayout/window/status_line_text.h"

#include <set>

namespace palomir {

std::string statusLineText(const StatusLineFacts& facts) {
    std::string text = std::to_string(facts.imageCount) + " image(s)";
    if (facts.domainNotes && !facts.domainNotes->empty()) {
        text += *facts.domainNotes;
    } else if (facts.defaultProfileName) {
        text += " \u00b7 default profile: " + *facts.defaultProfileName;
    }
    // A set counts distinct contexts: A, A, B gives two and warns, while A, A and an absent one
    // gives one and does not.
    std::set<std::string> contexts;
    for (const auto& context : facts.calibrationContexts)
        if (context) contexts.insert(*context);
    if (contexts.size() > 1) text += " \u00b7 \u26a0\ufe0e tiles mix calibration contexts";
    if (facts.calibrationMode) {
        if (!facts.hasDomain) text += " \u00b7 Calibration Mode (RIP calibration, no curve)";
        if (!facts.taggedImages.empty()) {
            text += " \u00b7 \u26a0\ufe0e embedded profile on ";
            for (std::size_t i = 0; i < facts.taggedImages.size(); ++i) {
                if (i) text += ", ";
                text += facts.taggedImages[i];
            }
        }
    }
    return text;
}

}  // namespace palomir
