#include "platform/input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/binding.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "support/temp_dir.h"
#include "sys/clock.h"
#include "sys/log.h"

namespace rv {
namespace {

int64_t g_fake_ms = 0;
int64_t fake_now() {
  return g_fake_ms;
}

// A device whose axes read from a table the test sets.
int g_pot_raw[2] = {0, 0};
bool pot_start(InputDevice*) {
  return true;
}
void pot_stop(InputDevice*) {}
void pot_poll(InputDevice*) {}
int pot_read(InputDevice*, int axis) {
  return g_pot_raw[axis];
}
void pot_destroy(InputDevice*) {}
const DeviceOps kPotOps{pot_start, pot_stop, pot_poll, pot_read, pot_destroy};

InputDevice* add_device(const char* name, int buttons, int axes) {
  InputDevice* d = new InputDevice;
  d->name = name;
  d->buttons = buttons;
  d->axes = axes;
  d->ops = &kPotOps;
  return device_add(d);
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VEXO_OPTIONS", "[dinput:no]", 1);
    log_reset_for_tests();
    log("VEXO_LOGFILE=%s", dir.file("lastlog.txt").c_str());
    input_reset();
    keys_reset();
    g_fake_ms = 1000000;
    old_ = clock_set_hooks({fake_now, nullptr});
  }
  void TearDown() override {
    input_reset();
    clock_set_hooks(old_);
    log(nullptr);
    unsetenv("VEXO_OPTIONS");
    log_reset_for_tests();
  }
  std::string logged() { return test::TempDir::read(dir.file("lastlog.txt")); }
  static ClockTime at_ms(int64_t ms) { return {ms / 1000, int32_t(ms % 1000) * 1000}; }

  test::TempDir dir;
  ClockHooks old_;
};

// ---------------------------------------------------------------- display modes

TEST(DisplayModes, FullscreenChoice) {
  std::vector<DisplayMode> modes{
      {1920, 1080, 32}, {800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32}, {1100, 720, 32}};
  struct Case {
    int w, h, want_w, want_h;
  } cases[] = {
      {1000, 700, 1024, 768},    // 24 + 68 = 92 beats 1100x720's 100 + 20
      {800, 600, 800, 600},      // exact
      {2000, 1200, 1920, 1080},  // larger than every mode: the desktop
      {0, 600, 1920, 1080},      // a 0 component: the desktop
      {1280, 1000, 1280, 1024},
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    fullscreen_mode_choose(modes, c.w, c.h, 1920, 1080, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
  // Ties go to the first mode in the list.
  std::vector<DisplayMode> tie{{1010, 700, 32}, {1000, 710, 32}};
  int w = 0, h = 0;
  fullscreen_mode_choose(tie, 1000, 700, 1920, 1080, &w, &h);
  EXPECT_EQ(w, 1010);
  EXPECT_EQ(window_colour_bits(32), 24);
  EXPECT_EQ(window_colour_bits(16), 16);
}

TEST_F(InputTest, ModeListAndChoices) {
  std::vector<DisplayMode> system{
      {1920, 1080, 32, 60}, {1280, 720, 16, 60}, {1280, 720, 32, 60}, {1280, 720, 32, 50}, {640, 480, 4, 60}};
  std::vector<DisplayMode> list = display_modes_build({1920, 1080, 32, 60}, system);
  ASSERT_EQ(list.size(), 3u);  // desktop, 1280x720x16, 1280x720x32
  EXPECT_EQ(list[0].width, 1920);
  EXPECT_EQ(list[1].bits, 16);
  std::string text = logged();
  EXPECT_NE(text.find("Registry mode is 1920x1080x32@60hz\n"), std::string::npos);
  EXPECT_NE(text.find("Found mode 640x480x4@60hz (ignored)\n"), std::string::npos);
  EXPECT_NE(text.find("Found mode 1280x720x32@60hz\n"), std::string::npos);
  EXPECT_EQ(text.find("1280x720x32@50hz"), std::string::npos);

  std::vector<VideoModeChoice> choices = video_mode_choices_from(list);
  ASSERT_EQ(choices.size(), 4u);  // the 16-bit mode is left out
  EXPECT_EQ(choices[0].text, "Default Fullscreen");
  EXPECT_EQ(choices[1].text, "Windowed");
  EXPECT_EQ(choices[1].width, 0);
  EXPECT_EQ(choices[2].text, "1920x1080");
  EXPECT_EQ(choices[3].text, "1280x720");
  EXPECT_EQ(choices[3].height, 720);

  // A desktop of an odd depth is not entry 0.
  list = display_modes_build({1920, 1080, 12, 60}, system);
  EXPECT_EQ(list[0].width, 1920);
  EXPECT_EQ(list[0].bits, 32);
  EXPECT_NE(logged().find("Registry mode is 1920x1080x12@60hz (ignored)\n"), std::string::npos);
}

// ---------------------------------------------------------------- key names

TEST_F(InputTest, KeyNamesResolve) {
  devices_start();  // installs the cursor aliases
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"right ctrl", 0x1000 + 0x11D},
      {"Right_Ctrl", 0x1000 + 0x11D},
      {"RIGHT CTRL", 0x1000 + 0x11D},
      {"0x1d", 0x101D},
      {"0x1FF", 0x11FF},
      {"x", 0x102D},
      {"M", 0x1032},
      {"n", 0x1031},
      {"esc", 0x1001},
      {"page up", 0x1149},
      {"keypad enter", 0x111C},
      {"enter", 0x101C},
      {" ", 0x1039},
      {"Close", 0xDEAD},
      {"close", 0xDEAD},
      {"Mouse Right", 0x2002},
      {"cursor-left", 0x2000},
      {"\\", 0x102B},
  };
  for (const Case& c : cases) {
    int code = 0;
    EXPECT_TRUE(key_bind(&code, c.name)) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
  for (const char* bad : {"0x200", "0x", "nosuchkey", "", "right  ctrl", "Joystick1.key[0]"}) {
    int code = -1;
    EXPECT_FALSE(key_bind(&code, bad)) << bad;
  }
  EXPECT_EQ(key_builtin_count(), 98);
}

TEST_F(InputTest, CodesNameBack) {
  EXPECT_EQ(key_name(0xDEAD), "Close");
  EXPECT_EQ(key_name(0x2001), "Mouse Middle");
  EXPECT_EQ(key_name(0x1000 + 0x2D), "X");
  EXPECT_EQ(key_name(0x1000 + 0x11D), "Right Ctrl");
  EXPECT_EQ(key_name(0x1000 + 0x70), "0x70");
  EXPECT_EQ(key_name(65), "");
  EXPECT_EQ(key_name(0x1200), "");
  // The layout's name wins over the built-in one, and reads back loosely.
  key_set_system_name(0x2D, "Ixs Key");
  EXPECT_EQ(key_name(0x102D), "Ixs Key");
  int code = 0;
  EXPECT_TRUE(key_bind(&code, "ixs_key"));
  EXPECT_EQ(code, 0x102D);
  // Every built-in name reads back to a code whose name reads back to it.
  keys_reset();
  for (int s = 0; s < kKeyScanCount; ++s) {
    std::string n = key_name(kKeyScanBase + s);
    ASSERT_TRUE(key_bind(&code, n.c_str())) << n;
    EXPECT_EQ(code, kKeyScanBase + s) << n;
  }
}

TEST_F(InputTest, DeviceButtonsBindAndName) {
  InputDevice* d = add_device("Joystick1", 4, 0);
  ASSERT_NE(d, nullptr);
  int a = 0, b = 0;
  EXPECT_FALSE(d->enabled);
  ASSERT_TRUE(key_bind(&a, "Joystick1.key[3]"));
  ASSERT_TRUE(key_bind(&b, "Joystick1 button 3"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, int(d->base) + 3);
  EXPECT_TRUE(d->enabled);
  EXPECT_EQ(key_name(a), "Joystick1 button 3");
  int c = -1;
  for (const char* bad : {"Joystick1.key[4]", "Joystick1.key[256]", "Joystick1.key[-1]", "Joystick2.key[0]",
                          "Joystick1.key[1]x", "joystick1.key[1]"})
    EXPECT_FALSE(key_bind(&c, bad)) << bad;
  EXPECT_EQ(key_name(int(d->base) + 300), "");
}

// ---------------------------------------------------------------- events

TEST(EventQueue, TimeOrderEqualTimesAndCapacity) {
  EventQueue q;
  auto t = [](int64_t ms) { return ClockTime{ms / 1000, int32_t(ms % 1000) * 1000}; };
  EXPECT_TRUE(event_queue_push(q, 1, true, t(5000)));
  EXPECT_TRUE(event_queue_push(q, 2, false, t(7000)));
  EXPECT_TRUE(event_queue_push(q, 3, true, t(5000)));  // after the queued event of the same time
  EXPECT_TRUE(event_queue_push(q, 4, true, t(4999)));  // a controller event from earlier goes first
  int code;
  bool pressed;
  ClockTime time;
  ClockTime deadline = t(5000);
  int want[] = {4, 1, 3};
  for (int w : want) {
    ASSERT_TRUE(event_queue_pop(q, &code, &pressed, &time, &deadline));
    EXPECT_EQ(code, w);
  }
  EXPECT_FALSE(event_queue_pop(q, &code, &pressed, &time, &deadline));  // 7 s is after the deadline
  ASSERT_TRUE(event_queue_pop(q, &code, &pressed, &time, nullptr));
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(pressed);
  EXPECT_EQ(time.sec, 7);

  // Wrap the ring, then fill it: the 257th event is lost, the first 256 stay.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(event_queue_push(q, 0x1000 + i, true, t(10000 + i)));
  EXPECT_FALSE(event_queue_push(q, 0x2000, true, t(9000)));
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(event_queue_pop(q, &code, &pressed, &time, nullptr));
    EXPECT_EQ(code, 0x1000 + i);
  }
  EXPECT_FALSE(event_queue_pop(q, &code, &pressed, &time, nullptr));
  // Device codes use bit 30 at most; bit 31 marks releases.
  event_queue_push(q, 0x7FFF0005, false, t(1));
  ASSERT_TRUE(event_queue_pop(q, &code, &pressed, &time, nullptr));
  EXPECT_EQ(code, 0x7FFF0005);
  EXPECT_FALSE(pressed);
}

TEST_F(InputTest, TimestampAdjustment) {
  int64_t adjust = 0;
  // 30 ms in the future: lands on now and teaches the device a 30 ms lead.
  EXPECT_EQ(device_stamp(1030, &adjust, 1000), 1000);
  EXPECT_EQ(adjust, 30);
  EXPECT_EQ(device_stamp(1050, &adjust, 1040), 1020);
  EXPECT_EQ(adjust, 30);
  EXPECT_EQ(device_stamp(900, &adjust, 1040), 870);

  // A device button event goes through the queue at its time.
  InputDevice* d = add_device("Pad", 2, 0);
  device_button(d, 1, true, at_ms(999000));
  device_button(d, 1, true, at_ms(999500));  // unchanged state queues nothing
  int code;
  bool pressed;
  ClockTime time;
  ASSERT_TRUE(event_next(&code, &pressed, &time));
  EXPECT_EQ(code, int(d->base) + 1);
  EXPECT_EQ(time.sec, 999);
  EXPECT_FALSE(event_next(&code, &pressed, &time));
}

TEST_F(InputTest, DeviceNamesAndBases) {
  EXPECT_EQ(device_name_from_instance("Joystick 1"), "Joystick1");
  EXPECT_EQ(device_name_from_instance("Pad v1.2 (USB)"), "Padv12(USB)");
  InputDevice* a = add_device("Joystick1", 1, 0);
  InputDevice* b = add_device("Joystick1", 1, 0);
  InputDevice* c = add_device("Joystick1", 1, 0);
  EXPECT_EQ(a->name, "Joystick1");
  EXPECT_EQ(b->name, "Joystick1#2");
  EXPECT_EQ(c->name, "Joystick1#3");
  EXPECT_NE(a->base, b->base);

  // "ab": even sum 'a' (97), odd sum 'b' (98): (97 + 256 * 98) mod 32768 = 25185.
  EXPECT_EQ(device_base_for("ab", {}), 25185u * 0x10000u);
  EXPECT_EQ(device_base_for("ab", {25185u * 0x10000u}), 25186u * 0x10000u);
  // A sum of 0 (mod 32768) is not a base: the next one is.
  EXPECT_EQ(device_base_for("", {}), 0x10000u);
  // The top base wraps round to 0, which is skipped.
  std::string top(1, char(0xFF));
  top += char(0x7F);  // 255 + 256 * 127 = 32767
  EXPECT_EQ(device_base_for(top.c_str(), {}), 32767u * 0x10000u);
  EXPECT_EQ(device_base_for(top.c_str(), {32767u * 0x10000u}), 0x10000u);
}

TEST_F(InputTest, CursorAxes) {
  devices_start();
  input_set_cursor(123, 45);
  AxisHandle* x = axis_open("cursor-x");
  AxisHandle* y = axis_open("cursor y");  // not a name
  AxisHandle* y2 = axis_open("cursor axis 1");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(y, nullptr);
  ASSERT_NE(y2, nullptr);
  EXPECT_EQ(axis_read(x), 123);
  EXPECT_EQ(axis_read(y2), 45);
  EXPECT_EQ(axis_open("cursor.axis[2]"), nullptr);
  // Handles outlive the devices safely.
  devices_shutdown();
  EXPECT_EQ(axis_read(x), 0);
  axis_close(x);
  axis_close(y2);
}

// ---------------------------------------------------------------- SDL events

TEST_F(InputTest, SdlScanCodeTable) {
  struct Case {
    SDL_Scancode sdl;
    int scan;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_X, 0x2D},          {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_RCTRL, 0x11D}, {SDL_SCANCODE_KP_ENTER, 0x11C},  {SDL_SCANCODE_UP, 0x148},
      {SDL_SCANCODE_KP_8, 0x48},   {SDL_SCANCODE_PAUSE, 0x45},      {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
      {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_DIVIDE, 0x135}, {SDL_SCANCODE_DELETE, 0x153},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_scan_from_sdl(c.sdl), c.scan) << c.sdl;
    EXPECT_EQ(key_sdl_from_scan(c.scan), c.sdl) << c.scan;
  }
  EXPECT_EQ(key_scan_from_sdl(SDL_SCANCODE_UNKNOWN), 0);
  // Every built-in name belongs to a key SDL can report.
  for (int s = 0; s < kKeyScanCount; ++s) {
    if (key_builtin_name(s)) {
      EXPECT_NE(key_sdl_from_scan(s), SDL_SCANCODE_UNKNOWN) << key_builtin_name(s);
    }
  }
}

TEST_F(InputTest, SdlEventsBecomeStampedEvents) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.scancode = SDL_SCANCODE_RETURN;
  EXPECT_TRUE(window_translate_event(ev));
  ev.type = SDL_KEYUP;
  g_fake_ms += 10;
  EXPECT_TRUE(window_translate_event(ev));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC");  // a, e-acute, euro (no one-byte code)
  EXPECT_TRUE(window_translate_event(text));
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONUP;
  mouse.button.button = SDL_BUTTON_RIGHT;
  mouse.button.x = 7;
  EXPECT_TRUE(window_translate_event(mouse));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(window_translate_event(quit));
  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  EXPECT_FALSE(window_translate_event(other));

  struct Want {
    int code;
    bool pressed;
    int64_t ms;
  } want[] = {{0x101C, true, 1000000}, {13, true, 1000000},   {0x101C, false, 1000010},
              {'a', true, 1000010},    {0xE9, true, 1000010}, {0x2002, false, 1000010},
              {0xDEAD, true, 1000010}};
  for (const Want& w : want) {
    int code;
    bool pressed;
    ClockTime t;
    ASSERT_TRUE(event_next(&code, &pressed, &t));
    EXPECT_EQ(code, w.code);
    EXPECT_EQ(pressed, w.pressed);
    EXPECT_EQ(t.sec * 1000 + t.usec / 1000, w.ms);
  }
  int code;
  bool pressed;
  EXPECT_FALSE(event_next_until(&code, &pressed, at_ms(2000000)));

  // The other control characters the menus use.
  for (auto [sc, ch] : {std::pair{SDL_SCANCODE_BACKSPACE, 8},
                        {SDL_SCANCODE_TAB, 9},
                        {SDL_SCANCODE_ESCAPE, 27},
                        {SDL_SCANCODE_DELETE, 127},
                        {SDL_SCANCODE_KP_ENTER, 13}}) {
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = sc;
    window_translate_event(ev);
    ClockTime t;
    ASSERT_TRUE(event_next(&code, &pressed, &t));
    ASSERT_TRUE(event_next(&code, &pressed, &t));
    EXPECT_EQ(code, ch);
  }
}

// ---------------------------------------------------------------- controllers

TEST_F(InputTest, VirtualJoystickAxisAndButton) {
  setenv("VEXO_OPTIONS", "[dinput:yes]", 1);
  log_reset_for_tests();
  log("VEXO_LOGFILE=%s", dir.file("lastlog.txt").c_str());
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 2;
  desc.nbuttons = 3;
  desc.nhats = 1;
  desc.name = "Test Pad 1.0";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();

  devices_start();
  InputDevice* d = device_find("TestPad10");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->axes, 2);
  EXPECT_EQ(d->buttons, 3 + 4);
  ASSERT_EQ(axis_names().size(), 2u);
  EXPECT_EQ(axis_names()[1], "TestPad10 axis 1");
  std::string text = logged();
  for (const char* line :
       {"DirectInput roll call...\n", "Test Pad 1.0 (Test Pad 1.0)\n", "2 axes, 7 keys\n",
        "axis 1 is absolute\n", "Adding axis \"TestPad10 axis 0\"\n", "End of DirectInput roll call\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  SDL_Joystick* js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(js, nullptr);
  AxisHandle* h = axis_open("TestPad10.axis[1]");
  ASSERT_NE(h, nullptr);
  SDL_JoystickSetVirtualAxis(js, 1, 16384);
  EXPECT_EQ(axis_read(h), 16384);
  SDL_JoystickSetVirtualAxis(js, 1, -32768);
  EXPECT_EQ(axis_read(h), -32767);
  // Bound through its text form, the axis reads as a pedal.
  BindingSpec b;
  ASSERT_TRUE(binding_text_parse("(0.0,0.5)TestPad10.axis[1]", &b));
  SDL_JoystickSetVirtualAxis(js, 1, 8192);
  AxisHandle* h2 = axis_open(b.name.c_str());
  EXPECT_FLOAT_EQ(binding_axis_value(axis_read(h2), b.lo, b.hi), 0.5f);
  axis_close(h2);
  axis_close(h);

  // A bound button queues events; the hat's directions follow the buttons.
  int code = 0;
  ASSERT_TRUE(key_bind(&code, "TestPad10 button 2"));
  int hat_up = 0;
  ASSERT_TRUE(key_bind(&hat_up, "TestPad10.key[3]"));
  SDL_JoystickSetVirtualButton(js, 2, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_UP);
  int got;
  bool pressed;
  ClockTime t;
  ASSERT_TRUE(event_next(&got, &pressed, &t));
  EXPECT_EQ(got, code);
  EXPECT_TRUE(pressed);
  ASSERT_TRUE(event_next(&got, &pressed, &t));
  EXPECT_EQ(got, hat_up);
  // Never stamped in the future.
  EXPECT_FALSE(clock_before(clock_now(), t));

  devices_shutdown();
  EXPECT_NE(logged().find("Killing TestPad10\n"), std::string::npos);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// ---------------------------------------------------------------- bindings

TEST_F(InputTest, BindingTexts) {
  struct Case {
    const char* text;
    BindingSpec::Kind kind;
    const char* name;
    float lo, hi;
  } cases[] = {
      {"(k)x", BindingSpec::kKey, "x", 0, 1},
      {"x", BindingSpec::kKey, "x", 0, 1},
      {"  (k)right ctrl", BindingSpec::kKey, "right ctrl", 0, 1},
      {"(0.062500,0.937500)Joystick1.axis[1]", BindingSpec::kAxis, "Joystick1.axis[1]", 0.0625f, 0.9375f},
      {"(0.9375,0.0625)Pad axis 0", BindingSpec::kAxis, "Pad axis 0", 0.9375f, 0.0625f},
      {"(k)", BindingSpec::kNone, "", 0, 1},
      {"", BindingSpec::kNone, "", 0, 1},
      {"(x)y", BindingSpec::kKey, "(x)y", 0, 1},
  };
  for (const Case& c : cases) {
    BindingSpec b;
    EXPECT_TRUE(binding_text_parse(c.text, &b)) << c.text;
    EXPECT_EQ(b.kind, c.kind) << c.text;
    EXPECT_EQ(b.name, c.name) << c.text;
    EXPECT_FLOAT_EQ(b.lo, c.lo) << c.text;
    EXPECT_FLOAT_EQ(b.hi, c.hi) << c.text;
    // Written and read back, a binding is the same.
    BindingSpec again;
    EXPECT_TRUE(binding_text_parse(binding_text_format(b).c_str(), &again));
    EXPECT_EQ(again.kind, b.kind);
    EXPECT_EQ(again.name, b.name);
    EXPECT_FLOAT_EQ(again.lo, b.lo);
  }
  EXPECT_EQ(binding_text_format({BindingSpec::kAxis, "J.axis[0]", 0.0625f, 0.9375f}),
            "(0.062500,0.937500)J.axis[0]");
  // Ranges that would divide by zero are refused.
  for (const char* bad :
       {"(0.5,0.5)Joystick1.axis[0]", "(nan,1)Joystick1.axis[0]", "(0,inf)Joystick1.axis[0]"}) {
    BindingSpec b;
    EXPECT_FALSE(binding_text_parse(bad, &b)) << bad;
    EXPECT_EQ(b.kind, BindingSpec::kNone);
  }
  EXPECT_NE(logged().find("refused"), std::string::npos);
  EXPECT_FLOAT_EQ(binding_axis_value(16384, 0.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(binding_axis_value(-32767, 0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(binding_axis_value(0, 0.9375f, 0.0625f), 1.0f);
  EXPECT_EQ(binding_axis_value(100, 0.5f, 0.5f), 0.0f);
}

TEST_F(InputTest, PotWatchingBindsAnAxisHeldStill) {
  InputDevice* d = add_device("Pedals", 0, 2);
  axis_name_add("Pedals axis 0");
  axis_name_add("Pedals axis 1");
  axis_name_add("Gone axis 0");
  for (int reverse = 0; reverse < 2; ++reverse) {
    g_pot_raw[0] = reverse ? 32767 : 0;
    g_pot_raw[1] = 100;
    PotWatch w;
    pot_watch_start(w, 10.0, true);
    EXPECT_EQ(d->open_axes, 2);
    PotWatchResult r;
    double t = 10.0;
    // Push the pedal over in steps, then hold it.
    for (int step = 1; step <= 4; ++step) {
      t += 0.1;
      g_pot_raw[0] = reverse ? 32767 - step * 8192 : step * 8192;
      if (g_pot_raw[0] < 0) g_pot_raw[0] = 0;
      ASSERT_FALSE(pot_watch_update(w, t, true, &r));
    }
    t += 0.25;  // exactly a quarter second still: not yet
    ASSERT_FALSE(pot_watch_update(w, t, true, &r));
    t += 0.01;
    ASSERT_TRUE(pot_watch_update(w, t, true, &r));
    EXPECT_EQ(r.binding.kind, BindingSpec::kAxis);
    EXPECT_EQ(r.binding.name, "Pedals axis 0");
    EXPECT_NEAR(r.binding.lo, reverse ? 0.9375f : 0.0625f, 1e-4);
    EXPECT_NEAR(r.binding.hi, reverse ? 0.0625f : 0.9375f, 1e-4);
    EXPECT_FALSE(w.active);
    EXPECT_EQ(d->open_axes, 1);  // the winner stays open for the binding
    axis_close(r.axis);
  }
  std::string text = logged();
  EXPECT_NE(text.find("\tGone axis 0 Failed\n"), std::string::npos);
  EXPECT_NE(text.find("\tPedals axis 1 Ok\n"), std::string::npos);
  EXPECT_NE(text.find("Done watching pots\n"), std::string::npos);
}

TEST_F(InputTest, PotWatchingTakesTheFirstKeyOrEsc) {
  InputDevice* d = add_device("Pedals", 0, 1);
  axis_name_add("Pedals axis 0");
  g_pot_raw[0] = 0;
  PotWatch w;
  PotWatchResult r;
  pot_watch_start(w, 5.0, false);
  pot_watch_key(w, "X", 0x102D, 5.5);
  pot_watch_key(w, "C", 0x102E, 5.6);  // ignored
  EXPECT_FALSE(pot_watch_update(w, 5.7, false, &r));
  ASSERT_TRUE(pot_watch_update(w, 5.76, false, &r));
  EXPECT_EQ(r.binding.kind, BindingSpec::kKey);
  EXPECT_EQ(r.binding.name, "X");
  EXPECT_EQ(r.key_code, 0x102D);
  EXPECT_EQ(r.axis, nullptr);
  EXPECT_EQ(d->open_axes, 0);

  pot_watch_start(w, 6.0, false);
  EXPECT_EQ(d->open_axes, 1);
  pot_watch_cancel(w, false);
  EXPECT_EQ(d->open_axes, 0);
  EXPECT_FALSE(pot_watch_update(w, 9.0, false, &r));
}

}  // namespace
}  // namespace rv
