#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace rv::datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kColumnLoad[] = {0.0, 0.5, 1.0};
constexpr int kColumns = 3;
constexpr int kWarmCycles = 2;       // run before the recording so the filters are in their stride
constexpr double kBandLimit = 8000;  // Hz
// Every class's loudest cell (full throttle, highest row) has this RMS, so the
// classes are about as loud as each other; no cell's peak goes above kMaxPeak.
// Other cells are quieter by (rpm / top rpm)^kRpmExponent and by kLoadDecibels
// from full throttle to none.
constexpr double kFullLoadRms = 0.27, kMaxPeak = 0.95, kKnee = 0.5;
constexpr double kRpmExponent = 1.0, kLoadDecibels = 6;

// Deterministic noise: xorshift64*, uniform in [-1, 1).
struct Noise {
  uint64_t s;
  explicit Noise(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  double uniform() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return double((s * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 52) - 1.0;
  }
  double chance() { return (uniform() + 1) / 2; }
  double gaussian() { return (uniform() + uniform() + uniform() + uniform()) * 0.8660254; }
};

// Band-pass biquad with 0 dB peak.
struct BandPass {
  double b0, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  BandPass(double hz, double q, double rate) {
    const double w = 2 * kPi * hz / rate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2 * std::cos(w) / a0;
    a2 = (1 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

struct LowPass {
  double a, y = 0;
  LowPass(double hz, double rate) : a(1 - std::exp(-2 * kPi * hz / rate)) {}
  double operator()(double x) { return y += a * (x - y); }
};

struct HighPass {
  double a, x1 = 0, y = 0;
  HighPass(double hz, double rate) : a(std::exp(-2 * kPi * hz / rate)) {}
  double operator()(double x) {
    y = a * (y + x - x1);
    x1 = x;
    return y;
  }
};

// A damped sine starting at sample t0.
void add_ring(std::vector<double>& x, double t0, double hz, double decay_ms, double amp, double rate) {
  const double decay = decay_ms * 0.001 * rate;
  const auto first = size_t(std::max(0.0, std::ceil(t0)));
  for (size_t n = first; n < x.size(); ++n) {
    const double t = double(n) - t0;
    if (t > 8 * decay) break;
    x[n] += amp * std::exp(-t / decay) * std::sin(2 * kPi * hz * t / rate);
  }
}

// A noise burst with an exponential decay starting at t0.
void add_burst(std::vector<double>& x, double t0, double decay_ms, double amp, double rate, Noise& noise) {
  const double decay = decay_ms * 0.001 * rate;
  const auto first = size_t(std::max(0.0, std::ceil(t0)));
  for (size_t n = first; n < x.size(); ++n) {
    const double t = double(n) - t0;
    if (t > 8 * decay) break;
    x[n] += amp * std::exp(-t / decay) * noise.uniform();
  }
}

std::string raw16(const std::vector<double>& v, double scale) {
  std::string out(v.size() * 2, '\0');
  for (size_t i = 0; i < v.size(); ++i) {
    const auto s = int16_t(std::clamp(std::lround(v[i] * scale * 32767), -32767L, 32767L));
    out[2 * i] = char(uint16_t(s) & 0xFF);
    out[2 * i + 1] = char(uint16_t(s) >> 8);
  }
  return out;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string cell_name(const EngineModel& m, int row, int col) {
  return "sounds/engine" + std::string(m.engine_class) + "_r" + std::to_string(row) + "_c" +
         std::to_string(col) + ".raw";
}

// ---- effects

// A band of noise between lo and hi (two poles each side).
void band_limit(std::vector<double>& x, double lo, double hi, double rate) {
  HighPass h1(lo, rate), h2(lo, rate);
  LowPass l1(hi, rate), l2(hi, rate);
  for (double& v : x) v = l2(l1(h2(h1(v))));
}

// A body hitting something: a low thump whose pitch falls as it gives.
void add_thump(std::vector<double>& x, double t0, double hz, double decay_ms, double amp, double rate) {
  const double decay = decay_ms * 0.001 * rate;
  double phase = 0;
  for (auto n = size_t(std::max(0.0, std::ceil(t0))); n < x.size(); ++n) {
    const double t = double(n) - t0;
    if (t > 8 * decay) break;
    phase += 2 * kPi * hz * (0.6 + 0.4 * std::exp(-t / decay)) / rate;
    x[n] += amp * std::exp(-t / decay) * std::sin(phase);
  }
}

// Steel clanking: an impact and the inharmonic ring of a bar, pitched by `tune`.
void add_clank(std::vector<double>& x, double t0, double amp, double tune, double rate, Noise& noise) {
  add_burst(x, t0, 3, 0.9 * amp, rate, noise);
  const double partials[][3] = {{196, 420, 0.5},   {541, 300, 0.35}, {1061, 190, 0.25},
                                {1754, 120, 0.18}, {2620, 80, 0.12}, {3660, 50, 0.08}};
  for (const auto& p : partials) add_ring(x, t0, p[0] * tune, p[1], p[2] * amp, rate);
}

// The row of starting gates slamming down together: each gate's bar hits its
// stop a few milliseconds from the others and bounces once.
std::vector<double> gate_drop() {
  const double rate = kEffectRate;
  std::vector<double> x(size_t(1.5 * rate), 0.0);
  Noise noise(11);
  for (int gate = 0; gate < 10; ++gate) {
    const double at = (0.004 + 0.05 * noise.chance()) * rate, tune = 0.96 + 0.08 * noise.chance();
    const double amp = 0.5 + 0.5 * noise.chance();
    add_clank(x, at, amp, tune, rate, noise);
    add_clank(x, at + (0.08 + 0.03 * noise.chance()) * rate, 0.3 * amp, tune * 1.003, rate, noise);
  }
  add_thump(x, 0, 90, 40, 1.5, rate);  // the frame's weight landing on the ground
  LowPass lp(8000, rate);
  for (double& v : x) v = lp(v);
  return x;
}

// A bike landing from a jump: the tyres squash and the suspension bottoms in
// one thump (pitched where a speaker and an ear carry it, falling as the
// springs give), the rear wheel a moment after the front, the forks' clunk,
// the rebound settling in a second, softer thump, the chain slapping and a
// spatter of dirt.
std::vector<double> landing() {
  const double rate = kEffectRate;
  std::vector<double> x(size_t(0.7 * rate), 0.0), body(x.size(), 0.0), grit(x.size(), 0.0);
  Noise noise(41);
  add_thump(x, 0, 105, 150, 1.2, rate);
  add_thump(x, 0.014 * rate, 160, 60, 0.6, rate);  // the rear wheel a moment after the front
  add_thump(x, 0.13 * rate, 90, 80, 0.55, rate);   // the springs rebounding and settling again
  add_burst(x, 0, 8, 0.5, rate, noise);            // the tyres on the dirt
  add_burst(body, 0, 70, 0.9, rate, noise);        // the frame and the rider's weight coming down
  band_limit(body, 120, 700, rate);
  add_ring(x, 0.035 * rate, 420, 45, 0.3, rate);  // the forks bottoming
  add_ring(x, 0.035 * rate, 780, 25, 0.25, rate);
  add_ring(x, 0.035 * rate, 1930, 12, 0.15, rate);
  for (double at : {0.02, 0.055, 0.09}) add_burst(grit, at * rate, 1.2, 0.35, rate, noise);  // chain slap
  for (int k = 0; k < 60; ++k)  // dirt thrown up, falling back
    add_burst(grit, (0.01 + 0.35 * std::pow(noise.chance(), 1.5)) * rate, 0.4, 0.12 * noise.chance(), rate,
              noise);
  band_limit(grit, 1200, 7000, rate);
  for (size_t i = 0; i < x.size(); ++i) x[i] += body[i] + grit[i];
  LowPass lp(9000, rate);
  for (double& v : x) v = lp(v);
  return x;
}

// A crash: the bike hits the ground and tumbles, plastic cracking, the bars and
// pegs clanking, the rider thudding down, dirt scraping until it all stops.
std::vector<double> crash() {
  const double rate = kEffectRate;
  std::vector<double> x(size_t(2.2 * rate), 0.0), plastic(x.size(), 0.0), scrape(x.size(), 0.0);
  Noise noise(53);
  double t = 0, amp = 1;
  for (int hit = 0; hit < 7; ++hit) {
    add_thump(x, t * rate, 70 + 40 * noise.chance(), 50, amp, rate);
    add_burst(plastic, t * rate, 6, 0.8 * amp, rate, noise);
    if (hit % 2 == 0) add_clank(x, (t + 0.01) * rate, 0.35 * amp, 1.3 + 0.4 * noise.chance(), rate, noise);
    t += 0.12 + 0.25 * noise.chance();
    amp *= 0.72;
  }
  add_thump(x, 0.18 * rate, 55, 70, 0.9, rate);  // the rider
  for (size_t n = 0; n < scrape.size(); ++n) {
    const double s = double(n) / rate;
    scrape[n] = 0.25 * std::exp(-s / 0.6) * (1 - std::exp(-s / 0.02)) * noise.uniform();
  }
  band_limit(plastic, 900, 6000, rate);
  band_limit(scrape, 400, 3500, rate);
  for (size_t i = 0; i < x.size(); ++i) x[i] += plastic[i] + scrape[i];
  return x;
}

// Roost hitting a rider: a burst of clods and grit pattering on plastic and
// helmet for a fifth of a second, the biggest clods first.
std::vector<double> roost_hit() {
  const double rate = kEffectRate;
  std::vector<double> x(size_t(0.45 * rate), 0.0);
  Noise noise(67);
  for (int k = 0; k < 90; ++k) {
    const double at = 0.25 * std::pow(noise.chance(), 1.4) * rate;
    add_burst(x, at, 0.25 + 0.6 * noise.chance(), (0.3 + 0.7 * noise.chance()) * 0.5, rate, noise);
  }
  for (int k = 0; k < 5; ++k)  // clods knocking on the helmet and the number plate
    add_ring(x, (0.01 + 0.12 * noise.chance()) * rate, 900 + 900 * noise.chance(), 6, 0.5, rate);
  for (size_t n = 0; n < x.size(); ++n)  // the hiss of the spray
    x[n] += 0.08 * std::exp(-double(n) / (0.12 * rate)) * noise.uniform();
  band_limit(x, 700, 8000, rate);
  return x;
}

// A crowd cheering, seamless as a loop: many voices of noise through vowel
// formants, each swelling and fading on its own.
std::vector<double> crowd() {
  const double rate = kEffectRate;
  const size_t n = size_t(4 * rate);
  std::vector<double> x(n, 0.0);
  Noise noise(23);
  const double vowels[][2] = {{730, 1090}, {570, 840}, {300, 2290}, {520, 1190}, {660, 1720}, {440, 1020}};
  for (int voice = 0; voice < 24; ++voice) {
    const auto& f = vowels[size_t(voice) % 6];
    const double shift = 0.8 + 0.5 * noise.chance();  // men, women and children
    BandPass f1(f[0] * shift, 6, rate), f2(f[1] * shift, 8, rate);
    const double swell = 0.3 + 0.7 * noise.chance(), phase = noise.chance() * 2 * kPi;
    const int swells = 1 + voice % 3;  // whole periods over the loop keep it seamless
    for (size_t i = 0; i < n; ++i) {
      const double env = 0.5 + 0.5 * std::sin(2 * kPi * swells * double(i) / double(n) + phase);
      const double e = noise.uniform();
      x[i] += swell * env * env * (f1(e) + 0.6 * f2(e));
    }
  }
  // Blend the start into the end so the filters' start-up does not click at the loop point.
  const size_t fade = size_t(0.25 * rate);
  for (size_t i = 0; i < fade; ++i) {
    const double w = double(i) / double(fade);
    x[i] = x[i] * w + x[n - fade + i] * (1 - w);
  }
  x.resize(n - fade);
  return x;
}

// The starter's air horn: three reedy tones with a breath of noise.
std::vector<double> air_horn() {
  const double rate = kEffectRate;
  std::vector<double> x(size_t(1.6 * rate), 0.0);
  Noise noise(37);
  const double tones[] = {330, 415, 494};
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / rate;
    const double env = std::min(1.0, t / 0.04) * std::min(1.0, (1.6 - t) / 0.25);
    double v = 0;
    for (double f : tones) {
      const double ph = 2 * kPi * f * t + 0.8 * std::sin(2 * kPi * 5.5 * t) / 5.5;
      for (int h = 1; h <= 12; ++h) v += std::sin(h * ph) / (h * std::sqrt(double(h)));
    }
    x[i] = env * (v / 3 + 0.05 * noise.uniform());
  }
  return x;
}

// v up to knee, above it bent smoothly towards ceiling (never reaching it).
double soft_knee(double v, double knee, double ceiling) {
  const double a = std::fabs(v);
  if (a <= knee) return v;
  return std::copysign(knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee)), v);
}

double peak(const std::vector<double>& v) {
  double p = 0;
  for (double s : v) p = std::max(p, std::fabs(s));
  return p;
}

double rms(const std::vector<double>& v) {
  double sum = 0;
  for (double s : v) sum += s * s;
  return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
}

}  // namespace

const std::vector<EngineModel>& engine_models() {
  // Two-strokes fire every revolution: a sharp exhaust pulse as the port cracks
  // open, the expansion chamber's suction and plugging waves, the thin shell's
  // metallic ring, and at light load the irregular firing heard as "ring-ding".
  // Four-strokes fire every second revolution: a longer, heavier blowdown
  // through the header and muffler, the intake honk when the intake valve opens,
  // the valve train's ticking and afterfire pops off the throttle.
  static const std::vector<EngineModel> models = {
      {.engine_class = "50",
       .two_stroke = true,
       .row_rpm = {1500, 5000, 9000, 13000},
       .cycles = 8,
       .exhaust_open = 0.27,
       .blowdown_deg = 34,
       .rise_deg = 5,
       .rise_ms = 0.10,
       .reflect_ms = {1.5, 2.6},
       .reflect_gain = {-0.25, 0.15},
       .res_hz = {520, 2300, 3900},
       .res_q = {3, 18, 12},
       .res_gain = {0.4, 0.35, 0.2},
       .muffler_hz = 6500,
       .muffler_poles = 2,
       .misfire_idle = 0.3,
       .intake_hz = 0,
       .intake_gain = 0,
       .click_hz = 0,
       .click_gain = 0,
       .pop_chance = 0,
       .bark = 0.45,
       .bark_lo = 1500,
       .bark_hi = 7000,
       .intake_roar = 0,
       .mech = 0.2,
       .level = 0.8,
       .braap_pipe = "pipe 1.56 0.3 -0.65 0 15",
       .low_torque = -2,
       .high_torque = 3,
       .braap_bias = ""},
      {.engine_class = "125",
       .two_stroke = true,
       .row_rpm = {1500, 4500, 8000, 11500},
       .cycles = 8,
       .exhaust_open = 0.27,
       .blowdown_deg = 38,
       .rise_deg = 5,
       .rise_ms = 0.12,
       .reflect_ms = {1.9, 3.3},
       .reflect_gain = {-0.25, 0.15},
       .res_hz = {420, 1850, 3100},
       .res_q = {3, 18, 12},
       .res_gain = {0.5, 0.35, 0.2},
       .muffler_hz = 6000,
       .muffler_poles = 2,
       .misfire_idle = 0.3,
       .intake_hz = 0,
       .intake_gain = 0,
       .click_hz = 0,
       .click_gain = 0,
       .pop_chance = 0,
       .bark = 0.42,
       .bark_lo = 1200,
       .bark_hi = 6500,
       .intake_roar = 0,
       .mech = 0.2,
       .level = 1.0,
       .braap_pipe = "pipe 1.63 0.35 -0.7 0 15",
       .low_torque = -3,
       .high_torque = 12,
       .braap_bias = ""},
      {.engine_class = "250",
       .two_stroke = true,
       .row_rpm = {1500, 4000, 7000, 10000},
       .cycles = 8,
       .exhaust_open = 0.27,
       .blowdown_deg = 42,
       .rise_deg = 5,
       .rise_ms = 0.14,
       .reflect_ms = {2.4, 4.2},
       .reflect_gain = {-0.3, 0.2},
       .res_hz = {330, 1450, 2600},
       .res_q = {3, 16, 12},
       .res_gain = {0.55, 0.3, 0.18},
       .muffler_hz = 5000,
       .muffler_poles = 2,
       .misfire_idle = 0.3,
       .intake_hz = 0,
       .intake_gain = 0,
       .click_hz = 0,
       .click_gain = 0,
       .pop_chance = 0,
       .bark = 0.40,
       .bark_lo = 1000,
       .bark_hi = 6000,
       .intake_roar = 0,
       .mech = 0.2,
       .level = 1.05,
       .braap_pipe = "pipe 2.14 0.45 -0.7 0 15",
       .low_torque = -3,
       .high_torque = 20,
       .braap_bias = ""},
      {.engine_class = "250f",
       .two_stroke = false,
       .row_rpm = {1500, 4500, 8000, 12000},
       .cycles = 6,
       .exhaust_open = 0.18,
       .blowdown_deg = 70,
       .rise_deg = 8,
       .rise_ms = 0.25,
       .reflect_ms = {3.0, 6.0},
       .reflect_gain = {-0.35, 0.20},
       .res_hz = {260, 140, 1400},
       .res_q = {4, 2, 5},
       .res_gain = {0.4, 0.3, 0.25},
       .muffler_hz = 3200,
       .muffler_poles = 2,
       .misfire_idle = 0,
       .intake_hz = 380,
       .intake_gain = 0.25,
       .click_hz = 4200,
       .click_gain = 0.035,
       .pop_chance = 0.15,
       .bark = 0.9,
       .bark_lo = 800,
       .bark_hi = 5000,
       .intake_roar = 0.3,
       .mech = 0.22,
       .level = 0.95,
       .braap_pipe = "pipe 3.43 0.8 -0.75 0 15",
       .low_torque = -3,
       .high_torque = 14,
       .braap_bias = "bias -40 30 -10 20"},
      {.engine_class = "450f",
       .two_stroke = false,
       .row_rpm = {1500, 4000, 7000, 10500},
       .cycles = 6,
       .exhaust_open = 0.18,
       .blowdown_deg = 80,
       .rise_deg = 8,
       .rise_ms = 0.30,
       .reflect_ms = {3.6, 7.5},
       .reflect_gain = {-0.40, 0.20},
       .res_hz = {200, 110, 1100},
       .res_q = {4, 2, 5},
       .res_gain = {0.45, 0.35, 0.22},
       .muffler_hz = 2600,
       .muffler_poles = 2,
       .misfire_idle = 0,
       .intake_hz = 300,
       .intake_gain = 0.28,
       .click_hz = 3600,
       .click_gain = 0.03,
       .pop_chance = 0.2,
       .bark = 0.85,
       .bark_lo = 700,
       .bark_hi = 4500,
       .intake_roar = 0.3,
       .mech = 0.22,
       .level = 1.05,
       .braap_pipe = "pipe 4.9 0.9 -0.8 0 15",
       .low_torque = -4,
       .high_torque = 26,
       .braap_bias = "bias -80 50 -30 60"},
  };
  return models;
}

namespace {

// The exhaust: pressure pulses at every opening of the port or valve, the
// pipe's reflections and resonances, and the silencer.
std::vector<double> exhaust_sound(const EngineModel& m, int row, int col, Noise& noise) {
  const double rate = kEngineRate;
  const double rpm = m.row_rpm[size_t(row)], load = kColumnLoad[col];
  const double revs = m.two_stroke ? 1 : 2;
  const double period = rate * 60 / rpm * revs;  // samples per engine cycle
  const double per_degree = rate * 60 / rpm / 360;
  const int cycles = m.cycles + kWarmCycles;
  std::vector<double> x(size_t(std::ceil(period * cycles)) + 1, 0.0);

  // Sharper and stronger pulses with more throttle; at light load a
  // two-stroke skips firings.
  const double rise = std::max(m.rise_deg * per_degree, m.rise_ms * 0.001 * rate) * (1 - 0.5 * load);
  const double decay = m.blowdown_deg * per_degree;
  const double misfire = m.misfire_idle * (1 - load) * (1 - load);
  for (int k = 0; k < cycles; ++k) {
    const double start = period * k;
    double amp = (0.5 + 0.5 * load) * (1 + 0.08 * noise.gaussian());
    if (noise.chance() < misfire) amp *= 0.12;
    const double t0 = start + m.exhaust_open * period;
    for (auto n = size_t(std::ceil(t0)); n < x.size(); ++n) {
      const double t = double(n) - t0;
      if (t > 10 * decay) break;
      const double env = (1 - std::exp(-t / rise)) * std::exp(-t / decay);
      x[n] += amp * env * (1 + 0.25 * load * noise.uniform());  // combustion roar rides the pulse
    }
    if (m.two_stroke) {
      add_burst(x, start, 0.5, 0.02, rate, noise);  // piston rock at top dead centre
    } else {
      // Intake valve opens near 350 degrees: the airbox honks, louder with the
      // throttle open, and has died away before the next cycle.
      const double honk_ms = std::min(7.0, 90 * per_degree / rate * 1000);
      add_ring(x, start + 0.49 * period, m.intake_hz, honk_ms, m.intake_gain * (0.2 + 0.8 * load), rate);
      for (double at : {0.17, 0.50, 0.53, 0.80})
        add_ring(x, start + at * period, m.click_hz, 0.3, m.click_gain, rate);
      if (load < 0.25 && rpm > 3500 && noise.chance() < m.pop_chance)  // on the overrun only
        add_burst(x, start + (0.55 + 0.3 * noise.chance()) * period, 1.5, 0.7, rate, noise);
    }
  }

  // Reflections of fixed delay: the chamber's diffuser and baffle, or the header's ends.
  std::vector<double> y = x;
  for (int i = 0; i < 2; ++i) {
    const auto d = size_t(std::lround(m.reflect_ms[i] * 0.001 * rate));
    for (size_t n = d; n < y.size(); ++n) y[n] += m.reflect_gain[i] * x[n - d];
  }
  // Resonances of the pipe body and shell, the radiation from the outlet
  // (pressure follows the change of flow), the silencer, a band limit that
  // keeps the highest harmonics out of the mixer's lowest output rate, and no DC.
  BandPass res[3] = {
      {m.res_hz[0], m.res_q[0], rate}, {m.res_hz[1], m.res_q[1], rate}, {m.res_hz[2], m.res_q[2], rate}};
  std::vector<LowPass> muffler(size_t(m.muffler_poles), LowPass(m.muffler_hz, rate));
  LowPass band[2] = {{kBandLimit, rate}, {kBandLimit, rate}};
  double prev = 0, dc_in = 0, dc_out = 0;
  for (double& v : y) {
    double s = v;
    for (int i = 0; i < 3; ++i) s += m.res_gain[i] * res[i](v) * 4;
    const double radiated = s - 0.98 * prev;
    prev = s;
    double o = radiated;
    for (LowPass& lp : muffler) o = lp(o);
    for (LowPass& lp : band) o = lp(o);
    dc_out = o - dc_in + 0.995 * dc_out;
    dc_in = o;
    v = dc_out;
  }
  return y;
}

// Band-limited noise bursts, one per cycle at each of the given fractions of
// the cycle, rising in rise_ms and dying away with decay_ms, amp per burst.
std::vector<double> noise_bursts(size_t length, double period, std::initializer_list<double> at,
                                 double rise_ms, double decay_ms, const std::vector<double>& amps, double lo,
                                 double hi, Noise& noise) {
  const double rate = kEngineRate;
  std::vector<double> x(length, 0.0);
  const double rise = rise_ms * 0.001 * rate, decay = decay_ms * 0.001 * rate;
  for (size_t k = 0; k < amps.size(); ++k)
    for (double f : at) {
      const double t0 = period * (double(k) + f);
      for (auto n = size_t(std::max(0.0, std::ceil(t0))); n < length; ++n) {
        const double t = double(n) - t0;
        if (t > 8 * decay + rise) break;
        x[n] += amps[k] * (1 - std::exp(-t / rise)) * std::exp(-t / decay) * noise.uniform();
      }
    }
  band_limit(x, lo, hi, rate);
  return x;
}

// Adds part to sum scaled so that its RMS is share times the RMS of ref.
void add_share(std::vector<double>& sum, const std::vector<double>& part, double share, double ref_rms) {
  const double r = rms(part);
  if (!(r > 0) || share <= 0) return;
  const double g = share * ref_rms / r;
  for (size_t i = 0; i < sum.size() && i < part.size(); ++i) sum[i] += g * part[i];
}

}  // namespace

std::vector<double> engine_cell(const EngineModel& m, int row, int col) {
  const double rate = kEngineRate;
  const double rpm = m.row_rpm[size_t(row)], load = kColumnLoad[col];
  const double period = rate * 60 / rpm * (m.two_stroke ? 1 : 2);  // samples per engine cycle
  const double ms_per_degree = 60000 / rpm / 360;
  Noise noise(uint64_t(std::lround(rpm)) * 131 + uint64_t(col) * 7 + uint64_t(m.engine_class[0]) * 1009 +
              (m.two_stroke ? 0 : 5));
  std::vector<double> sound = exhaust_sound(m, row, col, noise);
  const double exhaust_rms = rms(sound);
  const int cycles = m.cycles + kWarmCycles;
  std::vector<double> amps(static_cast<size_t>(cycles));
  for (double& a : amps) a = 1 + 0.25 * noise.gaussian();

  // The bark rides every blowdown, as long as the gas rushes out: the more
  // throttle, the more of it.
  const double bark_decay = std::max(0.6, 0.5 * m.blowdown_deg * ms_per_degree);
  add_share(sound,
            noise_bursts(sound.size(), period, {m.exhaust_open}, 0.15, bark_decay, amps, m.bark_lo, m.bark_hi,
                         noise),
            m.bark * (0.35 + 0.65 * load), exhaust_rms);
  // A four-stroke breathes in through the airbox over the intake stroke.
  if (m.intake_roar > 0)
    add_share(sound,
              noise_bursts(sound.size(), period, {0.5}, 1.5, std::max(1.0, 60 * ms_per_degree), amps, 500,
                           2500, noise),
              m.intake_roar * (0.3 + 0.7 * load), exhaust_rms);
  // Mechanical noise: a four-stroke's valves seating and cam chain, a
  // two-stroke's piston rocking at the dead centres. It hardly follows the
  // throttle, so it is heard most when the exhaust is quiet.
  const auto mech =
      m.two_stroke
          ? noise_bursts(sound.size(), period, {0.0, 0.5}, 0.05, 0.35, amps, 1500, 5000, noise)
          : noise_bursts(sound.size(), period, {0.17, 0.50, 0.53, 0.80}, 0.05, 0.3, amps, 1500, 5000, noise);
  add_share(sound, mech, m.mech * (1.8 - 0.8 * load), exhaust_rms);

  const auto first = size_t(std::lround(period * kWarmCycles));
  const auto count = size_t(std::lround(period * m.cycles));
  return std::vector<double>(sound.begin() + long(first), sound.begin() + long(first + count));
}

std::vector<std::pair<std::string, std::string>> sound_files() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const EngineModel& m : engine_models()) {
    const int rows = int(m.row_rpm.size());
    std::vector<std::vector<double>> cells;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kColumns; ++c) cells.push_back(engine_cell(m, r, c));
    // Each cell as loud as an engine is at its speed and load: exhaust noise
    // grows steeply with the engine's speed and less with the throttle, so an
    // engine revved in neutral is nearly as loud as one pulling, and idle is
    // far below both. No cell's peak goes above kMaxPeak.
    const double top_rpm = m.row_rpm.back();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        std::vector<double>& cell = cells[size_t(r * kColumns + c)];
        const double want = kFullLoadRms * m.level * std::pow(m.row_rpm[size_t(r)] / top_rpm, kRpmExponent) *
                            std::pow(10.0, -kLoadDecibels * (1 - kColumnLoad[c]) / 20);
        // A cell's peaks (the sharpest of its pulses) are bent under kMaxPeak
        // by a soft knee, as a recorder's limiter would, so that the cells can be
        // as loud as an engine is without clipping.
        const double have = rms(cell);
        const double gain = have > 0 ? want / have : 0;
        for (double& v : cell) v = soft_knee(v * gain, kKnee, kMaxPeak);
      }
    const std::string table = "sounds/engine" + std::string(m.engine_class) + ".soundtable";
    std::string text = "SOUNDTABLE " + std::to_string(rows) + " " + std::to_string(kColumns) + "\n";
    for (double rpm : m.row_rpm) text += number(rpm) + " ";
    text += "\n";
    for (double load : kColumnLoad) text += number(load) + " ";
    text += "\n";
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const std::string name = cell_name(m, r, c);
        text += "-1 " + std::to_string(m.cycles) + " @" + name + "\n";
        files.push_back({name, raw16(cells[size_t(r * kColumns + c)], 1)});
      }
    files.push_back({table, text});
    std::string braap = "# " + std::string(m.two_stroke ? "Two" : "Four") + "-stroke " + m.engine_class +
                        " engine sound, made by rutvane-data\n";
    braap += "soundtable @" + table + "\n";
    braap += std::string(m.braap_pipe) + "\n";
    braap += "lowtorque " + number(m.low_torque) + "\nhightorque " + number(m.high_torque) + "\n";
    braap += "minrpm 1000\n";
    if (*m.braap_bias) braap += std::string(m.braap_bias) + "\n";
    files.push_back({"default" + std::string(m.engine_class) + ".braap", braap});
  }
  // Effects peak at 0.8; impacts, whose first instant towers over the rest,
  // have it bent under the soft knee first, so that the thump that follows is
  // heard over an engine at full throttle.
  auto effect = [&](const char* name, std::vector<double> v, double press) {
    if (press > 1) {
      const double p = peak(v);
      for (double& x : v) x = soft_knee(x * press / p, 0.5, 1.0);
    }
    files.push_back({name, raw16(v, 0.8 / peak(v))});
  };
  effect("sounds/gate_drop.raw", gate_drop(), 2);
  effect("sounds/crowd.raw", crowd(), 1);
  effect("sounds/air_horn.raw", air_horn(), 1);
  effect("sounds/landing.raw", landing(), 5);
  effect("sounds/crash.raw", crash(), 2.5);
  effect("sounds/roost.raw", roost_hit(), 4);
  return files;
}

}  // namespace rv::datagen
