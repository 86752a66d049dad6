// Page-callable commands: a dispatcher with named, typed JSON arguments, and
// the permission check that decides which web view, showing which page, may
// call which command. The check runs before the arguments are decoded and
// before any command code; a refused call changes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/base/result.h"
#include "core/base/url.h"

namespace brisquel {

enum class RunsOn { UiThread, TaskPool };

// Who is calling, as the adapter itself derived it from the web engine
// (never from anything the page says about itself).
struct CallOrigin {
  std::string webview;         // the calling web view's label
  std::string page_address;    // the address of the calling top-level document
  bool packaged_page = false;  // served from the packaged files
};

enum class ArgType { Text, Boolean, UInt32, Any };

struct ArgSpec {
  std::string name;
  ArgType type;
};

struct Capability {
  enum class Pages { Remote, Packaged };
  std::string identifier;
  std::string webview;
  Pages pages = Pages::Remote;
  std::optional<url::Url> site;  // remote pages: the pages of this address's site (is_page_of)
  std::vector<std::string> permissions;
};

// The permissions: "allow-x" and "deny-x" for each command x (with
// hyphens for underscores).
std::vector<std::string> permission_manifest();

class Capabilities {
 public:
  // Refuses an empty identifier, a duplicate identifier, and a permission that
  // the manifest does not hold.
  Status add(Capability capability);
  bool allows(const CallOrigin& origin, const std::string& command) const;

 private:
  std::vector<Capability> list_;
};

// The answer to a call: a JSON value, or an error text the page's promise is
// rejected with.
using CommandAnswer = Result<Json>;

class CommandDispatcher {
 public:
  using Handler = std::function<CommandAnswer(const Json& args)>;

  void add(std::string name, std::vector<ArgSpec> args, RunsOn runs_on, Handler handler);
  // Where a command runs; nothing for an unknown command.
  std::optional<RunsOn> runs_on(const std::string& name) const;
  // Unknown command, permission check, argument decoding, then the handler.
  CommandAnswer call(const Capabilities& capabilities, const CallOrigin& origin,
                     const std::string& name, const Json& args) const;

 private:
  struct Entry {
    std::string name;
    std::vector<ArgSpec> args;
    RunsOn runs_on;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

}  // namespace brisquel
