// The exact JSON reader behind every stored value and command argument.
#include "support/json_reader.hpp"

#include "fuzz_input.hpp"

#include <cmath>

namespace {

// An infinity has no JSON text, so the reader must refuse numbers beyond the double range.
bool holds_infinity(const boost::json::value& value) {
    if (value.is_double())
        return !std::isfinite(value.get_double());
    if (const auto* array = value.if_array()) {
        for (const auto& element : *array)
            if (holds_infinity(element))
                return true;
    } else if (const auto* object = value.if_object()) {
        for (const auto& member : *object)
            if (holds_infinity(member.value()))
                return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boost::system::error_code error;
    const auto value = nox::read_json(nox::fuzz::as_text(data, size), error);
    if (error) {
        (void)nox::json_error_text(error);
        return 0;
    }
    if (holds_infinity(value))
        nox::fuzz::fail("a number beyond the double range read as an infinity");
    // What the reader accepts, written back, reads as the same value.
    boost::system::error_code again_error;
    const auto again = nox::read_json(boost::json::serialize(value), again_error);
    if (again_error || again != value)
        nox::fuzz::fail("a value that does not read back the same after writing");
    return 0;
}
