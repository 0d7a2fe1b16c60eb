#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/quad/quad_data_file.h"

namespace palomir {

// Posted with the curve name (std::string) after a curve was installed into QuadToneRIP.
inline constexpr const char* kDidInstallQuadCurve = "com.Quillmoor.didInstallQuadCurve";

// The save panel for a finished .quad text. Returns at once; when the panel closes the
// name is checked, the file written, installed when it went straight into one of
// QuadToneRIP's printer folders (and the model's autoInstall is on), handed to the model's
// onQuadSaved and revealed in the file manager.
void saveQuadWithPanel(std::shared_ptr<QuadDataFile> model, std::string text,
                       std::optional<std::string> suggestedName = std::nullopt);

// Writes the curves as <printerFolder>/<name>.quad and installs them; the file's path when
// both worked. The written file stays when the install fails.
std::optional<std::filesystem::path> installCurve(const QuadDataFile& model, const QuadDataFile::Curves& curves,
                                                  const std::string& name, const std::filesystem::path& printerFolder);

}  // namespace palomir
