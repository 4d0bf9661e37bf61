// The riders in the game's frame until the scene frame exists: a chase camera
// behind the watched rider, a plain sun, and every rider in the world drawn by
// bike_draw.
#include <ode/ode.h>

#include <cmath>

#include "bike/rider.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "race/race.h"
#include "render/bike_draw.h"
#include "render/gl_funcs.h"
#include "render/model_draw.h"
#include "render/shaders.h"

namespace rv {
namespace game {
namespace {

// The chase camera's heading, eased so that the view does not shake with the bike.
Vec3 g_heading{0, 0, -1};
bool g_heading_set = false;

}  // namespace

bool chase_camera(RiderCamera* cam) {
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
  cam->position = bike - g_heading * 16.0f + Vec3{0, 7, 0};
  cam->forward = normalized(bike + g_heading * 12.0f - cam->position);
  return true;
}

void draw_riders(const RiderCamera& cam, int width, int height, int first_person_slot) {
  if (width <= 0 || height <= 0 || !render_gl_ready()) return;
  const RenderGl& f = rgl();
  double half_w = 0.577, half_h = 0.433;
  projection_half_extents(width, height, settings().fov.value, &half_w, &half_h);
  constexpr double kNear = 0.5, kFar = 5000;
  f.Viewport(0, 0, width, height);
  f.MatrixMode(GL_PROJECTION);
  f.LoadIdentity();
  f.Frustum(-half_w * kNear, half_w * kNear, -half_h * kNear, half_h * kNear, kNear, kFar);
  // The view: rows are the camera's right, up and backward axes.
  const Vec3 back = normalized(cam.forward * -1.0f);
  Vec3 right = cross(Vec3{0, 1, 0}, back);
  right = length(right) > 1e-6f ? normalized(right) : Vec3{1, 0, 0};
  const Vec3 up = cross(back, right);
  const Vec3& e = cam.position;
  const float view[16] = {right.x, up.x, back.x, 0, right.y,        up.y,        back.y,        0,
                          right.z, up.z, back.z, 0, -dot(right, e), -dot(up, e), -dot(back, e), 1};
  f.MatrixMode(GL_MODELVIEW);
  f.LoadMatrixf(view);
  const float envmat[9] = {right.x, right.y, right.z, up.x, up.y, up.z, back.x, back.y, back.z};
  shader_set_envmat(envmat);
  model_set_eye(cam.position);

  // A plain sun high in the south-west until the track's lighting is drawn with.
  const float sun[4] = {0.35f, 0.85f, 0.4f, 0}, ambient[4] = {0.45f, 0.45f, 0.45f, 1};
  const float diffuse[4] = {0.75f, 0.73f, 0.68f, 1}, specular[4] = {0.6f, 0.6f, 0.6f, 1};
  const float global[4] = {0.15f, 0.15f, 0.15f, 1};
  f.Lightfv(GL_LIGHT0, GL_POSITION, sun);
  f.Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  f.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  f.Lightfv(GL_LIGHT0, GL_SPECULAR, specular);
  f.LightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
  f.Fogf(GL_FOG_DENSITY, 0.0f);
  f.Enable(GL_DEPTH_TEST);
  f.DepthFunc(GL_LEQUAL);
  f.Enable(GL_CULL_FACE);
  f.CullFace(GL_BACK);

  const bool hide = settings().hide_rider.selected == 1;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Rider* r = slot_rider(slot);
    if (!r || r->presence <= 0) continue;
    const int mode = slot != first_person_slot ? kDrawNormal
                     : hide                    ? kDrawFirstPersonHidden
                                               : kDrawFirstPerson;
    bike_draw(*r, mode);
  }

  f.Disable(GL_CULL_FACE);
  f.Disable(GL_DEPTH_TEST);
  f.LoadIdentity();
}

void draw_riders_preview(int width, int height) {
  RiderCamera cam;
  if (chase_camera(&cam)) draw_riders(cam, width, height, -1);
}

}  // namespace game
}  // namespace rv
