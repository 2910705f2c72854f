#include "platform/process_memory.hpp"

#include <gtest/gtest.h>

namespace nox::platform {
namespace {

TEST(ProcessMemory, PromptReleaseTunablesKeepWhatIsGiven) {
    const struct {
        std::string_view given;
        std::string_view expected;
    } cases[] = {
        {"", "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072:"
                                     "glibc.malloc.trim_threshold=131072"},
        // A player's own threshold wins, and a restart adds nothing twice.
        {"glibc.malloc.trim_threshold=0",
         "glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=131072"},
        {"glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072",
         "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072"},
        // A longer name that begins the same is another setting.
        {"glibc.malloc.mmap_threshold_x=1",
         "glibc.malloc.mmap_threshold_x=1:glibc.malloc.mmap_threshold=131072:"
         "glibc.malloc.trim_threshold=131072"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(with_prompt_release_tunables(given), expected) << given;
}

} // namespace
} // namespace nox::platform
