#include "support/utf8.hpp"

namespace nox {

std::string_view utf8_prefix(std::string_view text, std::size_t max_scalars) {
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (continuation)
            continue;
        if (scalars == max_scalars)
            return text.substr(0, i);
        ++scalars;
    }
    return text;
}

} // namespace nox
