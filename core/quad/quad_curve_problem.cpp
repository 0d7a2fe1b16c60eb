/*
 * Builds the errors that say why a curve set cannot become a .quad, and shows them to the user. A
 * factory fills the fields its case needs and then has composeMessage() turn them into one stored
 * sentence, which message() and what() hand out. title() and advice() are worked out from the case
 * on each call. presentQuadCurveProblem() joins the three texts into one warning alert and makes
 * sure it runs on the main thread.
 */
#include "core/quad/quad_curve_problem.h"

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

QuadCurveProblem QuadCurveProblem::missingChannels(int headerCount, int curveCount) {
    QuadCurveProblem p(Case::missingChannels);
    p.headerCount_ = headerCount;
    p.curveCount_ = curveCount;
    // The sentence is composed once, so it must come after the payload is set: composed earlier,
    // it would read "0 ink channels". Storing it also lets what() return a pointer that lives as
    // long as the exception and stay noexcept.
    p.composeMessage();
    return p;
}

QuadCurveProblem QuadCurveProblem::shortChannel(std::string inkName, int valueCount) {
    QuadCurveProblem p(Case::shortChannel);
    // The name is moved into the object first and composeMessage() reads it from there; the
    // parameter must not be used after this line.
    p.inkName_ = std::move(inkName);
    p.valueCount_ = valueCount;
    p.composeMessage();
    return p;
}

QuadCurveProblem QuadCurveProblem::extraInkedChannels(int curveCount, int headerCount, int inkedCount) {
    QuadCurveProblem p(Case::extraInkedChannels);
    p.curveCount_ = curveCount;
    p.headerCount_ = headerCount;
    p.inkedCount_ = inkedCount;
    p.composeMessage();
    return p;
}

QuadCurveProblem QuadCurveProblem::unknownInks(std::vector<std::string> inkNames) {
    QuadCurveProblem p(Case::unknownInks);
    p.inkNames_ = std::move(inkNames);
    p.composeMessage();
    return p;
}

QuadCurveProblem QuadCurveProblem::inksNotOnPrinter(std::vector<std::string> inkedNames,
                                                    std::vector<std::string> printerInks) {
    QuadCurveProblem p(Case::inksNotOnPrinter);
    // inkNames_ serves two cases: here the inks the curve uses, in unknownInks the names no
    // printer has. Read it together with kind().
    p.inkNames_ = std::move(inkedNames);
    p.printerInks_ = std::move(printerInks);
    p.composeMessage();
    return p;
}

QuadCurveProblem QuadCurveProblem::noInkChannels() {
    QuadCurveProblem p(Case::noInkChannels);
    p.composeMessage();
    return p;
}

std::string QuadCurveProblem::title() const {
    switch (case_) {
    case Case::missingChannels: return "Curve Is Missing Channels";
    case Case::shortChannel: return "Curve Is Incomplete";
    case Case::extraInkedChannels: return "Ink Channels Would Be Lost";
    case Case::unknownInks: return "Unknown Ink Channels";
    case Case::inksNotOnPrinter: return "Inks Not on This Printer";
    case Case::noInkChannels: return "No Ink Channels";
    }
    // Reached only if case_ holds a value outside the enum, since each enumerator returns above.
    return {};
}

void QuadCurveProblem::composeMessage() {
    using std::to_string;
    switch (case_) {
    case Case::missingChannels:
        message_ = "The file header lists " + to_string(headerCount_) + " ink channels but the curve has only " +
                   to_string(curveCount_) + ".";
        break;
    case Case::shortChannel:
        message_ = "The " + inkName_ + " channel has " + to_string(valueCount_) + " values; a .quad needs 256.";
        break;
    case Case::extraInkedChannels:
        // For 10 curves, a header of 8 and one inked extra this gives "10 ink channels but the
        // file header lists 8: 1 channel with ink would be dropped". The inked count may be
        // smaller than the difference, because empty extra channels are no loss.
        message_ = "This curve has " + to_string(curveCount_) + " ink channels but the file header lists " +
                   to_string(headerCount_) + ": " + to_string(inkedCount_) + " channel" +
                   (inkedCount_ == 1 ? "" : "s") + " with ink would be dropped.";
        break;
    case Case::unknownInks:
        message_ = "The ink channels " + joinedText(inkNames_, ", ") + " are not the inks of any QuadToneRIP printer.";
        break;
    case Case::inksNotOnPrinter:
        message_ = "This curve has ink in " + joinedText(inkNames_, ", ") +
                   ", which this QuadToneRIP printer does not have (its inks are " + joinedText(printerInks_, ", ") +
                   ").";
        break;
    case Case::noInkChannels: message_ = "The curve lists no ink channels, so there is nothing to write."; break;
    }
}

std::string QuadCurveProblem::advice() const {
    switch (case_) {
    case Case::missingChannels:
    case Case::shortChannel: return "Rebuild the curve for this printer, then save again.";
    case Case::extraInkedChannels:
        // Names the full curve count, not the inked one: the setup has to hold every channel the
        // curve has.
        return "Choose a " + std::to_string(curveCount_) +
               "-channel printer setup, or empty the extra channels, then save again.";
    case Case::unknownInks: return "Check the ink list of the profile the curve came from, then save again.";
    case Case::inksNotOnPrinter: return "Select the Quad printer this curve was made for, then try again.";
    case Case::noInkChannels: return "Load a curve for this printer, then save again.";
    }
    return {};
}

void presentQuadCurveProblem(const QuadCurveProblem& problem) {
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = problem.title();
    // States that nothing was saved, so call this only when the write was not carried out;
    // installCurve does so because quadText throws before the file is touched.
    alert.informativeText = problem.message() + " Nothing was saved.\n\n" + problem.advice();
    alert.buttons = {"OK"};
    // The alert is captured by value because a posted closure can run after the caller's problem
    // object is gone. The service is looked up when the closure runs, not when it is queued; with
    // no service the problem is not shown.
    auto show = [alert] {
        if (auto* service = AlertService::current()) service->runModal(alert);
    };
    if (MainQueue::isMainThread())
        show();
    else
        MainQueue::post(show);
}

}  // namespace palomir
