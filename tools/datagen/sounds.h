#pragma once
// The default sound data: engine sound definitions (".braap") for every engine
// class, the sound tables and recorded engine cycles they name, and the effect
// sounds of the default track, all synthesised from simple physical models of
// the engines and things they stand for.
#include <string>
#include <utility>
#include <vector>

namespace rv::datagen {

// The sample rate of the engine recordings (the synthesiser's own).
constexpr int kEngineRate = 44100;
// The effects' sample rate: a script plays them at this frequency for normal pitch.
constexpr int kEffectRate = 44100;

// One engine class's model. Angles are crank degrees, times milliseconds.
struct EngineModel {
  const char* engine_class;  // "125", "250f", ...
  bool two_stroke;
  std::vector<double> row_rpm;
  int cycles;                // recorded per cell
  double exhaust_open;       // where the exhaust pulse starts, fraction of the cycle
  double blowdown_deg;       // decay of the blowdown pulse
  double rise_deg, rise_ms;  // rise of the pulse: crank angle, but never faster than rise_ms
  double reflect_ms[2];      // fixed-time reflections in the exhaust (chamber or header)
  double reflect_gain[2];
  double res_hz[3], res_q[3], res_gain[3];  // resonances of the pipe body and shell
  double muffler_hz;                        // low-pass of the silencer or muffler
  int muffler_poles;
  double misfire_idle;            // chance that a cycle misfires at no load (two-stroke ring-ding)
  double intake_hz, intake_gain;  // four-stroke intake honk after the intake valve opens
  double click_hz, click_gain;    // four-stroke valve train
  double pop_chance;              // four-stroke afterfire pops off the throttle
  // The bark: the jet of gas leaving the outlet at each blowdown roars over a
  // wide band. Its share of a full-throttle cell's RMS, and its band (Hz).
  double bark, bark_lo, bark_hi;
  double intake_roar;  // four-stroke airbox roar at the intake stroke, share at full throttle
  double mech;         // valve train, piston and cam chain, share at full throttle
  double level;        // RMS of the full-throttle cell of the top row, relative to the others
  // The ".braap" side: pipe line, load range, firing irregularity.
  const char* braap_pipe;
  double low_torque, high_torque;
  const char* braap_bias;  // "" for none
};

const std::vector<EngineModel>& engine_models();

// One cell of a table: `cycles` consecutive engine cycles at rpm and load
// (0..1), as floats at kEngineRate (not yet scaled to the class level).
std::vector<double> engine_cell(const EngineModel& m, int row, int col);

// Game files: (name, bytes) for the archive.
std::vector<std::pair<std::string, std::string>> sound_files();

}  // namespace rv::datagen
