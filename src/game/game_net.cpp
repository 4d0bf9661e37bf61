// The network client's part of the game: its settings from the command line,
// the race it starts for the server on the game's caches, its poll in the
// loop, the menus' connect and disconnect, and the goodbye at exit.
#include "bike/setup.h"
#include "demo/demo.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/startup.h"
#include "net/client.h"
#include "race/race.h"
#include "ui/core/menu.h"

namespace rv {
namespace game {
namespace {

static_assert(kNetRecordChat == kDemoChat && kNetRecordErosionLevel == kDemoErosionLevel &&
              kNetRecordErosion == kDemoErosion);

int network_race(const RaceLineup& lineup, int time_limit, int laps) {
  race_select_track(net_track_name());
  race_set_roost_frequency(detail_values().roost_frequency);
  // A network race is recorded like any other when the player asked for it.
  const int ok = reset_race_and_caches(&lineup, false, settings().record.selected == 1, time_limit, laps,
                                       settings().skill.selected);
  AppState& a = app();
  // The camera follows our own rider, riding or waiting to ride.
  const int slot = net_client_slot();
  a.watched_slot = ok && slot_rider(slot) ? slot : watched_slot();
  a.paused = 0;
  return ok;
}

bool appearance_open() {
  const int page = app().menu_page;
  return page == kPageBikeSetup || page == kPagePicker;
}

}  // namespace

int start_network(StartupContext* ctx) {
  const Options& o = ctx->options;
  NetHooks hooks;
  hooks.start_race = network_race;
  hooks.appearance_menu_open = appearance_open;
  hooks.demo_record = demo_write_record;
  net_set_hooks(hooks);
  net_set_fixed_files_ok(ctx->generic_shapes_ok);
  net_set_fake_lag(o.fake_lag.value_or(0));
  net_set_fake_loss(o.fake_loss.value_or(0));
  net_set_password(o.password.value_or("").c_str());
  if (o.connect) net_connect_to(settings().server_name.value.c_str());
  return -1;
}

void stop_network(StartupContext*) {
  net_shutdown();
}

void leave_server() {
  if (net_connected()) net_leave();
}

void menu_connect() {
  net_connect_to(settings().server_name.value.c_str());
  app().menu_page = -1;
}

}  // namespace game

void game_net_poll() {
  net_poll();
}

}  // namespace rv
