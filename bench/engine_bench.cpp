// The per-keystroke cost of the engine: a letter that does not finish a word
// (time and heap allocations), a whole word decision through the skip
// rules and the detector, without queueing, and the portable part of the
// keyboard hook's path over a long typing session: its median, its
// 99.9th percentile and its worst event, which is what the system's hook
// time-out is about.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "engine/engine.h"
#include "settings/config.h"
#include "win/hook.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace tavo {
namespace {

// A platform with notepad in front that sends nothing, or, typing at once,
// answers every correction as typed.
class BenchPlatform final : public EnginePlatform {
 public:
  explicit BenchPlatform(bool typesAtOnce) : typesAtOnce_(typesAtOnce) {}
  Error replaceText(std::int64_t /*count*/, std::string_view /*text*/) override {
    return typesAtOnce_ ? Error() : errReplaceNotStarted();
  }
  void sendChar(char32_t /*c*/) override {}
  void sendEnter(KeyCode /*k*/, KeyFlags /*f*/) override {}
  bool setCapsLock(bool /*on*/) override { return false; }
  void postKey(KeyCode /*k*/, KeyChar /*c*/, KeyFlags /*f*/) override {}
  void postMouse(std::uint64_t /*token*/, std::int64_t /*type*/) override {}
  void releaseMouse(std::uint64_t /*token*/) override {}
  void mouseGate(bool /*inFlight*/) override {}
  std::string frontmostApp() override { return "notepad"; }
  std::uint64_t foregroundWindow() override { return 0; }
  bool focusIsSecret() override { return false; }
  bool awaitFocusJudged() override { return true; }
  bool trayEnabled() override { return true; }
  void convertSelection(const std::function<bool()>& /*abandoned*/) override {}

 private:
  const bool typesAtOnce_;
};

// The engine with the built-in word lists over the bench platform.
struct BenchEngine {
  explicit BenchEngine(bool typesAtOnce = false) : platform(typesAtOnce) {
    auto ruList = detect::loadDict("ru");
    auto enList = detect::loadDict("en");
    if (ruList.failed() || enList.failed()) std::abort();
    ru = std::make_unique<detect::Dict>(std::move(ruList.value));
    en = std::make_unique<detect::Dict>(std::move(enList.value));
    detector = std::make_unique<detect::Detector>(*ru, *en);
    engine = makeEngine(config, nullptr, *detector, nullptr, platform.seams());
  }
  BenchPlatform platform;
  settings::Config config;
  std::unique_ptr<detect::Dict> ru;
  std::unique_ptr<detect::Dict> en;
  std::unique_ptr<detect::Detector> detector;
  std::unique_ptr<Engine> engine;
};

BenchEngine& engine() {
  static BenchEngine e;
  return e;
}

void BM_LetterKeyDown(benchmark::State& state) {
  Engine& typing = *engine().engine;
  typing.invalidateContext();
  std::uint64_t allocated = 0;
  int typed = 0;
  for (auto _ : state) {
    // Start a fresh word now and then so the buffer stays within its room.
    if (++typed == 48) {
      state.PauseTiming();
      typing.invalidateContext();
      typed = 0;
      state.ResumeTiming();
    }
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(typing.onKeyEvent(5, U'g', 0));
    allocated += allocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs/key"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LetterKeyDown);

// Correct and mistyped words in both languages, as they come in text.
constexpr const char* kWords[] = {
    "привет",   "ghbdtn", "hello", "руддщ",  "и",          "в",          "b",      "что",
    "xnj",      "the",    "еру",   "people", "зущзду",     "работа",     "hf,jnf", "документ",
    "ljrevtyn", "time",   "ешьу",  "мир",    "vbh",        "and",        "фтв",    "сказала",
    "crfpfkf",  "world",  "цщкдв", "today",  "настроение", "yfcnhjtybt", "ok",     "щл"};

void BM_WordDecision(benchmark::State& state) {
  Engine& typing = *engine().engine;
  std::vector<double> nanos;
  nanos.reserve(1 << 20);
  std::size_t i = 0;
  for (auto _ : state) {
    const char* word = kWords[i++ % std::size(kWords)];
    const auto start = std::chrono::steady_clock::now();
    const SkipDecision skip =
        shouldSkipWordReasonWithFrontmost(typing.config(), nullptr, word, &typing.focus());
    if (!skip.skip) benchmark::DoNotOptimize(engine().detector->checkWithTrailingPunct(word));
    const auto end = std::chrono::steady_clock::now();
    if (nanos.size() < nanos.capacity()) {
      nanos.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
  }
  if (!nanos.empty()) {
    std::sort(nanos.begin(), nanos.end());
    state.counters["median_ns"] = nanos[nanos.size() / 2];
    state.counters["p99_ns"] = nanos[nanos.size() * 99 / 100];
  }
}
BENCHMARK(BM_WordDecision);

// ToUnicodeEx of a US layout, for the keys the session types.
int usLayoutToUnicode(std::uint32_t vk, std::uint32_t, const win::KeyboardStateBytes& state,
                      std::span<char16_t, 4> out) {
  const bool shift = state[win::vk::kShift] != 0;
  if (vk >= 0x41 && vk <= 0x5A) {
    out[0] = static_cast<char16_t>(shift ? vk : vk + 0x20);
    return 1;
  }
  switch (vk) {
    case win::vk::kSpace:
      out[0] = u' ';
      return 1;
    case 0xBC:  // VK_OEM_COMMA
      out[0] = shift ? u'<' : u',';
      return 1;
    case 0xBE:  // VK_OEM_PERIOD
      out[0] = shift ? u'>' : u'.';
      return 1;
    case 0xBA:  // VK_OEM_1
      out[0] = shift ? u':' : u';';
      return 1;
    case 0xDB:  // VK_OEM_4
      out[0] = shift ? u'{' : u'[';
      return 1;
    default:
      return 0;
  }
}
constexpr win::KeyboardSystem kUsLayout{nullptr, usLayoutToUnicode};

// A typing session as the hook receives it: the words of kWords in random
// order, each key down and up, now and then a capital with Shift, a typo
// taken back with Backspace, a comma or full stop, an Enter.
std::vector<win::KeyboardHookEvent> typingSession(std::size_t words, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<win::KeyboardHookEvent> events;
  const auto press = [&events](std::uint32_t vk) {
    events.push_back({win::hookmsg::kKeyDown, vk, 0, 0, 0});
    events.push_back({win::hookmsg::kKeyUp, vk, 0, 0, 0});
  };
  const auto percent = [&random](unsigned p) { return random() % 100 < p; };
  const auto vkOf = [](char c) -> std::uint32_t {
    if (c >= 'a' && c <= 'z') return 0x41 + (c - 'a');
    if (c == ',') return 0xBC;
    return 0;
  };
  for (std::size_t w = 0; w < words; ++w) {
    const std::string word = kWords[random() % std::size(kWords)];
    // Words with Cyrillic letters are typed on the Russian layout, which the
    // US table does not type: their keys arrive as keys of no character.
    bool first = true;
    for (char c : word) {
      std::uint32_t vk = vkOf(c);
      if (vk == 0) vk = 0x41 + static_cast<unsigned char>(c) % 26;
      if (first && percent(10)) {
        events.push_back({win::hookmsg::kKeyDown, win::vk::kLeftShift, 0x2A, 0, 0});
        press(vk);
        events.push_back({win::hookmsg::kKeyUp, win::vk::kLeftShift, 0x2A, 0, 0});
      } else {
        press(vk);
      }
      if (percent(3)) {
        press(0x41 + random() % 26);
        press(win::vk::kBack);
      }
      first = false;
    }
    if (percent(5)) press(percent(50) ? 0xBC : 0xBE);
    press(percent(4) ? win::vk::kReturn : win::vk::kSpace);
  }
  return events;
}

// Every correction is typed at once by the fake platform, so the engine's
// worker runs alongside as it would.
struct HookPath {
  BenchEngine engine{/*typesAtOnce=*/true};
  Engine& typing = *engine.engine;
  std::atomic<std::uint32_t> heldModifiers{0};
  win::KeyboardHookLogic logic{kUsLayout, heldModifiers};
};

// The CPU time of the calling thread: unlike the wall clock, it leaves out
// the time the thread was not running, which on a busy machine otherwise
// fills the tail of the figures.
double threadCpuNanos() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void reportPercentiles(benchmark::State& state, std::vector<double>& nanos,
                       const std::string& prefix) {
  if (nanos.empty()) return;
  std::sort(nanos.begin(), nanos.end());
  state.counters[prefix + "median_ns"] = nanos[nanos.size() / 2];
  state.counters[prefix + "p99.9_ns"] = nanos[nanos.size() * 999 / 1000];
  state.counters[prefix + "max_ns"] = nanos.back();
}

void BM_HookKeyPath(benchmark::State& state) {
  static HookPath path;
  const std::vector<win::KeyboardHookEvent> session = typingSession(40000, 20261215);
  // Wall time (what the system's time-out sees) and CPU time per event.
  std::vector<double> wall;
  std::vector<double> cpu;
  wall.reserve(session.size());
  cpu.reserve(session.size());
  std::size_t next = 0;
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    const win::KeyboardHookEvent& event = session[next];
    next = (next + 1) % session.size();
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    const double cpuStart = threadCpuNanos();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(path.logic.handle(event, false, &path.typing));
    const auto end = std::chrono::steady_clock::now();
    const double cpuEnd = threadCpuNanos();
    allocated += allocations.load(std::memory_order_relaxed) - before;
    if (wall.size() < wall.capacity()) {
      wall.push_back(std::chrono::duration<double, std::nano>(end - start).count());
      cpu.push_back(cpuEnd - cpuStart);
    }
  }
  state.counters["events"] = static_cast<double>(wall.size());
  state.counters["over_1ms"] = static_cast<double>(
      std::count_if(wall.begin(), wall.end(), [](double ns) { return ns > 1e6; }));
  reportPercentiles(state, wall, "");
  reportPercentiles(state, cpu, "cpu_");
  state.counters["allocs/event"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
// The first 400 000 events of the session, whatever the machine's speed.
BENCHMARK(BM_HookKeyPath)->Iterations(400000);

}  // namespace
}  // namespace tavo
