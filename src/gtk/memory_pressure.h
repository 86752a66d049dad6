// The memory ceiling of the web process: the engine's memory pressure
// settings, and a log line when the engine ends a web process for it.
#pragma once

namespace brisquel::gtk {

struct PlatformWebView;

// Hands the engine the ceiling chosen from the machine's memory. Counts only
// for data managers created afterwards, so it runs before the first one.
void set_web_memory_ceiling();

// Logs when the view's web process was ended for exceeding the ceiling; the
// view's crash reload brings the page back.
void report_memory_terminations(PlatformWebView& view);

}  // namespace brisquel::gtk
