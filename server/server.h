#pragma once
// The race server's core: its clients and their handshakes, one race at a time
// with its clock, the relay of rider states, chat, crossings and erosion, the
// results, the commands of each race start and file uploads.
//
// The core never touches a socket: datagrams come in through server_datagram
// with their sender's address and the time, go out through the send function
// given at the start, and server_update moves the clock on. The program
// (main.cpp) is the thin shell with the socket, the signals and the loop; the
// tests, the fuzzer and the benchmark drive the core directly.
//
// Trust: only a datagram whose slot, key and address all match a client in use
// is acted on (the contact aside); contacts are rate-limited per address;
// every queue is bounded and nothing grows with a number read from a packet.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/ripemd.h"
#include "net/protocol.h"
#include "net/udp.h"
#include "server/simulation.h"

namespace rv {

struct TimingGates;

struct ServerSettings {
  int port = kDefaultServerPort;
  std::string track;  // track key; empty: the first track of the data
  int laps = 3;
  int minutes = 0;
  int robots = 5;  // robots in every race, in the slots no client holds (with a simulation)
  int robot_skill = 1;
  int max_clients = 16;
  std::string password;            // empty: none
  int erode_strength = 10 * 1024;  // "erode" level of every race (the game's --erode X times 1024)
  std::array<int, 16> knockout{};  // tics a crash keeps a rider down, by crash count
  bool no_arcade = false;
  bool allow_reset = false;  // players may put themselves back on the course (with its wait)
  float off_course_bias = 10.0f;
  float off_course_scale = 1.5f;
  std::string upload_folder;     // empty: uploads refused
  int64_t upload_cap = 1 << 20;  // bytes per file
  // Seeds the connection keys and gate drops; 0 takes the system's random
  // source (keys must not be guessable). Tests and the fuzzer fix it.
  uint64_t seed = 0;
};

// The loaded track as the core needs it.
struct ServerTrack {
  std::string key;
  Ripemd160Digest hash{};
  float world_size = 0;
  const TimingGates* gates = nullptr;  // null: the loaded track's
};

using ServerSend = void (*)(const SocketAddress& to, std::span<const uint8_t> bytes);

// Constants of the server's own working.
constexpr double kClientTimeoutSeconds = 10.0;
constexpr double kRestartAfterResultsSeconds = 10.0;
constexpr double kJoinRestartDelaySeconds = 1.0;  // joins during the warm-up are gathered this long
constexpr double kRestartRequestSpacing = 5.0;    // seconds between restarts riders ask for
constexpr double kChatSpacingSeconds = 1.0;
constexpr int kRelayEveryTics = 4;
constexpr size_t kServerReliableWindow = 16;
constexpr size_t kServerReliableQueueMax = 1024;  // a client this far behind is dropped
constexpr int kMaxCrossingPositions = 4096;       // lap positions a rider's report may name
constexpr int kMaxCatchUpTics = 16;               // tics one update runs at most
constexpr int kStragglerSeconds = 60;  // after the winner, a rider this long without progress is let go

enum class RacePhase { kIdle, kWarmup, kRacing, kFinished };

// Starts the core: no clients, no race yet. sim runs the robots (null: none).
void server_start(const ServerSettings& settings, const ServerTrack& track, ServerSend send,
                  ServerSimulation* sim, double now);
// One received datagram (already cut to kMaxDatagram by the caller or not).
void server_datagram(std::span<const uint8_t> bytes, const SocketAddress& from, double now);
// Moves the race clock on to now: race tics, the relay every 4th tic, resends
// of reliable messages, silent clients dropped, restarts due.
void server_update(double now);
// When server_update next has work (the next tic).
double server_next_update(double now);
// Tells every client the server is going (type 15) and forgets them.
void server_stop();

// ---- Inspection (tests, the benchmark, the log) ----

struct ServerClientView {
  bool in_use = false;
  SocketAddress address;
  uint32_t key = 0;
  std::string name;
  bool racing = false;     // holds a place in the current race
  bool streaming = false;  // gets time and state packets of the current race
  size_t reliable_queued = 0;
};
int server_client_count();
ServerClientView server_client(int slot);
uint32_t server_race_id();
RacePhase server_phase();
int server_tic();
int server_gate_drop_tic();
int server_lineup_count();  // riders in the current race (players with a place and robots)
uint64_t server_bytes_sent();
uint64_t server_datagrams_sent();

}  // namespace rv
