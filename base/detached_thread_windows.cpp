#include <windows.h>

#include <memory>
#include <new>
#include <utility>

#include "base/callback_guard.h"
#include "base/detached_thread.h"
#include "base/handles_windows.h"
#include "base/wide_text_windows.h"

namespace tavo {

namespace {

DWORD WINAPI runDetached(LPVOID parameter) {
  const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
  // Nothing may leave the thread; work reports its own failures, and one
  // it did not foresee is logged.
  guardCallback("detached thread", [&] { (*work)(); });
  return 0;
}

}  // namespace

Error startDetachedThread(std::function<void()> work) {
  std::unique_ptr<std::function<void()>> owned(new (std::nothrow)
                                                   std::function<void()>(std::move(work)));
  if (!owned) return Error("start thread: out of memory");
  const HANDLE thread = CreateThread(nullptr, 0, runDetached, owned.get(), 0, nullptr);
  if (thread == nullptr) {
    return Error("start thread: " + systemErrorText(GetLastError()));
  }
  owned.release();  // the thread owns it now
  const OwnedHandle nobodyJoins(thread);
  return {};
}

}  // namespace tavo
