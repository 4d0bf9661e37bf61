#include "pictures.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "font.h"
#include "glyph_sheet.h"
#include "hud_pictures.h"
#include "image_out.h"
#include "scenery_pictures.h"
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
  j.push_back({"textures/sand.png", png_of(texture_sand)});
  j.push_back({"roost.png", png_of(texture_roost)});
  j.push_back({"colors/white.png", png_of(texture_white)});
  j.push_back({"startgate.ppm", ppm_of(texture_startgate)});
  const char* faces[] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
  for (int f = 0; f < 5; ++f) j.push_back({faces[f], ppm_of([f] { return sky_face(f); })});
  j.push_back({"sky-env.ppm", ppm_of([] { return sky_environment(); })});
  // The other tracks' skies, in their own light.
  for (const CoursePlan& plan : course_plans()) {
    if (plan.look.sky == "sky") continue;
    const TrackLook look = plan.look;
    const std::string prefix = "sky/" + look.sky + "-";
    for (int f = 0; f < 5; ++f)
      j.push_back({prefix + "neswu"[f] + ".ppm", ppm_of([look, f] { return sky_face(look, f); })});
    j.push_back({prefix + "env.ppm", ppm_of([look] { return sky_environment(look); })});
  }
  // The track dressing's markings, flare, boards and flags.
  for (auto& [name, paint] : scenery_pictures()) j.push_back({name, png_of(paint)});
  // The bike, wheel, rider and helmet pictures are painted for their models'
  // layouts where the models are made (models.cpp).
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
