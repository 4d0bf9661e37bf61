/*
 * Looks up rows of the built-in bike table by name, maps an index to its row with a range check,
 * and builds open-throttle torque curves from a per-engine shape. bike_model_find is the exact
 * search that bike_model_find_or_fallback tries first, and bike_model_engine_class reads through
 * bike_model_row, so an out-of-range index gives "" rather than a bad read. bike_open_torque_curve
 * does not touch the table; it fills kTorquePoints values, one per 500 rpm from 0 rpm.
 */
#include "bike/bike_model.h"

#include <cmath>
#include <cstring>

#include "sys/log.h"

namespace rv {

// Linear scan with strcmp, so the first row with the exact name wins. A null name gives -1 without
// a scan.
int bike_model_find(const char* name) {
  if (!name) return -1;
  const BikeModel* rows = bike_models();
  for (int i = 0; i < kBikeModelCount; ++i)
    if (!std::strcmp(rows[i].name, name)) return i;
  return -1;
}

int bike_model_find_or_fallback(const char* name) {
  int index = bike_model_find(name);
  if (index >= 0) return index;
  const char* requested = name ? name : "";
  // Stand in with a bike of the same size where the name gives it away.
  const char* family = std::strstr(requested, "125") ? "125" : "250f";
  const BikeModel* rows = bike_models();
  // Takes the first row whose name contains the family text. In the table as built, that is
  // "cr125" for "125" and "kx250f(2007)" for "250f", because names such as "crf250(2007)" do not
  // contain "250f".
  for (int i = 0; i < kBikeModelCount; ++i) {
    if (std::strstr(rows[i].name, family)) {
      index = i;
      break;
    }
  }
  // Both names are cut to 20 characters in the log line.
  log("bike info for '%.20s' not found using '%.20s' instead\n", requested, rows[index].name);
  return index;
}

const BikeModel* bike_model_row(int model_index) {
  if (model_index < 0 || model_index >= kBikeModelCount) return nullptr;
  return &bike_models()[model_index];
}

const char* bike_model_engine_class(int model_index) {
  const BikeModel* row = bike_model_row(model_index);
  return row ? row->engine_class : "";
}

namespace {

struct CurveShape {
  float idle;       // torque up to 2000 rpm
  float rise_exp;   // < 1: broad four-stroke pull, > 1: late two-stroke powerband
  float fall_exp;   // higher: holds the peak longer, then collapses at the redline
  float tail_step;  // engine braking added per 500 rpm past the zero point
};

// Each engine kind has its own shape constants. Only the idle level differs for the 50, and the
// tail step is 0.5 for two-strokes and the 50 but 1.0 for the larger four-strokes.
CurveShape curve_shape(EngineKind kind) {
  switch (kind) {
    case EngineKind::TwoStroke125:
      return {5, 1.1f, 4.0f, 0.5f};
    case EngineKind::TwoStroke250:
      return {5, 1.2f, 3.5f, 0.5f};
    case EngineKind::FourStroke250:
      return {5, 0.9f, 3.0f, 1.0f};
    case EngineKind::FourStroke350:
      return {5, 0.8f, 2.8f, 1.0f};
    case EngineKind::FourStroke450:
      return {5, 0.7f, 2.5f, 1.0f};
    case EngineKind::Mini50:
      return {1, 1.7f, 2.5f, 0.5f};
  }
  // Reached only for a value outside the listed enumerators.
  return {5, 1, 3, 1};
}

}  // namespace

// Example with TwoStroke250, peak 29.4 lbf·ft at 7500 rpm and zero_rpm 10500 (zero_index 21). At
// i=10 (5000 rpm), t = 3000/5500 ≈ 0.545, t^1.2 ≈ 0.483, so v ≈ 5 + 24.4·0.483 ≈ 16.79. At i=22, v
// = -0.5.
void bike_open_torque_curve(EngineKind kind, float peak_torque, float peak_rpm, float zero_rpm,
                            float out[kTorquePoints]) {
  const CurveShape s = curve_shape(kind);
  constexpr float kFlatUntil = 2000;
  // The fall, zero and tail branches test the grid index rather than rpm, so exactly one grid
  // point is set to 0 even when zero_rpm does not sit on the grid.
  const int zero_index = int(std::lround(zero_rpm / kTorqueRpmStep));
  for (int i = 0; i < kTorquePoints; ++i) {
    float rpm = float(i) * kTorqueRpmStep;
    double v;
    // The flat branch is tested first, so the rise branch only runs for rpm above 2000. Its
    // divisor peak_rpm - 2000 is therefore positive whenever it is reached.
    if (rpm <= kFlatUntil) {
      v = s.idle;
    } else if (rpm <= peak_rpm) {
      double t = (rpm - kFlatUntil) / (peak_rpm - kFlatUntil);
      v = s.idle + (peak_torque - s.idle) * std::pow(t, s.rise_exp);
    } else if (i < zero_index) {
      double u = (rpm - peak_rpm) / (zero_rpm - peak_rpm);
      v = peak_torque * (1 - std::pow(u, s.fall_exp));
    } else if (i == zero_index) {
      v = 0;
    } else {
      v = -s.tail_step * (i - zero_index);
    }
    // Three decimals, like the measured curves.
    out[i] = float(std::round(v * 1000) / 1000);
  }
}

}  // namespace rv
