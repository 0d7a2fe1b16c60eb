/*
 * Reads version 1 profiles and ink components from disk, with or without an open panel, and turns
 * failures into an empty answer plus, where one is due, an alert. Each path first fetches the
 * bytes under the size limit, then decodes them, and enters the file in the recent documents at a
 * point that differs by entry: the panel route for profiles does so before decoding, the routes by
 * path only after it succeeds.
 */
#include "profiles/documents/plm_file_loaders.h"

#include "core/quad/file_loaders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/recent_documents.h"
#include "profiles/documents/profile_files.h"

namespace palomir {

namespace {

// A file that cannot be read says nothing, as a vanished recent document; one refused for
// what it is (a FIFO, a device, far too large) says so.
std::optional<std::string> readProfileFile(const std::filesystem::path& url, const std::string& kind) {
    try {
        return readFile(url, plmFileSizeLimit);
    } catch (const FileReadError& error) {
        // The exception carries a sentence only for a refusal; without one the caller just gets
        // nothing, the same answer as after an alert.
        if (auto sentence = error.refusalSentence()) showCannotOpenAlert(kind, *sentence);
        return std::nullopt;
    }
}

std::optional<PLMInkProfileStruct> decodeProfileOrAlert(const std::string& bytes, const std::filesystem::path& url) {
    auto document = decodePLMInkProfileStruct(bytes);
    if (!document) showReadErrorAlert("PLM Profile", url.filename().string());
    return document;
}

}  // namespace

std::string plmProfileNameFromFileName(std::string name) {
    static constexpr std::string_view plm = ".plm";
    // The search resumes where the last piece was cut: "my.plm.plm" matches at 2, becomes
    // "my.plm", matches at 2 again and ends as "my".
    for (auto at = name.find(plm); at != std::string::npos; at = name.find(plm, at)) name.erase(at, plm.size());
    return name;
}

const std::vector<CIELab>& placeholderQuadLabRamp() {
    static const std::vector<CIELab> ramp = [] {
        std::vector<CIELab> values;
        // There are 21 steps: 99, then 95 down to 5 by fives, then 1, so neither end reaches pure
        // white or black.
        for (double L : {99, 95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10, 5, 1})
            values.emplace_back(L, 0.0, 0.0);
        return values;
    }();
    return ramp;
}

std::optional<ChosenPLMProfileFile> choosePLMProfileFile() {
    auto url = chooseFileURL({"plm"}, "Choose a PLM Profile file");
    if (!url) return std::nullopt;
    auto bytes = readProfileFile(*url, "PLM Profile");
    if (!bytes) return std::nullopt;
    noteLoadedFile(*url);
    return ChosenPLMProfileFile{*url, std::move(*bytes)};
}

std::optional<OpenedPLMProfile> openPLMProfileWithPanel() {
    auto chosen = choosePLMProfileFile();
    if (!chosen) return std::nullopt;
    auto document = decodeProfileOrAlert(chosen->bytes, chosen->url);
    if (!document) return std::nullopt;
    return OpenedPLMProfile{plmProfileNameFromFileName(chosen->url.filename().string()), std::move(*document)};
}

std::optional<PLMInkProfileStruct> readPLMProfile(const std::filesystem::path& url) {
    auto bytes = readProfileFile(url, "PLM Profile");
    if (!bytes) return std::nullopt;
    auto document = decodeProfileOrAlert(*bytes, url);
    if (document) noteLoadedFile(url);
    return document;
}

std::shared_ptr<PLM_InkComponent> openPLMComponentOrQuadWithPanel() {
    auto url = chooseFileURL({"quad", "plmc"}, "Choose a PLM Profile or QTR Quad file");
    if (!url) return nullptr;
    return readPLMComponent(*url);
}

std::shared_ptr<PLM_InkComponent> readPLMComponent(const std::filesystem::path& url) {
    const auto extension = url.extension();
    const auto fileName = url.filename().string();
    // This read covers both formats and comes before the extension is judged. For a .quad it only
    // screens out a missing or refused file, because readQuadFile reads the file again under its
    // own limit; returning here keeps a refusal to one alert.
    auto bytes = readProfileFile(url, extension == ".quad" ? "Quad" : "PLM Component");
    if (!bytes) return nullptr;
    if (extension == ".plmc") {
        auto record = decodePLMInkComponent(*bytes);
        if (!record) {
            showReadErrorAlert("PLM Component", fileName);
            return nullptr;
        }
        auto component = std::make_shared<PLM_InkComponent>(fileName, *record);
        noteLoadedFile(url);
        return component;
    }
    if (extension == ".quad") {
        // The .quad reader decodes, shows its own alert and enters the file.
        auto model = readQuadFile(url);
        if (!model) return nullptr;
        // The curves come from load, so it has to run before they are tested or copied. With a
        // header it does not recognise they stay absent, and the component still gets its name and
        // ramp.
        model->load(model->rawQuadData);
        // Markers that name other inks than the header's places are read in the header's
        // order, as QuadToneRIP reads them; the user is told, as every window that opens a
        // .quad tells them.
        if (model->inputQuadCurveArray) showQuadReadingNotices(*model);
        auto component = std::make_shared<PLM_InkComponent>(model->fileName);
        component->inkList = model->inkList;
        component->labArray = placeholderQuadLabRamp();
        component->curveArray = model->inputQuadCurveArray;
        component->notes = model->quadNotes;
        return component;
    }
    return nullptr;
}

}  // namespace palomir
