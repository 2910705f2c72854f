#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace nox::ocr {

// Where the shipped language models are: "data/ocr/lang" beside the program when installed,
// or beside the folder of the program in the build tree. The first place is named when
// neither holds them, so that the missing model is reported there.
std::expected<std::filesystem::path, std::string> shipped_model_folder();

} // namespace nox::ocr
