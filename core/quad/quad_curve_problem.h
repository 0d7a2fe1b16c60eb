#pragma once

#include <exception>
#include <string>
#include <vector>

namespace palomir {

// Why a curve set cannot be written as a .quad. Thrown by the writer and the
// channel fitter; what() is the message sentence.
class QuadCurveProblem : public std::exception {
public:
    enum class Case { missingChannels, shortChannel, extraInkedChannels, unknownInks, inksNotOnPrinter, noInkChannels };

    static QuadCurveProblem missingChannels(int headerCount, int curveCount);
    static QuadCurveProblem shortChannel(std::string inkName, int valueCount);
    static QuadCurveProblem extraInkedChannels(int curveCount, int headerCount, int inkedCount);
    static QuadCurveProblem unknownInks(std::vector<std::string> inkNames);
    static QuadCurveProblem inksNotOnPrinter(std::vector<std::string> inkedNames, std::vector<std::string> printerInks);
    static QuadCurveProblem noInkChannels();

    Case kind() const { return case_; }
    // Payload: only the fields of the case are meaningful.
    int headerCount() const { return headerCount_; }
    int curveCount() const { return curveCount_; }
    int inkedCount() const { return inkedCount_; }
    int valueCount() const { return valueCount_; }
    const std::string& inkName() const { return inkName_; }
    const std::vector<std::string>& inkNames() const { return inkNames_; }
    const std::vector<std::string>& printerInks() const { return printerInks_; }

    std::string title() const;
    const std::string& message() const { return message_; }
    std::string advice() const;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    explicit QuadCurveProblem(Case c) : case_(c) {}
    void composeMessage();

    Case case_;
    int headerCount_ = 0;
    int curveCount_ = 0;
    int inkedCount_ = 0;
    int valueCount_ = 0;
    std::string inkName_;
    std::vector<std::string> inkNames_;
    std::vector<std::string> printerInks_;
    std::string message_;
};

// Shows the problem as a warning alert. On the main thread it returns when the alert
// closes; from any other thread it queues the alert on the main queue and returns.
void presentQuadCurveProblem(const QuadCurveProblem& problem);

}  // namespace palomir
