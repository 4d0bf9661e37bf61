// The race's picture in the game: until the view modes hand over their camera,
// the scene frame is drawn from a chase camera behind the watched rider.
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "bike/rider.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "race/race.h"
#include "render/scene.h"
#include "track/terrain.h"
#include "track/track.h"

namespace rv {
namespace game {
namespace {

// The chase camera's heading, eased so that the view does not shake with the bike.
Vec3 g_heading{0, 0, -1};
bool g_heading_set = false;

}  // namespace

bool chase_camera(SceneCamera* cam) {
  const Rider* r = race_exists() ? slot_rider(app().watched_slot) : nullptr;
  if (!r || !r->bodies[kBodyFrame]) {
    g_heading_set = false;
    return false;
  }
  const dReal* p = dBodyGetPosition(r->bodies[kBodyFrame]);
  const dReal* m = dBodyGetRotation(r->bodies[kBodyFrame]);
  // The bike faces its body's -z; the camera follows that heading, level.
  Vec3 ahead{-float(m[2]), 0, -float(m[10])};
  if (length(ahead) > 1e-3f) {
    ahead = normalized(ahead);
    g_heading = g_heading_set ? normalized(g_heading * 0.9f + ahead * 0.1f) : ahead;
    g_heading_set = true;
  }
  const Vec3 bike{float(p[0]), float(p[1]), float(p[2])};
  Vec3 eye = bike - g_heading * 16.0f + Vec3{0, 7, 0};
  // Never inside the ground.
  const Terrain& t = terrain();
  if (t.loaded()) eye.y = std::max(eye.y, terrain_height_at(t, eye.x, eye.z) + 1.5f);
  *cam = scene_camera_looking(eye, normalized(bike + g_heading * 12.0f - eye), float(settings().fov.value));
  const dReal* v = dBodyGetLinearVel(r->bodies[kBodyFrame]);
  cam->velocity = {float(v[0]), float(v[1]), float(v[2])};
  return true;
}

void draw_scene(int width, int height) {
  SceneCamera cam;
  if (!chase_camera(&cam)) {
    // Nobody to follow: the middle of the track from above.
    const Terrain& t = terrain();
    if (!t.loaded()) return;
    const float mid = t.world_size / 2;
    cam = scene_camera_looking({mid, terrain_height_at(t, mid, mid) + 40, mid}, normalized(Vec3{1, -0.3f, 0}),
                               float(settings().fov.value));
  }
  scene_draw(cam, width, height, -1);
}

}  // namespace game
}  // namespace rv
