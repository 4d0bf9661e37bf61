#include "preview_sheet.h"

#include <cstdio>
#include <map>

#include "files/stream.h"
#include "bike/bike_model.h"
#include "bike_models.h"
#include "model_textures.h"
#include "preview.h"
#include "preview_pose.h"
#include "rider_models.h"

namespace rv::datagen {
namespace {

Model parsed(const JmModel& m) {
  Model out;
  std::vector<std::string> warnings;
  jm_parse(model_text(m), "preview", &out, &warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "preview: %s\n", w.c_str());
  return out;
}

bool save(const std::string& path, const Image& img) {
  std::string bytes;
  if (!png_encode(img, &bytes)) return false;
  make_parent_folders(path.c_str());
  Stream* s = stream_open_replace_path(path.c_str());
  if (!s) return false;
  stream_write(s, bytes.data(), bytes.size());
  return stream_close(s);
}

}  // namespace

int write_model_previews(const std::string& dir_in) {
  const std::string dir = dir_in.empty() || dir_in.back() == '/' ? dir_in : dir_in + "/";
  const BikeModel& row = bike_models()[13];
  BikeParts parts = build_bike(row, bike_look(row));
  WheelParts wheels = build_wheels(row);
  Model frame = parsed(parts.frame), upper = parsed(parts.fork_upper), lower = parsed(parts.fork_lower),
        arm = parsed(parts.swingarm), side = parsed(parts.side_plates), front = parsed(parts.front_plate),
        fw = parsed(wheels.front), rw = parsed(wheels.rear);
  const Image tex = bike_texture(bike_livery("crf450v2017", row.engine_class, 0));
  const Image wtex = wheel_texture(0);
  auto at = [](Vec3 p) {
    Xform x;
    x.t = p;
    return x;
  };
  RiderParts rider = build_rider(row);
  Model body = parsed(rider.body), head = parsed(rider.head), plate = parsed(rider.back_plate);
  const RiderPose pose = rider_build_pose(row);
  for (Model* m : {&body, &plate})
    for (Mesh& mesh : m->meshes) mesh_skin(mesh, pose.bones, 9);
  const Image rtex = rider_body_texture(0), htex = rider_head_texture(0);
  Image number(128, 128, 3);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      uint8_t* p = number.at(x, y);
      const bool ink =
          (x > 20 && x < 58 && y > 24 && y < 104 && (x < 30 || y < 34 || y > 94 || std::abs(y - 64) < 5)) ||
          (x > 70 && x < 108 && y > 24 && y < 104 && (x > 98 || y < 34 || y > 94 || std::abs(y - 64) < 5));
      p[0] = p[1] = p[2] = ink ? 10 : 245;
    }
  std::vector<PreviewItem> bike = {{&frame, at(row.frame_pos), &tex},
                                   {&upper, at(row.fork_upper_pos), &tex},
                                   {&lower, at(row.fork_lower_pos), &tex},
                                   {&arm, at(row.swingarm_pos), &tex},
                                   {&side, at(row.frame_pos), &number},
                                   {&front, at(row.fork_upper_pos), &number},
                                   {&body, Xform{}, &rtex},
                                   {&plate, Xform{}, &number},
                                   {&head, pose.head, &htex},
                                   {&fw, at(row.front_wheel_pos), &wtex},
                                   {&rw, at(row.rear_wheel_pos), &wtex}};
  const Vec3 centre{0, 2.8f, 3.6f};
  struct View {
    Vec3 eye;
  } views[] = {{{16, 3.5f, 3.6f}}, {{-16, 3.5f, 3.6f}}, {{8, 5, -7}},
               {{-7, 6, 14}},      {{0, 3.5f, -11}},    {{0, 10, 15}}};
  const int tw = 480, th = 360;
  Image sheet(tw * 3, th * 2, 3);
  for (int i = 0; i < 6; ++i) {
    Image tile = preview_render(bike, {views[i].eye, centre, 35}, tw, th);
    preview_paste(sheet, tile, (i % 3) * tw, (i / 3) * th);
  }
  int tris = 0;
  for (const Model* m : {&frame, &upper, &lower, &arm, &side, &front, &fw, &rw}) {
    int n = 0;
    for (const Mesh& mesh : m->meshes) n += mesh.triangle_count;
    std::printf("  %d", n);
    tris += n;
  }
  std::printf("bike triangles: %d\n", tris);
  Image close(1440, 720, 3);
  preview_paste(close, preview_render(bike, {{11, 3.2f, 3.2f}, {0, 2.9f, 3.4f}, 38}, 720, 720), 0, 0);
  preview_paste(close, preview_render(bike, {{5.5f, 4.5f, -3.5f}, {0, 3.0f, 3.2f}, 42}, 720, 720), 720, 0);
  return save(dir + "bike.png", sheet) && save(dir + "closeup.png", close) ? 0 : 1;
}

}  // namespace rv::datagen
