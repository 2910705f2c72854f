#include "ocr/engine_module.hpp"
#include "platform/program_library.hpp"

namespace nox::ocr {

namespace {

std::expected<const EngineModule*, std::string> load_engine_module() {
    const auto entry = platform::program_library_entry(engine_module_file, engine_module_entry);
    if (!entry)
        return std::unexpected("ocr engine: " + entry.error());
    return reinterpret_cast<const EngineModule* (*)()>(*entry)();
}

} // namespace

std::expected<const EngineModule*, std::string> engine_module() {
    static const auto loaded = load_engine_module();
    return loaded;
}

} // namespace nox::ocr
