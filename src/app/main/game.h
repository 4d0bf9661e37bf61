#pragma once
// The game program's wiring: the start-up steps, loop stages and shutdown steps
// of the subsystems that sit above the app layer.
namespace rv::game {

// Window, GL context, input events and the loading screen.
void install_window();
// Track list and the start track.
void install_tracks();
// Physics world, the first race and the race tic.
void install_race();
// GL capabilities and programs, texture lists, screenshots and video frames.
void install_render();
// Called by the frame drawing: after the scene and HUD (video frames), and
// when the whole frame is drawn, before it is presented (screenshots).
void render_scene_drawn(int width, int height);
void render_frame_drawn(int width, int height);

}  // namespace rv::game
