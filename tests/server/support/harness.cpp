#include "harness.h"

#include "common/ripemd.h"
#include "files/files.h"

namespace rv::test {
namespace {

Harness* g_harness = nullptr;

}  // namespace

TimingGates harness_gates() {
  return parse_timing_gates(
      "startinggate:\n[100 0 100] 0\n[110 0 100] 0\n"
      "checkpoints:\n10 [100 0 0] [1 0 0]\n10 [200 0 0] [1 0 0]\n10 [300 0 0] [1 0 0]\n"
      "firstlap: 0 1 2\nnormallap: 0 1 2\n");
}

Harness::Harness(ServerSettings settings, ServerSimulation* sim, const ServerTrack* track)
    : gates(harness_gates()) {
  g_harness = this;
  ServerTrack made_up;
  made_up.key = "testtrack";
  made_up.hash = ripemd160(std::string("testtrack"));
  made_up.world_size = 1024;
  made_up.gates = &gates;
  if (!track) set_base_folders({home.path()});
  server_start(settings, track ? *track : made_up, send_to_client, sim, now);
}

Harness::~Harness() {
  server_stop();
  g_harness = nullptr;
}

TestClient& Harness::add_client() {
  const int i = int(clients.size());
  clients.push_back(std::make_unique<TestClient>());
  addresses.push_back(make_address(0x0a000001 + uint32_t(i), 20000 + i));
  deaf.push_back(false);
  TestClient& c = *clients.back();
  c.client_id = 5000 + uint32_t(i);
  c.send = [this, i](std::span<const uint8_t> b) { queue_.push_back({i, true, {b.begin(), b.end()}}); };
  return c;
}

void Harness::send_to_client(const SocketAddress& to, std::span<const uint8_t> bytes) {
  Harness& h = *g_harness;
  for (size_t i = 0; i < h.addresses.size(); ++i)
    if (same_address(h.addresses[i], to)) {
      h.queue_.push_back({int(i), false, {bytes.begin(), bytes.end()}});
      return;
    }
  h.stray.emplace_back(to, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void Harness::pump() {
  while (!queue_.empty()) {
    Queued q = std::move(queue_.front());
    queue_.pop_front();
    if (q.to_server)
      server_datagram(q.bytes, addresses[size_t(q.client)], now);
    else if (!deaf[size_t(q.client)])
      clients[size_t(q.client)]->receive(q.bytes, now);
  }
}

void Harness::inject(std::span<const uint8_t> bytes, const SocketAddress& from) {
  server_datagram(bytes, from, now);
  pump();
}

void Harness::step() {
  now += 1.0 / 128;
  server_update(now);
  pump();
  for (auto& c : clients) c->poll(now);
  pump();
}

void Harness::run(double seconds) {
  const int steps = int(seconds * 128 + 0.5);
  for (int i = 0; i < steps; ++i) step();
}

bool all_racing(const Harness& h) {
  for (const auto& c : h.clients)
    if (c->phase != ClientPhase::kRacing) return false;
  return true;
}

int crossings_heard(const TestClient& c, uint32_t slot) {
  int n = 0;
  for (const Delivered& d : c.delivered) {
    if (d.inner != kInnerCrossing) continue;
    CrossingEntry e[kMaxCrossingEntries];
    uint32_t race = 0;
    const int k = decode_crossings(d.payload, &race, e);
    for (int i = 0; i < k; ++i) n += e[i].slot == slot;
  }
  return n;
}

}  // namespace rv::test
