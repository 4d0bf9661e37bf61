#include "pictures.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "font.h"
#include "gear_textures.h"
#include "glyph_sheet.h"
#include "hud_pictures.h"
#include "image_out.h"
#include "race/identities.h"
#include "sky.h"
#include "textures.h"
#include "title.h"

namespace rv::datagen {
namespace {

// One picture to make: fills bytes, or returns false with a reason.
struct Job {
  std::string name;
  std::function<bool(std::string* bytes, std::string* error)> make;
};

std::function<bool(std::string*, std::string*)> png_of(std::function<Image()> paint, std::string info = {}) {
  return [paint = std::move(paint), info = std::move(info)](std::string* bytes, std::string* error) {
    if (png_encode(paint(), bytes, info)) return true;
    *error = "PNG encoding failed";
    return false;
  };
}

std::function<bool(std::string*, std::string*)> ppm_of(std::function<Image()> paint) {
  return [paint = std::move(paint)](std::string* bytes, std::string*) {
    *bytes = pnm_encode(paint());
    return true;
  };
}

bool open_font(const char* file, Font* font, std::string* error) {
  const std::string path = dejavu_font_path(file);
  if (path.empty()) {
    *error = std::string(file) + " not found (install fonts-dejavu-core, or set RV_FONT_DIR)";
    return false;
  }
  return font->open(path, error);
}

// A picture painted with the bold face.
std::function<bool(std::string*, std::string*)> png_with_font(std::function<Image(const Font&)> paint,
                                                              std::string info = {}) {
  return [paint = std::move(paint), info = std::move(info)](std::string* bytes, std::string* error) {
    Font bold;
    if (!open_font("DejaVuSans-Bold.ttf", &bold, error)) return false;
    if (png_encode(paint(bold), bytes, info)) return true;
    *error = "PNG encoding failed";
    return false;
  };
}

std::function<bool(std::string*, std::string*)> glyphs_of(GlyphSheetSpec spec) {
  return [spec](std::string* bytes, std::string* error) {
    Font font;
    Image img;
    if (!open_font("DejaVuSans-Bold.ttf", &font, error) || !glyph_sheet(font, spec, &img, error))
      return false;
    if (png_encode(img, bytes)) return true;
    *error = "PNG encoding failed";
    return false;
  };
}

// A link file: the game loads the target in its place.
std::function<bool(std::string*, std::string*)> link_to(std::string target) {
  return [target = std::move(target)](std::string* bytes, std::string*) {
    *bytes = "LINK\n" + target + "\n";
    return true;
  };
}

// "@kx125-alt1.png" -> ("kx125", 1); variant 0 when the name has no "-altN".
std::pair<std::string, int> alt_of(const std::string& name) {
  std::string stem = name.substr(1, name.size() - 5);  // no "@", no ".png"
  size_t dash = stem.rfind("-alt");
  if (dash == std::string::npos) return {stem, 0};
  return {stem.substr(0, dash), std::atoi(stem.c_str() + dash + 4)};
}

// Bike, wheel and rider looks: every set's default texture with its plate
// colours, the robots' alternative looks, and normal and specular maps (shared
// through link files: every set uses the same layout).
void gear_jobs(std::vector<Job>* j) {
  j->push_back({"maps/bike_norm.png", png_of(bike_normal_map)});
  j->push_back({"maps/bike_spec.png", png_of(bike_specular_map)});
  auto bike = [j](const std::string& stem, const std::string& set, int variant) {
    j->push_back(
        {stem + ".png", png_with_font([set, variant](const Font& f) { return bike_texture(set, variant, f); },
                                      bike_texture_info(set, variant))});
    j->push_back({stem + "_norm.png", link_to("@maps/bike_norm.png")});
    j->push_back({stem + "_spec.png", link_to("@maps/bike_spec.png")});
  };
  for (const std::string& set : bike_texture_sets()) bike(set, set, 0);

  j->push_back({"wheels.png", png_of([] { return wheels_texture(0); })});
  j->push_back({"wheels_norm.png", png_of(wheels_normal_map)});
  j->push_back({"wheels_spec.png", png_of(wheels_specular_map)});
  j->push_back({"rider_body.png", png_with_font([](const Font& f) { return rider_body_texture(0, f); })});
  j->push_back({"rider_head.png", png_of([] { return rider_head_texture(0); })});

  std::set<std::string> alts;
  for (int i = 0; i < kIdentityCount; ++i) {
    const RobotIdentity& id = robot_identity(i);
    for (const std::string* t : {&id.body_texture, &id.head_texture, &id.bike_texture, &id.wheels_texture})
      if (t->size() > 5 && (*t)[0] == '@') alts.insert(*t);
  }
  for (const std::string& name : alts) {
    auto [stem, variant] = alt_of(name);
    const std::string file = name.substr(1, name.size() - 5);
    if (stem == "rider_body") {
      j->push_back({file + ".png",
                    png_with_font([variant](const Font& f) { return rider_body_texture(variant, f); })});
    } else if (stem == "rider_head") {
      j->push_back({file + ".png", png_of([variant] { return rider_head_texture(variant); })});
    } else if (stem == "wheels") {
      j->push_back({file + ".png", png_of([variant] { return wheels_texture(variant); })});
      j->push_back({file + "_norm.png", link_to("@wheels_norm.png")});
      j->push_back({file + "_spec.png", link_to("@wheels_spec.png")});
    } else {
      bike(file, stem, variant);
    }
  }
}

std::vector<Job> jobs() {
  std::vector<Job> j;
  j.push_back({"font.png", glyphs_of(text_font_spec())});
  j.push_back({"numbers.png", glyphs_of(numbers_spec())});
  j.push_back({"numbers-condensed.png", glyphs_of(numbers_condensed_spec())});
  j.push_back({"tach.png", png_with_font(hud_tachometer)});
  j.push_back({"shifter.png", png_with_font(hud_shifter)});
  j.push_back({"pitboard.png", png_with_font(hud_pitboard)});
  j.push_back({"title.png", png_with_font(title_picture)});
  j.push_back({"textures/dirt.png", png_of(texture_dirt)});
  j.push_back({"textures/hardpack.png", png_of(texture_hardpack)});
  j.push_back({"textures/grass.png", png_of(texture_grass)});
  j.push_back({"roost.png", png_of(texture_roost)});
  j.push_back({"colors/white.png", png_of(texture_white)});
  j.push_back({"startgate.ppm", ppm_of(texture_startgate)});
  const char* faces[] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
  for (int f = 0; f < 5; ++f) j.push_back({faces[f], ppm_of([f] { return sky_face(f); })});
  j.push_back({"sky-env.ppm", ppm_of(sky_environment)});
  gear_jobs(&j);
  return j;
}

}  // namespace

bool default_pictures(std::vector<Picture>* out, std::string* error) {
  std::vector<Job> todo = jobs();
  std::vector<Picture> done(todo.size());
  std::vector<std::string> errors(todo.size());
  std::vector<char> ok(todo.size(), 0);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next++) < todo.size();) {
      done[i].name = todo[i].name;
      ok[i] = todo[i].make(&done[i].bytes, &errors[i]);
    }
  };
  std::thread helper(worker);
  worker();
  helper.join();
  for (size_t i = 0; i < todo.size(); ++i)
    if (!ok[i]) {
      *error = todo[i].name + ": " + errors[i];
      return false;
    }
  *out = std::move(done);
  return true;
}

}  // namespace rv::datagen
