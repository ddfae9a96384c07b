#include "engine/app.h"

#include "base/logging.h"
#include "detect/detector.h"
#include "learn/rollback.h"
#include "settings/config.h"
#include "unicode/utf8.h"

namespace tavo {

namespace {

// Keys that end the typing context: navigation, Tab, Escape, F-keys.
bool isNavigationEvent(KeyCode k, KeyChar c) {
  return isContextEndingChar(c) || isNavigationKey(k) || k == keycode::kTab ||
         k == keycode::kEscape;
}

bool isEnter(KeyCode k, KeyChar c) {
  return k == keycode::kReturn || k == keycode::kKeypadEnter || isEnterChar(c);
}

}  // namespace

Error errReplaceNotStarted() {
  return Error("replace not started", ErrorKind::replaceNotStarted);
}

App::App(settings::Config& cfg, ExceptionStore* store, detect::Detector& detector,
         RollbackTracker* tracker, PlatformOps ops, Options options)
    : cfg_(cfg),
      store_(store),
      detector_(detector),
      tracker_(tracker),
      ownUndo_(options.undo != nullptr
                   ? nullptr
                   : std::make_unique<UndoState>(options.now ? options.now : wallClockNow)),
      undo_(options.undo != nullptr ? *options.undo : *ownUndo_),
      now_(std::move(options.now)),
      ops_(std::move(ops)),
      buf_(std::make_unique<Buffer>(
          [this](std::string_view word, char32_t boundary) { return onWord(word, boundary); })),
      watchHeldInput_(options.watchHeldInput),
      heldInputLimit_(options.heldInputLimit) {
  // The detection layer judges words that start with a shifted letter key.
  buf_->setShiftedLetterKeysStartWords(detector_.layered());
  buf_->setCurlyApostrophesInWords(detector_.layered());
  buf_->setSlashEndsWordAttached(detector_.layered());
}

App::~App() {
  stopWorker(std::chrono::milliseconds::max());
  std::thread worker;
  std::thread watch;
  {
    std::unique_lock lock(jobsMu_);
    worker = std::move(workerThread_);
    watch = std::move(watchThread_);
  }
  if (worker.joinable()) worker.join();
  if (watch.joinable()) watch.join();
}

std::unique_ptr<App> newApp(settings::Config& cfg, ExceptionStore* store,
                            detect::Detector& detector, RollbackTracker* tracker, PlatformOps ops,
                            App::Options options) {
  auto app =
      std::make_unique<App>(cfg, store, detector, tracker, std::move(ops), std::move(options));
  app->startReplacementWorker();
  return app;
}

TimePoint App::clock() const {
  return now_ ? now_() : wallClockNow();
}

std::string App::frontmostApp() const {
  return ops_.frontmostApp ? ops_.frontmostApp() : "";
}

bool App::trayEnabled() const {
  return !ops_.trayEnabled || ops_.trayEnabled();
}

bool App::focusIsSecret() const {
  return ops_.focusIsSecret && ops_.focusIsSecret();
}

bool App::onKeyEvent(KeyCode k, KeyChar c, KeyFlags f) {
  if (const DeferDecision d = deferWhileBusy(k, c, f); d.held) return d.swallow;

  std::lock_guard handle(handleMu_);
  const bool swallow = processKeyEvent(k, c, f, clock());
  if (!swallow && !isModifierKeycode(k)) {
    // The key went through after all, so its key-up must pass too.
    std::lock_guard defer(deferMu_);
    heldDown_.reset(k);
  }
  return swallow;
}

bool App::onKeyUp(KeyCode k) {
  std::lock_guard defer(deferMu_);
  if (!heldDown_.test(k)) return false;
  heldDown_.reset(k);
  return true;
}

void App::invalidateContext() {
  // The buffer empties before the generation moves on: a word taken from
  // the buffer before the clear was stamped with the old generation, and
  // one stamped with the new generation was typed after the clear.
  buf_->clear();
  wordCutShort_.store(false);
  contextGen_.fetch_add(1);
  undo_.reset();
  detector_.resetTransientContext();
  if (tracker_ != nullptr) tracker_->reset();
}

bool App::processKeyEvent(KeyCode k, KeyChar c, KeyFlags f, TimePoint t) {
  // 0. A password field: every key passes untouched and is neither kept,
  // judged nor logged. What the engine still holds from before goes too:
  // the word, the undo memory, the correction the retype tracker watches
  // and a half-made double Shift, so nothing can act on the secret later.
  if (focusIsSecret()) {
    invalidateContext();
    doubleShift_.reset();
    // A field judged a moment late (right after the focus moved) may count
    // as a password field for the first letters of a word: the rest of
    // that word is no word of its own and stays as typed.
    wordCutShort_.store(c != 0 && !isControlChar(c) && !isContextEndingChar(c) &&
                        !isWordBoundary(static_cast<char32_t>(c)));
    return false;
  }

  // 1. Correction switched off: everything passes. A key that passes
  // unseen may change the text before the caret (a letter, Backspace, an
  // arrow), so the word, the undo memory and the retype tracker are given
  // up: after resuming, a word end must never erase what was typed in the
  // meantime.
  if (!cfg_.enabled || !trayEnabled()) {
    invalidateContext();
    return false;
  }

  // 2. Double Shift converts the word being typed, or once more, the word
  // before too; the Shift release passes.
  if (!isShiftKey(k) && (k != 0 || c != 0)) {
    endPhraseConversion();
    wordJustEnded_ = false;
  }
  if (doubleShift_.observe(k, c, f, t)) {
    convertOnDoubleShift(t);
    return false;
  }

  // 3. Convert the selected text.
  if (k == keycode::kX && (f & kMaskCtrl) != 0 && (f & kMaskShift) != 0) {
    logging::log("Manual convert hotkey (Cmd+Shift+X)");
    std::string app = frontmostApp();
    if (app == kOwnAppId) return false;
    ReplacementJob job;
    job.kind = ReplacementJobKind::jobSelection;
    job.app = std::move(app);
    job.generation = contextGen_.load();
    return enqueueReplacement(std::move(job));
  }

  // 4. Undo the last correction: Ctrl+Z alone. With Shift it is the redo of
  // many programs, and other chords with Z are shortcuts of their own.
  if (k == keycode::kZ && (f & kMaskCtrl) != 0 && (f & (kMaskShift | kMaskAlt | kMaskWin)) == 0) {
    UndoSnapshot last = undo_.peekWithApp();
    if (!last.ok) return false;
    if (last.app.empty() || last.app != frontmostApp()) {
      logging::vlog("Cmd+Z ignored: conversion app changed");
      invalidateContext();
      return false;
    }
    logging::vlog("Undo: reverting {} → {}", utf8::quote(last.replaced),
                  utf8::quote(last.original));
    ReplacementJob job;
    job.kind = ReplacementJobKind::jobUndo;
    job.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(last.replaced));
    job.text = last.original + last.tail;
    job.word = last.original;
    job.learned = last.learned;
    job.learns = last.learns;
    job.capsLockOn = last.capsLockOff;
    job.app = last.app;
    job.generation = contextGen_.load();
    if (!enqueueReplacement(std::move(job))) return false;
    buf_->clear();
    currentWords().clear();
    undo_.consumeIfMatches(last.original, last.replaced, last.app);
    return true;
  }

  // 5. Navigation keys end the typing context.
  if (isNavigationEvent(k, c)) {
    invalidateContext();
    return false;
  }

  // 6. Deleting a word or a line at once.
  if (k == keycode::kBackspace && (f & (kMaskCtrl | kMaskAlt)) != 0) {
    invalidateContext();
    return false;
  }

  // 7. Shortcuts.
  if (c != 0 && (f & (kMaskCtrl | kMaskWin)) != 0) {
    invalidateContext();
    return false;
  }

  // 8. Control characters, except the Backspace key's own DEL.
  if (isControlChar(c) && !(c == keychar::kDelete && k == keycode::kBackspace)) {
    invalidateContext();
    return false;
  }

  // 9. Backspace. It also makes the last correction impossible to undo: the
  // undo erases as many code points as the correction typed, and some of
  // them are gone now.
  if (k == keycode::kBackspace) {
    if (buf_->empty()) currentWords().backspace();
    buf_->backspace();
    undo_.clearOriginal();
    if (tracker_ != nullptr) tracker_->observeKey(rollbackKeyBackspace, 0);
    return false;
  }

  // 10. Anything typed after a correction makes it impossible to undo.
  if (c != 0) undo_.clearOriginal();

  // 11. Keys that type nothing.
  if (c == 0 || c == 8) return false;

  // 12. Enter ends the word. It reaches onWord as boundary 10, and a
  // correction retypes this very key, key code and modifiers included.
  if (isEnter(k, c)) {
    enterKeycode_ = k;
    enterFlags_ = f;
    wordGeneration_ = contextGen_.load();
    const Buffer::Finished finished = buf_->finishWord(keychar::kLineFeed);
    // After Enter the words before may be gone (a chat sends them).
    currentWords().clear();
    if (!finished.word && tracker_ != nullptr) tracker_->observeKey(rollbackKeyBreak, 0);
    return finished.swallow;
  }

  // 13. Any other character goes into the word. The tracker hears of it
  // first: the character may finish a word whose correction the worker
  // announces to the tracker at once, and that correction must not be taken
  // for something typed after it.
  if (tracker_ != nullptr) {
    const RollbackObservation seen =
        tracker_->observeKey(rollbackKeyChar, static_cast<char32_t>(c));
    if (seen.finished && logging::verboseEnabled()) {
      if (seen.learned) {
        logging::vlog("Learned exception (retype): {} in {}", utf8::quote(seen.word),
                      utf8::quote(seen.app));
      } else {
        logging::vlog("Rollback candidate (retype): {} in {}", utf8::quote(seen.word),
                      utf8::quote(seen.app));
      }
    }
  }
  if (wordCutShort_.load()) {
    if (!isWordBoundary(static_cast<char32_t>(c))) return false;
    wordCutShort_.store(false);
  }
  wordGeneration_ = contextGen_.load();
  const bool noWord = buf_->empty();
  const bool swallow = buf_->add(static_cast<char32_t>(c));
  if (noWord && buf_->empty()) currentWords().addSeparator(static_cast<char32_t>(c));
  return swallow;
}

}  // namespace tavo
