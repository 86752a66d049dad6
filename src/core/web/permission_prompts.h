// One permission question on screen at a time. Requests that need the user
// while a question is open wait for it; once it is answered, each waiting
// request is settled by the new answers or becomes the next question, so a
// page that asks for the camera twice in a row sees one dialog.
//
// What a page can make of it is bounded: requests of one kind share one
// question, at most kMaxRequestsPerQuestion of them (the rest are denied at
// once), so at most one question per kind ever waits. A question the user
// dismissed without answering (Escape, closing the dialog) denies its
// devices for the rest of the document, so a page cannot bring the dialog
// back in a loop; a new document, like a restart, asks again.
#pragma once

#include <cstddef>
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

  static constexpr std::size_t kMaxRequestsPerQuestion = 16;

  struct Question {
    Id id;  // the request that raised it
    PermissionKind kind;
  };
  struct Settled {
    Id id;
    bool allowed;
  };
  struct Step {
    std::vector<Settled> settled;  // answer these now, in this order
    std::optional<Question> next;  // then show this question, if any
  };

  // A request that decide_permission answered with Ask. Settles it at once
  // (denied) when the document's dismissals already deny its devices or its
  // question is full; else it waits, joining the question of its kind, and
  // `next` is the question to show when it is the first one.
  Step ask(Id id, PermissionKind kind);

  // The user answered the open question: the answer is recorded for every
  // device its kind names, the open requests and every waiting one the new
  // answers decide are settled, and the first still undecided is next.
  Step answer(bool allowed, MediaAnswers& answers);

  // The user closed the open question without answering: its devices are
  // denied for this document (nothing is remembered), and the rest goes on
  // as after an answer.
  Step dismiss();

  // The window went away or the view closed: every pending request, the open
  // one first, is to be denied, and nothing is open any more.
  std::vector<Id> deny_all();

  // The view committed a new document: the dismissals end with the old one,
  // and so do its pending requests, which are to be denied.
  std::vector<Id> new_document();

  bool question_open() const { return !pending_.empty(); }

 private:
  struct Pending {
    PermissionKind kind;
    std::vector<Id> ids;  // the first raised the question
  };

  // Settles the open question's requests, then every waiting one the
  // answers decide, and says what is next.
  Step settle_open(bool allowed, const MediaAnswers& answers);

  std::deque<Pending> pending_;  // the open question first
  MediaAnswers dismissed_;       // only denials, for this document
};

}  // namespace brisquel
