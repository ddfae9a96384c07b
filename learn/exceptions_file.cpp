/*
 * Turns learned exceptions into the JSON text of exceptions.json and reads them back. For writing,
 * writeAtomic has renderExceptionsFile build the whole text in memory, with appendEntry and
 * appendJsonString laying out the records, and then hands it to the file helper. For reading,
 * parseExceptionsFile first makes the text valid UTF-8 and then lets the JSON library send its
 * events to a FileReader. That reader tracks where it is by nesting depth and the last key seen,
 * and fills a list of entries that is moved out at the end. A false return from one of its event
 * methods stops the parse, with the reason left in its error text.
 */
#include "learn/exceptions_file.h"

#include <fmt/format.h>

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/file_util.h"
#include "unicode/utf8.h"

namespace tavo {
inline namespace learn {

namespace {

constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;
constexpr char32_t kReplacementChar = 0xFFFD;

void appendHexEscape(std::string& out, std::uint32_t value) {
  constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\',
                         'u',
                         kHex[(value >> 12) & 0xF],
                         kHex[(value >> 8) & 0xF],
                         kHex[(value >> 4) & 0xF],
                         kHex[value & 0xF]};
  // The array has no terminating zero, so its size has to be passed.
  out.append(escape, sizeof escape);
}

// A U+FFFD that really stands in the text takes three bytes, so the length tells it apart from a
// byte that could not be decoded.
bool isInvalidByte(const utf8::Decoded& decoded) {
  return decoded.cp == kReplacementChar && decoded.length == 1;
}

// The text itself when it is valid UTF-8, else a copy in storage with every
// invalid byte replaced by U+FFFD (the JSON reader rejects invalid UTF-8
// outright; a file saved in a legacy code page should still load).
std::string_view withValidUtf8(std::string_view text, std::string& storage) {
  // The first pass only looks for a bad byte, so valid text is returned without a copy. ASCII
  // bytes skip the decoder.
  std::size_t firstInvalid = text.size();
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const utf8::Decoded decoded = utf8::decode(text, pos);
    if (isInvalidByte(decoded)) {
      firstInvalid = pos;
      break;
    }
    pos += decoded.length;
  }
  if (firstInvalid == text.size()) return text;

  // The part before the first bad byte is already known to be valid and is copied in one go. The
  // bytes "a", 0xFF, "b" come out as "a", U+FFFD, "b". The returned view points into storage,
  // which must therefore live as long as the view is used.
  storage.assign(text.substr(0, firstInvalid));
  for (std::size_t pos = firstInvalid; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    if (isInvalidByte(decoded)) {
      utf8::append(storage, kReplacementChar);
    } else {
      storage.append(text.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  return storage;
}

bool keyIs(std::string_view key, std::string_view name) {
  return key == name || utf8::equalFold(key, name);
}

// Reads the file as a stream of JSON events, without building a document:
// memory stays proportional to the entries and no nesting depth can exhaust
// the stack. Nesting levels: 0 outside everything, 1 in the top object, 2 in
// an "entries" array, 3 in one entry. Containers under other keys are
// skipped whole.
class FileReader {
 public:
  using Json = nlohmann::json;

  // The event names are the ones nlohmann::json's SAX interface calls.
  // NOLINTBEGIN(readability-identifier-naming)

  bool null() { return scalar(Kind::null); }
  // No known entry field accepts Kind::other, so such a value fails there and passes under an
  // ignored key.
  bool boolean(bool) { return scalar(Kind::other); }
  bool number_integer(Json::number_integer_t value) {
    integer_ = value;
    return scalar(Kind::integer);
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    // The library reports non-negative integers as unsigned. One above 9223372036854775807 does
    // not fit hitCount, so it is passed on as a wrong type instead of wrapping to a negative
    // count.
    if (value > static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return scalar(Kind::other);
    }
    integer_ = static_cast<std::int64_t>(value);
    return scalar(Kind::integer);
  }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(Kind::other); }
  bool string(Json::string_t& value) {
    // Borrowed from the parser for the length of this call; scalar() uses it before returning, so
    // nothing may read it later.
    string_ = &value;
    return scalar(Kind::string);
  }
  bool binary(Json::binary_t&) { return scalar(Kind::other); }

  bool start_object(std::size_t) { return startContainer(true); }
  bool start_array(std::size_t) { return startContainer(false); }
  bool end_object() { return endContainer(); }
  bool end_array() { return endContainer(); }

  bool key(Json::string_t& key) {
    // depth_ stands still while a container is skipped, so a "word" key nested inside it would
    // otherwise be matched as the entry's own.
    if (skipping_ > 0) return true;
    if (depth_ == 1) {
      field_ = keyIs(key, "entries") ? Field::entries : Field::ignored;
    } else if (depth_ == 3) {
      if (keyIs(key, "app")) {
        field_ = Field::app;
      } else if (keyIs(key, "word")) {
        field_ = Field::word;
      } else if (keyIs(key, "added")) {
        field_ = Field::added;
      } else if (keyIs(key, "hit_count")) {
        field_ = Field::hitCount;
      } else {
        field_ = Field::ignored;
      }
    }
    return true;
  }

  // The reader's own message quotes the text around the fault, and the file
  // holds typed words: only the place is kept.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    error_ = fmt::format("not valid JSON at byte {}", position);
    return false;
  }
  // NOLINTEND(readability-identifier-naming)

  const std::string& error() const { return error_; }
  std::vector<LearnedException>& entries() { return entries_; }

 private:
  enum class Kind { null, integer, string, other };
  enum class Field { ignored, entries, app, word, added, hitCount };

  static const char* fieldName(Field field) {
    switch (field) {
      case Field::app:
        return "app";
      case Field::word:
        return "word";
      case Field::added:
        return "added";
      case Field::hitCount:
        return "hit_count";
      case Field::entries:
        return "entries";
      case Field::ignored:
        break;
    }
    return "";
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool wrongType(Field field, const char* expected) {
    return fail(fmt::format("\"{}\" is not {}", fieldName(field), expected));
  }

  bool startContainer(bool isObject) {
    // While skipping, containers are just counted, so that the matching end is found. For "note":
    // [1, [2]] in an entry, skipping_ goes 1, 2, 1, 0 while depth_ stays 3.
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    switch (depth_) {
      case 0:
        if (!isObject) return fail("the top level is not an object");
        depth_ = 1;
        return true;
      case 1:
        if (field_ == Field::entries) {
          if (isObject) return wrongType(field_, "an array");
          depth_ = 2;
          return true;
        }
        skipping_ = 1;
        return true;
      case 2:
        if (!isObject) return fail("an entry is not an object");
        // The entry is added when its object opens, and the values that follow fill
        // entries_.back(). Keys that never come leave the defaults: empty strings, the zero time
        // and a count of 0.
        entries_.emplace_back();
        field_ = Field::ignored;
        depth_ = 3;
        return true;
      default:
        // An object or array is an error under a known key, such as "word": {}, but is skipped
        // under an unknown one.
        if (field_ != Field::ignored) return wrongType(field_, expectedFor(field_));
        skipping_ = 1;
        return true;
    }
  }

  bool endContainer() {
    // The end of a skipped container must not touch depth_, because its start did not raise it.
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    --depth_;
    field_ = Field::ignored;
    return true;
  }

  static const char* expectedFor(Field field) {
    switch (field) {
      case Field::app:
      case Field::word:
        return "a string";
      case Field::added:
        return "an RFC 3339 time";
      case Field::hitCount:
        return "a 64-bit integer";
      case Field::entries:
        return "an array";
      case Field::ignored:
        break;
    }
    return "";
  }

  // Common end point of the scalar events; depth_ decides what the value means. A null is accepted
  // at each level: at the top or for "entries" it gives no entries.
  bool scalar(Kind kind) {
    if (skipping_ > 0) return true;
    switch (depth_) {
      case 0:
        return kind == Kind::null || fail("the top level is not an object");
      case 1:
        if (field_ == Field::entries && kind != Kind::null) return wrongType(field_, "an array");
        return true;
      case 2:
        if (kind != Kind::null) return fail("an entry is not an object");
        entries_.emplace_back();  // an entry without a word, dropped when loaded
        return true;
      default:
        return entryField(kind);
    }
  }

  bool entryField(Kind kind) {
    // A null keeps what the field already holds, even a value from an earlier repeated key:
    // "hit_count": 5 followed by "hit_count": null stays 5.
    if (field_ == Field::ignored || kind == Kind::null) return true;
    LearnedException& entry = entries_.back();
    switch (field_) {
      case Field::app:
      case Field::word:
        // The kind is checked before string_ is read, since for other kinds it is null or left
        // over from an earlier event.
        if (kind != Kind::string) return wrongType(field_, "a string");
        (field_ == Field::app ? entry.appId : entry.word) = std::move(*string_);
        return true;
      case Field::added: {
        if (kind != Kind::string) return wrongType(field_, "an RFC 3339 time");
        const auto added = parseRfc3339(*string_);
        if (!added) return fail("\"added\" is not an RFC 3339 time");
        entry.added = *added;
        return true;
      }
      case Field::hitCount:
        if (kind != Kind::integer) return wrongType(field_, "a 64-bit integer");
        entry.hitCount = integer_;
        return true;
      default:
        return true;
    }
  }

  int depth_ = 0;
  int skipping_ = 0;  // open containers inside a skipped value
  Field field_ = Field::ignored;
  std::int64_t integer_ = 0;
  Json::string_t* string_ = nullptr;
  std::string error_;
  std::vector<LearnedException> entries_;
};

// Ends without a comma or line break, which the caller adds between entries. The time needs no
// escaping because formatRfc3339 gives only digits, letters and plain punctuation.
void appendEntry(std::string& out, const LearnedException& entry) {
  out.append("    {\n      \"app\": ");
  appendJsonString(out, entry.appId);
  out.append(",\n      \"word\": ");
  appendJsonString(out, entry.word);
  out.append(",\n      \"added\": \"");
  out.append(formatRfc3339(entry.added));
  out.append("\",\n      \"hit_count\": ");
  out.append(std::to_string(entry.hitCount));
  out.append("\n    }");
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < s.size();) {
    // char may be signed, in which case bytes from 0x80 up would be negative and pass the ASCII
    // test below.
    const auto byte = static_cast<unsigned char>(s[pos]);
    if (byte < 0x80) {
      switch (byte) {
        case '"':
          out.append("\\\"");
          break;
        case '\\':
          out.append("\\\\");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        case '<':
        case '>':
        case '&':
          appendHexEscape(out, byte);
          break;
        default:
          if (byte < 0x20) {
            appendHexEscape(out, byte);
          } else {
            out.push_back(static_cast<char>(byte));
          }
      }
      ++pos;
      continue;
    }
    const utf8::Decoded decoded = utf8::decode(s, pos);
    if (isInvalidByte(decoded)) {
      appendHexEscape(out, kReplacementChar);
    } else if (decoded.cp == kLineSeparator || decoded.cp == kParagraphSeparator) {
      appendHexEscape(out, decoded.cp);
    } else {
      out.append(s.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  out.push_back('"');
}

std::string renderExceptionsFile(const ExceptionsFile& file) {
  std::string out;
  // A rough size to save reallocations, 352 bytes for two entries; longer text still fits, as the
  // string grows.
  out.reserve(96 + file.entries.size() * 128);
  out.append("{\n  \"version\": ");
  out.append(std::to_string(file.version));
  out.append(",\n  \"updated\": \"");
  out.append(formatRfc3339(file.updated));
  out.append("\",\n  \"entries\": ");
  if (file.entries.empty()) {
    out.append("[]");
  } else {
    out.append("[\n");
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
      // The comma goes before each entry but the first, since JSON allows none after the last.
      if (i > 0) out.append(",\n");
      appendEntry(out, file.entries[i]);
    }
    out.append("\n  ]");
  }
  out.append("\n}");
  return out;
}

Result<std::vector<LearnedException>> parseExceptionsFile(std::string_view text) {
  // Declared ahead of the view because valid may point into it throughout the parse.
  std::string storage;
  const std::string_view valid = withValidUtf8(text, storage);
  FileReader reader;
  try {
    if (!nlohmann::json::sax_parse(valid.begin(), valid.end(), &reader)) {
      // The fallback text covers a parse that stopped without the reader recording a reason.
      return {{}, Error(reader.error().empty() ? "invalid JSON" : reader.error())};
    }
  } catch (const std::exception&) {
    // Its message may quote the text, as the reader's do.
    return {{}, Error("not valid JSON")};
  }
  return {std::move(reader.entries()), {}};
}

Error writeAtomic(const std::filesystem::path& path, const ExceptionsFile& file) {
  std::string text;
  // The text is complete before the file helper is called, so a failed rendering leaves the disk
  // untouched. The exception becomes an Error for the caller to handle like a failed write.
  try {
    text = renderExceptionsFile(file);
  } catch (const std::exception& e) {
    return Error(fmt::format("render exceptions: {}", e.what()));
  }
  return fileutil::writeFileAtomic(path, text);
}

}  // namespace learn
}  // namespace tavo
