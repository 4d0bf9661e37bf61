/*
 * Maps setup-file keys to RiderSetup members through one table of member pointers, so reading a
 * key=value line and writing the whole block share the same key names and order. setup_apply finds
 * a key by linear search and dispatches on the member's type held in a variant. setup_format walks
 * the table in order and emits one key=value line per entry. setup_apply and setup_write both act
 * on the shared record settings().setup.
 */
#include "files/setup_file.h"

#include <cstdio>
#include <cstring>
#include <variant>

#include "files/stream.h"

namespace rv {

namespace {

using Member =
    std::variant<NumberSetting RiderSetup::*, ChoiceSetting RiderSetup::*, TextSetting RiderSetup::*>;
// One table row: the text key and a pointer to the RiderSetup member it reads and writes; the
// variant alternative picks which setter and formatter apply.
struct SetupKey {
  const char* key;
  Member member;
};

// Stringises the member name, so each key is exactly the member's identifier, e.g.
// RV_SETUP_KEY(bike) gives {"bike", &RiderSetup::bike}; the variant alternative follows from the
// member's declared type.
#define RV_SETUP_KEY(name)   \
  SetupKey {                 \
#name, &RiderSetup::name \
  }
// The file's order: bike and rider identity, then the setup values.
const SetupKey kSetupKeys[] = {
    RV_SETUP_KEY(bike),
    RV_SETUP_KEY(name),
    RV_SETUP_KEY(number),
    RV_SETUP_KEY(rider_texture),
    RV_SETUP_KEY(head_texture),
    RV_SETUP_KEY(bike_texture),
    RV_SETUP_KEY(wheel_texture),
    RV_SETUP_KEY(stability),
    RV_SETUP_KEY(leveling),
    RV_SETUP_KEY(roll_damping),
    RV_SETUP_KEY(roll_limit_angle),
    RV_SETUP_KEY(roll_limit_factor),
    RV_SETUP_KEY(steering_damping),
    RV_SETUP_KEY(steering_strength),
    RV_SETUP_KEY(max_steering_force),
    RV_SETUP_KEY(direct_steering),
    RV_SETUP_KEY(slow_damping_speed),
    RV_SETUP_KEY(slow_damping_factor),
    RV_SETUP_KEY(land_damping_falloff),
    RV_SETUP_KEY(land_damping_factor),
    RV_SETUP_KEY(full_lock_speed),
    RV_SETUP_KEY(restricted_lock_speed),
    RV_SETUP_KEY(restricted_lock),
    RV_SETUP_KEY(arcade),
    RV_SETUP_KEY(front_brake),
    RV_SETUP_KEY(rear_brake),
    RV_SETUP_KEY(stop_wheelies),
    RV_SETUP_KEY(auto_shift),
    RV_SETUP_KEY(auto_dab),
    RV_SETUP_KEY(auto_align),
    RV_SETUP_KEY(sticky_dab),
    RV_SETUP_KEY(reverse_steering),
    RV_SETUP_KEY(lean_indicator),
    RV_SETUP_KEY(auto_clutch_rpms),
    RV_SETUP_KEY(brake_torque),
    RV_SETUP_KEY(rear_brake_torque),
    RV_SETUP_KEY(max_dab_speed),
    RV_SETUP_KEY(front_sprocket_adjustment),
    RV_SETUP_KEY(rear_sprocket_adjustment),
    RV_SETUP_KEY(fork_compression_adjustment),
    RV_SETUP_KEY(fork_slow_compression_adjustment),
    RV_SETUP_KEY(fork_rebound_adjustment),
    RV_SETUP_KEY(fork_slow_rebound_adjustment),
    RV_SETUP_KEY(fork_spring_rate_adjustment),
    RV_SETUP_KEY(fork_preload_adjustment),
    RV_SETUP_KEY(fork_oil_level_adjustment),
    RV_SETUP_KEY(shock_compression_adjustment),
    RV_SETUP_KEY(shock_slow_compression_adjustment),
    RV_SETUP_KEY(shock_rebound_adjustment),
    RV_SETUP_KEY(shock_slow_rebound_adjustment),
    RV_SETUP_KEY(shock_spring_rate_adjustment),
    RV_SETUP_KEY(shock_preload_adjustment),
    RV_SETUP_KEY(rider_yspring),
    RV_SETUP_KEY(rider_ydamping),
    RV_SETUP_KEY(rider_zspring),
    RV_SETUP_KEY(rider_zdamping),
    RV_SETUP_KEY(rider_mass_distribution),
};
#undef RV_SETUP_KEY

}  // namespace

// Only the first row whose key matches is handled, and 1 is returned even when the setter rejected
// the value.
int setup_apply(const char* key, const char* value) {
  RiderSetup& setup = settings().setup;
  for (const SetupKey& k : kSetupKeys) {
    if (std::strcmp(k.key, key) != 0) continue;
    if (auto* m = std::get_if<NumberSetting RiderSetup::*>(&k.member)) {
      NumberSetting& n = setup.**m;
      // The stability member is recognised by address, since the table row carries no other tag;
      // apply_stability runs only when number_set_text accepted the text.
      if (number_set_text(n, value) && &n == &setup.stability) apply_stability(setup, n.value);
    } else if (auto* m = std::get_if<ChoiceSetting RiderSetup::*>(&k.member)) {
      ChoiceSetting& c = setup.**m;
      // Only the bike choice passes its value through bike_name_upgrade before matching; other
      // choices get the text as given.
      choice_set_text(c, &c == &setup.bike ? bike_name_upgrade(value) : value);
    } else {
      text_set(setup.*std::get<TextSetting RiderSetup::*>(k.member), value);
    }
    return 1;
  }
  return 0;
}

// Appends without clearing out, so a caller can put other lines before the block; snprintf cuts a
// number's text at 63 characters.
void setup_format(const RiderSetup& setup, std::string& out) {
  char buf[64];
  for (const SetupKey& k : kSetupKeys) {
    out += k.key;
    out += '=';
    if (auto* m = std::get_if<NumberSetting RiderSetup::*>(&k.member)) {
      // %f gives six decimals: 1.5 is written as 1.500000.
      std::snprintf(buf, sizeof buf, "%f", (setup.**m).value);
      out += buf;
    } else if (auto* m = std::get_if<ChoiceSetting RiderSetup::*>(&k.member)) {
      out += choice_text(setup.**m);
    } else {
      out += (setup.*std::get<TextSetting RiderSetup::*>(k.member)).value;
    }
    out += '\n';
  }
}

bool setup_write(Stream* s) {
  std::string text;
  setup_format(settings().setup, text);
  // True only when every formatted byte reached the stream; a short write also sets the stream's
  // failed flag, so stream_close reports it too.
  return stream_write(s, text.data(), text.size()) == text.size();
}

}  // namespace rv
