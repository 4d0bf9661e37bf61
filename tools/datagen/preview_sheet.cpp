#include "preview_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bike/bike_model.h"
#include "bike_models.h"
#include "files/stream.h"
#include "model_textures.h"
#include "models.h"
#include "preview.h"
#include "preview_pose.h"
#include "rider_models.h"
#include "scenery_models.h"
#include "textures.h"

namespace rv::datagen {
namespace {

std::unique_ptr<Model> parsed(const JmModel& m) {
  auto out = std::make_unique<Model>();
  std::vector<std::string> warnings;
  jm_parse(model_text(m), "preview", out.get(), &warnings);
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

Xform at(Vec3 p) {
  Xform x;
  x.t = p;
  return x;
}

// A stand-in for the number plate texture the game renders: two blocky digits.
Image number_picture(bool dark) {
  Image img(128, 128, 3);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool two = x > 18 && x < 58 && y > 24 && y < 104 &&
                       (y < 34 || y > 94 || std::abs(y - 64) < 5 || (x > 48 && y < 64) || (x < 28 && y > 64));
      const bool three =
          x > 70 && x < 110 && y > 24 && y < 104 && (x > 100 || y < 34 || y > 94 || std::abs(y - 64) < 5);
      uint8_t* p = img.at(x, y);
      const bool ink = two || three;
      p[0] = p[1] = p[2] = uint8_t(ink != dark ? 12 : 240);
    }
  return img;
}

// Everything needed to draw one rider on one bike, kept alive together.
struct Scene {
  std::vector<std::unique_ptr<Model>> models;
  std::vector<std::unique_ptr<Image>> images;
  std::vector<PreviewItem> items;

  const Image* keep(Image img) {
    images.push_back(std::make_unique<Image>(std::move(img)));
    return images.back().get();
  }
  Model* keep(const JmModel& m) {
    models.push_back(parsed(m));
    return models.back().get();
  }
  void add(const JmModel& m, Xform place, const Image* tex) { items.push_back({keep(m), place, tex}); }
};

// Adds a bike and its rider at offset (build pose moved by it).
void add_bike(Scene& s, const BikeModel& row, const std::string& set, int variant, Vec3 offset,
              bool lod = false, bool rider = true) {
  const Livery livery = bike_livery(set, row.engine_class, variant);
  const Image* tex = s.keep(bike_texture(livery));
  const Image* wheels = s.keep(wheel_texture(variant));
  const Image* number = s.keep(number_picture(livery.plate_bg[0] < 0.5));
  const BikeParts p = build_bike(row, bike_look(row));
  const WheelParts w = build_wheels(row);
  s.add(lod ? p.frame_lod : p.frame, at(row.frame_pos + offset), tex);
  s.add(lod ? p.fork_upper_lod : p.fork_upper, at(row.fork_upper_pos + offset), tex);
  s.add(lod ? p.fork_lower_lod : p.fork_lower, at(row.fork_lower_pos + offset), tex);
  s.add(lod ? p.swingarm_lod : p.swingarm, at(row.swingarm_pos + offset), tex);
  s.add(p.side_plates, at(row.frame_pos + offset), number);
  s.add(p.front_plate, at(row.fork_upper_pos + offset), number);
  s.add(lod ? w.front_lod : w.front, at(row.front_wheel_pos + offset), wheels);
  s.add(lod ? w.rear_lod : w.rear, at(row.rear_wheel_pos + offset), wheels);
  if (!rider) return;
  const RiderParts r = build_rider(row);
  const RiderPose pose = rider_build_pose(row);
  Xform shift = at(offset);
  for (const JmModel* jm : {lod ? &r.body_lod : &r.body, &r.back_plate}) {
    Model* m = s.keep(*jm);
    for (Mesh& mesh : m->meshes) mesh_skin(mesh, pose.bones, kRiderBones);
    s.items.push_back({m, shift, jm == &r.back_plate ? number : s.keep(rider_body_texture(variant))});
  }
  Xform head = pose.head;
  head.t = head.t + offset;
  s.add(lod ? r.head_lod : r.head, head, s.keep(rider_head_texture(variant)));
}

int triangles(const std::vector<PreviewItem>& items) {
  int n = 0;
  for (const PreviewItem& i : items)
    for (const Mesh& m : i.model->meshes) n += m.triangle_count;
  return n;
}

}  // namespace

int write_model_previews(const std::string& dir_in) {
  const std::string dir = dir_in.empty() || dir_in.back() == '/' ? dir_in : dir_in + "/";
  bool ok = true;
  const BikeModel& row = bike_models()[13];

  // One bike from the player's usual views.
  {
    Scene s;
    add_bike(s, row, "crf450v2017", 0, {});
    std::printf("bike and rider: %d triangles:", triangles(s.items));
    for (const PreviewItem& i : s.items) std::printf(" %d", triangles({i}));
    std::printf("\n");
    const Vec3 centre{0, 2.8f, 3.6f};
    const Vec3 eyes[6] = {{16, 3.5f, 3.6f}, {-16, 3.5f, 3.6f}, {8, 5, -7},
                          {-7, 6, 14},      {0, 3.5f, -11},    {0, 7.5f, 15}};
    const int tw = 480, th = 360;
    Image sheet(tw * 3, th * 2, 3);
    for (int i = 0; i < 6; ++i)
      preview_paste(sheet, preview_render(s.items, {eyes[i], centre, 35}, tw, th), (i % 3) * tw,
                    (i / 3) * th);
    ok = save(dir + "bike.png", sheet) && ok;
    Image close(1440, 720, 3);
    preview_paste(close, preview_render(s.items, {{11, 3.2f, 3.2f}, {0, 2.9f, 3.4f}, 38}, 720, 720), 0, 0);
    preview_paste(close, preview_render(s.items, {{5.5f, 4.5f, -3.5f}, {0, 3.0f, 3.2f}, 42}, 720, 720), 720,
                  0);
    ok = save(dir + "closeup.png", close) && ok;
  }

  // What the rider sees of himself and his bike.
  {
    Scene s;
    const Livery livery = bike_livery("crf450v2017", row.engine_class, 0);
    const Image* tex = s.keep(bike_texture(livery));
    const BikeParts p = build_bike(row, bike_look(row));
    s.add(p.frame, at(row.frame_pos), tex);
    s.add(p.fork_upper, at(row.fork_upper_pos), tex);
    s.add(p.fork_lower, at(row.fork_lower_pos), tex);
    s.add(build_wheels(row).front, at(row.front_wheel_pos), s.keep(wheel_texture(0)));
    s.add(p.front_plate, at(row.fork_upper_pos), s.keep(number_picture(false)));
    const RiderParts r = build_rider(row);
    const RiderPose pose = rider_build_pose(row);
    Model* fp = s.keep(r.body_fp);
    for (Mesh& mesh : fp->meshes) mesh_skin(mesh, pose.bones, kRiderBones);
    s.items.push_back({fp, Xform{}, s.keep(rider_body_texture(0))});
    const Vec3 eye = pose.head.t;
    ok = save(dir + "firstperson.png",
              preview_render(s.items, {eye, eye + Vec3{0, -0.6f, -1}, 90}, 640, 400)) &&
         ok;
  }

  // The makers and engines side by side, and the level of detail used far off.
  {
    struct Pick {
      const char* row;
      int variant;
    } picks[] = {{"cr125", 0},        {"kx250f(2018)", 0}, {"rmz450(2018)", 0}, {"yz250(2012)", 0},
                 {"450sxf(2018)", 0}, {"fc250(2018)", 0},  {"rs50kx", 0},       {"kx125", 1}};
    Image sheet(4 * 400, 2 * 300, 3);
    for (int i = 0; i < 8; ++i) {
      const BikeModel& r = bike_models()[bike_model_find(picks[i].row)];
      std::string set = r.frame_model + 1;
      set = set.substr(0, set.size() - std::strlen("_frame.jm"));
      if (picks[i].variant) set = r.name;
      Scene s;
      add_bike(s, r, set, picks[i].variant, {}, false, i % 2 == 0);
      preview_paste(sheet, preview_render(s.items, {{13, 4.5f, 1.5f}, {0, 2.4f, 3.6f}, 35}, 400, 300),
                    (i % 4) * 400, (i / 4) * 300);
    }
    ok = save(dir + "makers.png", sheet) && ok;
    Scene full, far;
    add_bike(full, row, "crf450v2017", 0, {});
    add_bike(far, row, "crf450v2017", 0, {}, true);
    std::printf("level of detail 5: %d triangles:", triangles(far.items));
    for (const PreviewItem& i : far.items) std::printf(" %d", triangles({i}));
    std::printf("\n");
    Image lod(800, 300, 3);
    preview_paste(lod, preview_render(full.items, {{-6, 6, 16}, {0, 2.6f, 3.6f}, 30}, 400, 300), 0, 0);
    preview_paste(lod, preview_render(far.items, {{-6, 6, 16}, {0, 2.6f, 3.6f}, 30}, 400, 300), 400, 0);
    ok = save(dir + "lod.png", lod) && ok;
  }

  // The rider alone in his rest pose, and his helmet.
  {
    Scene s;
    const RiderParts r = build_rider(row);
    s.add(r.body, at({0, 0, 0}), s.keep(rider_body_texture(0)));
    s.add(r.back_plate, at({0, 0, 0}), s.keep(number_picture(false)));
    s.add(r.head, at({0, 1.25f, -0.2f}), s.keep(rider_head_texture(0)));
    Scene h;
    for (int v = 0; v < 4; ++v) h.add(r.head, at({v * 1.3f - 2, 0, 0}), h.keep(rider_head_texture(v)));
    Image sheet(1200, 400, 3);
    preview_paste(sheet, preview_render(s.items, {{0, 0, -14}, {0, -1.3f, 0}, 36}, 400, 400), 0, 0);
    preview_paste(sheet, preview_render(s.items, {{9, 2, 10}, {0, -1.3f, 0}, 36}, 400, 400), 400, 0);
    preview_paste(sheet, preview_render(h.items, {{-2, 1.5f, -6}, {0, 0, 0}, 40}, 400, 400), 800, 0);
    ok = save(dir + "rider.png", sheet) && ok;
  }

  // The trackside objects: the gates lying and raised, bales, tent, banner,
  // a marshal, and the billboard pictures beside them.
  {
    Scene s;
    const Image* gate = s.keep(texture_startgate());
    for (int g = 0; g < 4; ++g) {
      Xform place = g < 2 ? Xform{} : rotate_x(-3 * kPi / 16);
      place.t = v3(g * 3.5 - 5, 0, 0);
      s.add(startgate_model(), place, gate);
    }
    s.add(haybale_model(), at({-6, 0, -6}), s.keep(haybale_texture()));
    s.add(haybale_model(), at({-1.8f, 0, -6.2f}), s.images.back().get());
    s.add(tent_model(), at({12, 0, -16}), s.keep(tent_texture()));
    s.add(banner_model(), at({3, 0, -9}), s.keep(banner_texture()));
    s.add(flagger_model(), at({9, 0, -4}), s.keep(flagger_texture()));
    Image sheet(1400, 500, 3);
    preview_paste(sheet, preview_render(s.items, {{0, 9, 22}, {0, 3, -8}, 60}, 900, 500), 0, 0);
    int x = 910;
    for (const Image& f : {tree_billboard(true), tree_billboard(false), spectators_billboard()}) {
      Image rgb(f.width, f.height, 3);
      for (int y = 0; y < f.height; ++y)
        for (int xx = 0; xx < f.width; ++xx) {
          const uint8_t* p = &f.pixels[(size_t(y) * size_t(f.width) + size_t(xx)) * 4];
          uint8_t* q = rgb.at(xx, y);
          for (int c = 0; c < 3; ++c) q[c] = p[3] ? p[c] : 200;
        }
      preview_paste(sheet, rgb, x, f.height > 128 ? 20 : 300);
      x += f.height > 128 ? f.width + 10 : 0;
    }
    ok = save(dir + "trackside.png", sheet) && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace rv::datagen
