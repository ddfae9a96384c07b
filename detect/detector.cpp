/*
 * Routes each word either to the detection layer, which gets the dictionary rules passed in, or
 * straight to those rules when no layer is set. Every use of the layer loads one atomic pointer
 * and tests it for null, so swapping layers takes no lock on the checking side.
 */
#include "detect/detector.h"

#include "base/logging.h"
#include "detect/rules/detection_layer.h"
#include "layout/layout_conversion.h"

namespace tavo::detect {

Detector::Detector(const Dict& ruDict, const Dict& enDict) : rules_(ruDict, enDict) {}

Detector::~Detector() = default;

void Detector::setLayer(std::unique_ptr<DetectionLayer> layer) {
  const std::lock_guard lock(layersMu_);
  // Taken before the move below, which leaves layer null; a null argument stores null and so
  // returns judging to the rules alone, while earlier layers stay owned by layers_.
  DetectionLayer* const current = layer.get();
  if (layer) layers_.push_back(std::move(layer));
  layer_.store(current, std::memory_order_release);
}

bool Detector::layered() const {
  return layer_.load(std::memory_order_acquire) != nullptr;
}

void Detector::setPunctuationConversion(const layout::PunctuationConversion& keys) {
  // The keys are not kept here, so a layer set later does not receive them from this call;
  // setLayer has to come first.
  if (DetectionLayer* const layer = layer_.load(std::memory_order_acquire)) {
    layer->setPunctuationConversion(keys);
  }
}

CheckResult Detector::checkWithTrailingPunct(std::string_view word, WordEdges edges) {
  DetectionLayer* const layer = layer_.load(std::memory_order_acquire);
  CheckResult result = layer ? layer->judge(rules_, word, edges) : rules_.check(word);
  if (!result.wrong) logging::vlog("skip_reason: not-wrong");
  return result;
}

CheckResult Detector::convertOnRequest(std::string_view word) {
  CheckResult result;
  result.wrong = true;
  result.converted = layout::kEnglishRussian.convertByScript(word);
  // The layer gets the finished letter conversion and may alter it in place.
  if (DetectionLayer* const layer = layer_.load(std::memory_order_acquire)) {
    layer->convertPunctuationOnRequest(word, result);
  }
  return result;
}

void Detector::resetTransientContext() {
  if (DetectionLayer* const layer = layer_.load(std::memory_order_acquire)) {
    layer->noteContextMoved();
  }
}

void Detector::setCustomWords(std::shared_ptr<const CustomWordSet> words) {
  rules_.setCustomWords(std::move(words));
}

Language Detector::languageContext() const {
  // Reads the rules' context even when a layer is set.
  return rules_.languageContext();
}

}  // namespace tavo::detect
