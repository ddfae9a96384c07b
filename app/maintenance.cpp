/*
 * Runs one command against the learned exceptions and reports the outcome as text and an exit
 * code. runMaintenance opens the store, lists or removes entries, closes the store and only then
 * warns about a running instance, whose later write would undo the change. Results go through the
 * streams passed in, while failures go to the log through fatal.
 */
#include "app/maintenance.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/logging.h"
#include "learn/exceptions.h"
#include "unicode/utf8.h"

namespace tavo::app {

namespace {

// Padded with blanks to width code points; longer texts are not cut.
std::string padRight(std::string_view text, std::size_t width) {
  std::string padded(text);
  // Width is counted in code points, not bytes: a Cyrillic word of 5 letters takes 10 bytes in
  // UTF-8 but still gets 25 blanks at width 30.
  const std::size_t length = utf8::countCodePoints(text);
  if (length < width) padded.append(width - length, ' ');
  return padded;
}

// The calendar day in the time's own UTC offset, as year-month-day.
std::string addedDay(const TimeWithOffset& added) {
  constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
  const std::int64_t local = added.unixSeconds + added.offsetSeconds;
  std::int64_t day = local / kSecondsPerDay;
  // Division rounds toward zero, so a time before 1970 would land a day late. For local = -1 the
  // quotient is 0 and the remainder -1, which makes the day -1, that is 1969-12-31.
  if (local % kSecondsPerDay < 0) --day;
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{static_cast<std::chrono::days::rep>(day)}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string listing(const std::vector<LearnedException>& exceptions) {
  if (exceptions.empty()) return "(no exceptions)\n";
  std::string text;
  for (const LearnedException& exception : exceptions) {
    text +=
        fmt::format("{}  {}  {} hits  added={}\n", padRight(exception.appId, 40),
                    padRight(exception.word, 30), exception.hitCount, addedDay(exception.added));
  }
  return text;
}

int fatal(std::string_view message) {
  logging::writeLine(message);
  return kExitFatal;
}

void writeThrough(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // Flushing each text keeps it from waiting in the stdio buffer if the process ends without
  // normal cleanup.
  std::fflush(stream);
}

}  // namespace

Streams standardStreams() {
  return {[](std::string_view text) { writeThrough(stdout, text); },
          [](std::string_view text) { writeThrough(stderr, text); }};
}

int runMaintenance(const Options& options, const Streams& streams, bool instanceRunning) {
  Result<std::unique_ptr<ExceptionStore>> opened = newExceptionStore();
  if (opened.failed()) return fatal(fmt::format("exceptions store: {}", opened.error.text()));
  ExceptionStore& store = *opened.value;

  bool changed = false;
  // The chain runs at most one command, so -list-exceptions together with -forget lists and
  // removes nothing.
  if (options.listExceptions) {
    streams.out(listing(store.list()));
  } else if (!options.forget.empty()) {
    const Result<std::int64_t> removed = store.forget(options.forget);
    if (removed.failed()) return fatal(fmt::format("forget: {}", removed.error.text()));
    changed = removed.value > 0;
    streams.out(
        fmt::format("forgot {} entries for word {}\n", removed.value, utf8::quote(options.forget)));
  } else if (!options.forgetApp.empty()) {
    const Result<std::int64_t> removed = store.forgetApp(options.forgetApp);
    if (removed.failed()) return fatal(fmt::format("forget-app: {}", removed.error.text()));
    changed = removed.value > 0;
    streams.out(fmt::format("forgot {} entries for app {}\n", removed.value,
                            utf8::quote(options.forgetApp)));
  } else if (options.clearExceptions) {
    if (const Error cleared = store.clear(); cleared.failed()) {
      return fatal(fmt::format("clear: {}", cleared.text()));
    }
    // clear() gives no count, so a success counts as a change even when the store was empty
    // already.
    changed = true;
    streams.out("exceptions cleared\n");
  }

  // Pending changes reach the file before the process ends.
  store.close();
  if (changed && instanceRunning) streams.err(kRunningInstanceNote);
  return kExitOk;
}

}  // namespace tavo::app
