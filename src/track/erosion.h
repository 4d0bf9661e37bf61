#pragma once
// Terrain erosion: wheels that push against the ground dig it out and throw
// the dirt behind them, so ruts and berms grow during a race.
//
// Each wheel turns its contact into samples, merges them into erosion points
// and the points into packets (track/erosion_packet.h); packets go into the
// local queue offline (or to the server online, which sends them to every
// client); the queue is worked off a little at a time, moving dirt from each
// point to a spot displaced along the push, as much as the ground type's
// erosion values say.
//
// The wheel pass, the packet building, dig and deposit are plain functions
// over the Terrain and ground types they are given; the module keeps the
// queue and the race's erosion strength.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/vec.h"
#include "track/erosion_packet.h"
#include "track/terrain.h"
#include "track/tileinfo.h"

namespace rv {

constexpr int kErosionQueueSize = 131072;
constexpr int kErosionTimeoutTics = 64;  // a packet is sent when its last point is older
constexpr int kErosionDeferTics = 256;   // points under the local rider wait at most this long
constexpr int kErosionStrengthUnset = -1;
// The strength offline races erode with unless --erode says otherwise: 10 on
// the --erode scale (0..100), times 1024. Ruts show after a few laps of a full
// field and deepen over a race without bogging the riders down.
constexpr int kDefaultErosionStrength = 10 * 1024;

// One wheel's contact of the tic, as the erosion pass reads it.
struct ErosionWheel {
  bool contact = false;   // the tyre touches the ground this tic
  Vec3 point;             // contact point
  Vec3 velocity;          // wheel body's linear velocity
  Vec3 surface_velocity;  // velocity of the tyre's surface at the contact point
  Vec3 force;             // force of the ground on the wheel in the last step
};

// Called with every finished packet (offline: queue_erosion_packet; online:
// the network client's send).
using ErosionPacketSink = void (*)(const uint8_t* bytes, size_t length);

// Per wheel of a rider: the point being built from samples, and the packet
// being built from points. Zero-initialised with the bike.
struct ErosionAccumulator {
  // Point being built.
  double sum_x = 0, sum_z = 0, sum_a = 0, sum_b = 0;
  int samples = 0;
  float path = 0;  // distance covered by its samples
  float last_x = 0, last_z = 0;
  // Packet being built.
  ErosionPoint points[kErosionPacketPoints];
  int point_count = 0;
  float min_dx = 0, max_dx = 0, min_dz = 0, max_dz = 0;
  int last_point_tic = 0;
  // The last pass's read-outs for the tyre debug text: wheel speed, contact
  // slip speed, ground force and push (x and z).
  float speed = 0, slip = 0, fx = 0, fz = 0, pfx = 0, pfz = 0;
};

// Ground type under (x, z): the loaded type of the tile, or the defaults when
// the table does not hold it.
const GroundType& erosion_ground_type(const Terrain& t, const std::vector<GroundType>& types, float x,
                                      float z);

// One tic of one wheel: its contact becomes a sample merged into the point
// being built; finished points go into the packet, full or stale packets to
// send. tic is the race clock's tic.
void erode_wheel(const Terrain& t, const std::vector<GroundType>& types, const ErosionWheel& wheel,
                 ErosionAccumulator& acc, bool is_front, int tic, ErosionPacketSink send);
// On the loaded track.
void erode_wheel(const ErosionWheel& wheel, ErosionAccumulator& acc, bool is_front, int tic,
                 ErosionPacketSink send);

// ---- the queue (module state) ----

// Decodes a packet (from this machine, the server or a demo) and appends its
// points; a malformed packet adds nothing. When the queue is full the points
// that do not fit are dropped, and the first time in a run the console shows
// "Erode queue full!". Returns the number of points appended.
int queue_erosion_packet(const uint8_t* bytes, size_t length);
// For a field of world_size.
int queue_erosion_packet(const uint8_t* bytes, size_t length, float world_size);
int erosion_queue_count();
// Empties the queue and the deferral (race reset).
void reset_erosion_queue();

// Works off part of the queue: the more points wait, the more per call. With a
// position (the first local rider's), points within 10 ft of it wait until the
// rider has moved on, 256 tics at the longest. amount = strength / 1024. The
// caller lifts the terrain's edit lock for the call.
void apply_erosion(Terrain& t, const std::vector<GroundType>& types, const Vec3* position, float amount,
                   int tic);
// On the loaded track.
void apply_erosion(const Vec3* position, float amount, int tic);

// ---- applying one point ----

// Moves the dirt of one point: digs around (x, z) as deep as the ground
// type's values and the depth already dug allow, and puts the same volume
// back at the spot the push throws it to. u = amount / 2048.
void apply_erosion_point(Terrain& t, const std::vector<GroundType>& types, const ErosionPoint& p,
                         float amount);

// Adds amount times a smooth bump of radius r (feet) to the vertices around
// (x, z) and returns the total added. Only vertices of the field change and
// count; the changed rectangle is marked for the terrain drawing.
float erode_dig(Terrain& t, float x, float z, float radius, float amount);
// Spreads volume over the same bump shape around (x, z): the vertices of the
// field get all of it. False when the bump reaches no vertex of the field
// (nothing placed).
bool erode_deposit(Terrain& t, float x, float z, float radius, float volume);

// ---- strength ----

// -1 not set (an online race before the server's word), 0 off, above 0 on.
int erosion_strength();
void set_erosion_strength(int strength);
// The configured strength offline races start with (--erode, else the default).
void set_configured_erosion_strength(int strength);
int configured_erosion_strength();
// Race reset: the queue emptied; online the strength waits for the server,
// offline it is the configured one.
void erosion_race_reset(bool online);

// Forgets everything, the "queue full" notice included (start-up, tests).
void erosion_module_reset();

}  // namespace rv
