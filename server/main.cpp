// rutvane-server: the race server program. Loads the track, listens on its
// UDP port and runs the core (server.h) until SIGINT or SIGTERM, then tells
// every client it is going.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/files.h"
#include "net/udp.h"
#include "server/options.h"
#include "server/robots.h"
#include "server/server.h"
#include "sys/clock.h"
#include "sys/log.h"
#include "track/terrain.h"
#include "track/track.h"

namespace {

volatile sig_atomic_t g_stop = 0;
int g_socket = rv::kNoSocket;

void on_signal(int) {
  g_stop = 1;
}

void send_datagram(const rv::SocketAddress& to, std::span<const uint8_t> bytes) {
  if (rv::net_send_to(g_socket, bytes.data(), bytes.size(), to) < 0 && rv::log_verbosity() > 0)
    rv::log("sendto error (%.100s)\n", rv::last_socket_error() ? rv::last_socket_error() : "?");
}

// $XDG_DATA_HOME/Rutvane/server/, else ~/.local/share/Rutvane/server/.
std::string default_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/Rutvane/server/";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/Rutvane/server/";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rv;
  ServerOptions o;
  const ServerOptionsResult parsed = parse_server_options(argc, argv, &o);
  if (parsed.exit_code >= 0) {
    std::fputs(parsed.text.c_str(), parsed.exit_code == 0 ? stdout : stderr);
    return parsed.exit_code;
  }
  log(("VEXO_LOGFILE=" + (o.log_file.empty() ? std::string("/dev/stdout") : o.log_file)).c_str());
  // The server's own folder first (results and uploads are written there),
  // then the game's folders for the tracks.
  const std::string home = o.home.empty() ? default_home() : o.home + "/";
  std::vector<std::string> folders = {home};
  for (int i = 0; i < base_folder_count(); ++i) folders.push_back(base_folder(i));
  set_base_folders(folders);
  home_ensure();
  if (o.settings.upload_folder.empty()) o.settings.upload_folder = home + "uploads";
  if (o.settings.upload_cap <= 0) o.settings.upload_folder.clear();

  if (!scan_tracks()) {
    std::fprintf(stderr, "Can't find any track (is the game data generated?)\n");
    return 1;
  }
  std::string key = o.settings.track.empty() ? track_list().track_keys.front() : o.settings.track;
  bool known = false;
  for (const std::string& k : track_list().track_keys) known |= k == key;
  if (!known) {
    std::fprintf(stderr, "Can't find track '%.150s'\n", key.c_str());
    return 1;
  }
  set_current_track(key);
  if (!load_track()) {
    std::fprintf(stderr, "Can't load track '%.150s'\n", key.c_str());
    return 1;
  }
  ServerTrack track;
  track.key = key;
  track.hash = track_hash();
  track.world_size = terrain().world_size;

  g_socket = net_open_socket();
  if (g_socket == kNoSocket || !net_bind(g_socket, o.settings.port)) {
    std::fprintf(stderr, "Can't listen on UDP port %d (%s)\n", o.settings.port,
                 last_socket_error() ? last_socket_error() : "no socket");
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;  // no SA_RESTART: a signal ends the wait at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  ServerSimulation* robots = o.settings.robots > 0 ? server_robots() : nullptr;
  double now = clock_seconds();
  server_start(o.settings, track, send_datagram, robots, now);
  log("rutvane-server on UDP port %d: track %s, %d laps, %d minutes, %d robots, at most %d clients%s\n",
      o.settings.port, key.c_str(), o.settings.laps, o.settings.minutes, o.settings.robots,
      o.settings.max_clients, o.settings.password.empty() ? "" : ", password set");
  uint8_t buf[1024];
  while (!g_stop) {
    now = clock_seconds();
    net_wait_readable(g_socket, server_next_update(now) - now);
    // Every waiting datagram, a bounded number per pass so the clock keeps
    // its pace under a flood.
    SocketAddress from;
    for (int i = 0; i < 4096 && !g_stop; ++i) {
      const int n = net_receive_from(g_socket, buf, sizeof buf, &from);
      if (n < 0) break;
      server_datagram(std::span<const uint8_t>(buf, size_t(n)), from, clock_seconds());
    }
    server_update(clock_seconds());
  }
  log("Stopping: telling every client\n");
  server_stop();
  net_close(g_socket);
  net_cleanup();
  log("Server stopped\n");
  return 0;
}
