// The client's hardware acceleration choice next to the user's engine switches.
#include "core/app/acceleration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "fake_environment.h"

namespace brisquel {
namespace {

using testing::environment;

TEST(AccelerationPolicy, LeavesTheEngineToTheUsersSwitches) {
  using P = AccelerationPolicy;
  EXPECT_EQ(acceleration_policy(environment({}), false), P::Never);
  EXPECT_EQ(acceleration_policy(environment({}), true), P::EngineDefault);
  // Any value the user set, "0" and empty included, is the user's choice.
  for (const char* name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
    for (const char* value : {"1", "0", ""}) {
      EXPECT_EQ(acceleration_policy(environment({{name, value}}), false), P::EngineDefault)
          << name << "=" << value;
    }
  }
}

}  // namespace
}  // namespace brisquel
