/*
 * Builds one review sheet from the generated pictures. Each picture is decoded, and any that fail
 * to decode are left out. Repeated ground textures and a folded-out sky box are added as extra
 * items. All items are laid out on shelves of 256-pixel cells across a 2048-pixel sheet, then
 * painted with a chequerboard, the scaled picture and a caption. Layout has to run before the
 * canvas is made, because the sheet height comes from the last shelf.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "font.h"
#include "image_in.h"
#include "textures.h"

namespace rv::datagen {
namespace {

// Sheet width, cell size, spacing between cells, and the room kept under each shelf for captions,
// all in pixels.
constexpr int kSheetWidth = 2048;
constexpr int kCell = 256;
constexpr int kGap = 12;
constexpr int kCaption = 22;

struct Item {
  std::string caption;
  Image rgba;  // 4 channels
  int tw = 0, th = 0;
  int x = 0, y = 0;
};

// Area-averaging scale (or nearest neighbour when enlarging) into tw x th.
void paint_scaled(Canvas& c, const Image& src, int ox, int oy, int tw, int th) {
  // These are source pixels per target pixel. For example, a 512-wide picture drawn 256 wide gives
  // sx = 2, so each target pixel averages a 2x2 block.
  const double sx = double(src.width) / tw, sy = double(src.height) / th;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      // The max with x0 + 1 keeps at least one source pixel when enlarging (sx < 1). That makes
      // enlargement nearest neighbour.
      int x0 = int(x * sx), x1 = std::max(x0 + 1, int((x + 1) * sx));
      int y0 = int(y * sy), y1 = std::max(y0 + 1, int((y + 1) * sy));
      double acc[4] = {0, 0, 0, 0};
      int n = 0;
      for (int yy = y0; yy < std::min(y1, src.height); ++yy)
        for (int xx = x0; xx < std::min(x1, src.width); ++xx, ++n) {
          const uint8_t* p = src.at(xx, yy);
          double a = p[3] / 255.0;
          // Colour is weighted by alpha and later divided by the alpha sum, so transparent pixels
          // do not tint the average. Alpha itself is the plain mean over the n pixels.
          for (int k = 0; k < 3; ++k) acc[k] += p[k] / 255.0 * a;
          acc[3] += a;
        }
      // A block that is fully transparent is skipped, so the chequerboard stays visible there.
      if (!n || acc[3] <= 0) continue;
      Rgba col{float(acc[0] / acc[3]), float(acc[1] / acc[3]), float(acc[2] / acc[3]), float(acc[3] / n)};
      c.over(ox + x, oy + y, col, 1);
    }
}

Image repeated_ground(const Image& g) {
  // 2 x 2 tiles of the part the terrain uses.
  Image out(2 * kGroundPeriod, 2 * kGroundPeriod, 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // Source reads wrap every kGroundPeriod pixels, starting kGroundInset pixels in.
      const uint8_t* p = g.at(kGroundInset + x % kGroundPeriod, kGroundInset + y % kGroundPeriod);
      std::copy(p, p + 4, out.at(x, y));
    }
  return out;
}

// The five sky faces folded out as a cross around the top face.
Image sky_cross(const std::vector<Item>& items) {
  const Image* face[5] = {};
  const char* names[5] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
  for (const Item& it : items)
    for (int k = 0; k < 5; ++k)
      if (it.caption == names[k]) face[k] = &it.rgba;
  for (const Image* f : face)
    if (!f || f->width != face[0]->width || f->height != face[0]->height) return {};
  const int s = face[0]->width;
  Image out(4 * s, 2 * s, 4);
  // Row 1 left to right: west, north, east, south (turning right); the top face
  // above north.
  const int order[4] = {3, 0, 1, 2};
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x)
        std::copy(face[order[k]]->at(x, y), face[order[k]]->at(x, y) + 4, out.at(k * s + x, s + y));
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) std::copy(face[4]->at(x, y), face[4]->at(x, y) + 4, out.at(s + x, y));
  return out;
}

}  // namespace

bool contact_sheet(const std::vector<Picture>& pictures, Image* out, std::string* error) {
  std::vector<Item> items;
  int links = 0;
  for (const Picture& p : pictures) {
    DecodedImage d;
    std::string why;
    if (p.bytes.rfind("LINK", 0) == 0) ++links;  // shown once, as its target
    // Undecodable pictures are dropped without notice.
    if (!image_decode(p.bytes, &d, &why)) continue;
    items.push_back({p.name, std::move(d.rgba)});
  }
  const size_t shown = items.size();
  std::vector<Item> extra;
  for (const Item& it : items)
    if (it.caption.rfind("textures/", 0) == 0 && it.rgba.width == kGroundSize &&
        it.rgba.height == kGroundSize)
      extra.push_back({it.caption + " repeated", repeated_ground(it.rgba)});
  if (Image cross = sky_cross(items); cross.width) extra.push_back({"sky box folded out", std::move(cross)});
  items.insert(items.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));

  // Shelf layout: wide pictures get two cells.
  int x = kGap, y = 64, shelf = 0;
  for (Item& it : items) {
    const double aspect = double(it.rgba.width) / it.rgba.height;
    // Pictures at least 1.9 times as wide as tall get a double cell. For example, 1024x512 gets
    // box_w 512 and k = 0.5, so it is drawn at 512x256.
    const int box_w = aspect >= 1.9 ? 2 * kCell : kCell;
    double k = std::min(double(box_w) / it.rgba.width, double(kCell) / it.rgba.height);
    if (it.rgba.width * k > box_w) k = double(box_w) / it.rgba.width;
    it.tw = std::max(1, int(std::lround(it.rgba.width * k)));
    it.th = std::max(1, int(std::lround(it.rgba.height * k)));
    // The item moves to a new shelf when it would overrun the right margin. Each shelf is always
    // kCell plus the caption height tall.
    if (x + box_w + kGap > kSheetWidth) x = kGap, y += shelf + kCaption + kGap, shelf = 0;
    it.x = x + (box_w - it.tw) / 2;
    it.y = y;
    x += box_w + kGap;
    shelf = std::max(shelf, kCell);
  }
  const int height = y + shelf + kCaption + kGap;

  const std::string path = dejavu_font_path("DejaVuSans.ttf");
  Font font;
  // font.open may already have filled in error. The fallback text covers only an empty path.
  if (path.empty() || !font.open(path, error)) {
    if (error->empty()) *error = "DejaVuSans.ttf not found";
    return false;
  }
  Canvas c(kSheetWidth, height, rgb8(52, 54, 58));
  TextStyle title{28, rgb8(240, 240, 240), 0, {}, 1, 0, 0};
  draw_text(c, font, "Rutvane default data: " + std::to_string(pictures.size()) + " files, every picture",
            kGap, 40, title);
  TextStyle caption{13, rgb8(225, 225, 225), 0, {}, 1, 0, 0};
  for (const Item& it : items) {
    // Chequerboard under the picture shows its transparency.
    for (int yy = 0; yy < it.th; ++yy)
      for (int xx = 0; xx < it.tw; ++xx) {
        // This alternates grey in 8-pixel squares.
        bool dark = ((xx / 8) + (yy / 8)) % 2;
        c.set(it.x + xx, it.y + yy, dark ? rgb8(150, 150, 150) : rgb8(200, 200, 200));
      }
    paint_scaled(c, it.rgba, it.x, it.y, it.tw, it.th);
    std::string text =
        it.caption + "  " + std::to_string(it.rgba.width) + "x" + std::to_string(it.rgba.height);
    // The caption is placed below the cell, not the picture, so the captions on a shelf line up.
    draw_text(c, font, text, float(it.x), float(it.y + kCell + 16), caption);
  }
  *out = c.image(3);
  return true;
}

}  // namespace rv::datagen
