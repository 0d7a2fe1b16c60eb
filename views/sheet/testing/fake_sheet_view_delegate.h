#pragma once

// A SheetViewDelegate that records what the canvas reports, for tests of the canvas and of
// the windows that embed it.

#include <QObject>
#include <string>
#include <vector>

#include "views/sheet/sheet_view.h"

namespace palomir::testing {

class FakeSheetViewDelegate : public QObject, public SheetViewDelegate {
public:
    int documentChanges = 0;
    int moves = 0;
    int selectionChanges = 0;
    std::vector<std::string> notes;
    std::vector<std::vector<URL>> addedFiles;
    // Every report in order: "document", "moved", "selection", "note", "added".
    std::vector<std::string> log;

    void sheetViewDocumentDidChange(SheetView&) override {
        ++documentChanges;
        log.emplace_back("document");
    }
    void sheetViewImagesDidMove(SheetView&) override {
        ++moves;
        log.emplace_back("moved");
    }
    void sheetViewSelectionDidChange(SheetView&) override {
        ++selectionChanges;
        log.emplace_back("selection");
    }
    void sheetViewDidReportPlacement(SheetView&, const std::string& note) override {
        notes.push_back(note);
        log.emplace_back("note");
    }
    void sheetViewDidAddImagesFrom(SheetView&, const std::vector<URL>& urls) override {
        addedFiles.push_back(urls);
        log.emplace_back("added");
    }
};

}  // namespace palomir::testing
