/*
 * Reports a failed fuzz check on standard error, then aborts the run.
 */
#include "fuzz_input.hpp"

#include <cstdlib>
#include <iostream>

namespace nox::fuzz {

void fail(std::string_view what) {
    std::cerr << "fuzz check failed: " << what << std::endl;
    std::abort();
}

} // namespace nox::fuzz
