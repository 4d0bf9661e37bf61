// The game's network client with arbitrary datagrams from its server, in every
// connection state: from the contact through the handshake into a race on the
// generated track, restarts, redirects, errors and the disconnect.
//
// The input starts with one byte of settings (bit 0: the player gave a
// password), then a list of chunks: a control byte, a 16-bit little-endian length, then that many bytes for
// one datagram. The control byte says what happens around the datagram:
//   bits 0-2  the clock moves 1/8 s per step and the client polls (sends its
//             periodic packets, resends, its state while racing);
//   bit 3     fields the fuzzer cannot guess are filled in: the track packet's
//             hash becomes the loaded track's, the redirect's client id ours;
//   bit 4     one race tic follows (riders driven from the states taken);
//   bit 5     the datagram comes from a stranger, not the server;
//   bit 6     the player disconnects;
//   bit 7     the player asks for a restart, changes looks and sends a command.
//
// The game data (the generated track) is read from RV_FUZZ_DATA, or from the
// first build's bin folder of this checkout.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "files/files.h"
#include "net/client.h"
#include "net/file_send.h"
#include "net/history.h"
#include "net/protocol.h"
#include "race/race.h"
#include "sys/clock.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/track.h"

#ifndef RV_FUZZ_DEFAULT_DATA
#define RV_FUZZ_DEFAULT_DATA "build/bin"
#endif

namespace {

constexpr int kRaceTicsMax = 64;  // per input: a tic with 160 riders is not cheap

int64_t g_now_ms = 1000000;
rv::Ripemd160Digest g_hash{};
size_t g_sent_bytes = 0;

int64_t fake_now() {
  return g_now_ms;
}

int64_t fake_calendar() {
  return 1700000000;
}

void sink(std::span<const uint8_t> datagram) {
  // Nothing the client sends may exceed a datagram.
  if (datagram.size() > 1024) abort();
  g_sent_bytes += datagram.size();
}

void check_history() {
  int tics[rv::kHistoryLength];
  for (int slot = 0; slot < rv::kSlotCount; ++slot) {
    const int n = rv::history_tics(slot, tics);
    for (int i = 1; i < n; ++i)
      if (tics[i - 1] >= tics[i]) abort();
  }
}

void check_client() {
  const int slot = rv::net_client_slot();
  if (slot < 0 || slot > rv::kNetNoSlot) abort();
  const int gate = rv::net_own_gate();
  if (gate < 0 || gate > rv::kNetNoSlot) abort();
  if (rv::net_tic_target() < 0) abort();
}

void check_riders() {
  for (int s = 0; s < rv::kSlotCount; ++s) {
    const rv::Rider* r = rv::slot_rider(s);
    if (!r) continue;
    for (dBodyID b : r->bodies) {
      const dReal* p = dBodyGetPosition(b);
      for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i])) abort();
    }
  }
}

// The fields of a datagram the fuzzer cannot guess, filled in.
size_t patch(uint8_t* buf, size_t n, size_t capacity) {
  const std::span<const uint8_t> in(buf, n);
  uint8_t out[1024];
  size_t m = 0;
  if (rv::TrackPacket t; n && buf[0] == rv::kPacketTrack && rv::decode_packet(in, &t)) {
    t.hash = g_hash;
    m = rv::encode_packet(t, out);
  } else if (rv::RedirectPacket r; n && buf[0] == rv::kPacketRedirect && rv::decode_packet(in, &r)) {
    r.client_id = rv::net_client_id();
    m = rv::encode_packet(r, out);
  }
  if (m == 0 || m > capacity) return n;
  std::copy(out, out + m, buf);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);
  char home[] = "/tmp/fuzz_net_client_XXXXXX";
  if (!mkdtemp(home)) abort();
  const char* env = getenv("RV_FUZZ_DATA");
  const std::string data = env && *env ? env : RV_FUZZ_DEFAULT_DATA;
  rv::set_base_folders({home, data});
  rv::clock_set_hooks(rv::ClockHooks{fake_now, nullptr, fake_calendar});
  if (rv::physics_init() != 1 || rv::scan_tracks() != 1) {
    std::fprintf(stderr, "fuzz_net_client: no tracks in %s (set RV_FUZZ_DATA)\n", data.c_str());
    abort();
  }
  rv::RaceHooks hooks;
  hooks.drive_outside = rv::history_drive_remote_riders;
  hooks.reset_done = rv::history_clear;
  rv::race_set_hooks(hooks);
  rv::race_select_track("rabbithill");
  if (rv::reset_race(nullptr, false, false, 0, 1, 0) != 1) {
    std::fprintf(stderr, "fuzz_net_client: rabbithill does not load from %s\n", data.c_str());
    abort();
  }
  g_hash = rv::track_hash();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::net_module_reset();
  rv::file_send_reset();
  rv::history_clear();
  rv::messages_reset();
  rv::NetHooks hooks;
  hooks.send = sink;
  rv::net_set_hooks(hooks);
  rv::net_set_password(size > 0 && (data[0] & 1) ? "pw" : nullptr);
  rv::net_connect_to("127.0.0.1:19800");
  rv::net_poll();  // the contact
  if (!rv::net_connected()) abort();
  const rv::SocketAddress stranger = rv::make_address(0x7f000002, 19800);

  int tics = 0;
  size_t at = 1;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    const size_t n = std::min({length, size - at, size_t(1024)});
    uint8_t buf[1024];
    std::copy(data + at, data + at + n, buf);
    at += n;
    if (const int steps = control & 7) {
      g_now_ms += steps * 125;
      rv::net_poll();
    }
    const size_t m = control & 8 ? patch(buf, n, sizeof buf) : n;
    rv::net_handle_datagram({buf, m}, control & 32 ? stranger : rv::net_server_address());
    if (control & 64) rv::net_disconnect();
    if (control & 128) {
      rv::net_request_restart();
      rv::net_info_changed();
      rv::net_send_command("fuzz");
    }
    if ((control & 16) && tics < kRaceTicsMax && rv::race_exists()) {
      ++tics;
      rv::race_tic();
      check_riders();
    }
    check_client();
    check_history();
  }
  g_now_ms += 1000;
  rv::net_poll();
  rv::net_leave();
  return 0;
}
