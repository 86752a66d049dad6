// Permission requests of the content view; see page_permissions.h.
#include "core/app/page_permissions.h"

#include "core/app/app.h"
#include "core/base/report.h"
#include "core/service/navigation.h"
#include "core/texts/calls_and_downloads_texts.h"
#include "core/web/permission_store.h"

namespace brisquel {
namespace {

// Answers the page's permission requests, each by the id under which the adapter holds it until
// settle is called. page_permission_request settles at once what decide_permission can decide and
// passes the rest to app.permission_prompts, whose Step lists the ids to settle and the question
// to show next. The user's answer and the end of the document go through the same prompts, and
// carry_out or deny passes the outcome to the view.
void settle(App& app, PermissionPrompts::Id id, bool allowed) {
  report::ignored("cannot answer a permission request",
                  app.platform.webview_settle_permission(kContentView, id, allowed));
}

void deny(App& app, const std::vector<PermissionPrompts::Id>& ids) {
  for (auto id : ids) settle(app, id, false);
}

QuestionSpec question_for(App& app, PermissionKind kind) {
  const auto& texts = calls_and_downloads_texts(app.env);
  auto service = service_address();
  const std::string host = service ? service->hostname() : std::string();
  return QuestionSpec{std::string(texts.permission_title), permission_question(texts, kind, host),
                      std::string(texts.deny), std::string(texts.allow)};
}

void carry_out(App& app, const PermissionPrompts::Step& step) {
  for (const auto& settled : step.settled) settle(app, settled.id, settled.allowed);
  if (step.next) {
    report::ignored("cannot ask about a permission",
                    app.platform.webview_ask(kContentView, question_for(app, step.next->kind)));
  }
}

}  // namespace

void page_permission_request(App& app, const PermissionAsked& asked) {
  auto service = service_address();
  // With no service address there is nothing to compare the document with, so the request is
  // refused.
  if (!service) return settle(app, asked.id, false);
  // The engine names no frame: the request is decided as the committed
  // top-level document's.
  const PermissionRequest request{asked.kind, asked.document_address, true, asked.window_visible};
  switch (decide_permission(request, *service, load_permissions(app.env))) {
    case PermissionDecision::Allow:
      return settle(app, asked.id, true);
    case PermissionDecision::Deny:
      return settle(app, asked.id, false);
    case PermissionDecision::Ask:
      break;
  }
  carry_out(app, app.permission_prompts.ask(asked.id, asked.kind));
}

void page_question_answered(App& app, QuestionAnswer answer) {
  switch (answer) {
    case QuestionAnswer::Gone:
      // The window went with the question, so everything waiting is refused and no next question
      // is put up, unlike after a dismissal.
      return deny(app, app.permission_prompts.deny_all());
    case QuestionAnswer::Dismissed:
      return carry_out(app, app.permission_prompts.dismiss());
    case QuestionAnswer::Allow:
    case QuestionAnswer::Deny:
      break;
  }
  // Loaded afresh so that saving keeps the answers already in the file. The save comes before the
  // step is carried out, but its failure does not stop the page from getting its answer.
  MediaAnswers answers = load_permissions(app.env);
  auto step = app.permission_prompts.answer(answer == QuestionAnswer::Allow, answers);
  report::ignored("cannot remember the answer in " + std::string(kPermissionsFile),
                  save_permissions(answers, app.env), report::Level::Warning);
  carry_out(app, step);
}

void page_document_gone(App& app) {
  // The open question belongs to the old document, so it comes down before its requests are
  // refused.
  if (app.permission_prompts.question_open()) {
    report::ignored("cannot take the question down",
                    app.platform.webview_close_question(kContentView));
  }
  deny(app, app.permission_prompts.new_document());
}

}  // namespace brisquel
