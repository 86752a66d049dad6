// The site bridge: the script injected into the service's pages and the
// unread count it reports to the tray and the launcher badge.
#include "core/service/bridge.h"

#include "core/app/app.h"
#include "core/app/tray.h"
#include "core/base/json.h"
#include "core/base/report.h"

namespace brisquel {
namespace {

// Runs at the start of every top-level document of the `content` web view.
// Everything it uses is captured before the page's own scripts run, so a
// page cannot reroute the calls by replacing globals later.
constexpr std::string_view kBridgeScript = R"js((function () {
  "use strict";
  var serviceOrigin = @ORIGIN@;
  if (location.origin !== serviceOrigin) return;
  var call = window.__brisquel && window.__brisquel.invoke;
  if (typeof call !== "function") return;
  var invoke = function (command, args) { return call(command, args); };

  var freeze = Object.freeze;
  Object.defineProperty(window, "brisquelDesktop", {
    value: freeze({
      notify: function (title, body) { return invoke("notify", { title: title, body: body }); },
      attention: function () { return invoke("attention"); },
      unread: function (count) { return invoke("unread", { count: count }); }
    })
  });

  var reported = "";
  var observed = false;
  var getComputedStyle = window.getComputedStyle.bind(window);
  var reportTheme = function () {
    var element = document.documentElement;
    if (!element) return;
    var dark = element.classList.contains("theme-dark");
    var background = getComputedStyle(element).getPropertyValue("--background").trim();
    var text = String(dark) + background;
    if (text === reported) return;
    reported = text;
    invoke("theme", { dark: dark, background: background }).catch(function () {});
  };
  var Observer = window.MutationObserver;
  var observeRoot = function () {
    var root = document.documentElement;
    if (observed || !root) return;
    observed = true;
    new Observer(reportTheme).observe(root, { attributes: true, attributeFilter: ["class"] });
  };
  observeRoot();
  document.addEventListener("DOMContentLoaded", function () {
    observeRoot();
    reportTheme();
  });

  var fetchOffer = window.fetch.bind(window);
  var checkUpdate = function () {
    try {
      fetchOffer("/api/desktop")
        .then(function (response) { return response.ok ? response.json() : null; })
        .then(function (offer) { if (offer) return invoke("update_offer", { offer: offer }); })
        .catch(function () {});
    } catch (e) {}
  };
  checkUpdate();
  setInterval(checkUpdate, 21600000);
})();
)js";

}  // namespace

std::string bridge_script(const std::string& service_origin) {
  std::string script(kBridgeScript);
  const std::string slot = "@ORIGIN@";
  script.replace(script.find(slot), slot.size(), Json(service_origin).dump());
  return script;
}

void set_unread_badge(App& app, std::uint32_t count) {
  if (!app.platform.window_exists(kMainWindow)) return;
  report::ignored("cannot set the launcher badge",
                  app.platform.window_set_badge(kMainWindow, count));
}

void unread_command(App& app, std::uint32_t count) {
  set_tray_unread(app, count);
  set_unread_badge(app, count);
}

}  // namespace brisquel
