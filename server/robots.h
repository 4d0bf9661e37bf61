#pragma once
// The server's own race for its robots, on the game's race code: the loaded
// track, the physics world, the players as riders driven from the states they
// send, the robots on their auto pilot. Headless.
#include "server/simulation.h"

namespace rv {

// The one simulation of the program (the race module is one per process).
// Needs the track loaded (load_track) before the first reset.
ServerSimulation* server_robots();

}  // namespace rv
