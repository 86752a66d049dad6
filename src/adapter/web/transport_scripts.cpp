// The document-start scripts of the command transport; see transport_scripts.h.
#include "adapter/web/transport_scripts.h"

#include "core/service/command_message.h"

namespace brisquel::adapter {
namespace {

// Everything the page-world script uses is taken at definition time, before
// any page script runs, so a page cannot wrap it later to read or reroute
// the calls of the client's own scripts.
constexpr const char* kPageWorld = R"JS((() => {
  'use strict';
  if (window !== window.top || Object.prototype.hasOwnProperty.call(window, '__brisquel')) return;
  const doc = document;
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const CustomEventType = CustomEvent;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseType = Promise;
  const freeze = Object.freeze;
  const create = Object.create;
  const defineProperty = Object.defineProperty;
  const isSafeInteger = Number.isSafeInteger;
  const limit = @LIMIT@;
  const pending = create(null);
  const unsent = create(null);
  let firstUnsent = 1;
  let nextId = 1;
  let ready = false;

  const fire = (type, detail) => {
    const init = create(null);
    init.detail = detail;
    apply(dispatch, doc, [new CustomEventType(type, init)]);
  };
  const flush = () => {
    for (; firstUnsent < nextId; firstUnsent++) {
      if (firstUnsent in unsent) {
        const text = unsent[firstUnsent];
        delete unsent[firstUnsent];
        fire('__brisquel-request', text);
      }
    }
  };
  apply(listen, doc, ['__brisquel-ready', () => {
    ready = true;
    flush();
  }, true]);
  apply(listen, doc, ['__brisquel-answer', (event) => {
    const text = apply(detailOf, event, []);
    if (typeof text !== 'string') return;
    let answer;
    try { answer = parse(text); } catch (e) { return; }
    if (answer === null || typeof answer !== 'object' || !isSafeInteger(answer.id)) return;
    const entry = pending[answer.id];
    if (entry === undefined) return;
    delete pending[answer.id];
    if (answer.ok === true) {
      entry.resolve(answer.value);
    } else {
      entry.reject(typeof answer.error === 'string' ? answer.error : 'the command failed');
    }
  }, true]);

  const invoke = (command, args) => new PromiseType((resolve, reject) => {
    if (typeof command !== 'string') {
      reject('the command name must be a text');
      return;
    }
    const id = nextId++;
    let text;
    try {
      const request = create(null);
      request.id = id;
      request.command = command;
      request.args = args;
      text = stringify(request);
    } catch (e) {
      reject('the command arguments cannot be sent');
      return;
    }
    if (typeof text !== 'string' || text.length > limit) {
      reject('the command call is too large');
      return;
    }
    const entry = create(null);
    entry.resolve = resolve;
    entry.reject = reject;
    pending[id] = entry;
    if (ready) {
      fire('__brisquel-request', text);
    } else {
      unsent[id] = text;
    }
  });

  const descriptor = create(null);
  descriptor.value = freeze({ invoke: freeze(invoke) });
  defineProperty(window, '__brisquel', descriptor);
  fire('__brisquel-hello', '');
})();
)JS";

// Runs in the private world, which no page script shares; what it reads from
// the page is only the detail text, checked before use.
constexpr const char* kPrivateWorld = R"JS((() => {
  'use strict';
  if (window !== window.top) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.@HANDLER@;
  if (!handler) return;
  const limit = @LIMIT@;

  const deliver = (text) =>
    document.dispatchEvent(new CustomEvent('__brisquel-answer', { detail: text }));
  // The client answers with the whole answer text, which goes to the page
  // as it is; only a call the client could not take is answered from here,
  // and only if its id can be read.
  const refuse = (request, error) => {
    let id;
    try { id = JSON.parse(request).id; } catch (e) { return; }
    if (!Number.isSafeInteger(id)) return;
    const reason = typeof error === 'string' ? error
        : (error && typeof error.message === 'string') ? error.message : 'the command failed';
    deliver(JSON.stringify({ id, ok: false, error: reason }));
  };

  document.addEventListener('__brisquel-request', (event) => {
    const text = event.detail;
    if (typeof text !== 'string' || text.length > limit) return;
    let posted;
    try {
      // A serialized address holds no line break, so the page's text after
      // the first one cannot pose as the address.
      posted = handler.postMessage(location.href + '\n' + text);
    } catch (e) {
      refuse(text, e);
      return;
    }
    Promise.resolve(posted).then((answer) => {
      if (typeof answer === 'string') deliver(answer);
    }, (error) => refuse(text, error));
  }, true);

  const announce = () => document.dispatchEvent(new CustomEvent('__brisquel-ready', { detail: '' }));
  document.addEventListener('__brisquel-hello', announce, true);
  announce();
})();
)JS";

// Replaces each occurrence of the slot in a script template, working on its own copy, so the
// constant templates stay as they are. The value goes in raw, without quoting or escaping, so it
// has to be valid JavaScript where the slot stands. The slot must not be empty: an empty one
// matches at every position and the loop would not end. A slot that does not occur leaves the text
// unchanged, and nothing reports it.
std::string fill_slot(std::string text, const std::string& slot, const std::string& value) {
  // The search resumes behind the inserted value, so a value that contained the slot's own text
  // would not be expanded again and again.
  for (std::size_t at = text.find(slot); at != std::string::npos;
       at = text.find(slot, at + value.size())) {
    // In "const limit = @LIMIT@;" the slot is found at 14; with the value "500" its 7 characters
    // become 3, and the search goes on at 17, the semicolon.
    text.replace(at, slot.size(), value);
  }
  return text;
}

}  // namespace

// Calls made before the private world is ready wait in `unsent` and go out in id order. A refused
// call uses up its id too, so the flush skips gaps: with calls 1 and 3 waiting and 2 too large, it
// sends 1 and 3 and stops at 4.
std::string page_world_transport_script() {
  // The script compares this with a string's length, which counts UTF-16 units, not bytes. For a
  // maximum of 1000 the limit is 500: a request of 500 units passes, and one of 501 rejects its
  // promise.
  return fill_slot(kPageWorld, "@LIMIT@", std::to_string(kMaxCommandMessageBytes / 2));
}

// The two scripts may start in either order. If this one is first, its "ready" goes unheard and
// the page script's "hello" makes it announce again; if it is second, its own announcement
// releases the waiting calls. Without the handler in its world it returns before announcing, and
// the calls stay queued.
std::string private_world_transport_script() {
  // The limit has to match the page script's: this side drops a longer request without an answer,
  // which would leave the page's promise pending. It covers the request text alone, since the
  // address and line break are added after the check. The handler name lands in a property access,
  // so it must be a plain identifier and the name the handler is registered under.
  return fill_slot(fill_slot(kPrivateWorld, "@LIMIT@", std::to_string(kMaxCommandMessageBytes / 2)),
                   "@HANDLER@", kTransportHandlerName);
}

}  // namespace brisquel::adapter
