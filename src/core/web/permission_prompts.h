// One permission question on screen at a time. Requests that need the user
// while a question is open wait for it; once it is answered, each waiting
// request is settled by the new answers or becomes the next question, so a
// page that asks for the camera twice in a row sees one dialog.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/web/media_permissions.h"

namespace brisquel {

class PermissionPrompts {
 public:
  // The adapter's handle on a pending engine request.
  using Id = std::uint64_t;

  struct Question {
    Id id;
    PermissionKind kind;
  };
  struct Settled {
    Id id;
    bool allowed;
  };
  struct Step {
    std::vector<Settled> settled;     // answer these now, in this order
    std::optional<Question> next;     // then show this question, if any
  };

  // A request that decide_permission answered with Ask. Answers the question
  // to show now, or nothing when it waits behind the one already open.
  std::optional<Question> ask(Id id, PermissionKind kind);

  // The user answered the open question: the answer is recorded for every
  // device its kind names, the open request and every waiting one the new
  // answers decide are settled, and the first still undecided is next.
  Step answer(bool allowed, MediaAnswers& answers);

  // The window went away or the view closed: every pending request, the open
  // one first, is to be denied, and nothing is open any more.
  std::vector<Id> deny_all();

  bool question_open() const { return !pending_.empty(); }

 private:
  std::deque<Question> pending_;  // the open question first
};

}  // namespace brisquel
