#pragma once

#include "support/test_folder.hpp"

#include <sys/types.h>

namespace nox::testing {

// A private D-Bus session bus for this test process, optionally with GNOME Keyring's daemon
// serving the Secret Service on it with an unlocked login keyring in a temporary folder.
// The bus address is put into this process's environment, so it must be made before the
// first D-Bus call of the process.
class PrivateSecretService {
  public:
    enum class Keyring { running, absent };
    explicit PrivateSecretService(Keyring keyring);
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  private:
    TempFolder folder_;
    pid_t bus_pid_ = -1;
    pid_t keyring_pid_ = -1;
};

} // namespace nox::testing
