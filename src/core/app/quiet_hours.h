// Quiet hours: the user's four choices, when each ends, and whether the
// client is quiet at a given wall-clock time. Judged anew at each use, so
// a suspend or a clock change across the end ends them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app/preferences.h"

namespace brisquel {

enum class QuietChoice { Off, OneHour, UntilMorning, UntilTurnedOff };

inline constexpr int kQuietMorningHour = 8;
// While quiet, the logic looks again at least this often, because a timer
// runs on the monotonic clock, which stands still in a suspend and ignores
// clock changes.
inline constexpr std::int64_t kQuietRecheckSeconds = 60;

// The first 08:00 local time strictly after now (seconds since the epoch) in
// the time zone named (an IANA identifier; empty: the local zone).
std::int64_t next_quiet_morning(std::int64_t now, const std::string& zone);

// The end the choice sets when made at now; nothing for Off.
std::optional<QuietEnd> quiet_end_for(QuietChoice choice, std::int64_t now,
                                      const std::string& zone);

bool quiet_at(const std::optional<QuietEnd>& until, std::int64_t now);

// The choice the preferences window shows for a stored end: Off once it is
// over, one hour for an end within the hour, else until the morning.
QuietChoice shown_quiet_choice(const std::optional<QuietEnd>& until, std::int64_t now);

// Seconds until the logic should look at quiet hours again: at the end, and
// at least every kQuietRecheckSeconds; nothing when no end is ahead.
std::optional<std::int64_t> quiet_recheck_after(const std::optional<QuietEnd>& until,
                                                std::int64_t now);

// A time as the local clock shows it, HH:MM, in the zone named (empty: local).
std::string clock_time_text(std::int64_t at, const std::string& zone);

}  // namespace brisquel
