#include "sound/engine_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "files/files.h"

namespace rv {
namespace {

TEST(EngineSynth, FiringRates) {
  const EngineSoundDef& four = builtin_four_stroke();
  const EngineSoundDef& two = builtin_two_stroke();
  struct Case {
    const EngineSoundDef* def;
    float rpm, rate;
  } cases[] = {
      {&four, 0, 1000 * 0.5f / 60},  // the minimum speed applies first: 8.33 firings per second
      {&two, 0, 1000 / 60.0f},      {&four, 6000, 50}, {&two, 6000, 100},
      {&two, 1e9f, kMaxFiringRate},  // never more than one firing per sample
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(firing_rate(*c.def, firing_rpm(*c.def, c.rpm, 0)), c.rate) << c.rpm;
  EngineSoundDef slow = two;
  slow.min_rpm = 0;
  EXPECT_EQ(firing_rate(slow, 0), kMinFiringRate);
  EXPECT_EQ(firing_phase_step(44100), uint32_t(kPhaseOne));
}

TEST(EngineSynth, BiasAndScaleTakeTurnsPerFiring) {
  EngineSoundDef d = builtin_two_stroke();
  d.bias = {-200, 0, 200};
  d.scale = {1, 2};
  const float expected[] = {4800, 10000, 5200, 9600, 5000, 10400, 4800};
  for (uint64_t k = 0; k < 7; ++k) EXPECT_EQ(firing_rpm(d, 5000, k), expected[k]) << k;
  d.scale = {0.1f};
  EXPECT_EQ(firing_rpm(d, 5000, 1), 1000);  // never below the minimum speed
}

TEST(EngineSynth, LoadFraction) {
  EngineSoundDef d = builtin_four_stroke();  // -2.5 .. 2.5
  struct Case {
    float low, high, torque, u;
  } cases[] = {
      {-2.5f, 2.5f, 0, 0.5f}, {-2.5f, 2.5f, 10, 1}, {-2.5f, 2.5f, -10, 0}, {-2.5f, 2.5f, 1.25f, 0.75f},
      {3, 3, 3, 1},           {3, 3, 5, 1},         {3, 3, 2.9f, 0},  // equal ends: a step at that torque
      {5, -5, 0, 0.5f},  // reversed ends still divide, and stay in 0..1
  };
  for (const Case& c : cases) {
    d.low_torque = c.low;
    d.high_torque = c.high;
    EXPECT_FLOAT_EQ(engine_load_fraction(d, c.torque), c.u) << c.low << " " << c.high << " " << c.torque;
  }
}

// A table of one cell holding a single impulse, so each firing puts one click
// into the history and the pipe's echoes of it can be followed. The engine
// fires 5 times a second, so the cell plays at its own speed.
struct ImpulseEngine {
  SoundTable table;
  EngineSoundDef def;
  ImpulseEngine() {
    SampleData s(kSynthRate / 5, 0.0f);  // one firing period at 5 firings per second
    s[0] = 1;
    SoundCell c;
    c.samples = std::make_shared<const SampleData>(s);
    table.rows = table.cols = 1;
    table.cells = {c};
    def = builtin_two_stroke();
    def.table = &table;
    def.min_rpm = 0;
    for (PipeTap& t : def.taps) t = PipeTap{};
  }
};

TEST(EngineSynth, PipeEchoesWrapAroundTheHistory) {
  ImpulseEngine e;
  e.def.taps[0] = {-7, 0.25f};    // a negative delay is read as one sample
  e.def.taps[1] = {99999, 0.0f};  // no gain: not part of the sum
  EngineSynth s;
  engine_synth_init(s, e.def);
  ASSERT_EQ(s.active_taps.size(), 1u);
  EXPECT_EQ(s.active_taps[0].delay, 1);

  // Where the first click lands, then the same run with a pipe and with the
  // click placed so that its echoes cross the end of the history.
  e.def.taps[0] = {100, 0.5f};
  std::vector<float> out(6000);
  engine_synth_init(s, e.def);
  engine_synth_run(s, 0, 0, out.data(), int(out.size()));
  int first = -1;
  for (size_t i = 0; i < out.size() && first < 0; ++i)
    if (out[i] != 0) first = int(i);
  ASSERT_GT(first, 0);
  engine_synth_init(s, e.def);
  s.write_pos = (kRingSamples - 30 - first) & (kRingSamples - 1);
  engine_synth_run(s, 0, 0, out.data(), int(out.size()));
  EXPECT_FLOAT_EQ(out[size_t(first)], 1);
  EXPECT_FLOAT_EQ(out[size_t(first + 100)], 0.5f);
  EXPECT_FLOAT_EQ(out[size_t(first + 200)], 0.25f);
  EXPECT_EQ(out[size_t(first + 150)], 0);
}

// Magnitude spectrum of x, zero-padded to a power of two (radix-2 FFT); bin
// k is k * kSynthRate / size Hz.
std::vector<double> spectrum(const std::vector<float>& x) {
  size_t n = 1;
  while (n < x.size() * 2) n *= 2;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < x.size(); ++i) a[i] = x[i];
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * 3.14159265358979 / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> mag(n / 2);
  for (size_t k = 0; k < mag.size(); ++k) mag[k] = std::abs(a[k]);
  return mag;
}

// The pitch a listener hears: the frequency whose first five harmonics carry
// the most energy together (harmonic product, each harmonic its strongest bin
// within half a percent), searched from half the expected fundamental to
// beyond its octave.
double fundamental(const std::vector<float>& x, double around) {
  const std::vector<double> mag = spectrum(x);
  const double bin_hz = double(kSynthRate) / double(mag.size() * 2);
  auto strongest = [&](double hz) {
    const auto lo = size_t(hz * 0.995 / bin_hz),
               hi = std::min(mag.size() - 1, size_t(hz * 1.005 / bin_hz) + 1);
    double m = 0;
    for (size_t k = lo; k <= hi; ++k) m = std::max(m, mag[k]);
    return m;
  };
  double best = 0, best_score = -1e300;
  for (double f = around * 0.45; f <= around * 2.3; f *= 1.001) {
    double score = 0;
    for (int h = 1; h <= 5; ++h) score += std::log(strongest(f * h) + 1e-12);
    if (score > best_score) {
      best_score = score;
      best = f;
    }
  }
  return best;
}

// One second of an engine held at rpm under full load, after half a second to settle.
std::vector<float> steady_engine(const EngineSoundDef& def, float rpm) {
  EngineSynth s;
  engine_synth_init(s, def);
  std::vector<float> out(kSynthRate);
  engine_synth_run(s, rpm, def.high_torque, out.data(), kSynthRate / 2);
  for (int i = 0; i < 2; ++i)
    engine_synth_run(s, rpm, def.high_torque, out.data() + i * (kSynthRate / 2), kSynthRate / 2);
  return out;
}

struct PitchCase {
  const char* engine_class;
  bool builtin;  // else the game data's definition of the class
  float firings_per_rev;
};

class EnginePitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(EnginePitch, FundamentalIsTheFiringRate) {
  const PitchCase& c = GetParam();
  EngineSoundDef def = builtin_for_class(c.engine_class);
  if (!c.builtin) {
    set_base_folders({RV_BINARY_DIR "/bin"});
    file_index();
    def = engine_sound_choose(c.engine_class, nullptr);
    ASSERT_EQ(def.table->name, "@sounds/engine" + std::string(c.engine_class) + ".soundtable")
        << "the game data was not generated";
  }
  ASSERT_EQ(def.firings_per_rev, c.firings_per_rev);
  for (float rpm : {3000.0f, 9000.0f}) {
    const double firing = rpm * c.firings_per_rev / 60;
    const double f0 = fundamental(steady_engine(def, rpm), firing);
    EXPECT_NEAR(f0, firing, firing * 0.03) << c.engine_class << " at " << rpm << " rpm";
  }
}

// The built-in four-stroke is left out: its cycle is three bumps and a burst,
// and its 5 ft pipe rings near the revolution rate, so what it plays is heard
// an octave above its firing rate at these speeds. The engines the game ships
// are all here.
INSTANTIATE_TEST_SUITE_P(Engines, EnginePitch,
                         ::testing::Values(PitchCase{"125", true, 1.0f}, PitchCase{"125", false, 1.0f},
                                           PitchCase{"250", false, 1.0f}, PitchCase{"50", false, 1.0f},
                                           PitchCase{"250f", false, 0.5f}, PitchCase{"450f", false, 0.5f}),
                         [](const auto& info) {
                           return std::string(info.param.builtin ? "builtin" : "data") +
                                  info.param.engine_class;
                         });

}  // namespace
}  // namespace rv
