/*
 * Stands in for the RIP side so that a test can drive the print layout and then check what it was
 * asked to do. Methods that act append their name to one shared list, which shows the order across
 * different methods; some also keep their arguments in fields of their own. The plain queries and
 * the preset flags go straight to public fields and leave no entry in that list. A test sets the
 * answers first, drives the layout, then reads the records.
 */
#pragma once

// A RIP side for the print layout's tests: records every call in order and answers from
// its public fields.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printlayout/window/sheet_layout_domain_integrating.h"

namespace palomir::testing {

class RecordingSheetLayoutDomain : public SheetLayoutDomainIntegrating {
public:
    std::vector<std::string> calls;
    std::optional<std::string> notes;
    bool needsInstall = false;
    bool installAnswer = true;
    bool confirmAnswer = true;
    std::vector<std::vector<URL>> addedImages;
    // Filled together with profileMenuAnchors, so the same index in both lists describes one call.
    std::vector<Uuid> profileMenuImages;
    std::vector<QWidget*> profileMenuAnchors;
    // The outer optional tells whether printCalibrationSheet ran, the inner one whether it was
    // given an image. A call without an image leaves a value that is itself empty.
    std::optional<std::optional<SheetBitmap>> calibrationSheet;
    // Called by applyRIPPrintSettings, to write the queue's keys.
    std::function<void(PrintTicket&)> printSettings;
    bool curveWasPreset = false;
    bool renderCurvePreset = false;

    void observeNotifications() override { calls.push_back("observeNotifications"); }
    bool installPredictorCurve() override {
        calls.push_back("installPredictorCurve");
        return installAnswer;
    }
    bool confirmInstalledQuad() override {
        calls.push_back("confirmInstalledQuad");
        return confirmAnswer;
    }
    void applyRIPPrintSettings(PrintTicket& ticket) override {
        calls.push_back("applyRIPPrintSettings");
        if (printSettings) printSettings(ticket);
    }
    void configurePrintGuidance(PrintGuidanceAccessoryController&) override {
        calls.push_back("configurePrintGuidance");
    }
    std::optional<std::string> printConditionNotes() override { return notes; }
    bool needsQuadInstall() override { return needsInstall; }
    void outputModeDidChange() override { calls.push_back("outputModeDidChange"); }
    void setCalibrationMode(bool on) override {
        calls.push_back(on ? "setCalibrationMode(on)" : "setCalibrationMode(off)");
    }
    void applyAutoSettingsForAddedImages(const std::vector<URL>& urls) override {
        calls.push_back("applyAutoSettingsForAddedImages");
        addedImages.push_back(urls);
    }
    void printCalibrationSheet(std::optional<SheetBitmap> image) override {
        calls.push_back("printCalibrationSheet");
        calibrationSheet = std::move(image);
    }
    // Answers true with no field to change it, and opens no menu.
    bool showProfileMenu(const Uuid& imageID, QWidget* anchor) override {
        calls.push_back("showProfileMenu");
        profileMenuImages.push_back(imageID);
        profileMenuAnchors.push_back(anchor);
        return true;
    }
    bool qtrCurveWasPreset() const override { return curveWasPreset; }
    void setQtrCurveWasPreset(bool preset) override { curveWasPreset = preset; }
    bool lastRenderCurvePreset() const override { return renderCurvePreset; }
    void setLastRenderCurvePreset(bool preset) override { renderCurvePreset = preset; }
};

}  // namespace palomir::testing
