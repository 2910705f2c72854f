/*
 * Reads string values from a Wine prefix's text registry file, system.reg, and maps Windows drive
 * paths into that prefix. RegistryText keeps the file's text and, when built, indexes each key
 * header by its lowercased name, recording the offset of the line after the header.
 * find_string_value scans from that offset to the next header for a value line whose name matches
 * regardless of ASCII case. It parses the data into a RawValue and decodes it to UTF-8.
 * read_machine_registry_string goes through one RegistryCache for the whole process, which rereads
 * the file only when its stat stamp changes.
 */
#include "platform/linux/wine_registry.hpp"

#include "platform/registry.hpp"
#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace nox::platform {

namespace wine {

namespace {

// Value type numbers as they appear in the str(N) and hex(N) forms; plain quoted data is taken as
// reg_sz and plain hex: as reg_binary.
constexpr std::uint32_t reg_sz = 1, reg_expand_sz = 2, reg_binary = 3, reg_dword = 4,
                        reg_multi_sz = 7;

// Parsed data before decoding: quoted forms fill units, hex forms fill bytes and set from_hex, and
// dword data leaves both empty.
struct RawValue {
    std::uint32_t type = 0;
    std::u16string units; // string forms
    std::string bytes;    // hex forms
    bool from_hex = false;
};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// Code points at or above 0x10000 become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
// 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
void append_code_point(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// One raw character of the file: UTF-8 where it is well formed, else the byte as Latin-1.
char32_t next_raw_char(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone. A continuation byte or any invalid sequence is
    // taken as a single Latin-1 byte, so a lone 0xE9 yields U+00E9.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > 1 && i + length <= text.size() && is_valid_utf8(text.substr(i, length))) {
        // The mask keeps the lead byte's payload bits: 0x7F>>2 = 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        char32_t cp = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        return cp;
    }
    ++i;
    return lead;
}

// Reads a quoted or bracketed name with Wine's escapes (C escapes, \xHHHH, octal) up to the
// unescaped `end`; `i` is left after it.
std::optional<std::u16string> parse_escaped(std::string_view text, std::size_t& i, char end) {
    std::u16string out;
    while (i < text.size()) {
        const char c = text[i];
        if (c == end) {
            ++i;
            return out;
        }
        if (c != '\\') {
            append_code_point(out, next_raw_char(text, i));
            continue;
        }
        // A backslash at the very end of the text fails the whole name.
        if (++i >= text.size())
            return std::nullopt;
        const char e = text[i++];
        switch (e) {
        case 'a':
            out += u'\a';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'e':
            out += u'\x1b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'v':
            out += u'\v';
            break;
        // Up to four hex digits make one UTF-16 unit, so \x41 gives 'A'. A \x followed by no hex
        // digit yields a literal x.
        case 'x': {
            char16_t unit = 0;
            int digits = 0;
            for (; digits < 4 && i < text.size() && hex_digit(text[i]) >= 0; ++digits, ++i)
                unit = static_cast<char16_t>(unit * 16 + hex_digit(text[i]));
            if (digits == 0)
                out += u'x';
            else
                out += unit;
            break;
        }
        default:
            // Takes at most three octal digits, counting this one, so \101 gives 'A'. \777 is kept
            // as the single unit 0x1FF.
            if (e >= '0' && e <= '7') {
                char16_t unit = static_cast<char16_t>(e - '0');
                for (int digits = 1;
                     digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                     ++digits, ++i)
                    unit = static_cast<char16_t>(unit * 8 + (text[i] - '0'));
                out += unit;
            } else {
                out += static_cast<char16_t>(static_cast<unsigned char>(e));
            }
        }
    }
    // Running out of text before `end` is a failure, so an unterminated name is rejected.
    return std::nullopt;
}

// "aa,bb,\" continued on the next lines up to a line without the trailing backslash.
std::optional<std::string> parse_hex_bytes(std::string_view text, std::size_t& i) {
    std::string bytes;
    while (i < text.size()) {
        const char c = text[i];
        // The newline is not consumed; data without a trailing backslash ends here.
        if (c == '\n')
            return bytes;
        if (c == '\\') { // continuation: skip to the next line's first non-blank
            i = text.find('\n', i);
            if (i == std::string_view::npos)
                return bytes;
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            continue;
        }
        // Separators are skipped, so both "aa,bb" and "aa bb" give two bytes.
        if (c == ',' || c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Each byte needs two hex digits; a lone digit or any other character fails the whole
        // value.
        if (i + 1 >= text.size() || hex_digit(c) < 0 || hex_digit(text[i + 1]) < 0)
            return std::nullopt;
        bytes += static_cast<char>(hex_digit(c) * 16 + hex_digit(text[i + 1]));
        i += 2;
    }
    return bytes;
}

// For "hex(7):" this yields 7 and leaves `i` after the colon.
std::optional<std::uint32_t> parse_type_number(std::string_view text, std::size_t& i) {
    // "(N):" after "str" or "hex"; N is hexadecimal.
    if (i >= text.size() || text[i] != '(')
        return std::nullopt;
    std::uint32_t type = 0;
    std::size_t digits = 0;
    for (++i; i < text.size() && hex_digit(text[i]) >= 0; ++i, ++digits)
        type = type * 16 + static_cast<std::uint32_t>(hex_digit(text[i]));
    // An empty number, or anything other than "):" after the digits, fails.
    if (digits == 0 || text.substr(i, 2) != "):")
        return std::nullopt;
    i += 2;
    return type;
}

// The data after "=" of a value line.
std::optional<RawValue> parse_data(std::string_view text, std::size_t i) {
    RawValue value;
    // The forms are tested in this order. "hex:" must come before "hex", because parse_type_number
    // would reject the colon of plain binary data.
    if (text.substr(i, 1) == "\"") {
        ++i;
        value.type = reg_sz;
    } else if (text.substr(i, 3) == "str") {
        i += 3;
        auto type = parse_type_number(text, i);
        if (!type || text.substr(i, 1) != "\"")
            return std::nullopt;
        ++i;
        value.type = *type;
    } else if (text.substr(i, 4) == "hex:") {
        i += 4;
        value.type = reg_binary;
        value.from_hex = true;
    } else if (text.substr(i, 3) == "hex") {
        i += 3;
        auto type = parse_type_number(text, i);
        if (!type)
            return std::nullopt;
        value.type = *type;
        value.from_hex = true;
    } else if (text.substr(i, 6) == "dword:") {
        value.type = reg_dword;
        return value;
    } else {
        return std::nullopt;
    }
    if (value.from_hex) {
        auto bytes = parse_hex_bytes(text, i);
        if (!bytes)
            return std::nullopt;
        value.bytes = std::move(*bytes);
        return value;
    }
    auto units = parse_escaped(text, i, '"');
    if (!units)
        return std::nullopt;
    value.units = std::move(*units);
    return value;
}

// Only string types are decoded. For hex forms, byte pairs are read as little-endian UTF-16 units
// and appended, so 41 00 42 00 00 00 gives "AB" once trailing nulls are dropped. An odd last byte
// is ignored.
std::expected<std::string, std::string> decode(RawValue value) {
    if (value.type != reg_sz && value.type != reg_expand_sz && value.type != reg_multi_sz)
        return std::unexpected("registry value is not a string");
    std::u16string units = std::move(value.units);
    if (value.from_hex) {
        for (std::size_t k = 0; k + 1 < value.bytes.size(); k += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(value.bytes[k]) |
                                           static_cast<unsigned char>(value.bytes[k + 1]) << 8);
    }
    // Trailing nulls go first, so a multi-string's closing nulls leave no trailing separator.
    // Inner nulls then become newlines: "a\0b\0\0" turns into "a\nb".
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    if (value.type == reg_multi_sz)
        for (auto& unit : units)
            if (unit == u'\0')
                unit = u'\n';
    return utf16_to_utf8(units);
}

// The line that starts at `start`, without its newline; the last line runs to the end of the text.
std::string_view line_at(std::string_view text, std::size_t start) {
    const auto end = text.find('\n', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace

std::expected<std::filesystem::path, std::string> prefix() {
    // WINEPREFIX is used only when it is absolute; otherwise the prefix is ~/.wine, which needs
    // HOME to be absolute.
    if (const char* value = std::getenv("WINEPREFIX"); value && *value == '/')
        return std::filesystem::path(value);
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return std::unexpected("HOME is not set to an absolute path");
    return std::filesystem::path(home) / ".wine";
}

RegistryText::RegistryText(std::string text) : text_(std::move(text)) {
    const std::string_view text_view = text_;
    for (std::size_t start = 0; start < text_view.size();) {
        const std::string_view line = line_at(text_view, start);
        // The name's parse starts just after the '['.
        std::size_t i = start + 1;
        // `start` now points at the next line, the first line of this key's values.
        start += line.size() + 1;
        if (!line.starts_with('['))
            continue;
        // The text is cut at this line's newline, so a header without ']' fails instead of reading
        // into later lines, and it is not indexed.
        if (const auto name = parse_escaped(text_view.substr(0, start - 1), i, ']'))
            keys_.emplace(ascii_lower(utf16_to_utf8(*name)), start);
    }
}

std::expected<std::string, std::string>
RegistryText::find_string_value(std::string_view key, std::string_view value) const {
    const std::string_view text = text_;
    // Keys were indexed lowercased, so the lookup lowercases too and matches regardless of ASCII
    // case.
    const auto block = keys_.find(ascii_lower(key));
    if (block == keys_.end())
        return std::unexpected("registry value not found");
    // The scan covers only the key's block and stops at the next header. Only lines starting with
    // a quote are value lines, so lines like @= or comments never match.
    for (std::size_t start = block->second; start < text.size();) {
        const std::string_view line = line_at(text, start);
        std::size_t i = start + 1;
        start += line.size() + 1;
        if (line.starts_with('['))
            break;
        if (!line.starts_with('"'))
            continue;
        // The value name is parsed within its own line and must be followed directly by '='.
        const auto name = parse_escaped(text.substr(0, start - 1), i, '"');
        if (!name || text.substr(i, 1) != "=" ||
            !equal_ignoring_ascii_case(utf16_to_utf8(*name), value))
            continue;
        // Hex data may continue over several lines, so it is parsed from the whole text.
        auto data = parse_data(text, i + 1);
        if (!data)
            return std::unexpected("registry value cannot be read");
        return decode(std::move(*data));
    }
    return std::unexpected("registry value not found");
}

std::expected<std::filesystem::path, std::string> map_path(const std::filesystem::path& prefix,
                                                           std::string_view windows_path) {
    if (windows_path.starts_with("\\\\?\\"))
        windows_path.remove_prefix(4);
    const bool drive = windows_path.size() >= 2 && windows_path[1] == ':' &&
                       ascii_lower(windows_path[0]) >= 'a' && ascii_lower(windows_path[0]) <= 'z';
    // Paths containing a NUL are rejected.
    if (!drive || windows_path.find('\0') != std::string_view::npos)
        return std::unexpected("not an absolute Windows path");
    std::filesystem::path out =
        prefix / "dosdevices" / std::string{ascii_lower(windows_path[0]), ':'};
    std::string rest(windows_path.substr(2));
    for (auto& c : rest)
        if (c == '\\')
            c = '/';
    // Leading separators are stripped because operator/ with a path starting with '/' would
    // replace the whole drive path.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    return rest.empty() ? out : out / rest;
}

} // namespace wine

namespace {

// A real prefix's system.reg is a few MB; the limit leaves room for large ones.
constexpr std::size_t max_registry_file_bytes = 64 * 1024 * 1024;

// What tells one state of a file from the next: Wine saves the registry by writing a new
// file over the old one, which changes at least one of these.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The modification time is kept in nanoseconds, so two saves within one second still differ.
std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size,
                     std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// The registry file, read and indexed again only when it changes: the log watcher looks its
// values up on every poll, and a real file takes tens of milliseconds to go through.
class RegistryCache {
  public:
    // The file's text, or nothing when it cannot be read.
    std::shared_ptr<const wine::RegistryText> text(const std::filesystem::path& file) {
        // Taken before reading, so a change during the read is noticed on the next call.
        const auto stamp = stamp_of(file);
        // The lock covers both the compare and the reread, so concurrent callers read the file
        // once per change.
        std::lock_guard lock(mutex_);
        // A file that cannot be stat'ed gives nothing and leaves the cached state untouched.
        if (!stamp)
            return nullptr;
        if (file != file_ || stamp != stamp_) {
            // When the read fails, null is cached with the new stamp, so the read is not retried
            // until the file changes again.
            auto content = read_whole_file(file, max_registry_file_bytes);
            text_ =
                content ? std::make_shared<const wine::RegistryText>(std::move(*content)) : nullptr;
            file_ = file;
            stamp_ = stamp;
        }
        // Each caller's shared pointer keeps its text alive even after a later call replaces
        // text_.
        return text_;
    }

  private:
    std::mutex mutex_;
    std::filesystem::path file_;
    std::optional<FileStamp> stamp_;
    std::shared_ptr<const wine::RegistryText> text_;
};

} // namespace

std::expected<std::string, std::string> read_machine_registry_string(std::string_view key,
                                                                     std::string_view value) {
    const auto root = wine::prefix();
    if (!root)
        return std::unexpected(root.error());
    // One cache for the whole process, built on the first call; its mutex serializes lookups from
    // different threads.
    static RegistryCache cache;
    // A changed WINEPREFIX names a different file, which the cache also treats as a change.
    const auto text = cache.text(*root / "system.reg");
    if (!text)
        return std::unexpected("registry cannot be read");
    return text->find_string_value(key, value);
}

std::expected<std::filesystem::path, std::string> path_from_windows(std::string_view windows_path) {
    const auto root = wine::prefix();
    if (!root)
        return std::unexpected(root.error());
    return wine::map_path(*root, windows_path);
}

} // namespace nox::platform
