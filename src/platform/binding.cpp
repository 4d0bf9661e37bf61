/*
 * Captures a new input binding: pot_watch_start opens every named controller axis and records
 * where each rests, pot_watch_key keeps the first key reported, and pot_watch_update, called each
 * tic, follows each axis's farthest value. Every new extreme on any axis restarts one shared quiet
 * timer. Once that timer passes a quarter second, the first axis that moved more than half its
 * range wins; otherwise a key pressed over a quarter second ago wins. Ending closes every axis
 * except the winner, whose handle passes to the caller.
 */
#include "platform/binding.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sys/log.h"

namespace rv {
namespace {

constexpr double kQuietTime = 0.25;

float pot_value(AxisHandle* h) {
  // axis_read gives -32767..32767 for absolute axes, so this is roughly -1..1, and the 0.5 test
  // below means more than half of one side.
  return float(axis_read(h)) / 32768.0f;
}

void close_all_but(PotWatch& w, AxisHandle* keep) {
  // The kept handle is not closed because the result hands it to the caller.
  for (PotWatch::Pot& p : w.pots)
    if (p.axis && p.axis != keep) axis_close(p.axis);
  w.pots.clear();
}

void finish(PotWatch& w, AxisHandle* keep, bool debug) {
  close_all_but(w, keep);
  w.active = false;
  w.key_seen = false;
  if (debug) log("Done watching pots\n");
}

}  // namespace

void pot_watch_start(PotWatch& w, double app_clock, bool debug) {
  // Restarting closes the previous session's axes before the reset below drops their handles.
  if (w.active) pot_watch_cancel(w, false);
  w = PotWatch{};
  w.active = true;
  w.quiet_mark = app_clock;
  if (debug) log("Watching pots\n");
  for (const std::string& name : axis_names()) {
    PotWatch::Pot p;
    p.name = name;
    p.axis = axis_open(name.c_str());
    // An axis that failed to open keeps start and extreme at 0 and is skipped from then on.
    if (p.axis) p.start = p.extreme = pot_value(p.axis);
    if (debug) log("\t%s %s\n", name.c_str(), p.axis ? "Ok" : "Failed");
    w.pots.push_back(p);
  }
}

void pot_watch_key(PotWatch& w, const char* name, int code, double app_clock) {
  if (!w.active || w.key_seen) return;
  w.key_seen = true;
  w.key_name = name ? name : "";
  w.key_code = code;
  w.key_time = app_clock;
}

bool pot_watch_update(PotWatch& w, double app_clock, bool debug, PotWatchResult* out) {
  if (!w.active) return false;
  for (PotWatch::Pot& p : w.pots) {
    if (!p.axis) continue;
    float v = pot_value(p.axis);
    // Only a value farther from start than the stored extreme counts, so drifting back towards
    // rest never restarts the timer.
    if (std::fabs(p.start - v) > std::fabs(p.start - p.extreme)) {
      p.extreme = v;
      w.quiet_mark = app_clock;
    }
  }
  if (app_clock - w.quiet_mark > kQuietTime) {
    for (PotWatch::Pot& p : w.pots) {
      if (!p.axis || !(std::fabs(p.start - p.extreme) > 0.5f)) continue;
      *out = PotWatchResult{};
      out->binding.kind = BindingSpec::kAxis;
      out->binding.name = p.name;
      // lo and hi lie 1/16 and 15/16 of the way from start to extreme: start 0, extreme -0.8 gives
      // lo -0.05 and hi -0.75.
      out->binding.lo = p.start + (p.extreme - p.start) * 0.0625f;
      out->binding.hi = p.start + (p.extreme - p.start) * 0.9375f;
      out->axis = p.axis;
      finish(w, p.axis, debug);
      return true;
    }
  }
  // Axes are checked first, so a qualifying axis wins even when a key was pressed earlier.
  if (w.key_seen && app_clock - w.key_time > kQuietTime) {
    *out = PotWatchResult{};
    out->binding.kind = BindingSpec::kKey;
    out->binding.name = w.key_name;
    out->key_code = w.key_code;
    finish(w, nullptr, debug);
    return true;
  }
  return false;
}

void pot_watch_cancel(PotWatch& w, bool debug) {
  if (!w.active) return;
  finish(w, nullptr, debug);
}

}  // namespace rv
