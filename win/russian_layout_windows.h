// The Russian keyboard layout the user has installed, read through the
// system: what its keys type, so that words typed on the wrong
// layout get the punctuation of the user's own variant (the typewriter one
// puts it elsewhere) instead of the standard layout's.
#pragma once

#include "layout/keyboard_layout.h"

namespace tavo::win {

// Reads one key of the first Russian layout in the user's layout list with
// ToUnicodeEx; the reader answers nullopt for every key when there is none.
layout::ReadKey installedRussianLayoutReader();

}  // namespace tavo::win
