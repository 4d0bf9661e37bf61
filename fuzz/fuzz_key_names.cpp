// Key and axis names from untrusted text (the "config" file's bindings, a
// shared configuration): every name that binds names its code again, and an
// axis name opens only an axis the device has.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input.h"
#include "platform/keys.h"
#include "sys/log.h"

namespace {

bool start(rv::InputDevice*) {
  return true;
}
int read_axis(rv::InputDevice*, int) {
  return 0;
}
const rv::DeviceOps kOps{start, nullptr, nullptr, read_axis, nullptr};

// Held here too: the device list goes with the static destructors, before the
// leak check looks.
rv::InputDevice* g_pad = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);
  // A controller with buttons and axes for "Pad.key[i]", "Pad axis i" and the like.
  auto* pad = new rv::InputDevice;
  pad->name = "Pad";
  pad->buttons = 12;
  pad->axes = 4;
  pad->ops = &kOps;
  g_pad = rv::device_add(pad);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  int code = -1;
  if (rv::key_bind(&code, name.c_str())) {
    const std::string back = rv::key_name(code);
    int again = -1;
    if (back.empty() || !rv::key_bind(&again, back.c_str()) || rv::key_name(again) != back) abort();
  }
  if (rv::AxisHandle* axis = rv::axis_open(name.c_str())) {
    if (!axis->device || axis->index < 0 || axis->index >= axis->device->axes) abort();
    rv::axis_read(axis);
    rv::axis_close(axis);
  }
  rv::key_name_loose_equal(name.c_str(), "right ctrl");
  return 0;
}
