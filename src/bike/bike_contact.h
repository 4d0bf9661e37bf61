#pragma once
// A whole bike's contacts: its tyres and sphere shapes against the ground, the
// crashed rider against its own bike, rider against rider, the roost each
// wheel throws, and the side-effect-free ground test used to place bikes.
// The per-contact work (tests, joints, forces) is bike/contact.h's; this layer
// knows the Rider.
#include <random>

#include "bike/contact.h"
#include "bike/rider.h"
#include "track/erosion.h"
#include "track/roost.h"
#include "track/tileinfo.h"

namespace rv {

// The tyre values of a ground type (the single conversion from the tile-info
// record to what the contact reads).
GroundFriction ground_friction_of(const GroundType& type);

// The program's ground: the loaded height field and the tyre values of the
// loaded track's ground types. bike_ground_refresh rebuilds the tyre values
// from ground_types(); the race reset calls it once after loading the track,
// before it creates the riders.
const Ground& bike_ground();
void bike_ground_refresh();
// Forgets the tyre values (start-up, tests).
void bike_ground_reset();

// Where the rider's one-step joints go.
ContactSpace bike_contact_space(const Rider& r);

// Grip scale of the rider's tyres: 1, or in arcade mode less the more the frame leans.
double bike_friction_scale(const Rider& r);

// The whole bike against the ground: front tyre, rear tyre, then the shapes of
// frame, upper fork, lower fork, swingarm and rider. Sets rider_down when the
// upper fork, lower fork, swingarm or rider shape touches, and crashes the
// rider when its shape touches while the rider body is upside down and moving
// faster than 5 ft/s. True if anything touches. An absent rider (presence at
// most 0.25) touches nothing and its wheel contacts are cleared.
bool bike_terrain_collide(Rider& r, const Ground& ground);
bool bike_terrain_collide(Rider& r);

// The same test with its effects beyond the rider held back, so that riders
// can be tested on several threads at once: the joints go to the queue and a
// crash is only noted. bike_ground_contacts_apply then makes them, on the main
// thread, exactly as the plain test would have.
struct GroundContacts {
  ContactQueue joints;
  bool crash = false;
  // The scenery's test of the same rider held back the same way
  // (bike_scenery_collide with held): its joints, and the statues touched.
  ContactQueue scenery;
  std::vector<int> statues_hit;
};
bool bike_terrain_collide(Rider& r, const Ground& ground, GroundContacts* held);
// Makes the ground's joints, the crash, then the scenery's joints and the
// statues' last hits: what the plain ground test and then the plain scenery
// test would have done.
void bike_ground_contacts_apply(Rider& r, GroundContacts& held);

// Whether any tyre or shape of the bike is in the ground: no joints, no
// forces, no change to the Rider. Placement uses it.
bool bike_touches_ground(const Rider& r, const Ground& ground);
// bike_place_on_ground with that test.
int bike_place_on_ground(Rider& r, const Ground& ground);

// While crashed: the rider's shape against the frame's and the upper fork's
// shapes, as joints. bike_step runs it while a crashed rider tumbles.
void bike_crash_collide(Rider& r);

// The rider's side of a rider-rider collision (parts, wheels, timers).
RiderCollider rider_collider(Rider& r);

// Rider a against rider b at the current tic (bike_clock). Without the report
// flag both must be in the world (presence above 0.25). With it, a is the
// watched local rider and b a rider driven from outside: a's rear wheel,
// frame, swingarm and rider only report touching b's upper fork, lower fork,
// swingarm and rider, and a touch makes b a physical object for a while
// (presence 0 -> 1, (0, 0.25] -> 0.25, forces cleared first). Returns the
// parts that touched on each side.
RiderTouch riders_collide(Rider& a, Rider& b, bool report_flag);
// riders_collide without the report flag in two halves, for many pairs shared
// among threads: riders_find looks (any thread, once both riders' parts met
// the ground this tic; nothing found when the pair takes no part),
// riders_resolve makes the joints and pushes and sets the timers (one thread,
// in the order the pairs would have been collided).
void riders_find(Rider& a, Rider& b, RiderPairTest* out);
RiderTouch riders_resolve(Rider& a, Rider& b, const RiderPairTest& test);

// The rider against the solid statues of the loaded track near its frame (the
// scenery grid), each part of the bike against the statue's shape: contacts
// are joints to the static world. gates_only: only the starting-gate statues,
// and touches are only reported (a rider driven from outside must not be
// pushed). Every statue touched records the tic (bike_clock) as its last hit.
// True when any statue was touched.
bool bike_scenery_collide(Rider& r, bool gates_only);
// The same (not gates_only) with the joints queued and the touched statues
// noted in held, for riders tested on several threads at once. The statues'
// shapes must be fresh first (bike_scenery_refresh): the tests only read them.
bool bike_scenery_collide(Rider& r, GroundContacts* held);
void bike_scenery_refresh();

// For a rider whose motion comes from outside (simulated = 0), once per tic:
// both wheel contacts from the probe, with the wheel's point velocity as slip.
// Simulated riders keep the records of this tic's collisions. True when the
// records were refreshed now.
bool bike_refresh_remote_contacts(Rider& r, const Ground& ground, int tic);

// A wheel's contact of the tic as erosion reads it: the contact point, the
// wheel's velocities and the force of the ground in the last world step.
ErosionWheel bike_erosion_wheel(const WheelContact& c);

// The rider's wheels (front, then rear) turn their contacts of this tic into
// erosion points on the loaded track; finished packets go to send.
void bike_erode(Rider& r, int tic, ErosionPacketSink send);

// A wheel's contact as the roost sees it.
RoostWheel bike_roost_wheel(const WheelContact& c);

// The rider's roost for this tic: one draw for the particle budget of the
// roost frequency, then the front and the rear wheel (in that order) on the
// loaded track. Returns the particles spawned.
int bike_emit_roost(Rider& r, std::mt19937& rng, int roost_frequency, const Ground& ground);
// With the program's roost frequency and ground.
int bike_emit_roost(Rider& r, std::mt19937& rng);

// The same for a rider simulated here, in two halves: what its wheels are
// doing, read before the world moves on, and the throwing, which touches only
// the roost and rng (so it may go on beside the world step). throw_roost makes
// the draws and spawns exactly as bike_emit_roost would have at the reading.
struct BikeRoost {
  bool bike = false;
  RoostWheel front, rear;
};
BikeRoost bike_roost_of(const Rider& r);
int throw_roost(const BikeRoost& b, std::mt19937& rng, int roost_frequency, int tic);

}  // namespace rv
