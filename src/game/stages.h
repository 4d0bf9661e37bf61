#pragma once
// The game's stages as the main loop runs them: the facts it decides by, the
// events, the rider's controls, the race tic, drawing and presenting. The game
// program implements them over its subsystems (game/stages.cpp); the loop's
// tests link a recording implementation of their own instead.
#include "bike/rider_model.h"
#include "platform/input_event.h"
#include "sys/clock.h"

namespace rv {

struct LoopFacts;

LoopFacts game_loop_facts();

// The input layer's time-ordered events. next_until takes the oldest only when
// it is stamped at or before the deadline.
bool game_next_event(InputEvent* e);
bool game_next_event_until(InputEvent* e, ClockTime deadline);

// This tic's controls for the watched rider, who takes this machine's controls.
void game_rider_controls(int slot, const ControlValues& controls);
void game_race_tic();
// Once per tic iteration, right before the tic would run: the network
// client's poll.
void game_net_poll();

// The Tab key: the next view mode. A digit key: the track camera it names.
void game_view_next();
void game_select_camera(int digit);
// Once per tic while not riding in the chase and track camera views: the
// controls steer the camera.
void game_view_steer(const ControlValues& controls);

// The menus: a key press while a page is open (the drag event is
// kMenuDragCode), the pointer in window pixels (false when it cannot be read),
// and the pointer moving with the left button up.
void game_menu_key(int32_t code);
bool game_pointer(int* x, int* y);
void game_menu_hover();

// Capturing a new binding: whether a capture runs, the first key pressed
// during it, Esc ending it, and its update once per tic after the events.
bool game_capture_active();
void game_capture_key(int32_t code);
void game_capture_cancel();
void game_capture_update();

// The rewind (-1) and skip (+1) keys: the played demo seeks by seconds.
void game_demo_seek(int seconds);

// The screenshot key: the frame being drawn next is saved.
void game_screenshot();
// The reset key while the player rides slot: back onto the course, or a
// message saying why not.
void game_reset_to_track(int slot);

// The sound stage: mix the frame's sound with the volume factor.
void game_mix_sound(float volume);
// After each race tic while recording: one tic of the mix into the recording.
void game_record_audio_tic();

// The update stage, after the pass's tics: the ground's upkeep.
void game_ground_upkeep();

bool game_can_draw();
void game_draw_frame(bool paused_text, bool warmup_text);
// False when presenting failed: the loop ends.
bool game_present();

}  // namespace rv
