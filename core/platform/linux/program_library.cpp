/*
 * Loads a shared library, trying the program's own folder first and then the dynamic loader's
 * usual search by bare name, and returns the address of the named entry. When both loads fail, the
 * error carries dlerror's text for the last attempt.
 */
#include "platform/program_library.hpp"

#include "platform/process_memory.hpp"

#include <dlfcn.h>

namespace nox::platform {

std::expected<void*, std::string> program_library_entry(const char* file, const char* entry) {
    void* library = nullptr;
    if (const auto folder = program_folder())
        library = ::dlopen((*folder / file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::unexpected(std::string(file) + " cannot be loaded: " + ::dlerror());
    void* address = ::dlsym(library, entry);
    if (!address)
        return std::unexpected(std::string(file) + " has no " + entry);
    return address;
}

} // namespace nox::platform
