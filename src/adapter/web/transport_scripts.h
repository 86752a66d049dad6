// The page side of the command transport. At the start of every top-level
// document, one script runs in each of these worlds:
//
// - In the page's own world, `window.__brisquel.invoke(command, args)` turns a
//   call into a "request" DOM event on the document whose detail is a JSON
//   string, and settles its promise from the matching "answer" event.
// - In a private script world, named afresh for every run, a listener takes
//   those requests, adds the document's own address and posts them to the
//   client's message handler, which exists in that world only.
//
// Frames of other origins cannot reach the top document, and the private
// world is never set up inside frames, so they have no way to the handler.
#pragma once

#include <string>

namespace brisquel::adapter {

inline constexpr const char* kTransportHandlerName = "brisquel";

// Defines window.__brisquel in the page's world.
std::string page_world_transport_script();
// Forwards requests to the message handler, in the private world.
std::string private_world_transport_script();

}  // namespace brisquel::adapter
