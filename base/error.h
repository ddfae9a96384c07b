// Failures as values. An operation that can fail returns an Error (empty on
// success) or a Result carrying the value and the Error. Wrapping puts a
// short English context in front of the text and keeps the kind, so a caller
// can still recognise a specific failure through any number of wrappings.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tavo {

enum class ErrorKind {
  none,
  generic,
  notFound,           // a file or folder that does not exist
  replaceNotStarted,  // synthetic input: nothing at all was sent
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string text, ErrorKind kind = ErrorKind::generic)
      : text_(std::move(text)), kind_(text_.empty() ? ErrorKind::none : kind) {}

  bool failed() const { return kind_ != ErrorKind::none; }
  bool is(ErrorKind kind) const { return kind_ == kind; }
  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  // "context: text", same kind; an empty error stays empty.
  Error wrap(std::string_view context) const {
    if (!failed()) return {};
    std::string wrapped(context);
    wrapped.append(": ").append(text_);
    return Error(std::move(wrapped), kind_);
  }

 private:
  std::string text_;
  ErrorKind kind_ = ErrorKind::none;
};

template <typename T>
struct Result {
  T value{};
  Error error;

  bool failed() const { return error.failed(); }
};

}  // namespace tavo
