/*
 * Checks the session functions against a private Secret Service that the test starts itself. Built
 * without a keyring, one test runs with the service absent and expects a signed-out read and a
 * failing store and delete. Otherwise a fixture starts one running service for the whole suite and
 * clears the session before each test. The cases cover the length bounds, replacement, deletion
 * and leaving other secrets alone.
 */
#include "auth/session.hpp"
#include "platform/linux/test_secret_service.hpp"
#include "platform/secret_store.hpp"

#include <gtest/gtest.h>

namespace nox::auth {
namespace {

// Holds the same values session.cpp uses, so the tests can reach the raw secret behind the session
// functions.
constexpr platform::SecretAddress session_address{"com.nox.raidmate", "web-account-session"};

#ifdef NOX_WITHOUT_KEYRING

// A desktop where no Secret Service runs: signed out, and storing says why it cannot.
TEST(SessionWithoutSecretService, ReadsAsSignedOutAndRefusesToStoreWithAClearText) {
    testing::PrivateSecretService bus(testing::PrivateSecretService::Keyring::absent);
    EXPECT_EQ(read_session(), std::nullopt);
    auto stored = store_session(std::string(64, 't'));
    ASSERT_FALSE(stored);
    EXPECT_TRUE(stored.error().starts_with("No secret store is running on this desktop"))
        << stored.error();
    EXPECT_FALSE(delete_session());
}

#else

class Session : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        service_ = std::make_unique<testing::PrivateSecretService>(
            testing::PrivateSecretService::Keyring::running);
    }
    static void TearDownTestSuite() { service_.reset(); }
    // Each test starts signed out; delete_session succeeds when nothing is stored, so this also
    // holds for the first test.
    void SetUp() override { ASSERT_TRUE(delete_session()); }

    static inline std::unique_ptr<testing::PrivateSecretService> service_;
};

TEST_F(Session, KeepsATokenOfEveryValidLengthInTheSecretService) {
    // Covers both bounds. 'a' + length % 26 varies the letter with the length (33 gives 'h'), and
    // the lengths differ too, so a token left from the previous round cannot match.
    for (std::size_t length : {32u, 33u, 200u, 511u, 512u}) {
        const std::string token(length, 'a' + length % 26);
        ASSERT_TRUE(store_session(token)) << length;
        EXPECT_EQ(read_session(), token) << length;
        // The one secret the desktop's keyring shows under the two names.
        EXPECT_EQ(platform::read_secret(session_address).value(), token);
    }
}

TEST_F(Session, RefusesATokenOfInvalidLengthAndKeepsTheEarlierOne) {
    const std::string earlier(40, 'e');
    ASSERT_TRUE(store_session(earlier));
    // Tries one byte either side of each bound, plus the empty token and a far-too-long one; each
    // refusal must leave the earlier token readable.
    for (std::size_t length : {0u, 1u, 31u, 513u, 4096u}) {
        auto stored = store_session(std::string(length, 'x'));
        ASSERT_FALSE(stored) << length;
        EXPECT_EQ(stored.error(), "session token length is invalid");
        EXPECT_EQ(read_session(), earlier) << length;
    }
}

TEST_F(Session, AStoredValueOfInvalidLengthReadsAsSignedOut) {
    for (std::size_t length : {31u, 513u}) {
        // Writes straight into the store, past store_session's check, to show that read_session
        // applies the length rule itself.
        ASSERT_TRUE(platform::write_secret(session_address, "test", std::string(length, 'y')));
        EXPECT_EQ(read_session(), std::nullopt) << length;
    }
}

TEST_F(Session, ANewTokenReplacesTheOldOne) {
    ASSERT_TRUE(store_session(std::string(32, 'o')));
    ASSERT_TRUE(store_session(std::string(48, 'n')));
    EXPECT_EQ(read_session(), std::string(48, 'n'));
}

TEST_F(Session, DeletingSignsOutAndSucceedsWhenAlreadyGone) {
    ASSERT_TRUE(store_session(std::string(64, 'd')));
    ASSERT_TRUE(delete_session());
    EXPECT_EQ(read_session(), std::nullopt);
    EXPECT_EQ(platform::read_secret(session_address).value(), std::nullopt);
    EXPECT_TRUE(delete_session());
}

TEST_F(Session, OtherSecretsOfTheUserAreLeftAlone) {
    constexpr platform::SecretAddress other{"com.nox.raidmate", "someone-else"};
    ASSERT_TRUE(platform::write_secret(other, "test", "kept"));
    ASSERT_TRUE(store_session(std::string(64, 's')));
    ASSERT_TRUE(delete_session());
    EXPECT_EQ(platform::read_secret(other).value(), "kept");
}

#endif

} // namespace
} // namespace nox::auth
