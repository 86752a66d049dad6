// Carrying requests to the user-interface thread; see ui_thread.h.
#include "adapter/platform/ui_thread.h"

#include <glib.h>

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::adapter {

struct UiThread::Request {
  UiThread* owner;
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
  UiThread* owner = request->owner;
  {
    std::lock_guard lock(owner->mutex_);
    if (owner->closed_) return G_SOURCE_REMOVE;
  }
  request->work();
  {
    std::lock_guard lock(owner->mutex_);
    request->done = true;
  }
  owner->done_.notify_all();
  return G_SOURCE_REMOVE;
}

bool UiThread::run_and_wait(std::function<void()> work) {
  auto request = std::make_shared<Request>(Request{this, std::move(work)});
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
  }
  queue(request);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return request->done || closed_; });
  return request->done;
}

void UiThread::post(std::function<void()> f) {
  if (is_current()) {
    f();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
  }
  queue(std::make_shared<Request>(Request{this, std::move(f)}));
}

void UiThread::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  done_.notify_all();
}

}  // namespace brisquel::adapter
