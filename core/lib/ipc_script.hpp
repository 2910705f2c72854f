#pragma once

#include <string_view>

namespace nox {

// Injected at document start into every app page: the page's end of the command channel.
// `invoke` posts {cmd, args} as JSON text to the "nox" message handler and settles with the
// core's {ok, value | error} answer; events arrive through `__deliver` with the payload as
// JSON text, so nothing from a payload is ever spliced into script source.
inline constexpr std::string_view ipc_script = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nox;
  if (!handler || window.__NOX_IPC__) return;
  const listeners = new Map();
  let nextId = 1;
  const invoke = (cmd, args) =>
    handler.postMessage(JSON.stringify({ cmd: String(cmd), args: args == null ? {} : args }))
      .then((text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      });
  const listen = (event, callback) => {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, callback);
    return Promise.resolve(() => {
      const forEvent = listeners.get(event);
      if (forEvent) forEvent.delete(id);
    });
  };
  const emit = (event, payload) =>
    invoke('plugin:event|emit', { event, payload: payload === undefined ? null : payload })
      .then(() => undefined);
  const deliver = (event, payloadText) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    const payload = JSON.parse(payloadText);
    for (const callback of [...forEvent.values()]) {
      try {
        callback({ event, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  };
  Object.defineProperty(window, '__NOX_IPC__', {
    value: Object.freeze({ invoke, listen, emit, __deliver: deliver }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";

} // namespace nox
