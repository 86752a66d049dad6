// One permission question on screen at a time; see permission_prompts.h.
#include "core/web/permission_prompts.h"

#include <algorithm>

namespace brisquel {

// Queues permission requests by kind and hands out one question at a time. ask() either denies a
// request at once, adds it to the entry of its kind, or appends a new entry; an empty step means
// the request waits. answer() and dismiss() record the outcome first and then run settle_open(),
// which closes the front entry, settles the waiting ones that are now decided and names the next
// question. deny_all() and new_document() empty the queue without a next question.
PermissionPrompts::Step PermissionPrompts::ask(Id id, PermissionKind kind) {
  Step step;
  if (remembered_decision(kind, dismissed_) == PermissionDecision::Deny) {
    step.settled.push_back({id, false});
    return step;
  }
  auto same = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.kind == kind; });
  if (same != pending_.end()) {
    if (same->ids.size() >= kMaxRequestsPerQuestion) {
      step.settled.push_back({id, false});
    } else {
      same->ids.push_back(id);
    }
    return step;
  }
  pending_.push_back({kind, {id}});
  if (pending_.size() == 1) step.next = Question{id, kind};
  return step;
}

PermissionPrompts::Step PermissionPrompts::settle_open(bool allowed, const MediaAnswers& answers) {
  Step step;
  if (pending_.empty()) return step;
  for (Id id : pending_.front().ids) step.settled.push_back({id, allowed});
  pending_.pop_front();
  std::deque<Pending> still_open;
  for (Pending& waiting : pending_) {
    // A dismissal of this document denies as a remembered denial does.
    auto decision = remembered_decision(waiting.kind, dismissed_);
    // A dismissal wins over an allow in the answers.
    if (decision != PermissionDecision::Deny) decision = remembered_decision(waiting.kind, answers);
    if (decision == PermissionDecision::Ask) {
      // Kept in arrival order, so the longest waiting question comes next.
      still_open.push_back(std::move(waiting));
      continue;
    }
    for (Id id : waiting.ids) step.settled.push_back({id, decision == PermissionDecision::Allow});
  }
  pending_ = std::move(still_open);
  if (!pending_.empty()) step.next = Question{pending_.front().ids.front(), pending_.front().kind};
  return step;
}

PermissionPrompts::Step PermissionPrompts::answer(bool allowed, MediaAnswers& answers) {
  // A late answer from a closed dialog must record nothing, and front() needs an entry.
  if (pending_.empty()) return {};
  remember_answer(answers, pending_.front().kind, allowed);
  return settle_open(allowed, answers);
}

PermissionPrompts::Step PermissionPrompts::dismiss() {
  if (pending_.empty()) return {};
  remember_answer(dismissed_, pending_.front().kind, false);
  // Blank answers are passed, so the waiting requests are weighed against the dismissals alone.
  return settle_open(false, MediaAnswers{});
}

// Dismissals stay in force here; only new_document() drops them. The caller must deny the returned
// ids.
std::vector<PermissionPrompts::Id> PermissionPrompts::deny_all() {
  std::vector<Id> ids;
  for (const Pending& p : pending_) ids.insert(ids.end(), p.ids.begin(), p.ids.end());
  pending_.clear();
  return ids;
}

std::vector<PermissionPrompts::Id> PermissionPrompts::new_document() {
  dismissed_ = {};
  return deny_all();
}

}  // namespace brisquel
