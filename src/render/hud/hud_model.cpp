#include "render/hud/hud_model.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "race/race.h"
#include "render/core/scene_rules.h"

namespace rv {
namespace {

constexpr double kT = kSecondsPerTic;
constexpr double kPi = 3.14159265358979323846;

// Sizes of the HUD's pieces as fractions of the view's half height.
constexpr double kPitboardScale = 0.6227179039811686;
constexpr double kTachScale = kTachometerShare;
constexpr double kLeanScale = 0.9336100509462797;
constexpr double kMapScale = 0.46680502547313985;
constexpr double kLeanSegmentsPerRadian = 9.8676;
constexpr double kLeanRedAngle = 0.6283185307179586;  // 36 degrees
constexpr double kTitleSeconds = 3;
constexpr double kLappingWindow = 3;  // seconds: riders closer than this behind are listed
constexpr double kLappingStale = 15;  // seconds: older comparisons are not believed
constexpr double kMilesPerHourPerFoot = 0.6818182;
// The race reset starts a practice race's clock here (300 s), far past any gate drop.
constexpr int64_t kPracticeStartTic = 300 * int64_t(kRaceTicsPerSecond);

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// The riders by slot, for the order's entries.
struct Riders {
  const HudRider* by_slot[RaceFacts::kSlots] = {};
  explicit Riders(const std::vector<HudRider>& riders) {
    for (const HudRider& r : riders)
      if (r.slot >= 0 && r.slot < RaceFacts::kSlots && r.timing) by_slot[r.slot] = &r;
  }
  const HudRider* operator[](int slot) const {
    return slot >= 0 && slot < RaceFacts::kSlots ? by_slot[slot] : nullptr;
  }
};

int crossing(const HudRider* r, int64_t p) {
  return r && p >= 0 ? crossing_tic(*r->timing, p) : -1;
}

int order_index(const std::vector<RunningEntry>& order, int slot) {
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].slot == slot) return int(i);
  return -1;
}

// The tics at which two riders passed the same point: the lap position they
// share, else the last checkpoint of the lower one's position.
void common_crossings(const RunningEntry& a, const RunningEntry& b, const Riders& riders, int* ta, int* tb) {
  if (a.position == b.position) {
    *ta = a.tic;
    *tb = b.tic;
    return;
  }
  const int p = std::min(a.position, b.position) - 1;
  *ta = crossing(riders[a.slot], p);
  *tb = crossing(riders[b.slot], p);
}

// Seconds from the rider at index i to the one ahead (to the one behind for
// the leader): where both stand at the same position their latest crossings,
// otherwise their crossings of the lower position's last checkpoint.
double pitboard_gap(const std::vector<RunningEntry>& order, const Riders& riders, int i) {
  if (order.size() < 2 || i < 0 || size_t(i) >= order.size()) return 0;
  const int j = i == 0 ? 1 : i - 1;
  const RunningEntry& a = order[size_t(i)];
  const RunningEntry& b = order[size_t(j)];
  int ta, tb;
  common_crossings(a, b, riders, &ta, &tb);
  if (ta < 1 || tb < 1) return 0;
  return double(tb - ta) * kT;
}

// The riders ahead in the order who are about to lap the rider at index i.
std::string lapping_warning(const TimingGates& g, const std::vector<RunningEntry>& order,
                            const Riders& riders, int i) {
  std::string out;
  if (order.size() < 2 || i < 0 || size_t(i) >= order.size()) return out;
  const int n = g.normal_lap_length;
  const RunningEntry& me = order[size_t(i)];
  const HudRider* r = riders[me.slot];
  const int m = me.position;
  if (!r || n < 1 || m < g.first_lap_length) return out;
  const int mine_latest = crossing(r, m - 1);
  for (int k = 0; k < i; ++k) {
    const RunningEntry& other = order[size_t(k)];
    const int l = other.position;
    if (l <= m) continue;
    // Where this rider was when it passed the other's latest checkpoint, whole laps earlier.
    const int64_t then = int64_t(l) - int64_t(n) * ((l - m - 1) / n + 1) - 1;
    if (then < 0) continue;
    const int gt = crossing(r, then);
    if (gt < 0) continue;
    const int f = crossing(riders[other.slot], l - 1);
    if (f < gt) continue;
    if (double(mine_latest - gt) * kT > kLappingStale) continue;
    const double d = double(f - gt) * kT;
    if (d > 0 && d <= kLappingWindow) {
      const HudRider* o = riders[other.slot];
      out += format(" %.5s (%.1f) ", o ? o->number.c_str() : "", d);
    }
  }
  return out;
}

}  // namespace

int results_rows_room(bool pitboard, bool final, int penalties) {
  // Row k's foot stands kTop + 1.5 + k lines below the top of the view.
  constexpr double kLines = 50, kTop = 0.25, kAboveRows = 1.5, kMargin = 0.25;
  // The board's top edge stands 0.8125 of its scale (ty * kPitboardScale)
  // above the foot of the view, which is 2 ty high.
  const double bottom = pitboard ? kLines * (1 - 0.8125 * kPitboardScale / 2) : kLines;
  const double below = final ? 1 + 0.5 * penalties : 0;
  return std::max(0, int(std::floor(bottom - kMargin - kTop - kAboveRows - below)));
}

std::string starter_card(int tic, int gate_drop_tic) {
  if (tic >= gate_drop_tic) return "";
  if (gate_drop_tic - tic <= 5 * kTicsPerSecond) return "5";
  return tic * kT < kGateBoardTurnSeconds ? "30" : "";
}

std::string pitboard_reset_text(int hold_tics, int count) {
  if (hold_tics > 0) return format("Reset - wait %.1f", hold_tics / double(kTicsPerSecond));
  if (count > 0) return format("Resets %d (+%d s)", count, count * (kResetPenaltyTics / kRaceTicsPerSecond));
  return "";
}

namespace {

void fill_pitboard(const HudFacts& f, const TimingGates& g, const Riders& riders, const HudRider& r,
                   HudModel* m) {
  const int i = order_index(f.running_order, r.slot);
  if (i < 0) return;
  HudPitboard& p = m->pitboard;
  p.shown = true;
  p.x = -f.tx;
  p.y = -f.ty;
  p.scale = f.ty * kPitboardScale;
  p.number = r.number;
  const int done = laps_completed(g, r.timing->position);
  p.place = f.practice ? format("P%d", i + 1) : format("L%d P%d", done + 1, i + 1);
  p.gap = format("%+.1f ", pitboard_gap(f.running_order, riders, i));
  double last = 0, best = 0;
  if (f.practice) {
    last = f.practice_last_lap;
    best = f.practice_best_lap;
  } else {
    if (done >= 2) last = lap_time(g, *r.timing, -1, f.gate_drop_tic);
    const int b = best_lap(g, *r.timing, f.gate_drop_tic);
    if (b > 0) best = lap_time(g, *r.timing, b, f.gate_drop_tic);
  }
  if (last > 0) p.last = "Last - " + lap_time_tenths(last) + " ";
  if (best > 0) p.best = "Best - " + lap_time_tenths(best);
  p.reset = pitboard_reset_text(r.reset_hold_tics, r.reset_count);
  m->lapping = lapping_warning(g, f.running_order, riders, i);
}

void fill_tach(const HudFacts& f, HudModel* m) {
  HudTach& t = m->tach;
  t.shown = true;
  t.scale = f.ty * kTachScale;
  t.cx = f.tx - t.scale;
  t.cy = -f.ty + t.scale;
  t.needle_degrees = tach_needle_degrees(f.watched.rpm);
  const int gear = std::max(0, f.watched.gear);
  t.gear_column = gear % 3;
  t.gear_row = (gear / 3) % 3;
}

void fill_lean(const HudFacts& f, HudModel* m) {
  HudLean& l = m->lean;
  const Vec3 n = f.watched.ground_normal_body;
  if (!std::isfinite(n.x) || !std::isfinite(n.y) || (n.x == 0 && n.y == 0)) return;
  const double c = std::atan2(n.x, n.y);
  // A rider who has come off, or a bike lying past flat, has no lean to show:
  // the ring would only spread a translucent dome over the view.
  if (f.watched.crashed || std::fabs(c) > kPi / 2) return;
  l.shown = true;
  l.scale = f.ty * kLeanScale;
  l.angle = float(c);
  if (c >= 0) {
    l.from = float(c - kPi / 2);
    l.to = float(-kPi / 2);
  } else {
    l.from = float(kPi / 2);
    l.to = float(c + kPi / 2);
  }
  l.segments = int(std::fabs(double(l.to) - double(l.from)) * kLeanSegmentsPerRadian) + 2;
  l.red = std::fabs(c) > kLeanRedAngle;
}

float clamp1(float v) {
  return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

void fill_graphs(const HudFacts& f, HudModel* m) {
  const SuspensionHistory& h = *f.suspension;
  m->graphs_shown = true;
  const double s = f.ty * kTachScale;
  static const char* const kLegends[2][3] = {
      {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"},
      {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"}};
  const int channels[2][3] = {
      {SuspensionHistory::kForkTravel, SuspensionHistory::kForkVelocity, SuspensionHistory::kForkDamping},
      {SuspensionHistory::kShockTravel, SuspensionHistory::kShockSpeed, SuspensionHistory::kShockDamping}};
  const float speed_scale[2] = {-0.25f, -1.0f};
  const double centres[2] = {7, 4};
  const int start = ((h.write % kSuspensionSamples) + kSuspensionSamples) % kSuspensionSamples;
  for (int k = 0; k < 2; ++k) {
    HudGraph& gr = m->graphs[k];
    gr.scale = s;
    gr.cx = f.tx - centres[k] * s;
    gr.cy = -f.ty + s;
    for (int i = 0; i < 3; ++i) gr.legend[size_t(i)] = kLegends[k][i];
    gr.travel.resize(kSuspensionSamples);
    gr.speed.resize(kSuspensionSamples);
    gr.share.resize(kSuspensionSamples);
    for (int i = 0; i < kSuspensionSamples; ++i) {
      const size_t at = size_t((start + i) % kSuspensionSamples);
      gr.travel[size_t(i)] = clamp1(h.rings[size_t(channels[k][0])][at]);
      gr.speed[size_t(i)] = clamp1(h.rings[size_t(channels[k][1])][at] * speed_scale[k]);
      const float share = h.rings[size_t(channels[k][2])][at];
      gr.share[size_t(i)] = std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 0.0f;
    }
  }
}

void fill_map(const HudFacts& f, const Riders& riders, const HudRider& watched, HudModel* m) {
  HudMap& map = m->map;
  const double ms = f.map_scale > 0 ? f.map_scale : 1;
  const double side = ms * f.ty * kMapScale;
  map.shown = true;
  map.x0 = f.tx - side;
  map.x1 = f.tx;
  map.y0 = f.ty - side;
  map.y1 = f.ty;
  const double ws = f.world_size > 0 ? f.world_size : 1;
  // A rider beyond the field's edge is shown at the edge: the marker (of half
  // size margin) stays whole inside the map.
  auto place = [&](Vec3 p, double margin, float* x, float* y) {
    margin = std::min(margin, side / 2);
    const double u = std::isfinite(p.x) ? map.x0 + p.x / ws * side : map.x0;
    const double v = std::isfinite(p.z) ? map.y1 - p.z / ws * side : map.y1;
    *x = float(std::clamp(u, map.x0 + margin, map.x1 - margin));
    *y = float(std::clamp(v, map.y0 + margin, map.y1 - margin));
  };
  for (const HudRider& r : f.riders) {
    if (r.ghosted) continue;
    HudMarker mk;
    mk.half = float(side / (64 * ms));
    place(r.position, mk.half, &mk.x, &mk.y);
    mk.colour = {0, 0, 0, 1};
    map.markers.push_back(mk);
  }
  for (size_t k = f.running_order.size(); k-- > 0;) {
    const HudRider* r = riders[f.running_order[k].slot];
    if (!r) continue;
    HudMarker mk;
    mk.half = float(side / (128 * ms));
    place(r->position, mk.half, &mk.x, &mk.y);
    if (r->timing->finished)
      mk.colour = {0.25f, 0.25f, 0.25f, 1};
    else if (k == 0)
      mk.colour = {0, 1, 0, 1};
    else
      mk.colour = {1, 1, 1, 1};
    map.markers.push_back(mk);
  }
  // World z runs down the map.
  const double dx = watched.forward.x, dy = -watched.forward.z;
  const double len = std::hypot(dx, dy);
  map.arrow = true;
  if (len > 1e-6 && std::isfinite(len)) {
    map.arrow_dx = float(dx / len);
    map.arrow_dy = float(dy / len);
  }
  map.arrow_size = float(side * (3.0 / 128) / ms);
  map.arrow_outline = float(side * (3.0 / 128 + 3.0 / 256) / ms);
  place(watched.position, map.arrow_outline, &map.arrow_x, &map.arrow_y);
}

void fill_title(const HudFacts& f, HudModel* m) {
  const double t = double(f.tic) * kT;
  if (t >= kTitleSeconds) return;
  HudTitle& title = m->title;
  title.shown = true;
  title.alpha = float(std::clamp(kTitleSeconds - t, 0.0, 1.0));
  if (!f.series_event_name.empty()) {
    title.lines.push_back(f.series_event_name);
  } else {
    title.lines.push_back(f.track_long_name);
    title.lines.push_back(moto_length_text(f.time_limit, f.laps));
  }
}

// Seconds behind the rider ahead, at the last lap position both have passed.
double results_gap(const std::vector<RunningEntry>& order, const Riders& riders, size_t k) {
  if (k == 0) return 0;
  const RunningEntry& a = order[k - 1];
  const RunningEntry& b = order[k];
  int ta, tb;
  common_crossings(a, b, riders, &ta, &tb);
  if (ta < 0 || tb < 0) return 0;
  return double(tb - ta) * kT;
}

// Riders whose final tic lies past their own last crossing (the penalty lines).
int count_penalties(const Riders& riders, const std::vector<RunningEntry>& order) {
  int n = 0;
  for (const RunningEntry& e : order) {
    const HudRider* r = riders[e.slot];
    if (!r) continue;
    const int last = r->timing->position > 0 ? std::max(crossing(r, r->timing->position - 1), 0) : 0;
    n += e.tic > last;
  }
  return n;
}

void fill_results(const HudFacts& f, const TimingGates& g, const Riders& riders, HudModel* m) {
  const std::vector<RunningEntry>& order = f.results_final ? f.final_order : f.running_order;
  if (order.empty()) return;
  const HudRider* first = riders[order.front().slot];
  if (!first || !first->timing->finished) return;
  HudResults& res = m->results;
  res.shown = true;
  res.final = f.results_final;
  res.title = res.final ? "Final Results" : "Unofficial Results";
  for (size_t k = 0; k < order.size(); ++k) {
    const RunningEntry& e = order[k];
    const HudRider* r = riders[e.slot];
    if (!r || (!res.final && !r->timing->finished)) continue;
    HudResultRow row;
    row.place = format("%d", int(k) + 1);
    row.number = format("%3s", r->number.c_str());
    row.laps = format("L%d", laps_completed(g, e.position));
    row.gap = format("%7.3f", results_gap(order, riders, k));
    const int best = best_lap(g, *r->timing, f.gate_drop_tic);
    // No best lap yet (a one-lap race, or only the first lap ridden): a dash,
    // not a lap 0 of no time.
    row.best_time = best > 0 ? lap_time_millis(lap_time(g, *r->timing, best, f.gate_drop_tic)) : "-";
    row.best_lap = best > 0 ? format("(%d)", best) : "";
    row.shaded = res.rows.size() % 2 == 1;
    row.watched = e.slot == f.watched_slot;
    res.rows.push_back(std::move(row));
  }
  // The rows that fit above the pitboard; past them, the watched rider's own
  // row stands in for the last that fits.
  const int room =
      results_rows_room(m->pitboard.shown, res.final, res.final ? count_penalties(riders, order) : 0);
  if (int(res.rows.size()) > room && room > 0) {
    auto watched =
        std::find_if(res.rows.begin(), res.rows.end(), [](const HudResultRow& r) { return r.watched; });
    const bool beyond = watched != res.rows.end() && watched - res.rows.begin() >= room;
    const HudResultRow keep = beyond ? *watched : HudResultRow();
    res.rows.resize(size_t(room));
    if (beyond) {
      res.rows.back() = keep;
      res.rows.back().shaded = (room - 1) % 2 == 1;
    }
  }
  if (!res.final) return;
  res.total_time =
      "Total Race Time: " + lap_time_millis(double(int64_t(order.front().tic) - f.gate_drop_tic) * kT);
  for (const RunningEntry& e : order) {
    const HudRider* r = riders[e.slot];
    if (!r) continue;
    // Its own latest crossing, as the running order holds it (0 before the first).
    const int last = r->timing->position > 0 ? std::max(crossing(r, r->timing->position - 1), 0) : 0;
    if (e.tic <= last) continue;
    std::string line = format("%3s penalized ", r->number.c_str());
    const int n = g.normal_lap_length;
    const int lost = n > 0 ? (r->timing->position - e.position) / n : 0;
    if (lost > 0) line += format("%d %s ", lost, lost == 1 ? "lap" : "laps");
    line += format("%.2f seconds for cutting track", double(int64_t(e.tic) - last) * kT);
    res.penalties.push_back(std::move(line));
  }
}

void fill_status(const HudFacts& f, const HudRider* watched, HudState* state, HudModel* m) {
  std::vector<std::string>& s = m->status;
  m->status_x = m->results.shown ? 19.5 : 0;
  if (f.draw_fps) {
    // A frame delta of 0 has no rate: the last figure stands.
    if (f.longest_frame_delta > 0 && std::isfinite(f.longest_frame_delta))
      state->fps = int(std::min(1.0 / f.longest_frame_delta, 1e9));
    s.push_back(format("FPS - %d", state->fps));
  }
  if (f.draw_time) {
    const double t = std::max(0.0, double(int64_t(f.tic) - hud_clock_origin_tic(f)) * kT);
    s.push_back("Time - " + lap_time_tenths(t) + " ");
  }
  if (f.draw_ping && f.connected && f.has_client_slot)
    s.push_back(format("Ping - %dms (%dms offset)", int(f.ping_tics * kT * 1000),
                       int(double(int64_t(f.tic_target) - f.tic) * kT * 1000)));
  if (f.draw_speed && watched) s.push_back(format("Speed - %.2f", f.watched.speed * kMilesPerHourPerFoot));
  if (f.draw_render_stats) {
    for (int i = 0; i < kRenderStatMaxed; ++i)
      state->stat_max[size_t(i)] = std::max(state->stat_max[size_t(i)], f.render_stats[size_t(i)]);
    static const char* const kNames[kRenderStatMaxed] = {
        "Ground polygons", "Model polygons", "Billboards", "Decals", "Texture Changes", "Shader Changes"};
    for (int i = 0; i < kRenderStatMaxed; ++i)
      s.push_back(format("%s - %d max=%d", kNames[i], f.render_stats[size_t(i)], state->stat_max[size_t(i)]));
    s.push_back(format("Terrain texture age - %d", f.render_stats[kStatTextureAge]));
    s.push_back(format("Reshades pending - %d", f.render_stats[kStatReshadesPending]));
    s.push_back(format("Erode buffered - %d", f.render_stats[kStatErodeBuffered]));
  }
  if (f.sticky_dab && watched && f.watched.sticky_dab_latched) s.push_back("Dabbing!");
  for (const std::string& line : f.messages) s.push_back(line);
}

}  // namespace

std::string moto_length_text(int time_limit, int laps) {
  if (time_limit <= 0) return format("%d laps", laps);
  const int minutes = int(double(time_limit) * kT / 60 + 0.5);
  if (laps > 0) return format("%d minutes + %d laps", minutes, laps);
  return format("%d minutes", minutes);
}

std::string lap_time_tenths(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const int64_t tenths = int64_t(seconds * 10);
  return format("%d:%02d.%d", int(tenths / 600), int(tenths / 10 % 60), int(tenths % 10));
}

std::string lap_time_millis(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const int64_t ms = int64_t(seconds * 1000 + 1e-6);
  return format("%d:%02d.%03d", int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
}

float tach_needle_degrees(float rpm) {
  if (!std::isfinite(rpm)) rpm = 0;
  return (rpm * 0.000046875f - 0.375f) * 360.0f;
}

int64_t hud_clock_origin_tic(const HudFacts& f) {
  // Practice starts its clock far past any gate drop: the time trial counts
  // from its own start instead.
  if (f.practice) return std::max<int64_t>(f.gate_drop_tic, kPracticeStartTic);
  return f.gate_drop_tic;
}

HudTicker hud_ticker(const HudFacts& f) {
  HudTicker t;
  static const TimingGates kNoTiming;
  const TimingGates& g = f.gates ? *f.gates : kNoTiming;
  const Riders riders(f.riders);
  std::vector<RunningEntry> order;
  for (const RunningEntry& e : f.running_order) {
    const HudRider* r = riders[e.slot];
    if (!r || (f.player_unplaced && r->kind == 0)) continue;
    order.push_back(e);
  }
  for (size_t k = 0; k < order.size(); ++k) {
    const HudRider* r = riders[order[k].slot];
    HudTickerCell c;
    c.place = format("%d", int(k) + 1);
    c.number = format("%3s", r->number.c_str());
    c.name = r->name;
    if (k > 0) {
      const RunningEntry& a = order[k - 1];
      const RunningEntry& b = order[k];
      const int p = std::min(a.position, b.position) - 1;
      const int ta = a.position == b.position ? a.tic : crossing(riders[a.slot], p);
      const int tb = a.position == b.position ? b.tic : crossing(riders[b.slot], p);
      if (ta >= 0 && tb >= 0) c.gap = format("%7.3f", double(tb - ta) * kT);
    }
    t.cells.push_back(std::move(c));
  }
  const double clock = std::isfinite(f.app_clock) && f.app_clock > 0 ? f.app_clock : 0;
  const double steps = clock / 2;
  const double whole = std::floor(steps);
  t.first = int(std::fmod(whole, double(t.cells.size() + 1)));
  t.shift = steps - whole;
  const int done = order.empty() ? 0 : laps_completed(g, order.front().position);
  t.lap = format("Lap %d", done + 1);
  t.last_lap = f.finish_lap > 0 && done + 1 == f.finish_lap;
  t.chequered = f.finish_lap > 0 && done >= f.finish_lap;
  return t;
}

HudModel hud_compute(const HudFacts& f, HudState* state) {
  HudModel m;
  static const TimingGates kNoTiming;
  const TimingGates& g = f.gates ? *f.gates : kNoTiming;
  const Riders riders(f.riders);
  const HudRider* watched = riders[f.watched_slot];
  if (f.riding_view && watched) {
    fill_pitboard(f, g, riders, *watched, &m);
    fill_tach(f, &m);
    if (watched->kind == 1 && !watched->name.empty()) m.followed_name = watched->name;
    if (f.lean_indicator) fill_lean(f, &m);
    if (f.suspension_graph && f.suspension) fill_graphs(f, &m);
    if (f.has_map) fill_map(f, riders, *watched, &m);
    fill_title(f, &m);
    // Practice has no start.
    if (!f.practice) m.starter.card = starter_card(f.tic, f.gate_drop_tic);
    m.starter.shown = !m.starter.card.empty();
  }
  fill_results(f, g, riders, &m);
  fill_status(f, watched, state, &m);
  return m;
}

}  // namespace rv
