// Camera, microphone and screen for the `content` view's page: each request
// the adapter reports decided against the answers remembered in
// permissions.json (read anew on every request, so deleting the file asks
// again), the question put to the user one at a time, and the answer
// remembered. A question closed without an answer denies for the document
// that asked and is not remembered.
#pragma once

#include "core/app/platform.h"

namespace brisquel {

struct App;

void page_permission_request(App& app, const PermissionAsked& asked);
void page_question_answered(App& app, QuestionAnswer answer);
// The document that asked is gone: what it waits for is refused.
void page_document_gone(App& app);

}  // namespace brisquel
