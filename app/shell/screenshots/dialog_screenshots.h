#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace palomir {

// Dialogs and panels the application raises, each drawn as the running program draws it,
// from what the action that raises it asked for.

// The first alert `raise` shows, answered with `answer` (a button that ends it) and drawn
// as the application draws alerts; a run that shows none throws, naming `what`.
std::unique_ptr<QObject> firstAlert(const std::string& what, const std::string& answer,
                                    const std::function<void()>& raise);
// The first alert whose title begins with `title`, of those `raise` shows when every one is
// answered with its first button (the user going along with each offer); throws when none is.
std::unique_ptr<QObject> alertTitled(const std::string& title, const std::function<void()>& raise);
// The first open or save panel `raise` asks for, cancelled, and drawn as the application
// draws panels; a run that asks for none throws.
enum class PanelKind { open, save };
std::unique_ptr<QObject> firstPanel(const std::string& what, PanelKind kind, const std::function<void()>& raise);

// "Load Test Chart": the open panel of the test-chart library.
std::unique_ptr<QObject> loadTestChartPanel();
// Report a Problem… when no mail program takes the report: the alert that names the file.
std::unique_ptr<QObject> reportProblemAlert();
// The next launch after a crash, with uploads configured: "Send Crash Report?".
std::unique_ptr<QObject> crashReportPrompt();
// The save panel of a finished .quad.
std::unique_ptr<QObject> quadSavePanel();
// The same panel for a .quad saved for installing: it opens in QuadToneRIP's curve folder.
std::unique_ptr<QObject> quadInstallPanel();

}  // namespace palomir
