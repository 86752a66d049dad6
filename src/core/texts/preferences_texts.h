// The texts of the preferences window, its way in (the context menu entry)
// and the notifications that hide their content, in the six languages.
#pragma once

#include <string_view>

#include "core/texts/texts.h"

namespace brisquel {

struct PreferencesTexts {
  std::string_view title;  // the window's title and the context menu entry
  std::string_view startup_group;
  std::string_view start_at_login;
  std::string_view start_at_login_detail;
  std::string_view started_by_hand;  // {path}: the autostart entry the user put there
  std::string_view notifications_group;
  std::string_view shown;  // what notifications show
  std::string_view shown_sender_and_message;
  std::string_view shown_sender_only;
  std::string_view shown_nothing;
  std::string_view new_message;  // the body of a notification that hides its message
  std::string_view quiet_hours;
  std::string_view quiet_detail;
  std::string_view quiet_off;
  std::string_view quiet_one_hour;
  std::string_view quiet_until_morning;
  std::string_view quiet_until_turned_off;
  std::string_view quiet_until_time;  // {time}: the end, as HH:MM
  std::string_view mute_while_quiet;
  std::string_view spelling_group;  // over a row per installed dictionary
};

const PreferencesTexts& preferences_texts_for(Language language);
const PreferencesTexts& preferences_texts(const Environment& env);

}  // namespace brisquel
