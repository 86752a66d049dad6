// Quiet hours' ends; see quiet_hours.h.
#include "core/app/quiet_hours.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace brisquel {
namespace {

// Works out when quiet hours end, whether they hold at a given time and how they are shown. A
// choice becomes a stored end through quiet_end_for; the other functions later judge that end
// against a time the caller passes in, so no clock is read and no state is kept here. quiet_at
// decides whether an end still holds, and the shown choice and the recheck delay both build on it.
// Calendar work goes through GLib, whose objects are held by the owning pointers below.
struct TimeZoneUnref {
  void operator()(GTimeZone* zone) const { g_time_zone_unref(zone); }
};
struct DateTimeUnref {
  void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using TimeZonePtr = std::unique_ptr<GTimeZone, TimeZoneUnref>;
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeUnref>;

// The caller owns the result. An identifier GLib does not know gives null, which is replaced by
// UTC so the date functions get a real zone.
TimeZonePtr zone_named(const std::string& zone) {
  if (zone.empty()) return TimeZonePtr(g_time_zone_new_local());
  GTimeZone* named = g_time_zone_new_identifier(zone.c_str());
  return TimeZonePtr(named ? named : g_time_zone_new_utc());
}

}  // namespace

// Tries the morning of today's date, then of the following days. At 07:59 the answer is 08:00 the
// same day; at exactly 08:00:00 it is tomorrow's, because the end must lie after now.
std::int64_t next_quiet_morning(std::int64_t now, const std::string& zone) {
  const TimeZonePtr tz = zone_named(zone);
  const DateTimePtr utc(g_date_time_new_from_unix_utc(now));
  const DateTimePtr local(g_date_time_to_timezone(utc.get(), tz.get()));
  // Day by day from today: the morning of a day is built from its date, so
  // a change to or from summer time in between cannot shift the hour.
  DateTimePtr day(g_date_time_new(tz.get(), g_date_time_get_year(local.get()),
                                  g_date_time_get_month(local.get()),
                                  g_date_time_get_day_of_month(local.get()), 12, 0, 0));
  for (int i = 0; i < 3; ++i) {
    const DateTimePtr morning(
        g_date_time_new(tz.get(), g_date_time_get_year(day.get()), g_date_time_get_month(day.get()),
                        g_date_time_get_day_of_month(day.get()), kQuietMorningHour, 0, 0));
    const std::int64_t at = g_date_time_to_unix(morning.get());
    if (at > now) return at;
    // day stands at noon, far from the night hours where clocks usually change, so adding a day
    // lands on the next date.
    day.reset(g_date_time_add_days(day.get(), 1));
  }
  return now + 24 * 3600;  // not reached: a day always has a morning
}

std::optional<QuietEnd> quiet_end_for(QuietChoice choice, std::int64_t now,
                                      const std::string& zone) {
  switch (choice) {
    case QuietChoice::Off:
      return std::nullopt;
    case QuietChoice::OneHour:
      // An hour of elapsed seconds, so the zone plays no part.
      return QuietEnd(now + 3600);
    case QuietChoice::UntilMorning:
      return QuietEnd(next_quiet_morning(now, zone));
    case QuietChoice::UntilTurnedOff:
      return QuietEnd(QuietUntilTurnedOff{});
  }
  return std::nullopt;
}

// The end itself is no longer quiet: with an end of 5000, 4999 is quiet and 5000 is not.
bool quiet_at(const std::optional<QuietEnd>& until, std::int64_t now) {
  if (!until) return false;
  if (const auto* end = std::get_if<std::int64_t>(&*until)) return now < *end;
  return true;
}

QuietChoice shown_quiet_choice(const std::optional<QuietEnd>& until, std::int64_t now) {
  if (!quiet_at(until, now)) return QuietChoice::Off;
  // quiet_at returned true, so until holds a value and can be dereferenced.
  const auto* end = std::get_if<std::int64_t>(&*until);
  if (!end) return QuietChoice::UntilTurnedOff;
  // Exactly 3600 seconds left, as right after picking one hour, still counts as OneHour; 3601
  // shows as UntilMorning.
  return *end - now <= 3600 ? QuietChoice::OneHour : QuietChoice::UntilMorning;
}

std::optional<std::int64_t> quiet_recheck_after(const std::optional<QuietEnd>& until,
                                                std::int64_t now) {
  if (!quiet_at(until, now)) return std::nullopt;
  const auto* end = std::get_if<std::int64_t>(&*until);
  if (!end) return std::nullopt;
  // With 90 seconds left this gives 60, and at the next look 30, which meets the end itself.
  return std::clamp<std::int64_t>(*end - now, 1, kQuietRecheckSeconds);
}

std::string clock_time_text(std::int64_t at, const std::string& zone) {
  const TimeZonePtr tz = zone_named(zone);
  const DateTimePtr utc(g_date_time_new_from_unix_utc(at));
  const DateTimePtr local(g_date_time_to_timezone(utc.get(), tz.get()));
  // Room for five characters and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", g_date_time_get_hour(local.get()),
                g_date_time_get_minute(local.get()));
  return text;
}

}  // namespace brisquel
