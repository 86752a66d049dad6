// Update offers: the service publishes an offer at /api/desktop; a newer
// version whose download for this platform passes the checks is held, shown
// in the title bar state and the tray menu, and announced once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.h"
#include "core/base/result.h"

namespace brisquel {

struct App;

struct Download {
  std::string path;
  std::string sha256;
};

struct Downloads {
  Download windows;
  Download linux_package;  // the "linux" member
};

struct Offer {
  std::string version;
  Downloads downloads;
};

// The held offer.
struct Available {
  std::string version;
};

// Object form or array form (exactly the values in order) at every level;
// every key required with its JSON type, extra keys ignored.
Result<Offer> decode_offer(const Json& value);

struct Version {
  std::string major, minor, patch;  // digits, no leading zeros
  std::vector<std::string> prerelease;
  std::vector<std::string> build;
  std::string text;  // canonical form
};

// Semantic Versioning 2.0.0, after trimming Unicode white space.
std::optional<Version> parse_version(std::string_view text);
// Semantic Versioning precedence, then build metadata as a last tie-breaker:
// negative, zero or positive.
int compare_versions(const Version& a, const Version& b);

bool download_path_accepted(std::string_view path);
bool download_digest_accepted(std::string_view sha256);

void accept_update_offer(App& app, const Offer& offer);
void open_update_page(App& app);

}  // namespace brisquel
