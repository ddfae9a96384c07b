#include "settings/config_yaml.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <optional>
#include <set>
#include <vector>

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::settings {

namespace {

constexpr std::string_view kPlainTag = "?";  // what yaml-cpp reports for an untagged plain scalar
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";

// Invalid sequences become U+FFFD, so every text in the record is UTF-8
// and is written back exactly as it reads.
std::string validUtf8(std::string_view text) {
  return utf8::fromCodePoints(utf8::toCodePoints(text));
}

std::string lineOf(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  if (mark.is_null()) return {};
  return fmt::format("line {}: ", mark.line + 1);
}

std::string shortValue(const YAML::Node& node) {
  if (node.IsScalar()) {
    std::string_view text = node.Scalar();
    if (utf8::countCodePoints(text) > 40) {
      std::u32string cps = utf8::toCodePoints(text);
      cps.resize(40);
      return utf8::quote(utf8::fromCodePoints(cps) + "...");
    }
    return utf8::quote(text);
  }
  if (node.IsSequence()) return "a list";
  if (node.IsMap()) return "a mapping";
  return "nothing";
}

bool isUntaggedOr(const YAML::Node& node, std::string_view tag) {
  return node.Tag() == kPlainTag || node.Tag() == tag;
}

std::optional<bool> parseBool(const YAML::Node& node) {
  if (!node.IsScalar() || !isUntaggedOr(node, kBoolTag)) return std::nullopt;
  // The YAML 1.2 words and the YAML 1.1 ones, in the spellings the YAML
  // specifications list.
  constexpr std::string_view kTrueWords[] = {"true", "True", "TRUE", "y",  "Y", "yes",
                                             "Yes",  "YES",  "on",   "On", "ON"};
  constexpr std::string_view kFalseWords[] = {"false", "False", "FALSE", "n",   "N",  "no",
                                              "No",    "NO",    "off",   "Off", "OFF"};
  const std::string& text = node.Scalar();
  for (std::string_view word : kTrueWords) {
    if (text == word) return true;
  }
  for (std::string_view word : kFalseWords) {
    if (text == word) return false;
  }
  return std::nullopt;
}

// Decimal (leading zeros allowed), or 0x, 0o or 0b with their digits; an
// optional sign in front. Anything else, overflow included, is no integer.
std::optional<std::int64_t> parseInt(const YAML::Node& node) {
  if (!node.IsScalar() || !isUntaggedOr(node, kIntTag)) return std::nullopt;
  std::string_view text = node.Scalar();
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0') {
    switch (text[1]) {
      case 'x':
      case 'X':
        base = 16;
        break;
      case 'o':
        base = 8;
        break;
      case 'b':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > kMaxPositive + 1) return std::nullopt;
    return magnitude == kMaxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

class Merger {
 public:
  explicit Merger(Config& config) : config_(config) {}

  void apply(const YAML::Node& root) {
    if (root.IsNull()) return;  // empty file, only comments, or an explicit null
    if (!root.IsMap()) {
      fail(root, fmt::format("the settings must be a mapping of keys, not {}", shortValue(root)));
      return;
    }
    std::set<std::string> seen;
    for (const auto& item : root) {
      const YAML::Node& key = item.first;
      const YAML::Node& value = item.second;
      if (!key.IsScalar()) continue;
      const std::string& name = key.Scalar();
      if (!isKnown(name)) continue;
      if (!seen.insert(name).second) {
        // Which of the two the user meant cannot be told; the field keeps
        // what the first occurrence gave it.
        fail(key, fmt::format("key {} appears more than once", name));
        continue;
      }
      applyKey(name, value);
    }
  }

  Error error() const {
    if (problems_.empty()) return {};
    std::string text = "yaml: ";
    for (std::size_t i = 0; i < problems_.size(); ++i) {
      if (i > 0) text += "; ";
      text += problems_[i];
    }
    return Error(std::move(text));
  }

 private:
  static bool isKnown(std::string_view name) {
    return name == "enabled" || name == "primary_language" || name == "min_word_length" ||
           name == "excluded_apps";
  }

  void applyKey(std::string_view name, const YAML::Node& value) {
    // A null value of a single field keeps the default; for the list it
    // means an empty list.
    if (name == "excluded_apps") {
      applyList(value);
      return;
    }
    if (value.IsNull()) return;
    if (name == "enabled") {
      if (std::optional<bool> parsed = parseBool(value)) {
        config_.enabled = *parsed;
      } else {
        wrongType(name, value, "true or false");
      }
    } else if (name == "min_word_length") {
      if (std::optional<std::int64_t> parsed = parseInt(value)) {
        config_.minWordLength = *parsed;
      } else {
        wrongType(name, value, "a whole number");
      }
    } else if (name == "primary_language") {
      if (value.IsScalar()) {
        config_.primaryLanguage = validUtf8(value.Scalar());
      } else {
        wrongType(name, value, "a text");
      }
    }
  }

  void applyList(const YAML::Node& value) {
    if (value.IsNull()) {
      config_.excludedApps.clear();
      return;
    }
    if (!value.IsSequence()) {
      wrongType("excluded_apps", value, "a list of texts");
      return;
    }
    std::vector<std::string> apps;
    // An alias repeats its anchor's text without repeating its bytes in the
    // file, so a small file could ask for gigabytes; no list written out
    // in full can be longer than the file.
    std::size_t expanded = 0;
    for (const YAML::Node& item : value) {
      if (item.IsNull()) continue;  // an empty item names nothing
      if (!item.IsScalar()) {
        wrongType("excluded_apps", item, "a text in each item");
        return;
      }
      expanded += item.Scalar().size() + 1;
      if (expanded > kMaxConfigBytes) {
        fail(value,
             fmt::format("excluded_apps repeats its aliases past {} bytes; keeping the default",
                         kMaxConfigBytes));
        return;
      }
      apps.push_back(validUtf8(item.Scalar()));
    }
    config_.excludedApps = std::move(apps);
  }

  void wrongType(std::string_view name, const YAML::Node& value, std::string_view wanted) {
    fail(value, fmt::format("{} must be {}, not {}; keeping the default", name, wanted,
                            shortValue(value)));
  }

  void fail(const YAML::Node& where, std::string message) {
    problems_.push_back(lineOf(where) + std::move(message));
  }

  Config& config_;
  std::vector<std::string> problems_;
};

bool isPlainWordChar(char32_t c) {
  return unicode::isLetter(c) || unicode::isDecimalDigit(c) || c == U'.' || c == U'_' || c == U'-';
}

// Plain scalars that YAML readers take for a boolean or for null.
bool isReservedWord(std::string_view text) {
  constexpr std::string_view kWords[] = {"true", "false", "yes", "no",  "on",
                                         "off",  "y",     "n",   "null"};
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view word : kWords) {
    if (lower == word) return true;
  }
  return false;
}

bool canBePlain(std::u32string_view cps, std::string_view text) {
  // A letter first rules out numbers, dates, indicators such as - ? : # & *
  // ! | > ' " % @ and the special floats .inf and .nan.
  if (cps.empty() || !unicode::isLetter(cps.front())) return false;
  for (char32_t c : cps) {
    if (!isPlainWordChar(c)) return false;
  }
  return !isReservedWord(text);
}

void appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case U'"':
      out += "\\\"";
      return;
    case U'\\':
      out += "\\\\";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    default:
      break;
  }
  const std::uint32_t value = c;
  if (value == 0x20 || (value > 0x20 && value < 0x7F)) {
    out.push_back(static_cast<char>(value));
  } else if (value >= 0x80 && unicode::isGraphic(c)) {
    utf8::append(out, c);
  } else if (value <= 0xFF) {
    out += fmt::format("\\x{:02X}", value);
  } else if (value <= 0xFFFF) {
    out += fmt::format("\\u{:04X}", value);
  } else {
    out += fmt::format("\\U{:08X}", value);
  }
}

}  // namespace

Error applyConfigYaml(std::string_view text, Config& config) {
  if (text.size() > kMaxConfigBytes) {
    return Error(fmt::format("yaml: the settings text is larger than {} bytes", kMaxConfigBytes));
  }
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return Error("yaml: " + e.msg);
    return Error(
        fmt::format("yaml: line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  } catch (const std::exception& e) {
    return Error(std::string("yaml: ") + e.what());
  }
  // Reading the nodes cannot throw as used here, but no exception may leave
  // the loader, whatever the text.
  try {
    Merger merger(config);
    merger.apply(root);
    return merger.error();
  } catch (const std::exception& e) {
    return Error(std::string("yaml: ") + e.what());
  }
}

std::string yamlScalar(std::string_view text) {
  const std::u32string cps = utf8::toCodePoints(text);
  if (canBePlain(cps, text)) return std::string(text);
  std::string out = "\"";
  for (char32_t c : cps) appendEscaped(out, c);
  out += '"';
  return out;
}

std::string configYamlLocked(const Config& config) {
  std::string out;
  out += fmt::format("enabled: {}\n", config.enabled ? "true" : "false");
  out += fmt::format("primary_language: {}\n", yamlScalar(config.primaryLanguage));
  out += fmt::format("min_word_length: {}\n", config.minWordLength);
  if (config.excludedApps.empty()) {
    out += "excluded_apps: []\n";
    return out;
  }
  out += "excluded_apps:\n";
  for (const std::string& app : config.excludedApps) {
    out += "    - ";
    out += yamlScalar(app);
    out += '\n';
  }
  return out;
}

}  // namespace tavo::settings
