// The Russian keyboard layout the user has installed, read through the
// system: what its punctuation keys type, so that words typed on the wrong
// layout get the punctuation of the user's own variant (the typewriter one
// puts it elsewhere) instead of the standard layout's.
#pragma once

#include "detect/punctuation_keys.h"

namespace tavo::win {

// Reads one key of the first Russian layout in the user's layout list with
// ToUnicodeEx; the reader answers nullopt for every key when there is none.
keymap::ReadRussianKey installedRussianLayoutReader();

}  // namespace tavo::win
