// The store's value rules and the raid journal's tables, through the storage command's own
// path on a real database. Input: a selector byte for the key, then the value's text.
#include "fuzz_input.hpp"
#include "persistence/key_value.hpp"

#include <filesystem>
#include <unistd.h>

namespace {

using namespace nox::persistence;

Database& database() {
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("nox-fuzz-storage-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }();
    static const auto opened = Database::open(folder / database_file_name);
    if (!opened)
        nox::fuzz::fail("cannot open the database: " + opened.error());
    return **opened;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::string_view keys[] = {
        journal_key,          "nox-loot-v1",           "nox-routes-v1", "nox-knowledge-v1",
        "nox-preferences-v1", "nox-quest-graph-v3:ru", "not-a-store"};
    if (size == 0)
        return 0;
    const auto key = keys[data[0] % std::size(keys)];
    const auto value = nox::fuzz::as_text(data + 1, size - 1);
    if (!storage_set(database(), key, value))
        return 0;
    // Values are kept verbatim.
    const auto stored = storage_get(database(), key);
    if (!stored || *stored != value)
        nox::fuzz::fail("a stored value that does not read back verbatim");
    return 0;
}
