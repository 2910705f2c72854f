#pragma once

#include <boost/json/value.hpp>
#include <string>

namespace nox {

// How features reach the pages: an event to every window, or to the window with a label.
// Safe to call from any thread; delivery happens on the main loop.
class EventEmitter {
  public:
    virtual ~EventEmitter() = default;
    virtual void emit_all(std::string name, const boost::json::value& payload) = 0;
    virtual void emit_to(std::string label, std::string name,
                         const boost::json::value& payload) = 0;
};

} // namespace nox
