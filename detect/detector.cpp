#include "detect/detector.h"

#include <atomic>

#include "base/logging.h"
#include "detect/detection_layer.h"

namespace tavo::detect {

Detector::Detector(const Dict& ruDict, const Dict& enDict) : rules_(ruDict, enDict) {}

Detector::~Detector() = default;

void Detector::setLayer(std::unique_ptr<DetectionLayer> layer) {
  std::atomic_store(&layer_, std::shared_ptr<DetectionLayer>(std::move(layer)));
}

bool Detector::layered() const {
  return std::atomic_load(&layer_) != nullptr;
}

void Detector::setPunctuationKeys(const keymap::PunctuationKeys& keys) {
  if (const std::shared_ptr<DetectionLayer> layer = std::atomic_load(&layer_)) {
    layer->setPunctuationKeys(keys);
  }
}

CheckResult Detector::checkWithTrailingPunct(std::string_view word, WordEdges edges) {
  const std::shared_ptr<DetectionLayer> layer = std::atomic_load(&layer_);
  CheckResult result = layer ? layer->judge(rules_, word, edges) : rules_.check(word);
  if (!result.wrong) logging::vlog("skip_reason: not-wrong");
  return result;
}

void Detector::resetTransientContext() {}

void Detector::setCustomWords(std::shared_ptr<const CustomWordSet> words) {
  rules_.setCustomWords(std::move(words));
}

Language Detector::languageContext() const {
  return rules_.languageContext();
}

}  // namespace tavo::detect
