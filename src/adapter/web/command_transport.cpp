// The command transport: a page's call arrives as a script message from the
// private world, is checked against the document the view committed, runs
// on the user-interface thread or the task pool, and is answered as JSON.
#include <memory>
#include <optional>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/service/command_message.h"
#include "core/service/document_origin.h"
#include "core/service/packaged_path.h"

namespace brisquel::adapter {
namespace {

using ReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

bool is_packaged_address(const url::Url& u) {
  return u.scheme == kPackagedScheme && u.host && u.host->serialized == kPackagedHost;
}

// The answer travels as JSON text that the scripts hand on to the page
// unread: a JavaScript value built here would lose the order of object
// members and the precision of large integers on its way into the page.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::int64_t id,
                const CommandAnswer& answer) {
  std::string text = answer_message(id, answer);
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

struct PooledCall {
  GtkPlatform* owner;
  std::function<CommandAnswer(const CallOrigin&, const std::string&, const Json&)> handler;
  CallOrigin origin;
  std::int64_t id = 0;
  std::string name;
  Json args;
  std::optional<CommandAnswer> answer;
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

}  // namespace

struct CommandTransport {
  static void run_pooled(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
    auto* call = static_cast<PooledCall*>(data);
    call->answer = call->handler ? call->handler(call->origin, call->name, call->args)
                                 : CommandAnswer(fail("unknown command " + call->name));
    call->owner->task_finished();
    g_task_return_boolean(task, TRUE);
  }

  static void pooled_done(GObject*, GAsyncResult* result, gpointer) noexcept {
    auto* call = static_cast<PooledCall*>(g_task_get_task_data(G_TASK(result)));
    send_reply(call->reply.get(), call->context.get(), call->id,
               call->answer ? *call->answer : CommandAnswer(fail("the command did not answer")));
  }
};

void GtkPlatform::task_started() {
  std::lock_guard lock(tasks_mutex_);
  ++tasks_running_;
}

void GtkPlatform::task_finished() {
  {
    std::lock_guard lock(tasks_mutex_);
    --tasks_running_;
  }
  tasks_done_.notify_all();
}

void GtkPlatform::wait_for_tasks() {
  std::unique_lock lock(tasks_mutex_);
  tasks_done_.wait(lock, [&] { return tasks_running_ == 0; });
}

void GtkPlatform::command_message(PlatformWebView& view, JSCValue* message,
                                  WebKitScriptMessageReply* raw_reply) {
  ReplyPtr reply(webkit_script_message_reply_ref(raw_reply));
  auto context = GObjectPtr<JSCContext>::ref(jsc_value_get_context(message));
  auto refuse = [&](const std::string& reason) {
    webkit_script_message_reply_return_error_message(reply.get(), reason.c_str());
  };
  if (!jsc_value_is_string(message)) return refuse("malformed command call");
  CharPtr text(jsc_value_to_string(message));
  if (!text) return refuse("malformed command call");
  auto call = parse_command_message(text.get());
  if (!call) return refuse(call.reason());
  auto answer_with = [&](const CommandAnswer& answer) {
    send_reply(reply.get(), context.get(), call->id, answer);
  };
  // Who is calling comes from the engine: the view and the document it
  // committed. The address the private script read only has to agree.
  if (!view.committed_url) return answer_with(fail("no page is shown"));
  // The offline page keeps the service's address, but it is not the service.
  if (view.offline_page_shown) return answer_with(fail("no page is shown"));
  if (!same_document_origin(call->document_address, *view.committed_url)) {
    return answer_with(fail("the page changed during the call"));
  }
  CallOrigin origin{view.label, view.committed, is_packaged_address(*view.committed_url)};
  std::optional<RunsOn> runs_on =
      hooks_.command_runs_on ? hooks_.command_runs_on(call->command) : std::nullopt;
  if (runs_on == RunsOn::TaskPool) {
    if (quitting_) return answer_with(fail("the application is ending"));
    auto pooled = std::make_unique<PooledCall>();
    pooled->owner = this;
    pooled->handler = hooks_.on_command;
    pooled->origin = std::move(origin);
    pooled->id = call->id;
    pooled->name = std::move(call->command);
    pooled->args = std::move(call->args);
    pooled->reply = std::move(reply);
    pooled->context = std::move(context);
    auto task = GObjectPtr<GTask>::adopt(
        g_task_new(nullptr, nullptr, &CommandTransport::pooled_done, nullptr));
    g_task_set_task_data(task.get(), pooled.release(),
                         [](gpointer data) noexcept { delete static_cast<PooledCall*>(data); });
    task_started();
    g_task_run_in_thread(task.get(), &CommandTransport::run_pooled);
    return;
  }
  CommandAnswer answer = hooks_.on_command
                             ? hooks_.on_command(origin, call->command, call->args)
                             : CommandAnswer(fail("unknown command " + call->command));
  answer_with(answer);
}

}  // namespace brisquel::adapter
