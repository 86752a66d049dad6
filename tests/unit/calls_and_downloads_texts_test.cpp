/*
 * Checks the texts shown for device permissions and downloads. A test fetches one language's table
 * with `calls_and_downloads_texts` and passes it, with the values to insert, to the functions that
 * build a question, a notification body or a whole notice. Some results are compared in full,
 * while the loops over languages look for the inserted values and for braces left behind. Strings
 * are searched as UTF-8 bytes, so quotation marks and no-break spaces take several positions.
 */
#include "core/texts/calls_and_downloads_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel {
namespace {

// The loops over languages cover what is listed here, so a new language needs an entry before its
// texts are checked for leftover placeholders.
const std::vector<Language> kLanguages = {Language::English, Language::German,  Language::French,
                                          Language::Spanish, Language::Italian, Language::Turkish};

struct Field {
  const char* name;
  // A pointer to member lets one entry read the same text from whichever language's table it is
  // applied to, as in `french.*field.text`.
  std::string_view CallsAndDownloadsTexts::*text;
  std::vector<std::string_view> placeholders;
};

const std::vector<Field> kFields = {
    {"permission_title", &CallsAndDownloadsTexts::permission_title, {}},
    {"asks_camera", &CallsAndDownloadsTexts::asks_camera, {"{host}"}},
    {"asks_microphone", &CallsAndDownloadsTexts::asks_microphone, {"{host}"}},
    {"asks_camera_and_microphone", &CallsAndDownloadsTexts::asks_camera_and_microphone, {"{host}"}},
    {"asks_screen", &CallsAndDownloadsTexts::asks_screen, {"{host}"}},
    {"allow", &CallsAndDownloadsTexts::allow, {}},
    {"deny", &CallsAndDownloadsTexts::deny, {}},
    {"download_finished", &CallsAndDownloadsTexts::download_finished, {}},
    {"download_finished_body",
     &CallsAndDownloadsTexts::download_finished_body,
     {"{file}", "{folder}"}},
    {"download_failed", &CallsAndDownloadsTexts::download_failed, {}},
    {"download_failed_body", &CallsAndDownloadsTexts::download_failed_body, {"{file}", "{reason}"}},
    {"download_cut_short", &CallsAndDownloadsTexts::download_cut_short, {}},
};

TEST(CallsAndDownloadsTexts, FrenchPunctuationNeverStartsALine) {
  const auto& french = calls_and_downloads_texts(Language::French);
  for (const Field& field : kFields) {
    const std::string text(french.*field.text);
    // `text[at - 1]` is the last byte of the character before the mark. A no-break space ends in a
    // byte other than 0x20 (U+00A0 is C2 A0, U+202F is E2 80 AF), so it passes where a plain
    // space, at which a line may break, fails. Just the first occurrence of a mark is examined.
    for (std::string_view mark : {":", "?", "»"}) {
      const auto at = text.find(mark);
      if (at == std::string::npos) continue;
      // At position 0 the index `at - 1` would wrap around, so the test stops here before reading
      // it.
      ASSERT_GT(at, 0u);
      EXPECT_NE(text[at - 1], ' ') << field.name;
    }
    if (const auto at = text.find("«"); at != std::string::npos) {
      EXPECT_NE(text[at + std::string_view("«").size()], ' ') << field.name;
    }
  }
  EXPECT_EQ(download_failed_body(french, "a.pdf", "Erreur"),
            "«\u202Fa.pdf\u202F» n\u2019a pas pu être téléchargé\u00A0: Erreur");
}

TEST(CallsAndDownloadsTexts, TheQuestionNamesHostAndDevices) {
  const auto& english = calls_and_downloads_texts(Language::English);
  EXPECT_EQ(permission_question(english, PermissionKind::Camera, "chat.example.org"),
            "chat.example.org wants to use your camera.");
  EXPECT_EQ(permission_question(english, PermissionKind::Microphone, "h"),
            "h wants to use your microphone.");
  EXPECT_EQ(permission_question(english, PermissionKind::CameraAndMicrophone, "h"),
            "h wants to use your camera and microphone.");
  EXPECT_EQ(permission_question(english, PermissionKind::Screen, "h"),
            "h wants to share your screen.");
  // A kind without wording of its own gives an empty question instead of a sentence about the
  // wrong device.
  EXPECT_EQ(permission_question(english, PermissionKind::Geolocation, "h"), "");
  EXPECT_EQ(english.allow, "Allow");
  EXPECT_EQ(english.deny, "Deny");
  const auto& german = calls_and_downloads_texts(Language::German);
  EXPECT_EQ(permission_question(german, PermissionKind::CameraAndMicrophone, "brisquel.app"),
            "brisquel.app möchte deine Kamera und dein Mikrofon verwenden.");
  for (Language language : kLanguages) {
    const auto& texts = calls_and_downloads_texts(language);
    for (auto kind : {PermissionKind::Camera, PermissionKind::Microphone,
                      PermissionKind::CameraAndMicrophone, PermissionKind::Screen}) {
      const std::string question = permission_question(texts, kind, "host.example");
      EXPECT_NE(question.find("host.example"), std::string::npos);
      // The host holds no brace, so one found here would be a placeholder left in the translation.
      EXPECT_EQ(question.find('{'), std::string::npos);
    }
  }
}

TEST(CallsAndDownloadsTexts, TheNotificationsNameFileFolderAndReason) {
  const auto& english = calls_and_downloads_texts(Language::English);
  EXPECT_EQ(download_finished_body(english, "report.pdf", "/home/ada/Downloads"),
            "\u201Creport.pdf\u201D was saved in /home/ada/Downloads.");
  EXPECT_EQ(download_failed_body(english, "big.iso", "Connection terminated unexpectedly"),
            "\u201Cbig.iso\u201D could not be downloaded: Connection terminated unexpectedly");
  // Values are inserted as they are, never searched for placeholders again.
  EXPECT_EQ(download_finished_body(english, "{folder}.txt", "/d/{file}"),
            "\u201C{folder}.txt\u201D was saved in /d/{file}.");
  // Replacing in two passes would put `{reason}` in as the file name and then replace that as
  // well, so the quoted name would come out as `{file}`.
  EXPECT_EQ(download_failed_body(english, "{reason}", "{file}"),
            "\u201C{reason}\u201D could not be downloaded: {file}");
  for (Language language : kLanguages) {
    const auto& texts = calls_and_downloads_texts(language);
    const std::string finished = download_finished_body(texts, "F.txt", "/D");
    const std::string failed = download_failed_body(texts, "F.txt", "R!");
    for (const auto& [text, parts] : {std::pair{finished, std::vector<std::string>{"F.txt", "/D"}},
                                      std::pair{failed, std::vector<std::string>{"F.txt", "R!"}}}) {
      for (const auto& part : parts) EXPECT_NE(text.find(part), std::string::npos) << text;
      EXPECT_EQ(text.find('{'), std::string::npos) << text;
    }
  }
}

TEST(CallsAndDownloadsTexts, NoticesSplitThePathIntoFileAndFolder) {
  const auto& english = calls_and_downloads_texts(Language::English);
  EXPECT_EQ(download_finished_notice(english, "/home/ada/Downloads/report (1).pdf"),
            (Notice{"Download finished",
                    "\u201Creport (1).pdf\u201D was saved in /home/ada/Downloads."}));
  // A file directly under the root keeps `/` as its folder; taking just what stands before the
  // last slash would leave the folder empty.
  EXPECT_EQ(download_finished_notice(english, "/x.txt").body, "\u201Cx.txt\u201D was saved in /.");
  const auto& german = calls_and_downloads_texts(Language::German);
  EXPECT_EQ(download_failed_notice(german, "big.iso", "Verbindung abgebrochen"),
            (Notice{"Download fehlgeschlagen",
                    "\u201Ebig.iso\u201C konnte nicht heruntergeladen werden: "
                    "Verbindung abgebrochen"}));
}

TEST(CallsAndDownloadsTexts, HoldTheExactCharacters) {
  EXPECT_EQ(calls_and_downloads_texts(Language::Italian).deny, "Nega");
  // The bytes C4 B0 are U+0130, the dotted capital I. The escape ends at `z` because that is no
  // hex digit; a letter from a to f there would be read into it.
  EXPECT_EQ(calls_and_downloads_texts(Language::Turkish).allow, "\xC4\xB0zin ver");
  EXPECT_EQ(calls_and_downloads_texts(Language::English).allow, "Allow");
}

}  // namespace
}  // namespace brisquel
