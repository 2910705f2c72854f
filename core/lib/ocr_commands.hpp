#pragma once

#include "lib/command_router.hpp"
#include "lib/game_commands.hpp"
#include "ocr/ocr_service.hpp"

namespace nox {

// Text recognition for the main window: recognise a picture given as a data URL, as raw grey or
// black-and-white pixels with their size, or as a captured frame inside the capture folder;
// cancel a recognition by its job id; release the engine.
void define_ocr_commands(CommandRouter& router, ocr::OcrService& service,
                         FolderResolver capture_folder);

} // namespace nox
