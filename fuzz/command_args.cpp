// Decoding a command's arguments from the JSON object a page sends: every argument type of
// the channel reads the same key, so one input reaches all decoders.
#include "lib/command_args.hpp"

#include "fuzz_input.hpp"
#include "support/json_reader.hpp"

namespace {

template <class T> void decode(const nox::json::object& args) {
    const auto read = nox::ArgReader<T>::read("fuzz_command", args, "v");
    if (!read && read.error().rfind("invalid args `v` for command `fuzz_command`: ", 0) != 0)
        nox::fuzz::fail("an argument error outside the channel's frame");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boost::system::error_code error;
    const auto value = nox::read_json(nox::fuzz::as_text(data, size), error);
    if (error || !value.is_object())
        return 0;
    const auto& args = value.get_object();
    decode<std::string>(args);
    decode<bool>(args);
    decode<std::uint64_t>(args);
    decode<std::uint32_t>(args);
    decode<nox::UnsignedSize>(args);
    decode<std::int64_t>(args);
    decode<double>(args);
    decode<nox::json::object>(args);
    decode<nox::json::array>(args);
    decode<std::optional<std::string>>(args);
    decode<std::vector<std::string>>(args);
    decode<std::map<std::string, std::string>>(args);
    decode<std::map<std::string, std::vector<double>>>(args);
    return 0;
}
