// A player of rutvane-server without a window: the game's network client and
// race on the generated data, its own rider ridden by the autopilot, in real
// time with the clock following the server's the way the game's main loop
// follows it. The online race test runs three of them.
//
//   headless_client DATA_DIR HOME_DIR ADDRESS LOSS_PERCENT LAG_MS OUT_PREFIX SECONDS NUMBER
//
// It leaves when its results are final (HOME_DIR/results.txt then holds them)
// or after SECONDS, and writes what the test compares:
//   OUT.sent      every state it sent: race, tic, 39 bytes in hex
//   OUT.received  every state entry taken from the server: race, slot, tic, hex
//   OUT.own       its own rider's frame position at every tic: race, tic, x y z
//   OUT.shown     once a second, every other rider as shown here: race, slot,
//                 display tic, the tic of its newest state here, x y z
//   OUT.info      slot, upstream bytes, seconds from the gate drop to the
//                 results, upstream bytes in that time
// Exit status 0 when the results came, 1 otherwise.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bike/bike.h"
#include "bike/physics.h"
#include "common/tic.h"
#include "files/files.h"
#include "files/settings.h"
#include "net/client.h"
#include "net/history.h"
#include "net/protocol.h"
#include "race/race.h"
#include "race/results.h"
#include "sys/clock.h"
#include "sys/log.h"
#include "track/track.h"

namespace {

FILE* g_sent = nullptr;
FILE* g_received = nullptr;
FILE* g_own = nullptr;
FILE* g_shown = nullptr;

void put_hex(FILE* f, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) std::fprintf(f, "%02x", b);
  std::fputc('\n', f);
}

// Upstream bytes while racing by datagram type (reliable ones by inner type,
// as 100 + inner).
uint64_t g_bytes_by_kind[356];
bool g_counting = false;

void send_and_log(std::span<const uint8_t> datagram) {
  if (g_counting && !datagram.empty())
    g_bytes_by_kind[datagram[0] == rv::kPacketReliable && datagram.size() > 13 ? 100 + datagram[13]
                                                                               : datagram[0]] +=
        datagram.size();
  rv::RiderStatePacket p;
  if (!datagram.empty() && datagram[0] == rv::kPacketState && rv::decode_packet(datagram, &p)) {
    std::fprintf(g_sent, "%u %u ", p.race_id, p.tic);
    put_hex(g_sent, p.state);
  }
  rv::net_send_to(rv::net_socket(), datagram.data(), datagram.size(), rv::net_server_address());
}

void log_received(std::span<const uint8_t> datagram) {
  rv::StatesHeader h;
  if (datagram.empty() || datagram[0] != rv::kPacketState || !rv::decode_states_header(datagram, &h)) return;
  for (uint32_t i = 0; i < h.count; ++i) {
    rv::StateEntry e;
    if (!rv::decode_state_entry(datagram, i, &e)) return;
    std::fprintf(g_received, "%u %u %u ", h.race_id, unsigned(e.slot), e.tic);
    put_hex(g_received, e.state);
  }
}

double follow_rate(double lead, bool before_gate_drop) {
  if (lead < 0) return 0.5 + 0.5 * std::clamp(1.0 + lead, 0.0, 1.0);
  if (before_gate_drop) return 1.0 + 3.0 * std::clamp(lead, 0.0, 1.0);
  return 1.0 + 0.125 * std::clamp(8.0 * lead, 0.0, 1.0);
}

// Where the riders stand as the coming tic begins: ours as its state for that
// tic is packed, the others as this program shows them.
void note_positions() {
  const rv::RaceClock& c = rv::race_clock();
  const int own = rv::net_client_slot();
  if (own < rv::kSlotCount && rv::slot_rider(own) && rv::slot_kind(own) == rv::kSlotLocal) {
    const rv::Vec3 p = rv::bike_frame_position(*rv::slot_rider(own));
    std::fprintf(g_own, "%u %d %.3f %.3f %.3f\n", rv::net_race_id(), c.tic, p.x, p.y, p.z);
  }
  if (c.tic % rv::kTicsPerSecond != 0 || c.tic < c.gate_drop_tic) return;
  for (int s = 0; s < rv::kSlotCount; ++s) {
    const rv::Rider* r = rv::slot_rider(s);
    if (!r || s == own || rv::slot_kind(s) != rv::kSlotOutside) continue;
    const rv::Vec3 p = rv::bike_frame_position(*r);
    std::fprintf(g_shown, "%u %d %d %d %.3f %.3f %.3f\n", rv::net_race_id(), s, c.tic - c.remote_delay,
                 rv::history_newest_tic(s), p.x, p.y, p.z);
  }
}

void outside_states(int slot, int* oldest, int* newest) {
  *oldest = rv::history_oldest_tic(slot);
  *newest = rv::history_newest_tic(slot);
}

FILE* open_out(const std::string& prefix, const char* ext) {
  FILE* f = std::fopen((prefix + ext).c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "headless_client: cannot write %s%s\n", prefix.c_str(), ext);
    std::exit(2);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: headless_client DATA_DIR HOME_DIR ADDRESS LOSS LAG_MS OUT_PREFIX SECONDS NUMBER\n");
    return 2;
  }
  const std::string data = argv[1], home = argv[2], prefix = argv[6];
  const double limit = std::atof(argv[7]);
  rv::log(("VEXO_LOGFILE=" + home + "/lastlog.txt").c_str());
  rv::set_base_folders({home, data});
  rv::settings_reset();
  // The rider's plate and name tell the players apart in the results.
  rv::text_set(rv::settings().setup.number, argv[8]);
  rv::text_set(rv::settings().setup.name, (std::string("Headless ") + argv[8]).c_str());
  if (rv::physics_init() != 1 || rv::scan_tracks() != 1) {
    std::fprintf(stderr, "headless_client: no tracks in %s\n", data.c_str());
    return 2;
  }
  g_sent = open_out(prefix, ".sent");
  g_received = open_out(prefix, ".received");
  g_own = open_out(prefix, ".own");
  g_shown = open_out(prefix, ".shown");

  rv::RaceHooks race_hooks;
  race_hooks.drive_outside = rv::history_drive_remote_riders;
  race_hooks.reset_done = rv::history_clear;
  race_hooks.outside_states = outside_states;  // stale riders do not hold the results open
  rv::race_set_hooks(race_hooks);
  rv::race_set_threads(1);
  rv::race_set_autopilot(true);
  rv::NetHooks hooks;
  hooks.send = send_and_log;
  hooks.received = log_received;
  rv::net_set_hooks(hooks);
  rv::net_set_fake_loss(std::atoi(argv[4]));
  rv::net_set_fake_lag(std::atof(argv[5]) * 0.001);
  rv::net_connect_to(argv[3]);

  const double start = rv::clock_seconds();
  double last = start, sim = 0, target = 0, results_at = -1, drop_at = -1;
  uint64_t bytes_at_drop = 0;
  bool finished = false;
  while (rv::clock_seconds() - start < limit) {
    double now = rv::clock_seconds();
    if (now - last < rv::kTic) {
      rv::sleep_for_seconds(rv::kTic - (now - last));
      now = rv::clock_seconds();
    }
    double delta = std::min(now - last, 0.125);
    last = now;
    const rv::RaceClock& c = rv::race_clock();
    if (rv::net_connected())
      delta *=
          follow_rate(double(rv::net_tic_target() - c.tic - 1) * rv::kTic, c.tic < rv::net_race_start_tic());
    target += delta;
    while (sim < target) {
      sim += rv::kTic;
      rv::net_poll();
      if (rv::net_connected() && rv::net_tic_target() >= 1 && rv::race_exists()) {
        note_positions();
        rv::race_tic();
        if (drop_at < 0 && c.tic >= c.gate_drop_tic && rv::net_state() == rv::kNetRacing) {
          drop_at = rv::clock_seconds();
          bytes_at_drop = rv::net_bytes_sent();
          g_counting = true;
        }
      }
    }
    if (!finished && drop_at >= 0 && rv::results_final()) {
      finished = true;
      results_at = rv::clock_seconds();
      g_counting = false;
      std::FILE* info = open_out(prefix, ".info");
      std::fprintf(info, "%d %" PRIu64 " %.3f %" PRIu64 "\n", rv::net_client_slot(), rv::net_bytes_sent(),
                   results_at - drop_at, rv::net_bytes_sent() - bytes_at_drop);
      std::fclose(info);
    }
    // A while more: the server's word on the last crossings, which may come
    // after our own wheel test finished a rider here, rewrites the results.
    if (finished && rv::clock_seconds() > results_at + 6) break;
  }
  rv::net_shutdown();
  for (FILE* f : {g_sent, g_received, g_own, g_shown}) std::fclose(f);
  rv::log(nullptr);
  std::printf("upstream while racing, bytes by datagram type (100 + inner type for reliable ones):");
  for (int k = 0; k < 356; ++k)
    if (g_bytes_by_kind[k]) std::printf(" %d:%" PRIu64, k, g_bytes_by_kind[k]);
  std::printf("\n");
  if (!finished) std::fprintf(stderr, "headless_client: no results within %.0f s\n", limit);
  return finished ? 0 : 1;
}
