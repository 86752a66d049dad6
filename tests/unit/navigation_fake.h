// A platform that records what the navigation decisions hand to the desktop
// and refuses everything else.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace brisquel {

// Stands in for the desktop, so a test can pass it to a decision and then read which addresses
// were sent out. Only open_external keeps anything: it appends to opened, so a repeated address
// gives two entries and an empty vector means nothing was sent. Calls returning a Status or Result
// fail through unused(), and the existence queries answer false. Nothing here clears the list, so
// a test that wants the result of one decision alone needs a new object.
class NavigationRecorder : public Platform {
 public:
  std::vector<std::string> opened;  // every open_external address, in order

  void open_external(const std::string& address) override { opened.push_back(address); }

  Status create_window(const WindowSpec&) override { return unused(); }
  // A plain bool cannot carry an error, so the existence queries report nothing as present, in
  // line with the create calls failing.
  bool window_exists(const std::string&) override { return false; }
  Result<Size> window_inner_size(const std::string&) override { return unused(); }
  Result<bool> window_is_maximized(const std::string&) override { return unused(); }
  Result<bool> window_is_minimized(const std::string&) override { return unused(); }
  Result<bool> window_is_visible(const std::string&) override { return unused(); }
  Result<bool> window_is_focused(const std::string&) override { return unused(); }
  Status window_unminimize(const std::string&) override { return unused(); }
  Status window_show(const std::string&) override { return unused(); }
  Status window_hide(const std::string&) override { return unused(); }
  Status window_focus(const std::string&) override { return unused(); }
  Status window_minimize(const std::string&) override { return unused(); }
  Status window_maximize(const std::string&) override { return unused(); }
  Status window_unmaximize(const std::string&) override { return unused(); }
  Status window_close(const std::string&) override { return unused(); }
  Status window_start_drag(const std::string&) override { return unused(); }
  Status window_request_attention(const std::string&, AttentionKind) override { return unused(); }
  Status window_set_badge(const std::string&, std::uint32_t) override { return unused(); }
  Status create_webview(const WebViewSpec&) override { return unused(); }
  bool webview_exists(const std::string&) override { return false; }
  Status webview_set_bounds(const std::string&, const Rect&) override { return unused(); }
  Status webview_focus(const std::string&) override { return unused(); }
  Status webview_eval(const std::string&, const std::string&) override { return unused(); }
  Status webview_navigate(const std::string&, const std::string&) override { return unused(); }
  Status webview_reload(const std::string&) override { return unused(); }
  Status create_tray(const TraySpec&) override { return unused(); }
  bool tray_exists(const std::string&) override { return false; }
  Status tray_set_tooltip(const std::string&, const std::string&) override { return unused(); }
  Status tray_set_menu(const std::string&, const Menu&) override { return unused(); }
  void show_notification(const std::string&, const std::string&) override {}
  // Does not end the process, so the test runs on after a call.
  void exit(int) override {}

 private:
  // Returns the bare Error, which converts both to Status and to Result of the types used above,
  // so one helper serves all the refusing overrides.
  static Error unused() { return fail("not part of the navigation fake"); }
};

}  // namespace brisquel
