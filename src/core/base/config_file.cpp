// One reader and one writer for the configuration files; see config_file.h.
#include "core/base/config_file.h"

#include <utility>
#include <vector>

#include "core/base/files.h"
#include "core/base/json.h"
#include "core/base/utf8.h"

namespace brisquel {
namespace {

// Builds the tree from the parser's events. The library's own tree builder
// silently keeps the last of two equal members; here the member turns into a
// discarded value and the repeated value is skipped unbuilt.
class TreeReader {
 public:
  using number_integer_t = ConfigValue::number_integer_t;
  using number_unsigned_t = ConfigValue::number_unsigned_t;
  using number_float_t = ConfigValue::number_float_t;
  using string_t = ConfigValue::string_t;
  using binary_t = ConfigValue::binary_t;

  bool null() { return value(ConfigValue(nullptr)); }
  bool boolean(bool v) { return value(ConfigValue(v)); }
  bool number_integer(number_integer_t v) { return value(ConfigValue(v)); }
  bool number_unsigned(number_unsigned_t v) { return value(ConfigValue(v)); }
  bool number_float(number_float_t v, const string_t&) { return value(ConfigValue(v)); }
  bool string(string_t& v) { return value(ConfigValue(std::move(v))); }
  bool binary(binary_t&) { return false; }  // never in JSON text

  bool start_object(std::size_t) { return open(ConfigValue::object()); }
  bool start_array(std::size_t) { return open(ConfigValue::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (skipped_depth_ > 0) return true;
    ConfigValue& object = *open_.back();
    auto found = object.find(name);
    if (found != object.end()) {
      *found = ConfigValue(ConfigValue::value_t::discarded);
      skip_next_ = true;
    } else {
      slot_ = &object[name];
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) {
    return false;
  }

  ConfigValue take() { return std::move(root_); }

 private:
  // Where the next value goes: the root, an array's end or an object's slot.
  ConfigValue* place(ConfigValue&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    ConfigValue& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool value(ConfigValue&& v) {
    if (skipped_depth_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    place(std::move(v));
    return true;
  }

  bool open(ConfigValue&& container) {
    if (skipped_depth_ > 0 || skip_next_) {
      skip_next_ = false;
      ++skipped_depth_;
      return true;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    if (skipped_depth_ > 0) {
      --skipped_depth_;
    } else {
      open_.pop_back();
    }
    return true;
  }

  ConfigValue root_;
  // Addresses stay valid: a container only grows while it is the innermost.
  std::vector<ConfigValue*> open_;
  ConfigValue* slot_ = nullptr;
  bool skip_next_ = false;
  std::size_t skipped_depth_ = 0;
};

}  // namespace

Result<ConfigValue> parse_config_text(std::string_view text) {
  if (!utf8::is_valid(text)) return fail("not UTF-8 text");
  // The parser would skip a byte order mark; the files are written without one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("starts with a byte order mark");
  if (!free_of_nul(text)) return fail("holds a NUL byte");
  TreeReader reader;
  if (!ConfigValue::sax_parse(text.begin(), text.end(), &reader, ConfigValue::input_format_t::json,
                              /*strict=*/true, /*ignore_comments=*/false)) {
    return fail("not one JSON value");
  }
  return reader.take();
}

Result<std::optional<std::string>> read_config_file(const std::optional<std::string>& path,
                                                    std::size_t max_bytes) {
  if (!path) return std::optional<std::string>();
  return read_file_if_present(*path, max_bytes);
}

Status save_config_file(const std::optional<std::string>& path, const std::string& bytes) {
  if (!path) return {};
  // Through a temporary file: a crash or a full disk mid-write must not
  // destroy what is already on disk.
  return write_file_atomically(*path, bytes);
}

}  // namespace brisquel
