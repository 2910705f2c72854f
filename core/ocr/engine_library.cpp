#include "ocr/engine_module.hpp"
#include "platform/process_memory.hpp"

#include <dlfcn.h>

namespace nox::ocr {

namespace {

std::expected<const EngineModule*, std::string> load_engine_module() {
    // Installed, the library sits beside the program; tests and benchmarks find the build's
    // copy through their library search path.
    void* library = nullptr;
    if (const auto folder = platform::program_folder())
        library = ::dlopen((*folder / engine_module_file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = ::dlopen(engine_module_file, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::unexpected(std::string("ocr engine cannot be loaded: ") + ::dlerror());
    // The library stays loaded for the life of the process: its code may run on any thread.
    using Entry = const EngineModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(library, engine_module_entry));
    if (!entry)
        return std::unexpected(std::string("ocr engine library has no ") + engine_module_entry);
    return entry();
}

} // namespace

std::expected<const EngineModule*, std::string> engine_module() {
    static const auto loaded = load_engine_module();
    return loaded;
}

} // namespace nox::ocr
