// One permission question on screen at a time; see permission_prompts.h.
#include "core/web/permission_prompts.h"

namespace brisquel {

std::optional<PermissionPrompts::Question> PermissionPrompts::ask(Id id, PermissionKind kind) {
  pending_.push_back({id, kind});
  if (pending_.size() == 1) return pending_.front();
  return std::nullopt;
}

PermissionPrompts::Step PermissionPrompts::answer(bool allowed, MediaAnswers& answers) {
  Step step;
  if (pending_.empty()) return step;
  const Question open = pending_.front();
  pending_.pop_front();
  remember_answer(answers, open.kind, allowed);
  step.settled.push_back({open.id, allowed});
  std::deque<Question> still_open;
  for (const Question& waiting : pending_) {
    switch (remembered_decision(waiting.kind, answers)) {
      case PermissionDecision::Allow:
        step.settled.push_back({waiting.id, true});
        break;
      case PermissionDecision::Deny:
        step.settled.push_back({waiting.id, false});
        break;
      case PermissionDecision::Ask:
        still_open.push_back(waiting);
        break;
    }
  }
  pending_ = std::move(still_open);
  if (!pending_.empty()) step.next = pending_.front();
  return step;
}

std::vector<PermissionPrompts::Id> PermissionPrompts::deny_all() {
  std::vector<Id> ids;
  for (const Question& question : pending_) ids.push_back(question.id);
  pending_.clear();
  return ids;
}

}  // namespace brisquel
