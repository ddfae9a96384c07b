// What every rule of the detection layer works with: the word lists, the
// character models, the parts of the layer switched on, and the layer's
// language context, which the rules update as they decide. The layer owns
// one and hands it to its rules (detect/rules/detection_layer.h).
#pragma once

#include "detect/rules/layer_context.h"

namespace tavo::detect {
inline namespace lists {
class Dict;
class WordSet;
struct UnitTokens;
}  // namespace lists
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace rules {

class ModelEvidence;

// Each part of the layer can be switched off, to measure what it is worth.
struct LayerFeatures {
  bool punctuationSplit = true;
  bool charModel = true;
  bool rankOverride = true;
  bool oneLetterWords = true;
  bool titles = true;
  bool trailingLetters = true;
  bool capitalEvidence = true;
  // Latin words accepted as English make the context English.
  bool englishContext = true;
  // A Latin word after a word typed on the Russian layout converts only on
  // clear evidence.
  bool switchEvidence = true;
  // Russian readings found by the morphology rules alone must also look
  // Russian to the character models.
  bool morphologyCheck = true;
  // Words with a typographic apostrophe (don’t, dogs’) are judged as the
  // editor that printed it meant them.
  bool curlyApostrophes = true;
  // The punctuation keys typed with a word judged wrong are converted as the
  // other layout types them, unless the text shows its punctuation typed
  // right.
  bool punctuationByKeys = true;
  // Listed technical tokens (gtk, uefi, rfcs) typed on the English layout
  // stay as typed.
  bool technicalTokens = true;
  // Words typed with Caps Lock left on (hELLO) or a Shift held too long
  // (HEllo) become the listed word meant (detect/rules/case_slips.h).
  bool caseSlips = true;
  // Latin words joined to code or a path by the characters around them
  // (an underscore, an opening parenthesis) stay as typed
  // (detect/rules/code_context.h).
  bool codeContext = true;
  // A Russian reading that Russian spelling never writes (Lem, as Дуь,) is
  // no reason to convert (detect/rules/russian_spelling.h).
  bool russianSpelling = true;
  // Among English words, a word of the longer English list (ye, Dyer) stays
  // as typed (detect/lists/english_words.h).
  bool englishWords = true;
  // Short Latin tokens after a number or among Latin words of a clause,
  // mentions and language names (C#) stay as typed
  // (detect/rules/token_context.h).
  bool tokenContext = true;
};

struct LayerParts {
  const Dict& ruDict;
  const Dict& enDict;
  const ModelEvidence& models;
  const WordSet& technical;     // detect/lists/technical_tokens.h
  const WordSet& englishWords;  // detect/lists/english_words.h
  const UnitTokens& units;      // detect/lists/unit_tokens.h
  LayerFeatures features;
  LayerContext context;
};

}  // namespace rules
}  // namespace tavo::detect
