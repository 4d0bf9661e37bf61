// The race server under a full house: 160 clients over loopback, each
// sending its rider's state every 4th tic and taking everybody else's from
// the server. What is timed is the server's own work (its receiving, the core
// and its sending, on the thread's CPU clock) over one second of racing; the
// clients run on the same thread between the server's turns, untimed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

#include "common/ripemd.h"
#include "files/files.h"
#include "net/udp.h"
#include "server/server.h"
#include "support/test_client.h"
#include "track/timing.h"

namespace rv {
namespace {

double wall() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double thread_cpu() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each client on an address of its own (127.0.0.2 and on), as players from
// across a network would be: the server limits contacts per address.
void bind_loopback(int socket, int i) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(0x7f000002 + uint32_t(i));
  bind(socket, reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

int g_server_socket = kNoSocket;
void server_send(const SocketAddress& to, std::span<const uint8_t> bytes) {
  net_send_to(g_server_socket, bytes.data(), bytes.size(), to);
}

struct Client {
  int socket = net_open_socket();
  test::TestClient c;
};

struct House {
  TimingGates gates = parse_timing_gates(
      "checkpoints:\n10 [100 0 0] [1 0 0]\n10 [200 0 0] [1 0 0]\n10 [300 0 0] [1 0 0]\n"
      "firstlap: 0 1 2\nnormallap: 0 1 2\n");
  std::vector<std::unique_ptr<Client>> clients;
  SocketAddress server;
  double start = wall();
  double server_cpu = 0;

  explicit House(int n) {
    g_server_socket = net_open_socket();
    net_bind(g_server_socket, 0);
    server = make_address(0x7f000001, net_local_port(g_server_socket));
    ServerSettings s;
    s.robots = 0;
    s.max_clients = n;
    s.laps = 1000;
    ServerTrack track;
    track.key = "benchtrack";
    track.world_size = 1536;
    track.gates = &gates;
    server_start(s, track, server_send, nullptr, wall());
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Client>();
      Client* raw = c.get();
      c->c.client_id = 100 + uint32_t(i);
      c->c.state_phase = uint32_t(i);
      bind_loopback(c->socket, i);
      c->c.send = [this, raw](std::span<const uint8_t> b) {
        net_send_to(raw->socket, b.data(), b.size(), server);
      };
      clients.push_back(std::move(c));
    }
  }
  ~House() {
    server_stop();
    for (auto& c : clients) net_close(c->socket);
    net_close(g_server_socket);
  }

  // The server's turn: everything waiting, then its update.
  void serve() {
    const double t0 = thread_cpu();
    uint8_t buf[1024];
    SocketAddress from;
    int n;
    while ((n = net_receive_from(g_server_socket, buf, sizeof buf, &from)) >= 0)
      server_datagram({buf, size_t(n)}, from, wall());
    server_update(wall());
    server_cpu += thread_cpu() - t0;
  }
  // The clients' turn: what arrived, then their tic.
  void clients_turn() {
    uint8_t buf[1024];
    SocketAddress from;
    for (auto& c : clients) {
      int n;
      while ((n = net_receive_from(c->socket, buf, sizeof buf, &from)) >= 0)
        c->c.receive({buf, size_t(n)}, wall());
      c->c.poll(wall());
    }
  }
  // Runs for seconds of real time, a tic at a time.
  void run(double seconds) {
    const double end = wall() + seconds;
    while (wall() < end) {
      const uint32_t tic = uint32_t((wall() - start) * 128);
      serve();
      clients_turn();
      const double next = start + (tic + 1) / 128.0;
      if (next > wall()) net_wait_readable(g_server_socket, next - wall());
    }
  }
  uint64_t states_sent() const {
    uint64_t n = 0;
    for (const auto& c : clients) n += c->c.states_sent;
    return n;
  }
  bool all_racing() const {
    for (const auto& c : clients)
      if (c->c.phase != test::ClientPhase::kRacing) return false;
    return true;
  }
};

void BM_ServerFullHouse(benchmark::State& state) {
  const int n = int(state.range(0));
  House house(n);
  for (int i = 0; i < 60 && !house.all_racing(); ++i) house.run(0.5);
  if (!house.all_racing()) {
    state.SkipWithError("the clients did not all reach the race");
    return;
  }
  house.run(1);
  for (auto _ : state) {
    const uint64_t bytes = server_bytes_sent(), datagrams = server_datagrams_sent(),
                   states = house.states_sent();
    house.server_cpu = 0;
    const double t0 = wall();
    house.run(2.0);
    const double seconds = wall() - t0;
    state.SetIterationTime(house.server_cpu / seconds);  // CPU seconds per second of racing
    state.counters["out_bytes_per_client_s"] = double(server_bytes_sent() - bytes) / seconds / n;
    state.counters["out_datagrams_s"] = double(server_datagrams_sent() - datagrams) / seconds;
    // The states that came in: 32 a second from each client when the loop
    // keeps up with the clock.
    state.counters["in_states_s"] = double(house.states_sent() - states) / seconds;
  }
}
// The time reported is the server's CPU time per second of racing: 0.5 s is
// half a core.
BENCHMARK(BM_ServerFullHouse)
    ->Arg(160)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rv
