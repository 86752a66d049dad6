// The announcement throttle; see throttle.h.
#include "core/base/throttle.h"

namespace brisquel {

Throttle::Decision Throttle::changed() {
  if (waiting_) return {Decision::Kind::Waiting, {}};
  if (!last_sent_) return {Decision::Kind::Now, {}};
  const auto since = clock_() - *last_sent_;
  if (since >= interval_) return {Decision::Kind::Now, {}};
  // Rounded up, so the timer never fires before the interval is over.
  auto delay = std::chrono::ceil<std::chrono::milliseconds>(interval_ - since);
  if (delay <= std::chrono::milliseconds{0}) delay = std::chrono::milliseconds{1};
  waiting_ = true;
  return {Decision::Kind::Later, delay};
}

}  // namespace brisquel
