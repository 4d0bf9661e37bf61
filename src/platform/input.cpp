/*
 * Keeps all input state in one file-wide record: the time-ordered event ring, the owned devices,
 * the open axis handles, the controller axis names and the cursor position. Devices feed the ring
 * through device_button, and event_next pumps the window, pops, and on an empty result polls the
 * enabled devices and pops again. device_add gives each device a unique name and a key-code base
 * for its buttons. Opening a device's first axis starts it and closing the last stops it unless it
 * is enabled. devices_shutdown and input_reset destroy the devices and leave outstanding handles
 * harmless.
 */
#include "platform/input.h"

#include <cstdio>
#include <cstring>

#include "platform/joystick.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "sys/log.h"

namespace rv {
namespace {

struct InputState {
  EventQueue queue;
  std::vector<InputDevice*> devices;
  // Handles are tracked so shutdown can clear their device pointers.
  std::vector<AxisHandle*> handles;
  std::vector<std::string> axis_names;
  bool cursor_aliases = false;
  int cursor_x = 0;
  int cursor_y = 0;
};
InputState g_in;

bool time_after(ClockTime a, ClockTime b) {
  // Strictly after: equal times are not after each other.
  return clock_before(b, a);
}

// ---- the cursor device: two absolute axes, the pointer position in pixels.
bool cursor_start(InputDevice*) {
  return true;
}
void cursor_stop(InputDevice*) {}
void cursor_poll(InputDevice*) {}
int cursor_read(InputDevice*, int axis) {
  // Axis 0 is x; any other index reads y.
  return axis == 0 ? g_in.cursor_x : g_in.cursor_y;
}
void cursor_destroy(InputDevice*) {}
const DeviceOps kCursorOps{cursor_start, cursor_stop, cursor_poll, cursor_read, cursor_destroy};

void install_aliases_once() {
  // The flag keeps repeated start-ups from adding the aliases twice; input_reset clears it.
  if (g_in.cursor_aliases) return;
  g_in.cursor_aliases = true;
  alias_add("cursor-left", "Mouse Left");
  alias_add("cursor-middle", "Mouse Middle");
  alias_add("cursor-right", "Mouse Right");
  alias_add("cursor-x", "cursor.axis[0]");
  alias_add("cursor-y", "cursor.axis[1]");
}

bool device_start(InputDevice* d) {
  if (d->started) return true;
  // A missing start operation counts as success.
  if (d->ops && d->ops->start && !d->ops->start(d)) return false;
  d->started = true;
  return true;
}

void device_stop(InputDevice* d) {
  if (!d->started) return;
  if (d->ops && d->ops->stop) d->ops->stop(d);
  d->started = false;
}

}  // namespace

// ---------------------------------------------------------------- events

bool event_queue_push(EventQueue& q, int code, bool pressed, ClockTime time) {
  std::lock_guard<std::mutex> lock(q.lock);
  // A full ring drops the new event and leaves the queue unchanged.
  if (q.count >= kEventQueueSize) return false;
  // Append, then move towards the head past every later event.
  int pos = q.count;
  while (pos > 0) {
    int prev = (q.head + pos - 1) % kEventQueueSize;
    ClockTime pt{q.sec[prev], q.usec[prev]};
    // Walking stops at an equal time, so events with the same stamp keep arrival order. Queued
    // times 1, 3, 5 and a push at 4: the 5 moves up one slot and 4 takes its place.
    if (!time_after(pt, time)) break;
    int cur = (q.head + pos) % kEventQueueSize;
    q.code[cur] = q.code[prev];
    q.sec[cur] = q.sec[prev];
    q.usec[cur] = q.usec[prev];
    --pos;
  }
  int slot = (q.head + pos) % kEventQueueSize;
  // The code keeps 31 bits because bit 31 marks a release.
  q.code[slot] = uint32_t(code) & 0x7FFFFFFFu;
  if (!pressed) q.code[slot] |= 0x80000000u;
  q.sec[slot] = time.sec;
  q.usec[slot] = time.usec;
  ++q.count;
  return true;
}

bool event_queue_pop(EventQueue& q, int* code, bool* pressed, ClockTime* time, const ClockTime* deadline) {
  std::lock_guard<std::mutex> lock(q.lock);
  if (q.count == 0) return false;
  ClockTime t{q.sec[q.head], q.usec[q.head]};
  // The ring is sorted, so when the head lies past the deadline nothing else is due either.
  if (deadline && time_after(t, *deadline)) return false;
  uint32_t c = q.code[q.head];
  *code = int(c & 0x7FFFFFFFu);
  *pressed = (c & 0x80000000u) == 0;
  if (time) *time = t;
  q.head = (q.head + 1) % kEventQueueSize;
  --q.count;
  return true;
}

void event_push(int code, bool pressed, ClockTime time) {
  event_queue_push(g_in.queue, code, pressed, time);
}

void event_push_now(int code, bool pressed) {
  event_push(code, pressed, clock_now());
}

bool event_next(int* code, bool* pressed, ClockTime* time) {
  window_pump_messages();
  // Pumping first lets window events reach the ring before the pop; the second pop catches what
  // the device poll queued.
  if (event_queue_pop(g_in.queue, code, pressed, time, nullptr)) return true;
  devices_poll();
  return event_queue_pop(g_in.queue, code, pressed, time, nullptr);
}

bool event_next_until(int* code, bool* pressed, ClockTime deadline, ClockTime* time) {
  window_pump_messages();
  if (event_queue_pop(g_in.queue, code, pressed, time, &deadline)) return true;
  devices_poll();
  return event_queue_pop(g_in.queue, code, pressed, time, &deadline);
}

void event_clear() {
  std::lock_guard<std::mutex> lock(g_in.queue.lock);
  g_in.queue.head = 0;
  g_in.queue.count = 0;
}

// ---------------------------------------------------------------- devices

uint32_t device_base_for(const char* name, const std::vector<uint32_t>& used) {
  // The even sum wraps at 16 bits and the odd sum at 8. For "ab": even 97, odd 98, (97 + 25088)
  // mod 32768 = 25185, base 0x62610000.
  uint16_t even = 0;
  uint8_t odd = 0;
  for (size_t i = 0; name[i]; ++i) {
    if (i % 2 == 0)
      even = uint16_t(even + uint8_t(name[i]));
    else
      odd = uint8_t(odd + uint8_t(name[i]));
  }
  uint32_t base = ((uint32_t(even) + 256u * odd) % 32768u) * 0x10000u;
  for (int tries = 0; tries < 65535; ++tries) {
    // Base 0 is the failure value and would overlap the keyboard and mouse codes; the step wraps
    // below 0x80000000 so bit 31 stays free for releases. Only 32768 bases exist, so the 65535
    // tries visit every one.
    bool taken = base == 0;
    for (uint32_t u : used) taken = taken || u == base;
    if (!taken) return base;
    base = (base + 0x10000u) % 0x80000000u;
  }
  return 0;
}

std::string device_unique_name(const std::string& name, const std::vector<std::string>& existing) {
  auto taken = [&](const std::string& n) {
    for (const std::string& e : existing)
      if (e == n) return true;
    return false;
  };
  if (!taken(name)) return name;
  // "pad" taken gives "pad#2", then "pad#3"; the list is finite, so the loop ends.
  for (int k = 2;; ++k) {
    std::string n = name + "#" + std::to_string(k);
    if (!taken(n)) return n;
  }
}

std::string device_name_from_instance(const char* instance) {
  std::string out;
  for (const char* p = instance; p && *p; ++p)
    if (*p != ' ' && *p != '.') out += *p;
  return out;
}

int64_t device_stamp(int64_t t_ms, int64_t* adjust_ms, int64_t now_ms) {
  int64_t t = t_ms - *adjust_ms;
  // t after now means t_ms - now_ms exceeds the old adjustment, so the adjustment only ever grows.
  // Adjust 100, t_ms 5200, now 5050: t 5100 is late, adjust becomes 150 and t becomes 5050.
  if (t > now_ms) {
    *adjust_ms = t_ms - now_ms;
    t = now_ms;
  }
  return t;
}

void device_button(InputDevice* d, int button, bool pressed, ClockTime time) {
  if (button < 0 || button >= d->buttons) return;
  uint8_t s = pressed ? 1 : 0;
  // A state equal to the stored one queues nothing, so repeated reports give one event.
  if (d->button_states[size_t(button)] == s) return;
  d->button_states[size_t(button)] = s;
  event_push(int(d->base) + button, pressed, time);
}

InputDevice* device_add(InputDevice* d) {
  std::vector<std::string> names;
  std::vector<uint32_t> bases;
  for (InputDevice* e : g_in.devices) {
    names.push_back(e->name);
    bases.push_back(e->base);
  }
  // The base is hashed from the unique name, so two controllers with one instance name hash
  // differently too.
  d->name = device_unique_name(d->name, names);
  d->base = device_base_for(d->name.c_str(), bases);
  // On failure the device is destroyed and deleted, so the caller must only use the returned
  // pointer.
  if (d->base == 0) {
    log("No free key codes for \"%s\"\n", d->name.c_str());
    if (d->ops && d->ops->destroy) d->ops->destroy(d);
    delete d;
    return nullptr;
  }
  // The caller must set axes and buttons before adding.
  d->axis_values.assign(size_t(d->axes), 0);
  d->button_states.assign(size_t(d->buttons), 0);
  g_in.devices.push_back(d);
  return d;
}

InputDevice* device_find(const char* name) {
  for (InputDevice* d : g_in.devices)
    if (d->name == name) return d;
  return nullptr;
}

InputDevice* device_by_base(uint32_t base) {
  for (InputDevice* d : g_in.devices)
    if (d->base == base) return d;
  return nullptr;
}

const std::vector<InputDevice*>& devices() {
  return g_in.devices;
}

void device_enable(InputDevice* d) {
  if (d->enabled) return;
  // A failed start leaves the device disabled, so a later call retries.
  if (device_start(d)) d->enabled = true;
}

void devices_poll() {
  for (InputDevice* d : g_in.devices)
    if (d->enabled && d->ops && d->ops->poll) d->ops->poll(d);
}

bool device_ref_parse(const char* text, const char* word, const char* word2, std::string* dev, int* index) {
  char name[256];
  char fmt[64];
  int n = -1;
  // With word "axis" the format is "%255[^.].axis[%d]%n"; %n is not counted in sscanf's result and
  // stays -1 when not reached, and text[n] must be the end, so trailing characters reject the
  // match.
  std::snprintf(fmt, sizeof fmt, "%%255[^.].%s[%%d]%%n", word);
  if (std::sscanf(text, fmt, name, index, &n) == 2 && n >= 0 && text[n] == '\0') {
    *dev = name;
    return true;
  }
  n = -1;
  // %255s stops at whitespace, so "pad axis 3" gives device "pad" and index 3, and a device name
  // with spaces cannot match this form.
  std::snprintf(fmt, sizeof fmt, "%%255s %s %%d%%n", word2);
  if (std::sscanf(text, fmt, name, index, &n) == 2 && n >= 0 && text[n] == '\0') {
    *dev = name;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- axes

AxisHandle* axis_open(const char* name) {
  if (!name) return nullptr;
  name = alias_lookup(name);
  std::string dev;
  int index = -1;
  if (!device_ref_parse(name, "axis", "axis", &dev, &index)) return nullptr;
  InputDevice* d = device_find(dev.c_str());
  if (!d || index < 0 || index >= d->axes) return nullptr;
  // Only the first open starts the device; a failed start adds no count.
  if (d->open_axes == 0 && !device_start(d)) return nullptr;
  ++d->open_axes;
  AxisHandle* h = new AxisHandle{d, index};
  g_in.handles.push_back(h);
  return h;
}

int axis_read(AxisHandle* h) {
  if (!h || !h->device) return 0;
  InputDevice* d = h->device;
  // Devices flagged for polling refresh before every read; the cursor just returns the position
  // the window last set.
  if (d->ops && d->ops->poll && (d->flags & kDeviceNeedsPolling)) d->ops->poll(d);
  return d->ops && d->ops->read_axis ? d->ops->read_axis(d, h->index) : 0;
}

void axis_close(AxisHandle* h) {
  if (!h) return;
  for (size_t i = 0; i < g_in.handles.size(); ++i) {
    if (g_in.handles[i] == h) {
      g_in.handles.erase(g_in.handles.begin() + long(i));
      break;
    }
  }
  // After shutdown the device pointer is null and only the handle is freed.
  if (InputDevice* d = h->device) {
    // An enabled device keeps running for its buttons after its last axis closes.
    if (--d->open_axes == 0 && !d->enabled) device_stop(d);
  }
  delete h;
}

const std::vector<std::string>& axis_names() {
  return g_in.axis_names;
}

void axis_name_add(const std::string& name) {
  g_in.axis_names.push_back(name);
}

// ---------------------------------------------------------------- start and end

void devices_start() {
  // Controllers are enumerated only when the "dinput" option flag is set.
  if (vexo_option_flag("dinput", 1))
    joysticks_roll_call();
  else
    log("DirectInput disabled\n");

  // The cursor has two axes and no buttons.
  InputDevice* c = new InputDevice;
  c->name = "cursor";
  c->axes = 2;
  c->ops = &kCursorOps;
  device_add(c);
  install_aliases_once();
}

void devices_shutdown() {
  // Clearing the device pointers first makes later axis_read return 0 and axis_close skip the
  // deleted device.
  for (AxisHandle* h : g_in.handles) h->device = nullptr;
  for (InputDevice* d : g_in.devices) {
    if (d->open_axes > 0 || d->enabled) device_stop(d);
    if (d->ops && d->ops->destroy) d->ops->destroy(d);
    delete d;
  }
  g_in.devices.clear();
  g_in.axis_names.clear();
  // Runs after joy_destroy has closed each controller.
  joysticks_reset();
}

void input_set_cursor(int x, int y) {
  g_in.cursor_x = x;
  g_in.cursor_y = y;
}

void input_reset() {
  devices_shutdown();
  // Handles still held by callers stay valid to close; they read 0.
  g_in.handles.clear();
  event_clear();
  g_in.cursor_aliases = false;
  g_in.cursor_x = g_in.cursor_y = 0;
}

}  // namespace rv
