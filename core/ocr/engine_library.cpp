/*
 * Loads the engine library's table once; every later call returns that first result, a failure
 * included.
 */
#include "ocr/engine_module.hpp"
#include "platform/program_library.hpp"

namespace nox::ocr {

std::expected<const EngineModule*, std::string> engine_module() {
    static const auto loaded =
        platform::program_library_table<EngineModule>(engine_module_file, engine_module_entry);
    return loaded;
}

} // namespace nox::ocr
