/*
 * Exposes SDL joysticks as input devices. The roll call brings up SDL's joystick system once,
 * opens each joystick, maps its SDL buttons and then four buttons per hat onto device buttons,
 * adds it with device_add, records its axis names and installs fixed aliases. joy_poll drains
 * SDL's joystick button and hat events through joystick_sdl_event, which matches them to a device
 * by instance id, moves their time stamps onto the program clock with the device's adjustment and
 * queues changed buttons. Controllers stay open until joy_destroy; joysticks_reset then releases
 * the subsystem.
 */
#include "platform/joystick.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "platform/input.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kMaxAxes = 100;
constexpr int kMaxButtons = 500;

struct Joy {
  SDL_Joystick* js = nullptr;
  SDL_JoystickID id = -1;
  int plain_buttons = 0;  // SDL buttons; the hats' buttons follow them
  int hats = 0;
};

struct JoyState {
  bool sdl_up = false;  // this module holds a reference on SDL's joystick system
};
JoyState g_joy;

Joy* joy(InputDevice* d) {
  return static_cast<Joy*>(d->impl);
}

int64_t now_ms() {
  ClockTime t = clock_now();
  return t.sec * 1000 + t.usec / 1000;
}

ClockTime from_ms(int64_t ms) {
  return {ms / 1000, int32_t(ms % 1000) * 1000};
}

// The controller stays open from the roll call to shutdown; start and stop only
// gate which devices are polled.
bool joy_start(InputDevice*) {
  return true;
}
void joy_stop(InputDevice*) {}

void joy_poll(InputDevice* d) {
  Joy* j = joy(d);
  SDL_JoystickUpdate();
  // Take only this device's button and hat events; the window's pump leaves the
  // rest of SDL's queue alone and feeds joystick events here as well.
  SDL_Event evs[25];
  for (;;) {
    // The type range covers hat motion and both button events, for every joystick; each event goes
    // to its own device by id, and a short batch means the queue is drained.
    int n = SDL_PeepEvents(evs, 25, SDL_GETEVENT, SDL_JOYHATMOTION, SDL_JOYBUTTONUP);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) joystick_sdl_event(evs[i]);
    if (n < 25) break;
  }
  for (int a = 0; a < d->axes; ++a) {
    int v = SDL_JoystickGetAxis(j->js, a);
    // SDL's -32768 is raised to -32767 so the range is symmetric.
    d->axis_values[size_t(a)] = v < -32767 ? -32767 : v;
  }
}

int joy_read(InputDevice* d, int axis) {
  if (axis < 0 || axis >= d->axes) return 0;
  return d->axis_values[size_t(axis)];
}

void joy_destroy(InputDevice* d) {
  Joy* j = joy(d);
  log("Killing %s\n", d->name.c_str());
  if (d->adjust_ms > 0) log("Timestamp adjustment was %d\n", int(d->adjust_ms));
  if (j && j->js) SDL_JoystickClose(j->js);
  delete j;
  d->impl = nullptr;
}

const DeviceOps kJoyOps{joy_start, joy_stop, joy_poll, joy_read, joy_destroy};

InputDevice* device_for_id(SDL_JoystickID id) {
  for (InputDevice* d : devices())
    if (d->ops == &kJoyOps && joy(d)->id == id) return d;
  return nullptr;
}

void add_controller(int index) {
  const char* sdl_name = SDL_JoystickNameForIndex(index);
  std::string instance = sdl_name ? sdl_name : "Joystick";
  log("%s (%s)\n", instance.c_str(), instance.c_str());
  SDL_Joystick* js = SDL_JoystickOpen(index);
  if (!js) {
    log("Can't create \"%s\"\n", instance.c_str());
    return;
  }
  int axes = SDL_JoystickNumAxes(js);
  int plain = SDL_JoystickNumButtons(js);
  int hats = SDL_JoystickNumHats(js);
  if (axes < 0 || plain < 0 || hats < 0) {
    log("Can't get device caps\n");
    SDL_JoystickClose(js);
    return;
  }
  // Each hat adds four buttons: up, right, down, left.
  int buttons = plain + 4 * hats;
  if (axes == 0 && buttons == 0) {
    log("Ignoring Dunsel device\n");
    SDL_JoystickClose(js);
    return;
  }
  log("%d axes, %d keys\n", axes, buttons);
  if (axes > kMaxAxes) {
    log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"axis %d\"\n", kMaxAxes);
    axes = kMaxAxes;
  }
  if (buttons > kMaxButtons) {
    log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"button %d\"\n",
        kMaxButtons);
    buttons = kMaxButtons;
    if (plain > kMaxButtons) plain = kMaxButtons;
    // Plain 498 with 3 hats gives 510 buttons, capped to 500, and the remaining 2 slots allow
    // (500-498)/4 = 0 hats.
    hats = (buttons - plain) / 4;
  }
  for (int a = 0; a < axes; ++a) log("axis %d is absolute\n", a);

  InputDevice* d = new InputDevice;
  Joy* j = new Joy{js, SDL_JoystickInstanceID(js), plain, hats};
  d->name = device_name_from_instance(instance.c_str());
  d->buttons = buttons;
  d->axes = axes;
  d->flags = kDeviceNeedsPolling;
  d->ops = &kJoyOps;
  d->impl = j;
  // SDL stamps events with its own millisecond count; start the adjustment at
  // the offset between the two clocks.
  d->adjust_ms = int64_t(SDL_GetTicks64()) - now_ms();
  d = device_add(d);
  // A failed add already ran joy_destroy, which closed the joystick.
  if (!d) return;
  char name[300];
  for (int a = 0; a < axes; ++a) {
    // Built from the unique name, which has no spaces, so device_ref_parse's "Dev axis i" form
    // reads it back.
    std::snprintf(name, sizeof name, "%.200s axis %d", d->name.c_str(), a);
    log("Adding axis \"%s\"\n", name);
    axis_name_add(name);
  }
}

}  // namespace

void joysticks_roll_call() {
  log("Creating DirectInput object\n");
  // The subsystem is initialised once and held until joysticks_reset; a failure skips the roll
  // call and the aliases.
  if (!g_joy.sdl_up) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
      log("Can't open direct input library\n");
      return;
    }
    g_joy.sdl_up = true;
  }
  log("DirectInput roll call...\n");
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) add_controller(i);
  log("End of DirectInput roll call\n");
  // The aliases name fixed devices; axis_open returns null when no device has that name.
  alias_add("mouse-x", "Mouse.axis[0]");
  alias_add("mouse-y", "Mouse.axis[1]");
  alias_add("mouse-left", "Mouse.key[0]");
  alias_add("mouse-right", "Mouse.key[1]");
  alias_add("mouse-middle", "Mouse.key[2]");
  alias_add("joystick-a-x", "Joystick1.axis[0]");
  alias_add("joystick-a-y", "Joystick1.axis[1]");
  alias_add("joystick-a-1", "Joystick1.key[0]");
  alias_add("joystick-a-2", "Joystick1.key[1]");
  alias_add("joystick-b-x", "Joystick2.axis[0]");
  alias_add("joystick-b-y", "Joystick2.axis[1]");
  alias_add("joystick-b-1", "Joystick2.key[0]");
  alias_add("joystick-b-2", "Joystick2.key[1]");
}

void joystick_sdl_event(const SDL_Event& ev) {
  SDL_JoystickID id;
  if (ev.type == SDL_JOYBUTTONDOWN || ev.type == SDL_JOYBUTTONUP)
    id = ev.jbutton.which;
  else if (ev.type == SDL_JOYHATMOTION)
    id = ev.jhat.which;
  else
    return;
  InputDevice* d = device_for_id(id);
  // Events from unknown or disabled devices are dropped.
  if (!d || !d->enabled) return;
  ClockTime t = from_ms(device_stamp(int64_t(ev.common.timestamp), &d->adjust_ms, now_ms()));
  Joy* j = joy(d);
  if (ev.type == SDL_JOYHATMOTION) {
    if (ev.jhat.hat >= j->hats) return;
    static const uint8_t dirs[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};
    // Only changed directions queue events, so moving from up-right to up releases only right; hat
    // 1 with 10 plain buttons maps to buttons 14..17.
    for (int k = 0; k < 4; ++k)
      device_button(d, j->plain_buttons + 4 * ev.jhat.hat + k, (ev.jhat.value & dirs[k]) != 0, t);
  } else if (ev.jbutton.button < j->plain_buttons) {
    device_button(d, ev.jbutton.button, ev.type == SDL_JOYBUTTONDOWN, t);
  }
}

void joysticks_reset() {
  // The subsystem is quit only when this module initialised it, keeping SDL's count balanced.
  if (g_joy.sdl_up) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_joy.sdl_up = false;
}

}  // namespace rv
