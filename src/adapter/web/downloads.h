// Downloads the engine starts from any page or frame: their steps reported
// to the logic (which names, keeps and announces them) and its choice of
// destination carried out.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "adapter/platform/application.h"
#include "adapter/platform/signal_connection.h"

namespace brisquel::adapter {

// Handles every download the context starts while it lives; each reaches
// the logic through hooks.on_download, which is to outlive it. The engine's
// context, and the downloads in it, outlive the platform the logic reports
// to, so downloads still running when this goes are cancelled and their
// logic abandoned here, while that platform is still there.
class DownloadSaver {
 public:
  DownloadSaver(WebKitWebContext* context, const ApplicationHooks& hooks);
  ~DownloadSaver();
  DownloadSaver(const DownloadSaver&) = delete;
  DownloadSaver& operator=(const DownloadSaver&) = delete;

  // The downloads under way, each known while its engine object lives.
  struct Running;

 private:
  std::shared_ptr<Running> running_;
  SignalConnection started_;
};

}  // namespace brisquel::adapter
