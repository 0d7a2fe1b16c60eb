#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// Open panels and readers for version 1 profiles (.plm) and for ink components (.plmc, or
// a .quad taken as a component). They share core/quad/file_loaders' panel setup, decoder,
// alerts and recent documents.

// A profile's name from its file name: every ".plm" removed, not only the extension
// ("my.plm.plm" gives "my").
std::string plmProfileNameFromFileName(std::string name);

struct ChosenPLMProfileFile {
    std::filesystem::path url;
    std::string bytes;
};

struct OpenedPLMProfile {
    std::string name;  // the file name with every ".plm" removed
    PLMInkProfileStruct document;
};

// The panel "Choose a PLM Profile file" (.plm), then the file's bytes. The file enters the
// recent documents as soon as it has been read, before anyone decodes it. Nothing, without
// a message, on a cancel or when the file cannot be read.
std::optional<ChosenPLMProfileFile> choosePLMProfileFile();
// choosePLMProfileFile, decoded; a document that does not decode gets the "PLM Profile"
// read-error alert and answers nothing.
std::optional<OpenedPLMProfile> openPLMProfileWithPanel();
// As openPLMProfileWithPanel without the panel; the file enters the recent documents only
// when it decodes.
std::optional<PLMInkProfileStruct> readPLMProfile(const std::filesystem::path& url);

// The panel "Choose a PLM Profile or QTR Quad file" (.quad, .plmc), then readPLMComponent.
std::shared_ptr<PLM_InkComponent> openPLMComponentOrQuadWithPanel();
// A .plmc named after its file (extension kept), or a .quad loaded and given the
// placeholder Lab ramp. The extension must be exactly "plmc" or "quad"; any other, and a
// file that cannot be read, answer nothing without a message. A .plmc that does not decode
// gets the "PLM Component" read-error alert; a .quad that is not text the "Quad" alert.
std::shared_ptr<PLM_InkComponent> readPLMComponent(const std::filesystem::path& url);

// What a .quad read as a component measures until it is printed: L* from 99 down to 1,
// neutral.
const std::vector<CIELab>& placeholderQuadLabRamp();

}  // namespace palomir
