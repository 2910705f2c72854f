/*
 * Checks the content security policy built from the service addresses, the runtime configuration
 * script, and the two scheme handlers. The app tests go over every bundled file and require the
 * policy header on each answer. The asset tests build a temporary tree with two scope folders, a
 * private folder, and symlinks that point both out of the scope and across it. They then send
 * paths encoded the way the page does and compare the statuses.
 */
#include "lib/content_policy.hpp"
#include "lib/embedded_file.hpp"
#include "lib/scheme_response.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace nox {
namespace {

namespace fs = std::filesystem;

// Splits a policy on ';', drops leading spaces, and maps each directive's first word to the rest
// of it. For example, "default-src 'self'; object-src 'none'" gives the entries "default-src" ->
// "'self'" and "object-src" -> "'none'".
std::map<std::string, std::string> directives(const std::string& policy) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start < policy.size()) {
        auto end = policy.find(';', start);
        if (end == std::string::npos)
            end = policy.size();
        auto directive = policy.substr(start, end - start);
        directive.erase(0, directive.find_first_not_of(' '));
        const auto space = directive.find(' ');
        out[directive.substr(0, space)] = directive.substr(space + 1);
        start = end + 1;
    }
    return out;
}

TEST(ContentPolicy, HasEveryDirectiveWithTheServiceOrigins) {
    const auto policy = directives(content_security_policy(
        {"https://api.example.net/base", {"https://data.example.org", "https://img.example.org"}}));
    const std::map<std::string, std::string> expected = {
        {"default-src", "'self'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' asset: asset://localhost data: blob: https:"},
        {"connect-src", "'self' ipc: ipc://localhost asset: asset://localhost http://127.0.0.1:* "
                        "http://localhost:* "
                        "https://api.example.net wss://api.example.net https://data.example.org "
                        "https://img.example.org"},
        {"font-src", "'self' data:"},
        {"object-src", "'none'"},
        {"frame-src", "'none'"},
        {"base-uri", "'none'"},
        {"form-action", "'none'"},
    };
    EXPECT_EQ(policy, expected);
}

// A plain-http local service adds its origin to img-src and a ws origin to connect-src. The paths
// below it collapse into that one origin and are not listed again.
TEST(ContentPolicy, AdmitsALocalServiceForRequestsPicturesAndSockets) {
    const auto policy = directives(content_security_policy(
        {"http://127.0.0.1:8787",
         {"http://127.0.0.1:8787/community", "http://127.0.0.1:8787/community/images"}}));
    EXPECT_EQ(policy.at("img-src"),
              "'self' asset: asset://localhost data: blob: https: http://127.0.0.1:8787");
    EXPECT_EQ(policy.at("connect-src"),
              "'self' ipc: ipc://localhost asset: asset://localhost http://127.0.0.1:* "
              "http://localhost:* http://127.0.0.1:8787 ws://127.0.0.1:8787");
}

TEST(ContentPolicy, PagesLearnTheServiceAddressesAsData) {
    // The API address carries a quote and a U+2028 character. The expected script escapes the
    // quote inside a JSON object handed to Object.freeze and leaves U+2028 as it is.
    const auto script = runtime_config_script(
        {"http://127.0.0.1:1/x\"\u2028", {"https://d.test", "https://i.test"}}, "zh_CN.UTF-8");
    EXPECT_EQ(
        script,
        "window.__NOX_RUNTIME__ = Object.freeze({\"apiUrl\":\"http://127.0.0.1:1/x\\\"\u2028\","
        "\"gamedataUrl\":\"https://d.test\",\"gamedataImagesUrl\":\"https://i.test\","
        "\"systemLanguage\":\"zh_CN.UTF-8\"});");
}

TEST(AppScheme, EveryResponseCarriesThePolicy) {
    const std::string policy = "default-src 'self'";
    const auto files = interface_bundle_files();
    ASSERT_TRUE(std::ranges::any_of(files, [](auto& f) { return f.path == "/index.html"; }));
    ASSERT_TRUE(std::ranges::any_of(files, [](auto& f) { return f.path == "/overlay.html"; }));
    // Besides each bundled file, the root, a missing file and a URI with query and fragment are
    // tried. This way the root mapping, a 404 and query stripping are all checked for the header
    // too.
    std::vector<std::string> uris = {"app://localhost/", "app://localhost/missing.js",
                                     "app://localhost/index.html?x=1#y"};
    for (const auto& file : files)
        uris.push_back("app://localhost" + std::string(file.path));
    for (const auto& uri : uris) {
        const auto response = answer_app_request(uri, policy);
        const auto header = std::ranges::find(response.headers, "Content-Security-Policy",
                                              &std::pair<std::string, std::string>::first);
        ASSERT_NE(header, response.headers.end()) << uri;
        EXPECT_EQ(header->second, policy);
    }
    const auto index = answer_app_request("app://localhost/", policy);
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.content_type, "text/html");
    EXPECT_NE(index.body.find("<html"), std::string_view::npos);
    EXPECT_EQ(answer_app_request("app://localhost/missing.js", policy).status, 404);
}

class AssetScheme : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is named by process id and cleared first, so a leftover tree from an earlier
        // run cannot change the results.
        base_ = fs::temp_directory_path() / ("nox-asset-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "Screenshots");
        fs::create_directories(base_ / "cache" / "overlay");
        fs::create_directories(base_ / "private");
        std::ofstream(base_ / "Screenshots" / "shot 1.png") << "png";
        std::ofstream(base_ / "cache" / "overlay" / "inventory-current.png") << "png";
        std::ofstream(base_ / "private" / "secret.txt") << "secret";
        // escape.png links out of the scope to the secret. dir links a scope folder to the whole
        // private folder. inside.png links from one scope folder into the other.
        fs::create_symlink(base_ / "private" / "secret.txt", base_ / "Screenshots" / "escape.png");
        fs::create_symlink(base_ / "private", base_ / "cache" / "overlay" / "dir");
        fs::create_symlink(base_ / "cache" / "overlay" / "inventory-current.png",
                           base_ / "Screenshots" / "inside.png");
        scope_.roots = {base_ / "Screenshots", base_ / "cache" / "overlay"};
    }
    void TearDown() override { fs::remove_all(base_); }

    // What the page sends: the whole path as one encoded segment.
    static std::string encoded(const std::string& path) {
        std::string out = "asset://localhost/";
        for (const unsigned char c : path) {
            // Everything but letters, digits, '-', '_' and '.' is escaped, slashes included. So
            // "/a b" arrives as "/%2Fa%20b", which the handler decodes to "//a b" and then
            // collapses to "/a b".
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
                out.push_back(static_cast<char>(c));
            else
                out += fmt_hex(c);
        }
        return out;
    }
    static std::string fmt_hex(unsigned char c) {
        static constexpr char digits[] = "0123456789ABCDEF";
        // The high four bits pick the first digit and the low four the second: '/' is 0x2F, giving
        // "%2F".
        return {'%', digits[c >> 4], digits[c & 15]};
    }

    fs::path base_;
    AssetScope scope_;
};

TEST_F(AssetScheme, ServesFilesInsideTheTwoFolders) {
    for (const auto& file : {base_ / "Screenshots" / "shot 1.png",
                             base_ / "cache" / "overlay" / "inventory-current.png",
                             base_ / "Screenshots" / "inside.png"}) {
        const auto response = answer_asset_request(encoded(file.string()), scope_);
        EXPECT_EQ(response.status, 200) << file;
        EXPECT_EQ(response.content_type, "image/png");
        EXPECT_FALSE(response.file.empty());
    }
    // Plain (unencoded) paths work too.
    EXPECT_EQ(answer_asset_request(
                  "asset://localhost" + (base_ / "Screenshots" / "inside.png").string(), scope_)
                  .status,
              200);
}

TEST_F(AssetScheme, RefusesEverythingOutsideTheScope) {
    const auto screenshots = (base_ / "Screenshots").string();
    // Each case fails at a different step. A decoded ".." component, a path lexically outside the
    // roots, a symlink whose target leaves the scope, a decoded NUL and a malformed escape all
    // give 403. A missing file and a scope folder itself give 404.
    const struct {
        std::string uri;
        int status;
    } cases[] = {
        {encoded(screenshots + "/../private/secret.txt"), 403},
        {"asset://localhost" + screenshots + "/%2e%2e/private/secret.txt", 403},
        {"asset://localhost" + screenshots + "/%2E%2E%2Fprivate%2Fsecret.txt", 403},
        {encoded((base_ / "private" / "secret.txt").string()), 403},
        {encoded("/etc/passwd"), 403},
        {encoded(screenshots + "/escape.png"), 403},
        {encoded((base_ / "cache" / "overlay" / "dir" / "secret.txt").string()), 403},
        {"asset://localhost" + screenshots + "/shot%001.png", 403},
        {"asset://localhost" + screenshots + "/bad%zzescape", 403},
        {encoded(screenshots + "/missing.png"), 404},
        {encoded(screenshots), 404},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer_asset_request(c.uri, scope_).status, c.status) << c.uri;
}

} // namespace
} // namespace nox
