// Converting the text selected in the application in front through the
// clipboard: everything on the clipboard is saved, Ctrl+C copies the
// selection, the converted text is offered (paste_offer_windows) and pasted
// with Ctrl+V, and the saved clipboard comes back once the target has read
// the text. The keys it sends and the notification it shows go through
// SelectionInput, which the program and the tests supply.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace tavo {
namespace win {

// What the conversion has Windows do: the keys it sends, the layout it asks
// for, the window in front, and the notification.
class SelectionInput {
 public:
  virtual ~SelectionInput() = default;
  // The modifier keys physically held (the keyboard hook's mask).
  virtual std::uint32_t heldModifiers() = 0;
  // One batch pressing (up false) or releasing (up true) the mask's keys.
  virtual Error sendModifiers(std::uint32_t mask, bool up) = 0;
  // Modifier down, key down, key up, modifier up; false when it failed.
  virtual bool sendComboKey(std::uint32_t modifierVk, std::uint32_t keyVk) = 0;
  // Requests the Russian (true) or English layout for the foreground window.
  virtual void switchLang(bool toRussian) = 0;
  virtual HWND foregroundWindow() = 0;
  // Shows a notification (the tray's balloon).
  virtual void showMessage(std::string_view title, std::string_view text) = 0;
};
// Before the first call, or with null, a conversion does nothing.
void setSelectionInput(std::shared_ptr<SelectionInput> input);

// The engine's selection conversion, on the corrections worker. It stops at
// its next step once abandoned() answers true.
void convertSelectedText(const std::function<bool()>& abandoned);

}  // namespace win
}  // namespace tavo
