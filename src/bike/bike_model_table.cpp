// The 80 rows of the bike models table. Each row is spelled out once below in
// compact form (what differs between bikes); build_row() fills in the values all
// bikes share and those of the engine kind.
#include <cmath>
#include <cstring>
#include <string>

#include "bike/bike_model.h"

namespace rv {
namespace {

// Short aliases for the engine kinds keep each kRows entry on one line. KindData,
// closed_throttle_curve and build_row compare against these same names.
constexpr EngineKind k125 = EngineKind::TwoStroke125;
constexpr EngineKind k250f = EngineKind::FourStroke250;
constexpr EngineKind k250 = EngineKind::TwoStroke250;
constexpr EngineKind k350 = EngineKind::FourStroke350;
constexpr EngineKind k450f = EngineKind::FourStroke450;
constexpr EngineKind k50 = EngineKind::Mini50;

// A spring rate range whose min and max are copied into the fork or shock *_spring_min and
// *_spring_max fields of the built row.
struct SpringRange {
  float min, max;
};
// The four fork ranges are each about 537.58 lbf/ft wide, and the four shock ranges about 2687.87.
// In kRows, kFork309 is used only by the rs50 rows, kFork322 by the 125s and two-stroke 250s,
// kFork336 by the 250f rows and kFork376 by the 450f and 350 rows. The shocks follow the same
// grouping, with kShock1814 shared by the 125s and the 50s.
constexpr SpringRange kFork309{309.106f, 846.681f};
constexpr SpringRange kFork322{322.545f, 860.120f};
constexpr SpringRange kFork336{335.984f, 873.560f};
constexpr SpringRange kFork376{376.303f, 913.878f};
constexpr SpringRange kShock1814{1814.32f, 4502.19f};
constexpr SpringRange kShock2083{2083.10f, 4770.98f};
constexpr SpringRange kShock2217{2217.50f, 4905.37f};
constexpr SpringRange kShock2486{2486.29f, 5174.16f};

// High-speed rebound, fork / shock.
struct Rebound {
  // build_row copies fork into fork_hs_rebound and shock into shock_hs_rebound.
  float fork, shock;
};
// kRebound32 goes only to the k450f and k350 rows; every other row uses kRebound30.
constexpr Rebound kRebound30{30, 600};
constexpr Rebound kRebound32{32, 650};

// A peak of 0 marks a row whose open-throttle curve was measured (kMeasuredCurves).
constexpr float kMeasured = 0;

// One bike's differing inputs. build_row adds the values shared by every bike and those of the
// row's engine kind.
struct RowData {
  // The name is copied into BikeModel::name, which is 16 bytes, so at most 15 characters survive.
  // "yz250f_se(2006)" is exactly 15. The measured-curve and redline-exception lookups match on
  // this exact string.
  const char* name;
  // The class is set independently of kind. The three "350sxf" rows all use k350, yet the 2011 row
  // says "450f" and the 2013 and 2017 rows say "250f".
  const char* engine_class;
  // Selects the KindData entry, the closed-throttle curve, the open-curve shape and, for k50, the
  // softer driveline values.
  EngineKind kind;
  // build_row forms resource names as "@" + model_set + suffix. Rows may share a set; for example,
  // the crf250 rows from 2008 and 2009 use "crf250v2007", and the rs50 rows reuse the 125 sets.
  const char* model_set;  // prefix of the row's own model and texture names
  float primary_ratio;
  float front_sprocket, rear_sprocket;
  // Copied unchanged. A -1 sixth entry marks a five-speed gearbox, because the header treats <= 0
  // as a gear the bike lacks.
  float gear_ratios[6];
  SpringRange fork_spring, shock_spring;
  float fork_mass, swingarm_mass;
  Rebound hs_rebound;
  // A peak of kMeasured makes build_row copy the curve from kMeasuredCurves by name, and then
  // peak_rpm is not read.
  float peak_torque, peak_rpm;  // open-throttle peak
};

// clang-format off
constexpr RowData kRows[kBikeModelCount] = {
    {"cr125", "125", k125, "cr125", 3.15f, 13, 52, {2.35714f, 1.86667f, 1.57895f, 1.29412f, 1.13333f, -1}, kFork322, kShock1814, 0.739688f, 0.541875f, kRebound30, kMeasured, 0},
    {"crf250(2007)", "250f", k250f, "crf250v2007", 3.16667f, 13, 51, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.6f, 9500},
    {"crf250(2008)", "250f", k250f, "crf250v2007", 3.16667f, 13, 51, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.8f, 9500},
    {"crf250(2009)", "250f", k250f, "crf250v2007", 3.16667f, 13, 51, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.0f, 9500},
    {"crf250(2013)", "250f", k250f, "crf250v2014", 3.16667f, 13, 49, {2.35714f, 1.88235f, 1.55f, 1.33333f, 1.13636f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.4f, 10000},
    {"crf250(2016)", "250f", k250f, "crf250v2014", 3.16667f, 13, 49, {2.35714f, 1.88889f, 1.55556f, 1.33333f, 1.13636f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.8f, 10000},
    {"crf250(2017)", "250f", k250f, "crf250v2014", 3.16667f, 13, 49, {2.35714f, 1.88889f, 1.55556f, 1.33333f, 1.13636f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.0f, 10500},
    {"crf250(2018)", "250f", k250f, "crf250v2018", 3.47368f, 13, 49, {2.23077f, 1.8f, 1.47059f, 1.22727f, 1.04348f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.4f, 10500},
    {"cr250(2007)", "250", k250, "cr250", 3, 13, 49, {1.8f, 1.47059f, 1.21053f, 1, 0.869565f, -1}, kFork322, kShock2083, 0.75375f, 0.589375f, kRebound30, 29.4f, 7500},
    {"crf450(2011)", "450f", k450f, "crf450v2011", 2.73913f, 13, 48, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.2f, 7000},
    {"crf450(2013)", "450f", k450f, "crf450v2011", 2.73913f, 13, 48, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.8f, 7500},
    {"crf450(2016)", "450f", k450f, "crf450v2011", 2.73913f, 13, 48, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.2f, 7500},
    {"crf450(2017)", "450f", k450f, "crf450v2017", 2.32143f, 13, 49, {2.13333f, 1.70588f, 1.42105f, 1.21053f, 1.04348f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.6f, 7500},
    {"crf450(2018)", "450f", k450f, "crf450v2017", 2.32143f, 13, 49, {2.13333f, 1.70588f, 1.42105f, 1.21053f, 1.04348f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, kMeasured, 0},
    {"kx125", "125", k125, "kx125", 3.2f, 13, 51, {2.38462f, 1.85714f, 1.52941f, 1.29412f, 1.125f, 1}, kFork322, kShock1814, 0.739688f, 0.541875f, kRebound30, 16.2f, 10500},
    {"kx250f(2007)", "250f", k250f, "kx250fv2007", 3.35f, 13, 48, {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.8f, 9500},
    {"kx250f(2008)", "250f", k250f, "kx250fv2007", 3.35f, 13, 48, {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.0f, 9500},
    {"kx250f(2009)", "250f", k250f, "kx250fv2007", 3.35f, 13, 48, {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.2f, 9500},
    {"kx250f(2013)", "250f", k250f, "kx250fv2013", 3.35f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.23529f, 1.04545f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.6f, 10000},
    {"kx250f(2016)", "250f", k250f, "kx250fv2013", 3.35f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.23529f, 1.04545f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.0f, 10000},
    {"kx250f(2017)", "250f", k250f, "kx250fv2017", 3.35f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.23529f, 1.04545f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.2f, 10500},
    {"kx250f(2018)", "250f", k250f, "kx250fv2017", 3.35f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.23529f, 1.04545f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.6f, 10500},
    {"kx250(2006)", "250", k250, "kx250", 3, 13, 51, {1.8f, 1.4375f, 1.17647f, 1, 0.869565f, -1}, kFork322, kShock2083, 0.75375f, 0.589375f, kRebound30, 29.0f, 7500},
    {"kx450f(2011)", "450f", k450f, "kx450fv2011", 2.72727f, 13, 50, {1.75f, 1.41176f, 1.1875f, 1, 0.875f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.4f, 7000},
    {"kx450f(2013)", "450f", k450f, "kx450fv2011", 2.72727f, 13, 50, {1.75f, 1.41176f, 1.1875f, 1, 0.875f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.0f, 7500},
    {"kx450f(2016)", "450f", k450f, "kx450fv2011", 2.72727f, 13, 50, {1.75f, 1.41176f, 1.1875f, 1, 0.875f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.4f, 7500},
    {"kx450f(2017)", "450f", k450f, "kx450fv2017", 2.72727f, 13, 50, {1.75f, 1.41176f, 1.1875f, 1, 0.875f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.8f, 7500},
    {"kx450f(2018)", "450f", k450f, "kx450fv2017", 2.72727f, 13, 50, {1.75f, 1.41176f, 1.1875f, 1, 0.875f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 36.2f, 7500},
    {"rm125", "125", k125, "rm125", 3.36842f, 12, 50, {2.07143f, 1.6875f, 1.44444f, 1.2f, 1.05263f, 0.95f}, kFork322, kShock1814, 0.739688f, 0.541875f, kRebound30, 16.0f, 11000},
    {"rmz250(2007)", "250f", k250f, "rmz250v2007", 3.21053f, 13, 48, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.4f, 9500},
    {"rmz250(2008)", "250f", k250f, "rmz250v2007", 3.21053f, 13, 48, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.6f, 9500},
    {"rmz250(2009)", "250f", k250f, "rmz250v2007", 3.21053f, 13, 48, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.8f, 9500},
    {"rmz250(2013)", "250f", k250f, "rmz250v2013", 3.31579f, 13, 49, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.2f, 10000},
    {"rmz250(2016)", "250f", k250f, "rmz250v2013", 3.31579f, 13, 49, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.6f, 10000},
    {"rmz250(2017)", "250f", k250f, "rmz250v2013", 3.31579f, 13, 49, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.8f, 10500},
    {"rmz250(2018)", "250f", k250f, "rmz250v2018", 3.31579f, 13, 49, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.2f, 10500},
    {"rm250(2008)", "250", k250, "rm250", 3, 13, 50, {1.8f, 1.47059f, 1.21053f, 1, 0.869565f, -1}, kFork322, kShock2083, 0.75375f, 0.589375f, kRebound30, 29.6f, 7500},
    {"rmz450(2011)", "450f", k450f, "rmz450v2011", 2.625f, 13, 50, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.0f, 7000},
    {"rmz450(2013)", "450f", k450f, "rmz450v2011", 2.625f, 13, 50, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.6f, 7500},
    {"rmz450(2016)", "450f", k450f, "rmz450v2011", 2.625f, 13, 50, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.0f, 7500},
    {"rmz450(2017)", "450f", k450f, "rmz450v2011", 2.625f, 13, 50, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.4f, 7500},
    {"rmz450(2018)", "450f", k450f, "rmz450v2018", 2.625f, 13, 50, {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.8f, 7500},
    {"yz125", "125", k125, "yz125", 3.36842f, 13, 48, {2.38462f, 1.93333f, 1.58824f, 1.35294f, 1.2f, 1.09524f}, kFork322, kShock1814, 0.739688f, 0.541875f, kRebound30, 16.4f, 10000},
    {"yz250f(2007)", "250f", k250f, "yz250fv2007", 3.35294f, 13, 48, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.7f, 9500},
    {"yz250f_se(2006)", "250f", k250f, "yz250f_se", 3.35294f, 13, 48, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.5f, 9500},
    {"yz250f(2008)", "250f", k250f, "yz250fv2008", 3.35294f, 13, 48, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 18.9f, 9500},
    {"yz250f(2009)", "250f", k250f, "yz250fv2008", 3.35294f, 13, 48, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.1f, 9500},
    {"yz250f(2013)", "250f", k250f, "yz250fv2014", 3.35294f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.22222f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.5f, 10000},
    {"yz250f(2016)", "250f", k250f, "yz250fv2014", 3.35294f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.22222f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.9f, 10000},
    {"yz250f(2017)", "250f", k250f, "yz250fv2017", 3.35294f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.22222f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.1f, 10500},
    {"yz250f(2018)", "250f", k250f, "yz250fv2017", 3.35294f, 13, 50, {2.14286f, 1.75f, 1.44444f, 1.22222f, 1.04167f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.5f, 10500},
    {"yz250(2012)", "250", k250, "yz250", 3, 14, 50, {1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f, -1}, kFork322, kShock2083, 0.75375f, 0.589375f, kRebound30, 30.2f, 8000},
    {"yz450f(2011)", "450f", k450f, "yz450fv2011", 2.65217f, 13, 48, {1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.3f, 7000},
    {"yz450f(2013)", "450f", k450f, "yz450fv2014", 2.65217f, 13, 48, {1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.9f, 7500},
    {"yz450f(2016)", "450f", k450f, "yz450fv2014", 2.6087f, 13, 48, {1.92857f, 1.53333f, 1.3f, 1.09091f, 0.952381f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.3f, 7500},
    {"yz450f(2017)", "450f", k450f, "yz450fv2018", 2.6087f, 13, 48, {1.92857f, 1.53333f, 1.3f, 1.09091f, 0.952381f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.7f, 7500},
    {"yz450f(2018)", "450f", k450f, "yz450fv2018", 2.6087f, 13, 48, {1.92857f, 1.53333f, 1.3f, 1.09091f, 0.952381f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 36.1f, 7500},
    {"125sx", "125", k125, "125sx", 3.04348f, 13, 50, {2.46154f, 2, 1.64706f, 1.4f, 1.21053f, 1.09091f}, kFork322, kShock1814, 0.739688f, 0.541875f, kRebound30, 17.0f, 10500},
    {"250sxf(2009)", "250f", k250f, "250sxfv2009", 3.09091f, 13, 48, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, 1.09091f}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.3f, 9500},
    {"250sxf(2013)", "250f", k250f, "250sxfv2013", 3.04167f, 13, 50, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, 1.09091f}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 19.7f, 10000},
    {"250sxf(2016)", "250f", k250f, "250sxfv2013", 3.04167f, 13, 50, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.1f, 10000},
    {"250sxf(2017)", "250f", k250f, "250sxfv2017", 3.04167f, 13, 50, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.3f, 10500},
    {"250sxf(2018)", "250f", k250f, "250sxfv2017", 3.04167f, 13, 50, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.7f, 10500},
    {"250sx(2012)", "250", k250, "250sx", 2.76923f, 13, 48, {2, 1.6f, 1.33333f, 1.14286f, 0.954545f, -1}, kFork322, kShock2083, 0.75375f, 0.589375f, kRebound30, 30.8f, 8000},
    {"350sxf(2011)", "450f", k350, "350sxf", 3.04167f, 14, 50, {2, 1.625f, 1.33333f, 1.14286f, 0.954545f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 26.5f, 8500},
    {"350sxf(2013)", "250f", k350, "350sxf", 3.04167f, 14, 50, {2, 1.625f, 1.33333f, 1.14286f, 0.954545f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 27.0f, 8500},
    {"350sxf(2017)", "250f", k350, "350sxf", 3.04167f, 14, 50, {2, 1.625f, 1.33333f, 1.14286f, 0.954545f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 27.6f, 9000},
    {"450sxf(2011)", "450f", k450f, "450sxfv2011", 2.55172f, 14, 52, {2.125f, 1.63158f, 1.3f, 1.08696f, 0.923077f, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 34.5f, 7000},
    {"450sxf(2013)", "450f", k450f, "450sxfv2013", 2.375f, 14, 50, {2, 1.66667f, 1.4f, 1.18182f, 1, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.1f, 7500},
    {"450sxf(2016)", "450f", k450f, "450sxfv2013", 2.45161f, 13, 48, {2, 1.66667f, 1.4f, 1.18182f, 1, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.5f, 7500},
    {"450sxf(2017)", "450f", k450f, "450sxfv2017", 2.45161f, 13, 48, {2, 1.66667f, 1.4f, 1.18182f, 1, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.9f, 7500},
    {"450sxf(2018)", "450f", k450f, "450sxfv2017", 2.45161f, 13, 48, {2, 1.66667f, 1.4f, 1.18182f, 1, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 36.3f, 7500},
    {"fc250(2017)", "250f", k250f, "fc250", 3.04167f, 13, 50, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.3f, 10500},
    {"fc250(2018)", "250f", k250f, "fc250", 3.04167f, 13, 50, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, -1}, kFork336, kShock2217, 0.703125f, 0.504375f, kRebound30, 20.7f, 10500},
    {"fc450(2017)", "450f", k450f, "fc450", 2.45161f, 13, 48, {2, 1.66667f, 1.4f, 1.18182f, 1, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 35.9f, 7500},
    {"fc450(2018)", "450f", k450f, "fc450", 2.45161f, 13, 48, {2, 1.66667f, 1.4f, 1.18182f, 1, -1}, kFork376, kShock2486, 0.703125f, 0.5025f, kRebound32, 36.3f, 7500},
    {"rs50cr", "50", k50, "cr125", 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f}, kFork309, kShock1814, 0.739688f, 0.541875f, kRebound30, kMeasured, 0},
    {"rs50kx", "50", k50, "kx125", 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f}, kFork309, kShock1814, 0.739688f, 0.541875f, kRebound30, 4.3f, 9500},
    {"rs50rm", "50", k50, "rm125", 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f}, kFork309, kShock1814, 0.739688f, 0.541875f, kRebound30, 4.25f, 10000},
    {"rs50yz", "50", k50, "yz125", 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f}, kFork309, kShock1814, 0.739688f, 0.541875f, kRebound30, 4.35f, 9500},
};
// clang-format on

struct KindData {
  // Values every bike of an engine kind shares: masses, engine inertia and the shift and redline
  // speeds copied into each row.
  EngineKind kind;
  float frame_mass, rider_mass, engine_inertia;
  float downshift_rpm, upshift_rpm, redline_rpm;
};

// Holds one entry per EngineKind enumerator, so kind_data always finds a match for the listed
// kinds.
constexpr KindData kKinds[] = {
    {k125, 3.65375f, 4.6875f, 0.00488281f, 9400, 12000, 12750},
    {k250f, 4.24f, 4.6875f, 0.00488281f, 8000, 12500, 13250},
    {k250, 4.365625f, 5.46875f, 0.0068359f, 6000, 9000, 10500},
    {k350, 4.735f, 5.46875f, 0.0068359f, 6000, 10500, 12000},
    {k450f, 4.735f, 5.46875f, 0.0088501f, 6000, 10500, 12000},
    {k50, 3.34125f, 4.6875f, 0.00119358f, 9400, 12000, 12750},
};

// The two bikes that rev higher than the rest of their kind.
struct RedlineException {
  // Matched against RowData::name with strcmp, exactly as written.
  const char* name;
  float redline_rpm;
};
// The 13750 override replaces the kind's 12750 and moves the synthesized curve's zero point.
// ceil(13750/500)·500 = 14000 rpm (index 28) instead of ceil(12750/500)·500 = 13000 rpm (index
// 26). Only rm125 gets the synthesized curve this way, since rs50rm also has a peak and so does
// too.
constexpr RedlineException kRedlineExceptions[] = {{"rm125", 13750}, {"rs50rm", 13750}};

// Engine braking at zero throttle, two-strokes and small four-strokes.
constexpr float kClosedTorqueSmall[kTorquePoints] = {
    2,   2,   1,   0,   -1,  -1.2f, -1.4f, -1.6f, -1.8f, -2,  -2.25f, -2.5f, -2.75f, -3,  -3.33f, -3.67f, -4,
    -5,  -6,  -7,  -8,  -9,  -10,   -10,   -11,   -11,   -12, -12,    -13,   -13,    -14, -14,    -15,    -15,
    -16, -16, -17, -17, -18, -18,   -19,   -19,   -20,   -20, -21,    -21,   -22,    -22, -23,    -23};

// A whole open-throttle curve for a row whose peak is kMeasured, found by the row's exact name.
// The three entries match the three kMeasured rows in kRows. A kMeasured row with no entry here
// would keep the all-zero curve from BikeModel's value-initialisation.
struct MeasuredCurve {
  const char* name;
  float torque[kTorquePoints];
};

// clang-format off
const MeasuredCurve kMeasuredCurves[] = {
    {"cr125", {5, 5, 5, 5, 5, 5.7f, 6.4f, 7.2f, 7.9f, 8.6f, 9.454f, 10.218f, 10.329f, 10.666f, 11.405f,
               12.465f, 13.262f, 14.15f, 14.764f, 15.812f, 15.966f, 15.906f, 15.756f, 15.117f, 12.736f,
               2.101f, 0, 0, -1, -1, -2, -2, -3, -3, -4, -4, -5, -5, -6, -6, -7, -7, -8, -8, -9, -9,
               -10, -10, -11, -11}},
    {"crf450(2018)", {5, 5, 5, 5, 5, 8.386f, 11.772f, 15.158f, 18.543f, 21.929f, 25.326f, 29.641f,
                      31.907f, 33.993f, 35.017f, 35.399f, 35.137f, 34.831f, 33.456f, 30.291f, 28.262f,
                      26.266f, 24.064f, 12.032f, 0, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19,
                      -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31, -32, -33, -34}},
    {"rs50cr", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.101f, 1.91f, 1.751f, 2.02f, 2.101f, 2.311f, 2.823f,
                3.584f, 4.143f, 4.312f, 3.729f, 3.601f, 3.772f, 3.562f, 2.67f, 1.681f, 0.808f, 0,
                -0.5f, -0.5f, -1, -1, -1.5f, -1.5f, -2, -2, -2.5f, -2.5f, -3, -3, -3.5f, -3.5f, -4, -4,
                -4.5f, -4.5f, -5, -5, -5.5f, -5.5f}},
};
// clang-format on

const KindData& kind_data(EngineKind kind) {
  // Linear search. The fallback to the first entry (the 125) is not reached for the kinds listed
  // in kKinds.
  for (const KindData& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds[0];
}

// Zeroes the whole buffer before copying at most size - 1 characters. The result is NUL-padded and
// terminated, and longer text is cut short.
void set_name(char* dst, size_t size, const char* text) {
  std::memset(dst, 0, size);
  std::strncpy(dst, text, size - 1);
}

// The array size is deduced from the destination, so callers cannot pass a mismatched size.
template <size_t N>
void set_name(char (&dst)[N], const char* text) {
  set_name(dst, N, text);
}

// Builds a data-home name. For example, set "cr125" and suffix "_frame.jm" give "@cr125_frame.jm";
// anything past 63 characters is cut.
template <size_t N>
void set_set_name(char (&dst)[N], const char* set, const char* suffix) {
  std::string text = std::string("@") + set + suffix;
  set_name(dst, N, text.c_str());
}

// The first four points (0 to 1500 rpm) are 2, 2, 1, 0 for every kind. The kinds differ only above
// that.
void closed_throttle_curve(EngineKind kind, float out[kTorquePoints]) {
  for (int i = 0; i < kTorquePoints; ++i) {
    // The braking grows by 1 every two grid points. i=4 gives -1, i=10 gives -4, and i=49 gives
    // -(24 - 1) = -23.
    if (kind == k350 || kind == k450f) {
      // Big four-strokes brake harder: 1 lbf·ft more every 1000 rpm.
      out[i] = i < 4 ? kClosedTorqueSmall[i] : -float(i / 2 - 1);
    } else if (kind == k50) {
      // The 50 brakes half as hard once past idle.
      out[i] = i < 4 ? kClosedTorqueSmall[i] : kClosedTorqueSmall[i] * 0.5f;
    } else {
      // k125, k250f and k250 take the shared table as it stands. For the k50 branch, i=20 gives
      // -8·0.5 = -4.
      out[i] = kClosedTorqueSmall[i];
    }
  }
}

// Combines the shared constants, the kind's KindData and the row's own values into one BikeModel,
// returned by value.
BikeModel build_row(const RowData& r) {
  // Value-initialised, so every field not assigned below, including unused name bytes, stays zero.
  BikeModel m{};
  const KindData& k = kind_data(r.kind);
  set_name(m.name, r.name);
  set_name(m.engine_class, r.engine_class);

  // Every row gets the same geometry in build-pose coordinates. The bike faces -z, so the front
  // axle at z 1.11 is ahead of the rear axle at z 6, giving a 4.89 ft wheelbase.
  m.front_wheel_pos = {0, 1.09f, 1.11f};
  m.front_ring_radius = 0.8333f;
  m.front_tube_radius = 0.3333f;
  m.front_tire_mass = 0.40625f;
  m.front_hub_radius = 0.5f;
  m.front_hub_mass = 0.15625f;
  m.rear_wheel_pos = {0, 1.04f, 6};
  m.rear_ring_radius = 0.75f;
  m.rear_tube_radius = 0.3333f;
  m.rear_tire_mass = 0.46875f;
  m.rear_hub_radius = 0.5f;
  m.rear_hub_mass = 0.3125f;

  m.frame_pos = {0, 1.98f, 3.6f};
  m.frame_mass = k.frame_mass;
  m.frame_box = {0.8333f, 1.6667f, 1.6667f};
  m.fork_upper_pos = {0, 2.9f, 2.16f};
  m.swingarm_pos = {0, 1.34f, 4.99f};
  m.swingarm_pivot = {0, 1.6f, 4.08f};
  m.fork_lower_pos = {0, 1.77f, 1.59f};

  // The header derives the fork tube radius as an eighth of this spacing, about 0.104 ft.
  m.fork_spacing = 0.8333f;
  m.fork_tube_span = 3;
  m.fork_mass = r.fork_mass;
  m.fork_spring_min = r.fork_spring.min;
  m.fork_spring_max = r.fork_spring.max;
  m.fork_preload_min = 0;
  m.fork_preload_max = 0.08333f;
  m.fork_air_gap_min = 0.41667f;
  m.fork_air_gap_max = 0.25f;
  m.fork_hs_compression = 60;
  m.fork_ls_compression = 60;
  m.fork_hs_rebound = r.hs_rebound.fork;
  m.fork_ls_rebound = 30;
  m.fork_travel = 1;

  m.swingarm_mass = r.swingarm_mass;
  m.shock_spring_min = r.shock_spring.min;
  m.shock_spring_max = r.shock_spring.max;
  m.shock_preload_min = 0;
  m.shock_preload_max = 0.3333f;
  m.shock_hs_compression = 800;
  m.shock_ls_compression = 200;
  m.shock_hs_rebound = r.hs_rebound.shock;
  m.shock_ls_rebound = 150;

  // Every row shares the same linkage curve, described by the knot at 0.75 of swingarm travel plus
  // slopes at the start, knot and end.
  m.linkage_knot_value = 0.283652f;
  m.linkage_end_value = 0.413386f;
  m.swingarm_travel = 0.530304f;
  m.linkage_knot = 0.75f;
  m.linkage_slope_start = 0.315039f;
  m.linkage_slope_knot = 0.460479f;
  m.linkage_slope_end = 0.607049f;

  m.primary_ratio = r.primary_ratio;
  m.front_sprocket = r.front_sprocket;
  m.rear_sprocket = r.rear_sprocket;
  for (int g = 0; g < 6; ++g) m.gear_ratios[g] = r.gear_ratios[g];
  m.engine_inertia = k.engine_inertia;
  // The k50 rows get a softer, more damped driveline: 1200 and 1 against 7500 and 0.75 for every
  // other kind.
  m.driveline_stiffness = r.kind == k50 ? 1200 : 7500;
  m.driveline_damping = r.kind == k50 ? 1 : 0.75f;
  m.downshift_rpm = k.downshift_rpm;
  m.upshift_rpm = k.upshift_rpm;
  m.redline_rpm = k.redline_rpm;
  // Applied after the kind's redline so that a matching name overrides it.
  for (const RedlineException& e : kRedlineExceptions)
    if (!std::strcmp(e.name, r.name)) m.redline_rpm = e.redline_rpm;

  // Every row, measured or not, gets the closed-throttle curve of its kind.
  closed_throttle_curve(r.kind, m.closed_throttle_torque);
  if (r.peak_torque == kMeasured) {
    for (const MeasuredCurve& c : kMeasuredCurves)
      if (!std::strcmp(c.name, r.name)) std::memcpy(m.open_throttle_torque, c.torque, sizeof c.torque);
  } else {
    // The curve reaches 0 at the first grid point at or above the redline.
    float zero_rpm = std::ceil(m.redline_rpm / kTorqueRpmStep) * kTorqueRpmStep;
    // Example: crf250(2007) is k250f with a 13250 redline, so zero_rpm = ceil(26.5)·500 = 13500
    // (index 27), and the curve rises from 5 to 18.6 at 9500 rpm.
    bike_open_torque_curve(r.kind, r.peak_torque, r.peak_rpm, zero_rpm, m.open_throttle_torque);
  }

  // Every row shares the same rider mount and slide range. Only rider_mass comes from the kind.
  m.rider_slide_dir = {0, 0.08333f, 0.08333f};
  m.rider_pos = {0, 4.5f, 4.12f};
  m.rider_slide_min = -0.6667f;
  m.rider_slide_max = 0.5f;
  m.rider_mass = k.rider_mass;

  // Models, textures and plates specific to a bike come from its model_set. Collision shapes,
  // wheels, head, rider body and the back plate are the same names for every row.
  set_set_name(m.frame_model, r.model_set, "_frame.jm");
  set_name(m.frame_shape, "@generic_frame.shp");
  set_set_name(m.bike_texture, r.model_set, ".png");
  set_set_name(m.fork_upper_model, r.model_set, "_fork_upper.jm");
  set_name(m.fork_upper_shape, "@generic_fork_upper.shp");
  set_set_name(m.fork_lower_model, r.model_set, "_fork_lower.jm");
  set_name(m.fork_lower_shape, "@generic_fork_lower.shp");
  set_set_name(m.swingarm_model, r.model_set, "_swingarm.jm");
  set_name(m.swingarm_shape, "@generic_swingarm.shp");
  set_name(m.front_wheel_model, "@front_wheel.jm");
  set_name(m.front_wheel_shape, "@front_wheel.shp");
  set_name(m.rear_wheel_model, "@rear_wheel.jm");
  set_name(m.rear_wheel_shape, "@rear_wheel.shp");
  set_name(m.wheel_texture, "@wheels.png");
  set_name(m.head_model, "@rider_head.jm");
  set_name(m.head_texture, "@rider_head.png");
  set_name(m.rider_body_model, "@rider_body.jm");
  set_name(m.rider_body_fp_model, "@rider_body_fp.jm");
  set_name(m.rider_shape, "@generic_rider.shp");
  set_name(m.rider_texture, "@rider_body.png");
  set_set_name(m.side_plates_model, r.model_set, "_side_plates.jm");
  set_set_name(m.front_plate_model, r.model_set, "_front_plate.jm");
  set_name(m.back_plate_model, "@rider_plate.jm");

  // Every row gets the same rider-body, fork and frame attachment points, in the coordinate spaces
  // the header gives for each field.
  m.eye_point = {0, 0.808383f, -0.943369f};
  m.shoulder_points[0] = {-0.556f, 0.580375f, -0.654514f};
  m.shoulder_points[1] = {0.556f, 0.580375f, -0.654514f};
  m.hip_points[0] = {-0.269f, -0.570887f, 0.670607f};
  m.hip_points[1] = {0.269f, -0.570887f, 0.670607f};
  m.grip_points[0] = {-1.097f, 1.145f, 0.753f};
  m.grip_points[1] = {1.097f, 1.145f, 0.753f};
  m.peg_points[0] = {-0.6f, -0.557f, 0.584f};
  m.peg_points[1] = {0.6f, -0.557f, 0.584f};
  m.limb_lengths[0] = 0.9f;
  m.limb_lengths[1] = 1.15f;
  m.limb_lengths[2] = 1.328f;
  m.limb_lengths[3] = 1.701f;
  // Order follows the header: elbows, shoulders, knees and hips (left then right each), then the
  // pelvis. The shoulder and hip x values match shoulder_points and hip_points.
  const Vec3 skeleton[9] = {{-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
                            {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
                            {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0, -0.88f, 0.01f}};
  for (int i = 0; i < 9; ++i) m.skeleton_points[i] = skeleton[i];
  return m;
}

// Builds all 80 rows in kRows order, so a row's index is its selection index.
struct Table {
  BikeModel rows[kBikeModelCount];
  Table() {
    for (int i = 0; i < kBikeModelCount; ++i) rows[i] = build_row(kRows[i]);
  }
};

}  // namespace

// A function-local static, so the table is built on the first call; C++11 and later make that
// initialisation thread-safe. Every call then returns the same const rows.
const BikeModel* bike_models() {
  static const Table table;
  return table.rows;
}

}  // namespace rv
