// Letter-case slips that say nothing about the layout: Caps Lock left on
// (пРИВЕТ, hELLO, gHBDTN: the first letter small, the rest capitals) and a
// Shift held one letter too long (ПРивет, HEllo, GHbdtn). The default
// detection undoes them when the word meant is listed; a word typed all in
// capitals, or in a case written on purpose (IDs, McDonald, iOS), stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "detect/check_result.h"
#include "detect/rules/layer_parts.h"

namespace tavo::detect {
inline namespace rules {

enum class CaseSlip { none, capsLock, longShift };

// The slip the letters of the word show. The letters come first, all of one
// script, and at most one punctuation character may follow them.
CaseSlip caseSlipOf(std::u32string_view codePoints);

// The letters with the slip undone: the first a capital, the others small.
std::string undoCaseSlip(std::u32string_view letters);

// The verdict on a word typed with a case slip whose fixed form, in the
// layout typed or converted to the other one, is a listed word: that form,
// with capsLockOn set for Caps Lock. Nothing when the word shows no slip,
// the fixed form is listed in neither language, or two capitals follow a
// capitalised word (Vi IMproved: a name or a title).
std::optional<CheckResult> judgeCaseSlip(LayerParts& parts, std::u32string_view codePoints);

}  // namespace rules
}  // namespace tavo::detect
