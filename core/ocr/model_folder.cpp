/*
 * Picks the model folder beside the program or beside its parent, whichever holds the first model
 * file, else the first of the two.
 */
#include "ocr/model_folder.hpp"

#include "ocr/ocr_engine.hpp"
#include "platform/process_memory.hpp"

namespace nox::ocr {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> shipped_model_folder() {
    const auto program = platform::program_folder();
    // A failure to find the program's folder is passed on unchanged.
    if (!program)
        return program;
    const fs::path below = fs::path("data") / "ocr" / "lang";
    const fs::path candidates[] = {*program / below, program->parent_path() / below};
    for (const auto& folder : candidates) {
        std::error_code error;
        // Only the first model file is probed here; creating the engine checks them all.
        if (fs::is_regular_file(folder / model_files.front(), error))
            return folder;
    }
    return candidates[0];
}

} // namespace nox::ocr
