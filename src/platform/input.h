#pragma once
// The input event queue, input devices and their axes.
//
// Every key, button and close request becomes one time-stamped event in a ring of
// 256, kept in time order, so the main loop can hand each event to the tic it
// belongs to. Devices (the cursor, game controllers) have named buttons and axes;
// their buttons queue events with codes device base + i.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sys/clock.h"

namespace rv {

// ---------------------------------------------------------------- events

constexpr int kEventQueueSize = 256;

// The ring: head index, count and parallel arrays (code with bit 31 set for a
// release, seconds, microseconds).
struct EventQueue {
  std::mutex lock;
  int head = 0;
  int count = 0;
  uint32_t code[kEventQueueSize] = {};
  int64_t sec[kEventQueueSize] = {};
  int32_t usec[kEventQueueSize] = {};
};

// Inserts after every queued event with the same or an earlier time; drops the
// event (false) when the ring is full.
bool event_queue_push(EventQueue& q, int code, bool pressed, ClockTime time);
// Pops the head if the queue is not empty and, when deadline is given, the head's
// time is at or before it.
bool event_queue_pop(EventQueue& q, int* code, bool* pressed, ClockTime* time, const ClockTime* deadline);

// The program's queue.
void event_push(int code, bool pressed, ClockTime time);
void event_push_now(int code, bool pressed);
// Let the window system run, pop the oldest event; when none qualifies, poll the
// enabled devices and try once more.
bool event_next(int* code, bool* pressed, ClockTime* time);
bool event_next_until(int* code, bool* pressed, ClockTime deadline, ClockTime* time = nullptr);
// Drops every queued event.
void event_clear();

// ---------------------------------------------------------------- devices

struct InputDevice;

// A device kind's operations. start may fail (false); poll queues button events
// and refreshes axis values; read_axis returns the axis in -32767..32767 for
// absolute axes, the delta since the last read for relative ones.
struct DeviceOps {
  bool (*start)(InputDevice*) = nullptr;
  void (*stop)(InputDevice*) = nullptr;
  void (*poll)(InputDevice*) = nullptr;
  int (*read_axis)(InputDevice*, int axis) = nullptr;
  void (*destroy)(InputDevice*) = nullptr;
};

constexpr int kDeviceNeedsPolling = 1;
constexpr int kDeviceRelative = 2;

struct InputDevice {
  std::string name;   // unique among devices
  uint32_t base = 0;  // multiple of 0x10000 in 0x10000..0x7FFF0000
  int buttons = 0;
  int axes = 0;
  int flags = 0;
  bool enabled = false;  // buttons are polled
  bool started = false;
  int open_axes = 0;
  std::vector<int> axis_values;
  std::vector<uint8_t> button_states;
  int64_t adjust_ms = 0;  // device time minus program time, learnt from events
  const DeviceOps* ops = nullptr;
  void* impl = nullptr;  // the device kind's own data
};

// The base from the name's bytes: ((even-position sum, 16 bits) + 256 * (odd-
// position sum, 8 bits)) mod 32768, times 0x10000; 0 or a used base moves up by
// 0x10000 (mod 0x80000000), up to 65535 times. 0 when no base is free.
uint32_t device_base_for(const char* name, const std::vector<uint32_t>& used);
// The name made unique against existing ones by appending "#2", "#3"...
std::string device_unique_name(const std::string& name, const std::vector<std::string>& existing);
// A controller's name: its instance name with spaces and dots removed.
std::string device_name_from_instance(const char* instance);

// Brings a device time stamp (ms) onto the program clock: t - adjust, and when
// that lies after now the adjustment grows so that the event lands on now.
int64_t device_stamp(int64_t t_ms, int64_t* adjust_ms, int64_t now_ms);
// Queues a button change of a device when it differs from the stored state.
void device_button(InputDevice* d, int button, bool pressed, ClockTime time);

// Adds a device (name made unique, base computed, button and axis state sized).
// Takes ownership; returns the stored device, or nullptr when no base is free.
InputDevice* device_add(InputDevice* d);
InputDevice* device_find(const char* name);
InputDevice* device_by_base(uint32_t base);
const std::vector<InputDevice*>& devices();
// Starts the device (if needed) and polls its buttons from now on.
void device_enable(InputDevice* d);
void devices_poll();

// "Dev.<word>[i]" or "Dev <word2> i" (name without "." up to 255 characters):
// the device name and the number. Used for ".key[i]"/"button i" and
// ".axis[i]"/"axis i".
bool device_ref_parse(const char* text, const char* word, const char* word2, std::string* dev, int* index);

// ---------------------------------------------------------------- axes

struct AxisHandle {
  InputDevice* device = nullptr;  // nullptr once the devices are shut down
  int index = 0;
};

// After alias lookup, "Dev.axis[i]" or "Dev axis i". Opening a device's first
// axis starts it. nullptr when the name does not resolve or the start fails.
AxisHandle* axis_open(const char* name);
int axis_read(AxisHandle* h);
void axis_close(AxisHandle* h);
// The absolute controller axes found at start-up ("%.200s axis %d").
const std::vector<std::string>& axis_names();
void axis_name_add(const std::string& name);

// ---------------------------------------------------------------- start and end

// The cursor device and the game controllers; installs the name aliases.
void devices_start();
void devices_shutdown();
// The pointer's position in the window's client area (pixels), fed by the window.
void input_set_cursor(int x, int y);

// Empties the queue, destroys the devices and forgets the alias flags.
void input_reset();

}  // namespace rv
