// Carries requests from any thread to the user-interface thread. A request
// made on that thread runs at once; one made elsewhere is queued on the main
// context and the caller waits for its answer, or for the end of the loop,
// after which queued requests never run and every waiter gets a failure.
// A queued request holds the queue's state, never the UiThread itself, so
// one the main context dispatches after the UiThread went does nothing.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace brisquel::adapter {

class UiThread {
 public:
  // The calling thread becomes the user-interface thread.
  UiThread();
  ~UiThread() { close(); }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool is_current() const { return std::this_thread::get_id() == id_; }

  // Runs f on the user-interface thread and answers its result, or
  // `when_closed` once the loop has ended.
  template <class T, class F>
  T call(F&& f, T when_closed) {
    if (is_current()) return f();
    auto slot = std::make_shared<std::optional<T>>();
    bool ran = run_and_wait([slot, &f] { slot->emplace(f()); });
    if (!ran || !slot->has_value()) return when_closed;
    return std::move(**slot);
  }

  // Runs f on the user-interface thread without waiting (at once when
  // already there); after the loop has ended, not at all.
  void post(std::function<void()> f);

  // Called on the user-interface thread when the loop has ended.
  void close();

 private:
  struct Request;
  // What requests and waiters share: whether the loop has ended.
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
  };
  // Queues work and waits; false when the loop ended first.
  bool run_and_wait(std::function<void()> work);
  void queue(std::shared_ptr<Request> request);
  static int dispatch(void* data) noexcept;

  std::thread::id id_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace brisquel::adapter
