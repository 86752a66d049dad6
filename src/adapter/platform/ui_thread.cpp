// Carrying requests to the user-interface thread; see ui_thread.h.
#include "adapter/platform/ui_thread.h"

#include <glib.h>

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::adapter {

struct UiThread::Request {
  std::shared_ptr<State> state;
  std::function<void()> work;
  bool done = false;
};

UiThread::UiThread() : id_(std::this_thread::get_id()) {}

void UiThread::queue(std::shared_ptr<Request> request) {
  // An idle source rather than g_main_context_invoke: invoke would run the
  // work on the calling thread whenever that thread can acquire the context,
  // for instance before the loop has started.
  SourcePtr source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source.get(), &UiThread::dispatch, new std::shared_ptr<Request>(std::move(request)),
      [](void* data) noexcept { delete static_cast<std::shared_ptr<Request>*>(data); });
  g_source_attach(source.get(), g_main_context_default());
}

int UiThread::dispatch(void* data) noexcept {
  auto& request = *static_cast<std::shared_ptr<Request>*>(data);
  State& state = *request->state;
  {
    std::lock_guard lock(state.mutex);
    if (state.closed) return G_SOURCE_REMOVE;
  }
  request->work();
  {
    std::lock_guard lock(state.mutex);
    request->done = true;
  }
  state.done.notify_all();
  return G_SOURCE_REMOVE;
}

bool UiThread::run_and_wait(std::function<void()> work) {
  auto request = std::make_shared<Request>(Request{state_, std::move(work)});
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
  }
  queue(request);
  std::unique_lock lock(state_->mutex);
  state_->done.wait(lock, [&] { return request->done || state_->closed; });
  return request->done;
}

void UiThread::post(std::function<void()> f) {
  // Nothing new starts once the loop has ended, on this thread or another.
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
  }
  if (is_current()) {
    f();
    return;
  }
  queue(std::make_shared<Request>(Request{state_, std::move(f)}));
}

void UiThread::close() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->done.notify_all();
}

}  // namespace brisquel::adapter
