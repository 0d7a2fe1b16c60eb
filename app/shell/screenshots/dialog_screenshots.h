#pragma once

#include <memory>

class QObject;

namespace palomir {

// Dialogs and panels the application raises, each drawn as the running program draws it,
// from what the action that raises it asked for.

// "Load Test Chart": the open panel of the test-chart library.
std::unique_ptr<QObject> loadTestChartPanel();
// Report a Problem… when no mail program takes the report: the alert that names the file.
std::unique_ptr<QObject> reportProblemAlert();
// The next launch after a crash, with uploads configured: "Send Crash Report?".
std::unique_ptr<QObject> crashReportPrompt();
// The save panel of a finished .quad.
std::unique_ptr<QObject> quadSavePanel();

}  // namespace palomir
