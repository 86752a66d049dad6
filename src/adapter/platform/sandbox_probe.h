// What the machine offers the web process's sandbox: bwrap on PATH, and
// whether it can set up the namespaces the engine needs.
#pragma once

#include "core/app/sandbox.h"

namespace brisquel::adapter {

// Looking for bwrap and running it once takes some 10 to 30 ms.
class MachineSandboxProbe final : public SandboxProbe {
 public:
  std::optional<std::string> find_bubblewrap() override;
  Status try_bubblewrap(const std::string& executable) override;
};

}  // namespace brisquel::adapter
