// Online races over loopback: rutvane-server with six robots and three
// players without windows (headless_client, ridden by the autopilot). Two
// races run side by side on two servers: one through 10% loss and 200 ms of
// delay, one without either.
//   - Every player reaches the flag, and each player's results.txt equals the
//     server's (all but the date).
//   - Every state a player took for another player is, byte for byte, the state
//     that player's own program sent for that tic; a robot's state is the same
//     for every player that took it.
//   - Without loss and delay, once a second each player shows every other
//     player within 2 ft of where that player's own program had it (samples
//     of a player whose states came late, its program having fallen behind
//     real time on a loaded machine, are counted and left out).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "net/udp.h"
#include "support/temp_dir.h"

namespace rv::test {
namespace {

constexpr int kPlayers = 3;
constexpr int kRobots = 6;
// The shortest race the server runs: one lap (about 90 s of racing on the
// generated track; two laps would double the test's time for no new path).
constexpr int kLaps = 1;
constexpr int kClientSeconds = 400;
constexpr double kPlacementFeet = 2.0;
constexpr double kExtrapolationFeetPerTic = 60.0 / 128;  // 60 ft/s
// States come every 4th tic; on loopback the server relays them within a few.
constexpr int kLateTics = 12;

int free_port() {
  const int s = net_open_socket();
  net_bind(s, 0);
  const int port = net_local_port(s);
  net_close(s);
  return port;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (!out.empty()) {
    if (FILE* f = std::freopen(out.c_str(), "w", stdout)) dup2(fileno(f), 2);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

struct Player {
  int slot = -1;
  uint64_t bytes_racing = 0;
  double seconds_racing = 0;
  std::map<std::pair<uint32_t, uint32_t>, std::string> sent;  // (race, tic) -> state
  std::map<std::pair<uint32_t, uint32_t>, std::tuple<double, double, double>> own;
};

// One server and its three players.
class OnlineRace {
 public:
  OnlineRace(int loss, int lag_ms) : port_(free_port()) {
    const std::string server_home = dir_.file("server");
    mkdir(server_home.c_str(), 0777);
    server_ = spawn({RV_SERVER_PATH, "--port", std::to_string(port_), "--track", "rabbithill", "--laps",
                     std::to_string(kLaps), "--robots", std::to_string(kRobots), "--home", server_home,
                     "--log", dir_.file("server.log")},
                    dir_.file("server.out"));
    for (int i = 0; i < kPlayers; ++i) {
      const std::string home = dir_.file("p" + std::to_string(i));
      mkdir(home.c_str(), 0777);
      clients_[i] = spawn({RV_CLIENT_PATH, std::string(RV_BINARY_DIR) + "/bin", home,
                           "127.0.0.1:" + std::to_string(port_), std::to_string(loss), std::to_string(lag_ms),
                           home + "/out", std::to_string(kClientSeconds), std::to_string(11 + i)},
                          home + "/stdout");
    }
  }
  ~OnlineRace() {
    for (pid_t& p : clients_)
      if (p > 0) kill(p, SIGKILL), waitpid(p, nullptr, 0);
    if (server_ > 0) kill(server_, SIGKILL), waitpid(server_, nullptr, 0);
  }

  // Waits for the players to leave, then stops the server; true when every
  // player saw its results.
  bool finish() {
    bool all = true;
    for (pid_t& p : clients_) {
      int status = 0;
      waitpid(p, &status, 0);
      p = -1;
      all &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    return all;
  }

  std::string out(int i, const char* ext) const { return dir_.file("p" + std::to_string(i) + "/out" + ext); }
  std::string home(int i) const { return dir_.file("p" + std::to_string(i)); }
  std::string server_results() const { return TempDir::read(dir_.file("server/results.txt")); }
  std::string server_log() const { return TempDir::read(dir_.file("server.log")); }

  Player player(int i) const {
    Player p;
    std::ifstream info(out(i, ".info"));
    uint64_t total = 0;
    info >> p.slot >> total >> p.seconds_racing >> p.bytes_racing;
    std::ifstream sent(out(i, ".sent"));
    uint32_t race, tic;
    std::string hex;
    while (sent >> race >> tic >> hex) p.sent[{race, tic}] = hex;
    std::ifstream own(out(i, ".own"));
    double x, y, z;
    while (own >> race >> tic >> x >> y >> z) p.own[{race, tic}] = {x, y, z};
    return p;
  }

 private:
  TempDir dir_;
  int port_;
  pid_t server_ = -1;
  pid_t clients_[kPlayers] = {-1, -1, -1};
};

// The results without the date on their first line.
std::string undated(const std::string& results) {
  std::string s = results;
  const size_t d = s.find("|Date=");
  if (d != std::string::npos) s.erase(d, s.find('\r', d) - d);
  return s;
}

// Each player's results equal the server's, and every player is among the
// finishers.
void check_results(const OnlineRace& race) {
  const std::string server = race.server_results();
  ASSERT_FALSE(server.empty()) << race.server_log();
  for (int i = 0; i < kPlayers; ++i) {
    EXPECT_EQ(undated(TempDir::read(race.home(i) + "/results.txt")), undated(server)) << "player " << i;
    EXPECT_NE(server.find("\n  " + std::to_string(11 + i) + " | "), std::string::npos) << server;
  }
}

// Relayed states against what their riders sent; returns the number compared.
int check_states(const OnlineRace& race, const std::vector<Player>& players) {
  std::map<int, const Player*> by_slot;
  for (const Player& p : players) by_slot[p.slot] = &p;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::string> robots;
  int compared = 0, mismatched = 0;
  for (int i = 0; i < kPlayers; ++i) {
    std::ifstream in(race.out(i, ".received"));
    uint32_t r, slot, tic;
    std::string hex;
    while (in >> r >> slot >> tic >> hex) {
      const auto owner = by_slot.find(int(slot));
      if (owner == by_slot.end()) {
        auto [it, fresh] = robots.emplace(std::make_tuple(r, slot, tic), hex);
        mismatched += !fresh && it->second != hex;
        compared += !fresh;
        continue;
      }
      const auto mine = owner->second->sent.find({r, tic});
      mismatched += mine == owner->second->sent.end() || mine->second != hex;
      ++compared;
    }
  }
  EXPECT_EQ(mismatched, 0) << "of " << compared;
  return compared;
}

TEST(OnlineRace, ThreePlayersAndSixRobotsThroughLossAndDelayAndWithout) {
  OnlineRace lossy(10, 200), clean(0, 0);
  const bool lossy_done = lossy.finish(), clean_done = clean.finish();
  ASSERT_TRUE(lossy_done) << lossy.server_log();
  ASSERT_TRUE(clean_done) << clean.server_log();

  for (const OnlineRace* race : {&lossy, &clean}) {
    check_results(*race);
    std::vector<Player> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(race->player(i));
    EXPECT_GT(check_states(*race, players), 1000);
    for (int i = 0; i < kPlayers; ++i)
      std::printf("player %d (slot %d): %.0f bytes a second upstream over %.1f s of racing; %s", i,
                  players[i].slot, double(players[i].bytes_racing) / players[i].seconds_racing,
                  players[i].seconds_racing, TempDir::read(race->home(i) + "/stdout").c_str());
  }

  // Placement, without loss and delay: every second, every other player. A
  // program that fell behind real time (a loaded machine) sends its states
  // late, and nobody can show where it will be: a sample whose newest state
  // is older than kLateTics is counted apart, not checked.
  std::vector<Player> players;
  for (int i = 0; i < kPlayers; ++i) players.push_back(clean.player(i));
  int checked = 0, late = 0;
  double worst = 0;
  for (int i = 0; i < kPlayers; ++i) {
    std::ifstream in(clean.out(i, ".shown"));
    uint32_t r, tic;
    int slot, newest;
    double x, y, z;
    while (in >> r >> slot >> tic >> newest >> x >> y >> z) {
      for (const Player& p : players) {
        if (p.slot != slot) continue;
        const auto at = p.own.find({r, tic});
        if (at == p.own.end()) continue;
        if (newest < int(tic) - kLateTics) {
          ++late;
          continue;
        }
        const auto [ox, oy, oz] = at->second;
        const double d = std::sqrt((x - ox) * (x - ox) + (y - oy) * (y - oy) + (z - oz) * (z - oz));
        // Shown between two states, a rider is within kPlacementFeet; shown
        // past its newest state it is carried on at its last speed, and a
        // landing or a crash since may be off by what a fast rider covers in
        // those tics.
        const double allowed = kPlacementFeet + kExtrapolationFeetPerTic * std::max(0, int(tic) - newest);
        worst = std::max(worst, d);
        EXPECT_LE(d, allowed) << "player " << i << " shows slot " << slot << " at tic " << tic
                              << " with its newest state of tic " << newest;
        ++checked;
      }
    }
  }
  std::printf("placement: %d checks, worst %.2f ft; %d samples of a rider whose states came late\n", checked,
              worst, late);
  EXPECT_GT(checked, kPlayers * (kPlayers - 1) * 30);
}

}  // namespace
}  // namespace rv::test
