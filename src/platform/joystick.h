#pragma once
// Game controllers through SDL's joystick API, as input devices.
//
// Each controller found at start-up becomes a device named after SDL's name for
// it with spaces and dots removed ("#2", "#3"... for duplicates). Its axes are
// absolute (-32767..32767) and listed in the axis-name list; hats count as four
// buttons each (up, right, down, left) after the plain buttons. Button changes
// arrive as SDL events with SDL's millisecond stamps, which the device's
// adjustment brings onto the program clock.
union SDL_Event;

namespace rv {

// The start-up roll call: initialises SDL's joystick system and adds a device per
// controller, with its log lines. Called by devices_start.
void joysticks_roll_call();
// Feeds one SDL joystick button or hat event to its device (ignored unless the
// device is enabled). The window's message pump and the device poll call it.
void joystick_sdl_event(const SDL_Event& ev);
// Forgets the roll call and releases SDL's joystick system.
void joysticks_reset();

}  // namespace rv
