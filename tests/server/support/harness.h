#pragma once
// The server's core with test clients wired to it in memory: each client has
// an address of its own, datagrams both ways wait in queues and are handed
// over in order, and time moves in steps of one tic.
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "server/server.h"
#include "support/temp_dir.h"
#include "test_client.h"
#include "track/timing.h"

namespace rv::test {

// Three checkpoints in a row; every lap passes all three.
TimingGates harness_gates();

class Harness {
 public:
  // On the test gates of a made-up track, or on track (a loaded one).
  explicit Harness(ServerSettings settings = {}, ServerSimulation* sim = nullptr,
                   const ServerTrack* track = nullptr);
  ~Harness();

  TestClient& add_client();
  // Steps of one tic until seconds have passed.
  void run(double seconds);
  // One tic: the server's update, then every client's poll.
  void step();
  // A datagram from any address, handed to the server at once.
  void inject(std::span<const uint8_t> bytes, const SocketAddress& from);
  // Everything the server sent to addresses that are no test client's.
  std::vector<std::pair<SocketAddress, std::vector<uint8_t>>> stray;

  TempDir home;
  TimingGates gates;
  double now = 1000.0;
  std::vector<std::unique_ptr<TestClient>> clients;
  std::vector<SocketAddress> addresses;
  std::vector<bool> deaf;  // per client: drops what the server sends it

 private:
  static void send_to_client(const SocketAddress& to, std::span<const uint8_t> bytes);
  void pump();
  struct Queued {
    int client;
    bool to_server;
    std::vector<uint8_t> bytes;
  };
  std::deque<Queued> queue_;
};

// Whether every client is racing (taking the race's stream).
bool all_racing(const Harness& h);
// How many crossings of slot c was told about.
int crossings_heard(const TestClient& c, uint32_t slot);

}  // namespace rv::test
