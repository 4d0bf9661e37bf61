#pragma once
// The game's network client: one connection to a race server over UDP. It
// goes through the server's handshake (contact, client info, track, bike
// infos, race start), follows the server's clock, sends the player's rider
// state every 4th tic with its lap-position crossings and ruts, takes the
// other riders' states into the rider history, and carries chat, commands and
// file pieces over the reliable channel of the shared codec.
//
// Everything runs on the main thread inside net_poll, which the main loop
// calls once per tic iteration right before the tic. The packet handler is
// open to tests and the fuzzer (net_handle_datagram); sends go to the socket,
// or to a test's sink.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "net/protocol.h"
#include "net/udp.h"

namespace rv {

struct RaceLineup;
struct RiderEntry;

// The race entry of a rider the server describes (code: its rider code).
RiderEntry rider_entry_from_info(const RiderInfo& info, int code);
// The rider-info fields of a race entry (what the server is told of a rider).
RiderInfo rider_info_from_entry(const RiderEntry& e);

enum ConnectionState : int {
  kNetContact = 0,
  kNetClientInfo = 3,
  kNetTrackAck = 5,
  kNetBikeAck = 7,
  kNetReady = 9,
  kNetRacing = 11,
  kNetRestartAck = 14,
  kNetDisconnecting = 15,
};

// Slot kinds of the network's own table, handed to the race reset.
constexpr int kNetSlotEmpty = 0;
constexpr int kNetSlotOwn = 1;
constexpr int kNetSlotRemote = 5;
constexpr int kNetNoSlot = 160;

constexpr double kNetResendInterval = 1.0;
// Received datagrams held back by the debugging delay, at most.
constexpr int kFakeLagEntries = 1024;
// A remote rider's crossing index may run ahead of what we know of it by this
// many lap positions (a lost message or two), never further.
constexpr int kCrossingLeadMax = 256;

// Records the client hands to a demo being recorded (the demo's record types).
constexpr int kNetRecordChat = 2;          // a chat line as shown
constexpr int kNetRecordErosionLevel = 3;  // "erode %d", the level now in force
constexpr int kNetRecordErosion = 5;       // erosion records as the queue takes them

// What the client calls in the layers above; installed once by the program.
// Any may be null: the race is then reset here directly (headless, tests).
struct NetHooks {
  // Starts the network race the server described: loads its track and resets
  // the race with the lineup; 1 on success.
  int (*start_race)(const RaceLineup& lineup, int time_limit, int laps) = nullptr;
  // Whether the menus show the rider's appearance: an appearance change is
  // sent only once the player left those pages.
  bool (*appearance_menu_open)() = nullptr;
  // Tests and the fuzzer: every datagram the client sends goes here instead
  // of the socket.
  void (*send)(std::span<const uint8_t> datagram) = nullptr;
  // Tests: every datagram taken from the server, before it is handled.
  void (*received)(std::span<const uint8_t> datagram) = nullptr;
  // What a recording of the race keeps of the server's words: the chat, the
  // erosion level and the ruts (kNetRecord*). The demo recorder sits above
  // this layer; it ignores the call when nothing records.
  void (*demo_record)(int type, const void* bytes, size_t length) = nullptr;
};
void net_set_hooks(const NetHooks& hooks);

// ---- what the game and the menus call ----

// The next poll connects to address ("host" or "host:port", port 19800 by
// default); password null or empty: none.
void net_connect_to(const char* address);
void net_set_password(const char* password);
// Debugging aids: received datagrams are held back lag seconds (0..1) and
// dropped with loss percent (0..100; 100 drops every one).
void net_set_fake_lag(double seconds);
void net_set_fake_loss(int percent);
// Whether the start-up check of the generic collision shapes passed; the
// client connects only then.
void net_set_fixed_files_ok(bool ok);

// Once per tic iteration of the main loop, before the tic.
void net_poll();
// The player leaves (the Multiplayer page): the disconnect is sent once a
// second until the server answers; while still in contact the connection
// ends at once.
void net_disconnect();
// A local race, demo or practice is starting, or the program ends: one
// disconnect packet, the socket closed, the connection forgotten.
void net_leave();
// At exit, after net_leave.
void net_shutdown();
// While racing: asks the server for a new race.
void net_request_restart();
// A chat line (the console keeps chat to one line every 2 s) and a command
// text for the server, as reliable messages; "Not connected to server" when
// there is no connection.
void net_send_chat(const char* text);
void net_send_command(const char* text);
// A command of raw bytes (a file piece).
void net_send_bytes_command(const void* bytes, size_t length);
// The rider's looks changed: a client info update is due while racing.
void net_info_changed();

// ---- read-outs ----

bool net_connected();  // a socket is open
int net_state();
int net_client_slot();  // kNetNoSlot when none
int net_own_gate();     // kNetNoSlot while watching or before the race start
uint32_t net_race_id();
uint32_t net_client_id();  // the connection's id: the wall-clock seconds at connect
int net_tic_target();      // 0 until the first server tic
uint32_t net_latest_server_tic();
int net_slot_kind(int slot);  // kNetSlotEmpty outside 0..159
int net_slot_ping_tics(int slot);
const RiderInfo& net_slot_info(int slot);
const std::string& net_track_name();
int net_race_duration();
int net_race_laps();
int net_race_start_tic();
// Bytes of the client's datagrams sent since the connection began (the
// upstream figure of the benchmark and the README).
uint64_t net_bytes_sent();

// ---- the handler (tests, fuzzing) ----

// One received datagram, as from `from`. Only the server's address counts.
void net_handle_datagram(std::span<const uint8_t> bytes, const SocketAddress& from);
// The client's own socket and the server's address (tests).
int net_socket();
const SocketAddress& net_server_address();
// Everything back to the start of a run: connection, tables, settings, hooks.
void net_module_reset();
// The connection reset of the protocol (a disconnect from the server, a
// redirect): the socket closed and the connection state forgotten; the
// knockout table and the slot tables stay.
void net_reset();

}  // namespace rv
