// The page-callable commands: their argument checks, the permission sets
// and the dispatch to their handlers.
#include "core/service/commands.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "core/base/report.h"
#include "core/service/navigation.h"

namespace brisquel {
namespace {

constexpr std::string_view kCommandNames[] = {
    "attention", "notify", "theme", "title_bar", "title_bar_state", "unread", "update_offer"};

std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  for (char c : command) name += c == '_' ? '-' : c;
  return name;
}

bool applies_to(const Capability& capability, const CallOrigin& origin) {
  if (capability.webview != origin.webview) return false;
  if (capability.pages == Capability::Pages::Packaged) return origin.packaged_page;
  if (origin.packaged_page) return false;
  return capability.site && is_page_of(*capability.site, origin.page_address);
}

bool grants(const Capability& capability, const std::string& permission) {
  return std::find(capability.permissions.begin(), capability.permissions.end(), permission) !=
         capability.permissions.end();
}

// Why an argument does not fit its type, or nothing when it fits. Numbers
// must be JSON integers: a fraction, and also a float such as 3.0, is
// refused, as is a number given as a string.
std::optional<std::string> type_problem(ArgType type, const Json& value) {
  switch (type) {
    case ArgType::Text:
      if (value.is_string()) return std::nullopt;
      return "expected a text";
    case ArgType::Boolean:
      if (value.is_boolean()) return std::nullopt;
      return "expected true or false";
    case ArgType::UInt32: {
      constexpr std::uint64_t kMax = 4294967295u;
      if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax) return std::nullopt;
      if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return std::nullopt;
      }
      return "expected a whole number from 0 to 4294967295";
    }
    case ArgType::Any:
      return std::nullopt;
  }
  return "unknown argument type";
}

}  // namespace

std::vector<std::string> permission_manifest() {
  std::vector<std::string> manifest;
  for (auto command : kCommandNames) {
    manifest.push_back(permission_name("allow-", command));
    manifest.push_back(permission_name("deny-", command));
  }
  return manifest;
}

Status Capabilities::add(Capability capability) {
  if (capability.identifier.empty()) return fail("a capability needs an identifier");
  if (capability.webview.empty()) {
    return fail("capability " + capability.identifier + " names no web view");
  }
  for (const auto& existing : list_) {
    if (existing.identifier == capability.identifier) {
      return fail("capability " + capability.identifier + " is already registered");
    }
  }
  // A site without an origin of its own (data:, a packaged page) would
  // stand for no remote page at all.
  if (capability.pages == Capability::Pages::Remote &&
      (!capability.site || url::origin_of(*capability.site).opaque)) {
    return fail("capability " + capability.identifier + " applies to no remote page");
  }
  const auto manifest = permission_manifest();
  for (const auto& permission : capability.permissions) {
    if (std::find(manifest.begin(), manifest.end(), permission) == manifest.end()) {
      return fail("capability " + capability.identifier + " grants unknown permission " +
                  permission);
    }
  }
  list_.push_back(std::move(capability));
  return {};
}

bool Capabilities::allows(const CallOrigin& origin, const std::string& command) const {
  // Hyphens and underscores map to the same permission; only the real
  // command names may borrow one.
  if (std::find(std::begin(kCommandNames), std::end(kCommandNames), command) ==
      std::end(kCommandNames)) {
    return false;
  }
  const std::string allow = permission_name("allow-", command);
  const std::string deny = permission_name("deny-", command);
  bool allowed = false;
  for (const auto& capability : list_) {
    if (!applies_to(capability, origin)) continue;
    if (grants(capability, deny)) return false;  // a denial wins over every grant
    allowed = allowed || grants(capability, allow);
  }
  return allowed;
}

void CommandDispatcher::add(std::string name, std::vector<ArgSpec> args, RunsOn runs_on,
                            Handler handler) {
  // A second registration of a name replaces the first.
  for (auto& entry : entries_) {
    if (entry.name == name) {
      entry = Entry{std::move(name), std::move(args), runs_on, std::move(handler)};
      return;
    }
  }
  entries_.push_back(Entry{std::move(name), std::move(args), runs_on, std::move(handler)});
}

std::optional<RunsOn> CommandDispatcher::runs_on(const std::string& name) const {
  for (const auto& entry : entries_) {
    if (entry.name == name) return entry.runs_on;
  }
  return std::nullopt;
}

CommandAnswer CommandDispatcher::call(const Capabilities& capabilities, const CallOrigin& origin,
                                      const std::string& name, const Json& args) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.name == name; });
  if (found == entries_.end()) return fail("unknown command " + name);
  if (!capabilities.allows(origin, name)) return fail("command " + name + " is not allowed here");

  // Absent arguments arrive as null; they are the empty object.
  const Json decoded = args.is_null() ? Json::object() : args;
  if (!decoded.is_object()) {
    return fail("invalid arguments of command `" + name + "`: expected an object");
  }
  for (const auto& desc : found->args) {
    const auto value = decoded.find(desc.name);
    if (value == decoded.end()) {
      return fail("missing required argument `" + desc.name + "` of command `" + name + "`");
    }
    if (auto problem = type_problem(desc.type, *value)) {
      return fail("invalid argument `" + desc.name + "` of command `" + name + "`: " + *problem);
    }
  }
  if (!found->handler) return Json(nullptr);
  try {
    return found->handler(decoded);
  } catch (...) {
    // A failing command answers its page with an error, never tears down the caller.
    report::warning("command " + name + " failed: " + report::current_exception_text());
    return fail("command " + name + " failed");
  }
}

}  // namespace brisquel
