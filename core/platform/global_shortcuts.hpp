#pragma once

#include "platform/shortcut.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace nox::platform {

// System-wide shortcuts that reach the application while another program has the keyboard.
// A handler runs on the main loop once per key-down: holding the key does not repeat it, and
// releasing it does nothing. Main thread only.
class GlobalShortcuts {
  public:
    using Handler = std::function<void()>;

    GlobalShortcuts();
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Takes the shortcut for this application; fails when the system refuses it (for example
    // when another program holds it) or the key is not on the keyboard.
    std::expected<void, std::string> add(const Shortcut& shortcut, Handler handler);

    // Gives back every shortcut this application holds.
    void remove_all();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace nox::platform
