// The page-callable command gate: permission check and argument decoding of
// every page-callable command, registered with the argument lists start-up uses, from
// arbitrary callers with arbitrary JSON arguments. The input's first four
// lines are the calling web view's label, its page address, the packaged-page
// flag (a non-empty line) and the command name; the rest is the JSON text of
// the arguments (none when empty).
//
// A handler runs exactly when an independent reading of the two capabilities
// and of the argument list says it should, and then finds every argument with
// the promised type and range; a refused call answers an error.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/platform.h"
#include "core/base/json.h"
#include "core/base/url.h"
#include "core/service/commands.h"
#include "core/service/navigation.h"
#include "support/fuzz_check.h"

namespace {

using namespace brisquel;
using brisquel::fuzz::check;

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  RunsOn runs_on;
  bool bridge;  // callable from the service's pages; else from the title bar page
};

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = {
      {"theme",
       {{"dark", ArgType::Boolean}, {"background", ArgType::Text}},
       RunsOn::UiThread,
       true},
      {"unread", {{"count", ArgType::UInt32}}, RunsOn::UiThread, true},
      {"notify", {{"title", ArgType::Text}, {"body", ArgType::Text}}, RunsOn::UiThread, true},
      {"attention", {}, RunsOn::UiThread, true},
      {"update_offer", {{"offer", ArgType::Any}}, RunsOn::UiThread, true},
      {"title_bar", {{"action", ArgType::Text}}, RunsOn::TaskPool, false},
      {"title_bar_state", {}, RunsOn::TaskPool, false},
  };
  return table;
}

constexpr std::uint64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

bool fits(ArgType type, const Json& value) {
  switch (type) {
    case ArgType::Text:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::UInt32:
      if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= kUInt32Max;
      if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 0 && static_cast<std::uint64_t>(n) <= kUInt32Max;
      }
      return false;
    case ArgType::Any:
      return true;
  }
  return false;
}

// What a handler sees of one argument, read the way the client's handlers
// read it; aborts when the dispatcher let through something else.
void check_decoded(const CommandSpec& command, const ArgSpec& arg, const Json& args) {
  const auto found = args.find(arg.name);
  check(found != args.end(), "a handler misses an argument", command.name, arg.name);
  const Json& value = *found;
  switch (arg.type) {
    case ArgType::Text:
      check(value.is_string(), "a text argument is no string", command.name, value.dump());
      (void)value.get<std::string>();
      break;
    case ArgType::Boolean:
      check(value.is_boolean(), "a boolean argument is no boolean", command.name, value.dump());
      (void)value.get<bool>();
      break;
    case ArgType::UInt32: {
      check(value.is_number_integer(), "a count is no whole number", command.name, value.dump());
      const bool in_range =
          value.is_number_unsigned()
              ? value.get<std::uint64_t>() <= kUInt32Max
              : value.get<std::int64_t>() >= 0 &&
                    static_cast<std::uint64_t>(value.get<std::int64_t>()) <= kUInt32Max;
      check(in_range, "a count out of range reached the handler", command.name, value.dump());
      const std::uint64_t exact = value.is_number_unsigned()
                                      ? value.get<std::uint64_t>()
                                      : static_cast<std::uint64_t>(value.get<std::int64_t>());
      check(value.get<std::uint32_t>() == exact, "a count changed on its way to the handler",
            command.name, value.dump());
      break;
    }
    case ArgType::Any:
      break;
  }
}

struct Gate {
  Capabilities capabilities;
  CommandDispatcher dispatcher;
  url::Url service;
  const CommandSpec* ran = nullptr;
};

// The gate as start-up builds it for https://brisquel.test/, with handlers
// that only record that they ran and look at their arguments.
Gate& gate() {
  static Gate* built = [] {
    auto* g = new Gate;
    auto service = service_address();
    check(service.ok(), "the service address does not parse");
    g->service = *service;
    check(g->capabilities
              .add(Capability{"instance",
                              kContentView,
                              Capability::Pages::Remote,
                              g->service,
                              {"allow-notify", "allow-attention", "allow-unread", "allow-theme",
                               "allow-update-offer"}})
              .ok(),
          "the capability instance was refused");
    check(g->capabilities
              .add(Capability{"title-bar",
                              kTitleBarView,
                              Capability::Pages::Packaged,
                              {},
                              {"allow-title-bar", "allow-title-bar-state"}})
              .ok(),
          "the capability title-bar was refused");
    for (const CommandSpec& command : command_table()) {
      g->dispatcher.add(command.name, command.args, command.runs_on,
                        [g, &command](const Json& args) -> CommandAnswer {
                          check(args.is_object(), "a handler got no object", command.name);
                          for (const ArgSpec& arg : command.args) {
                            check_decoded(command, arg, args);
                          }
                          g->ran = &command;
                          return Json(nullptr);
                        });
    }
    return g;
  }();
  return *built;
}

std::string_view next_line(std::string_view& rest) {
  const auto end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  CallOrigin origin;
  origin.webview = std::string(next_line(rest));
  origin.page_address = std::string(next_line(rest));
  origin.packaged_page = !next_line(rest).empty();
  const std::string name(next_line(rest));
  Json args = nullptr;  // absent arguments
  if (!rest.empty()) {
    args = Json::parse(rest, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) args = std::string(rest);
  }

  Gate& g = gate();
  g.ran = nullptr;
  const CommandAnswer answer = g.dispatcher.call(g.capabilities, origin, name, args);

  const CommandSpec* command = nullptr;
  for (const CommandSpec& candidate : command_table()) {
    if (candidate.name == name) command = &candidate;
  }
  const auto runs_on = g.dispatcher.runs_on(name);
  check(runs_on.has_value() == (command != nullptr), "runs_on knows another set of commands", name);
  bool expected = false;
  if (command != nullptr) {
    check(*runs_on == command->runs_on, "a command runs on the wrong thread", name);
    const bool allowed = command->bridge ? origin.webview == "content" && !origin.packaged_page &&
                                               is_page_of(g.service, origin.page_address)
                                         : origin.webview == "title-bar" && origin.packaged_page;
    const Json decoded = args.is_null() ? Json::object() : args;
    bool arguments_fit = decoded.is_object();
    for (const ArgSpec& arg : command->args) {
      if (!arguments_fit) break;
      const auto found = decoded.find(arg.name);
      arguments_fit = found != decoded.end() && fits(arg.type, *found);
    }
    expected = allowed && arguments_fit;
  }

  check((g.ran != nullptr) == expected,
        expected ? "a permitted call with fitting arguments was refused"
                 : "a refused call reached its handler",
        origin.webview + " " + origin.page_address + (origin.packaged_page ? " packaged " : " ") +
            name,
        answer.ok() ? args.dump(-1, ' ', false, Json::error_handler_t::replace) : answer.reason());
  check(g.ran == nullptr || g.ran == command, "the wrong handler ran", name);
  check(answer.ok() == (g.ran != nullptr), "the answer does not match whether the command ran",
        name);
  if (g.ran != nullptr) {
    check(answer->is_null(), "a handler's answer was replaced", name);
    if (command->bridge) {
      // Whatever the pattern, a bridge command only ever serves a page of the
      // service's own origin.
      const auto page = url::parse(origin.page_address);
      check(page.ok() && url::same_origin(*page, g.service),
            "a bridge command ran for a page of another origin", origin.page_address);
    }
  }
  return 0;
}
