// rutvane-server over loopback under a flood: one client races while a
// million malformed datagrams arrive from other addresses and from the
// client's own (garbage with its real slot and key). The server must not
// crash, must not grow its memory by more than a few MB, and the client's
// race must go on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol.h"
#include "net/udp.h"
#include "support/temp_dir.h"
#include "support/test_client.h"

namespace rv::test {
namespace {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long rss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int free_port() {
  const int s = net_open_socket();
  net_bind(s, 0);
  const int port = net_local_port(s);
  net_close(s);
  return port;
}

// One client over a real socket, serviced a tic at a time.
struct UdpClient {
  int socket = net_open_socket();
  SocketAddress server;
  TestClient c;

  UdpClient() {
    c.send = [this](std::span<const uint8_t> b) { net_send_to(socket, b.data(), b.size(), server); };
  }
  ~UdpClient() { net_close(socket); }
  // Takes what arrived and, when a tic is due, polls.
  void service() {
    uint8_t buf[1024];
    SocketAddress from;
    int n;
    while ((n = net_receive_from(socket, buf, sizeof buf, &from)) >= 0)
      if (same_address(from, server)) c.receive({buf, size_t(n)}, seconds_now());
    c.poll(seconds_now());
  }
  void run_for(double seconds) {
    const double end = seconds_now() + seconds;
    while (seconds_now() < end) {
      service();
      net_wait_readable(socket, 0.002);
    }
  }
};

// A malformed or hostile datagram: random bytes, client packets cut short or
// scrambled, other slots' and keys' packets, contacts, and (for own) garbage
// under the racing client's own slot and key.
std::vector<uint8_t> garbage(std::mt19937& rng, bool own, uint32_t slot, uint32_t key, uint32_t race) {
  std::vector<uint8_t> b;
  const int kind = int(rng() % 6);
  const uint8_t types[] = {kPacketClientInfo, kPacketTrackAck, kPacketBikeAck,  kPacketReady,
                           kPacketState,      kPacketRestart,  kPacketReliable, kPacketAck};
  if (kind == 0 && !own) {
    b.resize(rng() % 1100);
    for (uint8_t& x : b) x = uint8_t(rng());
    return b;
  }
  if (kind == 1 && !own) {
    b.resize(21);
    encode_packet(ContactPacket{uint32_t(rng() % 2), uint32_t(rng()),
                                rng() % 4 ? kClientProtocol : uint32_t(rng()), uint32_t(rng()), 0},
                  b);
    return b;
  }
  b.resize(14 + rng() % 500);
  for (uint8_t& x : b) x = uint8_t(rng());
  b[0] = types[rng() % std::size(types)];
  put_u32(&b[1], own ? slot : uint32_t(rng() % 4 ? rng() % 170 : rng()));
  put_u32(&b[5], own ? key : uint32_t(rng()));
  if (rng() % 2) put_u32(&b[9], rng() % 2 ? race : uint32_t(rng()));
  if (b[0] == kPacketReliable) {
    b[13] = uint8_t(std::array<int, 6>{3, 19, 21, 24, 27, int(rng())}[rng() % 6]);
    if (rng() % 2) put_u32(&b[9], uint32_t(rng() % 40));
  }
  if (rng() % 3 == 0) b.resize(rng() % b.size());
  return b;
}

TEST(ServerFlood, MillionMalformedDatagramsWhileOneClientRaces) {
  TempDir home;
  const int port = free_port();
  const std::string port_text = std::to_string(port);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const std::string log = home.file("server.log");
    execl(RV_SERVER_PATH, RV_SERVER_PATH, "--port", port_text.c_str(), "--home", home.path().c_str(),
          "--robots", "2", "--laps", "50", "--log", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  UdpClient client;
  client.server = make_address(0x7f000001, port);
  // The server loads its track first; contacts before it listens are lost
  // and sent again.
  const double deadline = seconds_now() + 60;
  while (client.c.phase != ClientPhase::kRacing && seconds_now() < deadline) client.run_for(0.05);
  ASSERT_EQ(client.c.phase, ClientPhase::kRacing) << TempDir::read(home.file("server.log"));
  client.run_for(2);
  // The server's two robots ride with the player and reach it as riders.
  std::set<uint32_t> riders;
  for (const StateEntry& e : client.c.states) riders.insert(e.slot);
  EXPECT_EQ(riders.size(), 2u);
  EXPECT_EQ(client.c.bike_slots.size(), 2u);
  const long rss_before = rss_kb(pid);
  ASSERT_GT(rss_before, 0);

  std::vector<int> attackers;
  for (int i = 0; i < 4; ++i) attackers.push_back(net_open_socket());
  std::mt19937 rng(12345);
  const size_t total = 1000000;
  size_t sent = 0;
  const uint32_t tic_before = client.c.latest_server_tic;
  double last_progress = seconds_now();
  uint32_t last_tic = tic_before;
  double longest_stall = 0;
  while (sent < total) {
    for (int k = 0; k < 256 && sent < total; ++k, ++sent) {
      const bool own = rng() % 8 == 0;
      const std::vector<uint8_t> b = garbage(rng, own, client.c.slot, client.c.key, client.c.race_id);
      const int from = own ? client.socket : attackers[sent % attackers.size()];
      net_send_to(from, b.data(), b.size(), client.server);
    }
    client.service();
    if (client.c.latest_server_tic != last_tic) {
      last_tic = client.c.latest_server_tic;
      longest_stall = std::max(longest_stall, seconds_now() - last_progress);
      last_progress = seconds_now();
    }
  }
  for (int s : attackers) net_close(s);
  client.run_for(2);
  const long rss_after = rss_kb(pid);

  // Alive, small, and the race went on throughout.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
  EXPECT_LT(rss_after - rss_before, 4096) << rss_before << " kB before, " << rss_after << " kB after";
  EXPECT_EQ(client.c.phase, ClientPhase::kRacing);
  EXPECT_GT(client.c.latest_server_tic, tic_before + 2 * 128);
  EXPECT_LT(longest_stall, 2.0);
  EXPECT_EQ(client.c.disconnected, 0);

  if (HasFailure()) std::fputs(TempDir::read(home.file("server.log")).c_str(), stderr);
  // A clean stop tells the client.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  client.run_for(0.2);
  EXPECT_EQ(client.c.disconnected, 1);
}

}  // namespace
}  // namespace rv::test
