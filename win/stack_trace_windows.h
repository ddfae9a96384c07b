// The calling thread's frames as "module+offset" lines, for the PANIC lines
// of hook procedures and system callbacks. Called from a catch block, where
// the failure's own frames are gone; these still name the callback and who
// called it.
#pragma once

#include <string>

namespace tavo::win {

std::string stackTraceText();

}  // namespace tavo::win
