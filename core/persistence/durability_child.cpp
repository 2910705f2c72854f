// The child of the durability test: opens the database given as first argument and imports
// the stores of generation N, N+1, ... (N the second argument) until it is killed, printing
// each generation on its own line once its import has committed.
#include "persistence/durability_values.hpp"
#include "persistence/key_value.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace nox::persistence;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE FIRST-GENERATION\n", argv[0]);
        return 2;
    }
    auto database = Database::open(argv[1]);
    if (!database) {
        std::fprintf(stderr, "open: %s\n", database.error().c_str());
        return 1;
    }
    for (long generation = std::atol(argv[2]);; ++generation) {
        const auto records = durability::records_for(generation);
        if (auto imported = storage_import(**database, records); !imported) {
            std::fprintf(stderr, "import: %s\n", imported.error().c_str());
            return 1;
        }
        const auto line = fmt::format("{}\n", generation);
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0)
            return 1;
    }
}
