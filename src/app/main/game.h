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
// The audio output, the sound stage and the recording.
void install_sound();

}  // namespace rv::game
