// A picture pasted from the clipboard into the service's page: which pastes
// get the client's own delivery, what the page is given, and when nothing is.
#include "core/web/pasted_image.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "client_run.h"
#include "core/app/web_engine.h"
#include "modifier_keys.h"

namespace brisquel {
namespace {

using namespace testing::keys;

const std::string kPngHead = "\x89PNG\r\n\x1a\n";
constexpr char kPngRest[] = "\0\0\0\rIHDR picture";
const std::string kPng = kPngHead + std::string(kPngRest, sizeof kPngRest - 1);

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

TEST(PastedImage, OnlyAPictureWithoutTextAndOnlyOnAnEngineThatDropsIt) {
  EXPECT_TRUE(wants_pasted_image({false, true}));
  EXPECT_FALSE(wants_pasted_image({true, true})) << "the engine pastes the text";
  EXPECT_FALSE(wants_pasted_image({true, false}));
  EXPECT_FALSE(wants_pasted_image({false, false}));
  struct Case {
    unsigned major, minor;
    bool pastes;
  };
  for (const Case c : {Case{2, 50, false}, Case{2, 51, false}, Case{2, 52, true}, Case{2, 60, true},
                       Case{3, 0, true}, Case{1, 99, false}, Case{0, 0, false}}) {
    EXPECT_EQ(engine_pastes_images(c.major, c.minor), c.pastes) << c.major << "." << c.minor;
  }
}

TEST(PastedImage, ThePasteKeys) {
  EXPECT_TRUE(is_paste_key({Key::V, kCtrl}));
  EXPECT_TRUE(is_paste_key({Key::Insert, kShift}));
  EXPECT_FALSE(is_paste_key({Key::V, kCtrlShift})) << "pastes plain text";
  EXPECT_FALSE(is_paste_key({Key::V, {}})) << "typing";
  EXPECT_FALSE(is_paste_key({Key::V, kCtrlAlt}));
  EXPECT_FALSE(is_paste_key({Key::Insert, kCtrl})) << "Ctrl+Insert copies";
  EXPECT_FALSE(is_paste_key({Key::Insert, {}}));
  // Pasting is the page's: the client takes neither key from it.
  EXPECT_EQ(key_action({Key::V, kCtrl}, false), KeyAction::None);
  EXPECT_FALSE(taken_before_page({Key::Insert, kShift}));
}

TEST(PastedImage, TheScriptCarriesThePictureForTheOriginOnly) {
  auto script = pasted_image_script(kPng, "https://brisquel.test");
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("location.origin !== \"https://brisquel.test\""), std::string::npos);
  EXPECT_NE(script->find("\"" + base64(kPng) + "\""), std::string::npos);
  EXPECT_NE(script->find("\"image.png\""), std::string::npos);
  EXPECT_NE(script->find("type: 'image/png'"), std::string::npos);
  EXPECT_EQ(script->find('@'), std::string::npos) << "a slot left unfilled";
}

TEST(PastedImage, RefusesWhatIsNoPictureOrTooLarge) {
  EXPECT_FALSE(pasted_image_script("", "https://brisquel.test"));
  EXPECT_FALSE(pasted_image_script("GIF89a......", "https://brisquel.test"));
  EXPECT_FALSE(pasted_image_script(kPngHead.substr(0, 7), "https://brisquel.test"));
  std::string largest = kPngHead;
  largest.resize(kMaxPastedImageBytes, 'x');
  EXPECT_TRUE(pasted_image_script(largest, "https://brisquel.test"));
  largest.push_back('x');
  auto refused = pasted_image_script(largest, "https://brisquel.test");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.reason().find("33554433 bytes"), std::string::npos) << refused.reason();
}

struct PasteRun : testing::ClientRun {
  using ClientRun::ClientRun;
  // Ctrl+V as the window gets it, before the page; the key stays the page's.
  void paste() { EXPECT_FALSE(view().on_key(KeyPress{Key::V, kCtrl}, KeyMoment::BeforePage)); }
  std::size_t scripts() const { return platform.evaluated.size(); }
};

class PastedImageRun : public ::testing::Test {
 protected:
  testing::ScratchConfig config;
};

TEST_F(PastedImageRun, APictureAloneGoesToTheServicePage) {
  PasteRun run(config);
  ASSERT_TRUE(run.started);
  run.paste();
  ASSERT_TRUE(run.platform.answer_offer({false, true}));
  ASSERT_TRUE(run.platform.answer_png(kPng));
  ASSERT_EQ(run.scripts(), 1u);
  const std::string& eval = run.platform.evaluated[0];
  EXPECT_EQ(eval.rfind("content|", 0), 0u);
  EXPECT_NE(eval.find(base64(kPng)), std::string::npos);
  EXPECT_NE(eval.find("\"https://brisquel.test\""), std::string::npos);
  // Shift+Insert the same way.
  EXPECT_FALSE(
      run.view().on_key(KeyPress{Key::Insert, {false, true, false, false}}, KeyMoment::BeforePage));
  ASSERT_TRUE(run.platform.answer_offer({false, true}));
  ASSERT_TRUE(run.platform.answer_png(kPng));
  EXPECT_EQ(run.scripts(), 2u);
}

TEST_F(PastedImageRun, NothingWhenTheEnginePastesItself) {
  PasteRun run(config);
  // Text on the clipboard: the engine's own paste, and no picture is read.
  run.paste();
  ASSERT_TRUE(run.platform.answer_offer({true, true}));
  EXPECT_TRUE(run.platform.png_asks.empty());
  // An empty clipboard.
  run.paste();
  ASSERT_TRUE(run.platform.answer_offer({false, false}));
  EXPECT_TRUE(run.platform.png_asks.empty());
  // A key that is no paste asks nothing.
  EXPECT_FALSE(
      run.view().on_key(KeyPress{Key::V, {true, true, false, false}}, KeyMoment::BeforePage));
  // Nor does a paste key the page left unhandled: the window had it first.
  EXPECT_FALSE(run.view().on_key(KeyPress{Key::V, kCtrl}, KeyMoment::PageLeftIt));
  EXPECT_TRUE(run.platform.offer_asks.empty());
  // An engine that hands pictures over itself.
  run.platform.engine_facts.engine_major = 2;
  run.platform.engine_facts.engine_minor = 52;
  set_up_web_engine(run.app);
  run.paste();
  EXPECT_TRUE(run.platform.offer_asks.empty());
  EXPECT_EQ(run.scripts(), 0u);
}

TEST_F(PastedImageRun, NoPageButTheServicesGetsThePicture) {
  for (const char* shown : {"https://other.test/", "http://brisquel.test/", "data:text/html,x",
                            "about:blank", "https://accounts.google.com/", ""}) {
    PasteRun run(config);
    run.platform.documents[kContentView] = shown;
    run.paste();
    EXPECT_TRUE(run.platform.offer_asks.empty()) << shown;
    EXPECT_EQ(run.scripts(), 0u) << shown;
  }
}

TEST_F(PastedImageRun, NothingWhenThePageChangedOrThePictureIsRefused) {
  PasteRun run(config);
  // The page left the service while the clipboard was read.
  run.paste();
  ASSERT_TRUE(run.platform.answer_offer({false, true}));
  run.platform.documents[kContentView] = "https://other.test/";
  ASSERT_TRUE(run.platform.answer_png(kPng));
  EXPECT_EQ(run.scripts(), 0u);
  run.platform.documents[kContentView] = "https://brisquel.test/chat";
  // A picture the clipboard could not give, and one too large.
  for (Result<std::string> png :
       {Result<std::string>(fail("no picture")),
        Result<std::string>(kPngHead + std::string(kMaxPastedImageBytes, 'x'))}) {
    run.paste();
    ASSERT_TRUE(run.platform.answer_offer({false, true}));
    ASSERT_TRUE(run.platform.answer_png(std::move(png)));
  }
  EXPECT_EQ(run.scripts(), 0u);
  // The same page, a deeper address: its own.
  run.paste();
  ASSERT_TRUE(run.platform.answer_offer({false, true}));
  ASSERT_TRUE(run.platform.answer_png(kPng));
  EXPECT_EQ(run.scripts(), 1u);
}

}  // namespace
}  // namespace brisquel
