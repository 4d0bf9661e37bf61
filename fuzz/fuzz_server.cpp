// The race server's datagram handler with arbitrary datagrams from arbitrary
// addresses, and its clock between them.
//
// The input is a list of chunks: a control byte, a length byte, then that many
// bytes for one datagram. The control byte picks the sender among eight
// addresses (bits 0-2), whether to put the slot and key the server last gave
// that address into bytes 1..8 (bit 3; else the datagram goes as it is), and
// how far the clock moves before it (bits 4-7, in steps of 1/16 s), so the
// fuzzer can walk through handshakes into a race without guessing keys.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/files.h"
#include "net/protocol.h"
#include "server/server.h"
#include "track/timing.h"

namespace {

struct Learned {
  uint32_t slot = 0, key = 0;
};
Learned g_learned[8];
rv::SocketAddress g_addresses[8];
rv::TimingGates g_gates;
std::string g_dir;

int sender_of(const rv::SocketAddress& a) {
  for (int i = 0; i < 8; ++i)
    if (rv::same_address(a, g_addresses[i])) return i;
  return -1;
}

void capture(const rv::SocketAddress& to, std::span<const uint8_t> bytes) {
  rv::WelcomePacket w;
  const int i = sender_of(to);
  if (i >= 0 && rv::decode_packet(bytes, &w)) g_learned[i] = {w.slot, w.key};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/fuzz_server_XXXXXX";
  if (mkdtemp(dir)) g_dir = dir;
  rv::set_base_folders({g_dir});
  g_gates = rv::parse_timing_gates(
      "startinggate:\n[100 0 100] 0\n"
      "checkpoints:\n10 [100 0 0] [1 0 0]\n10 [200 0 0] [1 0 0]\n10 [300 0 0] [1 0 0]\n"
      "firstlap: 0 1 2\nnormallap: 0 1 2\n");
  for (int i = 0; i < 8; ++i) g_addresses[i] = rv::make_address(0x7f000001 + uint32_t(i / 2), 5000 + i);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::ServerSettings s;
  s.robots = 0;
  s.laps = 1;
  s.max_clients = 4;
  s.seed = 1;
  s.password = size > 0 && (data[0] & 1) ? "pw" : "";
  s.upload_folder = g_dir + "/up";
  s.upload_cap = 4096;
  rv::ServerTrack track;
  track.key = "fuzztrack";
  track.world_size = 1024;
  track.gates = &g_gates;
  double now = 100;
  for (Learned& l : g_learned) l = Learned();
  rv::server_start(s, track, capture, nullptr, now);
  size_t at = 1;
  while (at + 2 <= size) {
    const uint8_t control = data[at];
    const size_t length = data[at + 1];
    at += 2;
    const size_t n = std::min(length, size - at);
    uint8_t buf[256];
    std::copy(data + at, data + at + n, buf);
    at += n;
    const int from = control & 7;
    if ((control & 8) && n >= 9) {
      rv::put_u32(buf + 1, g_learned[from].slot);
      rv::put_u32(buf + 5, g_learned[from].key);
    }
    now += (control >> 4) / 16.0;
    rv::server_update(now);
    rv::server_datagram({buf, n}, g_addresses[from], now);
  }
  rv::server_update(now + 30);  // everyone times out
  rv::server_stop();
  return 0;
}
