// The client's own delivery of dropped files; see dropped_files.h.
#include "core/web/dropped_files.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/base/json.h"

namespace brisquel {
namespace {

// Runs in the page's world, in the top document only; the document may have
// changed since the drop. The events go where the engine's own went, the
// element at the point, inside open shadow roots too. The engine's own drop,
// without files, follows (the script is sent before the engine passes the
// drop on); the guard below keeps it from the page.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window !== window.top || location.origin !== @ORIGIN@) return;
  const x = @X@, y = @Y@;
  let target = document.elementFromPoint(x, y);
  while (target && target.shadowRoot) {
    const inner = target.shadowRoot.elementFromPoint(x, y);
    if (!inner || inner === target) break;
    target = inner;
  }
  if (!target || (target instanceof HTMLInputElement && target.type === 'file')) return;
  const data = new DataTransfer();
  for (const f of @FILES@) {
    const text = atob(f.data);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    data.items.add(new File([bytes], f.name, { type: f.type, lastModified: f.modified }));
  }
  const fire = (type) => target.dispatchEvent(new DragEvent(type, {
    bubbles: true, cancelable: true, composed: true, view: window,
    clientX: x, clientY: y, dataTransfer: data }));
  fire('dragenter');
  // As in a browser, only a page that cancels dragover is given the drop.
  if (fire('dragover')) {
    fire('dragleave');
    return;
  }
  fire('drop');
  Object.defineProperty(window, Symbol.for('brisquel.dropped'), {
    value: performance.now() + 1000, configurable: true, writable: true });
})();
)JS";

// Runs at the start of every top document, before the page's scripts, so
// that its listener comes first: the engine's drop that follows the
// client's, within a second, goes no further, and opens nothing.
constexpr std::string_view kGuardScript = R"JS((() => {
  'use strict';
  if (window !== window.top || location.origin !== @ORIGIN@) return;
  const key = Symbol.for('brisquel.dropped');
  window.addEventListener('drop', (e) => {
    const until = window[key];
    if (!e.isTrusted || !(until > performance.now())) return;
    delete window[key];
    e.stopImmediatePropagation();
    e.preventDefault();
  }, true);
})();
)JS";

constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kTypes{{
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"doc", "application/msword"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
}};

std::string base64(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

void fill(std::string& text, std::string_view slot, const std::string& value) {
  const auto at = text.find(slot);
  if (at != std::string::npos) text.replace(at, slot.size(), value);
}

std::string number(double value) { return Json(value).dump(); }

}  // namespace

bool engine_drops_files(unsigned major, unsigned minor) {
  return major > 2 || (major == 2 && minor >= 52);
}

Status admit_dropped_file(const std::string& path, const LocalFile& file, std::size_t taken) {
  if (file.kind == LocalFile::Kind::Directory) return fail(path + " is a directory");
  if (file.kind != LocalFile::Kind::Regular) return fail(path + " is no regular file");
  if (file.size > kMaxDroppedBytes - std::min(taken, kMaxDroppedBytes)) {
    return fail(path + " has " + std::to_string(file.size) + " bytes, more than the " +
                std::to_string(kMaxDroppedBytes - std::min(taken, kMaxDroppedBytes)) +
                " left of the " + std::to_string(kMaxDroppedBytes) + " a drop may hand a page");
  }
  return {};
}

std::string media_type_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return "application/octet-stream";
  }
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return std::string(type);
  }
  return "application/octet-stream";
}

DroppedFile dropped_file(std::string_view path, const LocalFile& file, std::string bytes) {
  const auto slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  std::string type = media_type_of(name);
  return DroppedFile{std::move(name), std::move(type), file.modified_ms, std::move(bytes)};
}

std::string dropped_files_guard_script(std::string_view origin) {
  std::string script(kGuardScript);
  fill(script, "@ORIGIN@", Json(std::string(origin)).dump());
  return script;
}

Result<std::string> dropped_files_script(const std::vector<DroppedFile>& files, DropPoint at,
                                         std::string_view origin) {
  if (files.empty()) return fail("no file to hand the page");
  std::size_t total = 0;
  Json list = Json::array();
  for (const auto& f : files) {
    total += f.bytes.size();
    if (total > kMaxDroppedBytes) {
      return fail("the dropped files have more than the " + std::to_string(kMaxDroppedBytes) +
                  " bytes a drop may hand a page");
    }
    Json entry = Json::object();
    entry["name"] = f.name;
    entry["type"] = f.type;
    entry["modified"] = f.modified_ms;
    entry["data"] = base64(f.bytes);
    list.push_back(std::move(entry));
  }
  std::string script(kScript);
  fill(script, "@ORIGIN@", Json(std::string(origin)).dump());
  fill(script, "@X@", number(at.x));
  fill(script, "@Y@", number(at.y));
  // Last: the one slot whose text is not the client's own. A name that is
  // not UTF-8 is given with replacement characters.
  fill(script, "@FILES@", list.dump(-1, ' ', false, Json::error_handler_t::replace));
  return script;
}

}  // namespace brisquel
