#include "scenery_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "noise.h"

namespace rv::datagen {
namespace {

using Rgba = std::array<double, 4>;  // 0..255 each

uint8_t byte(double v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Paints c over the pixel with coverage a (0..1), source over.
void blend(Image& img, int x, int y, const Rgba& c, double a) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height || a <= 0) return;
  uint8_t* p = img.at(x, y);
  const double src = std::min(1.0, a) * c[3] / 255.0;
  const double dst = img.channels == 4 ? p[3] / 255.0 : 1.0;
  const double out = src + dst * (1 - src);
  for (int k = 0; k < 3; ++k) {
    const double v = out > 0 ? (c[size_t(k)] * src + p[k] * dst * (1 - src)) / out : 0;
    p[k] = byte(v);
  }
  if (img.channels == 4) p[3] = byte(out * 255);
}

// Shapes with a one-pixel soft edge.
void fill_rect(Image& img, double x0, double y0, double x1, double y1, const Rgba& c) {
  for (int y = int(std::floor(y0)); y <= int(std::ceil(y1)); ++y)
    for (int x = int(std::floor(x0)); x <= int(std::ceil(x1)); ++x) {
      const double cx = std::clamp(std::min(x + 1 - x0, x1 - x), 0.0, 1.0);
      const double cy = std::clamp(std::min(y + 1 - y0, y1 - y), 0.0, 1.0);
      blend(img, x, y, c, cx * cy);
    }
}

// A thick segment from (x0, y0) to (x1, y1).
void line(Image& img, double x0, double y0, double x1, double y1, double width, const Rgba& c) {
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  const int lo_x = int(std::min(x0, x1) - width - 1), hi_x = int(std::max(x0, x1) + width + 1);
  const int lo_y = int(std::min(y0, y1) - width - 1), hi_y = int(std::max(y0, y1) + width + 1);
  for (int y = lo_y; y <= hi_y; ++y)
    for (int x = lo_x; x <= hi_x; ++x) {
      const double px = x + 0.5 - x0, py = y + 0.5 - y0;
      const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0;
      const double d = std::hypot(px - t * dx, py - t * dy);
      blend(img, x, y, c, std::clamp(width / 2 - d + 0.5, 0.0, 1.0));
    }
}

// A seven-segment digit in the box (x, y, w, h).
void digit(Image& img, int n, double x, double y, double w, double h, const Rgba& c) {
  static const int kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  const double t = w * 0.22, hh = h / 2;
  const int m = kSegments[n % 10];
  if (m & 0x01) fill_rect(img, x, y, x + w, y + t, c);                        // top
  if (m & 0x02) fill_rect(img, x + w - t, y, x + w, y + hh, c);               // upper right
  if (m & 0x04) fill_rect(img, x + w - t, y + hh, x + w, y + h, c);           // lower right
  if (m & 0x08) fill_rect(img, x, y + h - t, x + w, y + h, c);                // bottom
  if (m & 0x10) fill_rect(img, x, y + hh, x + t, y + h, c);                   // lower left
  if (m & 0x20) fill_rect(img, x, y, x + t, y + hh, c);                       // upper left
  if (m & 0x40) fill_rect(img, x, y + hh - t / 2, x + w, y + hh + t / 2, c);  // middle
}

const Rgba kWhite{245, 245, 240, 255};
const Rgba kBlack{20, 20, 22, 255};
const Rgba kPole{70, 70, 75, 255};
const Rgba kYellow{250, 210, 30, 255};
const Rgba kGreen{40, 160, 60, 255};

// A flag on a pole: cloth fills (x0, y0)-(x1, y1) rippled by `wave`, painted by paint(u, v).
template <typename Paint>
void flag(Image& img, double pole_x, double top, double bottom, double x1, double y1, double wave,
          Paint paint) {
  line(img, pole_x, top, pole_x, bottom, 3, kPole);
  for (int y = int(top); y < int(y1); ++y)
    for (int x = int(pole_x + 1); x < int(x1); ++x) {
      const double u = (x - pole_x) / (x1 - pole_x), v = (y - top) / (y1 - top);
      const double shift = wave * std::sin(u * 6.0) * u;
      const int sy = int(y - shift);
      if (sy < int(top) || sy >= int(y1)) continue;
      blend(img, x, y, paint(u, v), 1.0);
    }
}

Image board_canvas() {
  return Image(128, 128, 4);
}

// A board that shows nothing: the smallest picture a texture is kept at, so
// that loading it never has detail to drop (and says so).
Image empty_board() {
  return Image(16, 16, 4);
}

}  // namespace

Image picture_start_line() {
  Image img(64, 256, 4);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const double wear =
          tile_noise(x / 6.0, y / 6.0, 64, 3) * 0.6 + tile_noise(x / 2.0, y / 2.0, 128, 4) * 0.4;
      uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = 238;
      p[3] = byte(255 * std::clamp((wear - 0.22) * 2.2, 0.0, 0.92));
    }
  return img;
}

Image picture_finish_line() {
  Image img(256, 32, 4);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const bool dark = ((x / 16) + (y / 16)) % 2 == 1;
      const double wear = tile_noise(x / 5.0, y / 5.0, 64, 9);
      uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = dark ? 25 : 235;
      p[3] = byte(255 * std::clamp((wear - 0.15) * 2.0, 0.0, 0.9));
    }
  return img;
}

Image picture_tyre_marks() {
  Image img(64, 256, 4);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Streaks along the length, a few wheels wide, fading at both ends.
      const double across = std::fabs(std::sin(x * 0.35 + tile_noise(y / 32.0, 0.5, 8, 21) * 4));
      const double along = std::sin(3.14159265 * (y + 0.5) / img.height);
      const double grain = tile_noise(x / 3.0, y / 12.0, 64, 22);
      uint8_t* p = img.at(x, y);
      p[0] = 48, p[1] = 38, p[2] = 30;
      p[3] = byte(255 * std::clamp(across * along * (0.4 + 0.6 * grain) - 0.15, 0.0, 0.6));
    }
  return img;
}

Image picture_flare(int kind) {
  const int n = 64;
  Image img(n, n, 3);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double r = std::hypot((x + 0.5) / n * 2 - 1, (y + 0.5) / n * 2 - 1);
      double v = 0;
      if (kind == 0)
        v = std::pow(std::clamp(1 - r, 0.0, 1.0), 2.2);  // glow
      else if (kind == 1)
        v = std::exp(-std::pow((r - 0.8) / 0.08, 2)) * (r < 1 ? 1 : 0);  // ring
      else
        v = std::clamp((0.85 - r) * 8, 0.0, 1.0) * 0.8;  // soft-edged spot
      uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = byte(255 * v);
    }
  return img;
}

Image picture_gate_board(int n) {
  if (n >= 5) return empty_board();  // the board is gone
  Image img = board_canvas();
  line(img, 64, 70, 64, 127, 6, kPole);
  if (n == 1) {
    // The thirty-second board.
    fill_rect(img, 14, 20, 114, 84, kBlack);
    fill_rect(img, 18, 24, 110, 80, kWhite);
    digit(img, 3, 32, 32, 26, 40, kBlack);
    digit(img, 0, 70, 32, 26, 40, kBlack);
  } else if (n == 2) {
    // Turning: seen edge on.
    fill_rect(img, 58, 18, 70, 86, kBlack);
  } else {
    // Sideways: the gate drops within five seconds.
    fill_rect(img, 36, 6, 92, 100, kBlack);
    fill_rect(img, 40, 10, 88, 96, kWhite);
    line(img, 44, 92, 84, 14, 10, Rgba{200, 30, 30, 255});
  }
  return img;
}

Image picture_lap_board(int n) {
  if (n <= 1) return empty_board();  // nothing shown
  Image img = board_canvas();
  if (n == 2) {
    // Halfway: two flags crossed.
    line(img, 30, 126, 94, 8, 4, kPole);
    line(img, 98, 126, 34, 8, 4, kPole);
    fill_rect(img, 94 - 2, 8, 124, 30, kGreen);
    fill_rect(img, 4, 8, 34 + 2, 30, kWhite);
    return img;
  }
  flag(img, 24, 6, 126, 118, 66, n == 3 ? 3 : 5, [n](double u, double v) {
    if (n == 3) return kWhite;
    return ((int(u * 8) + int(v * 5)) % 2) ? kBlack : kWhite;
  });
  return img;
}

Image picture_flag(bool waving) {
  Image img(64, 64, 4);
  if (waving) {
    // Held out and shaken.
    line(img, 10, 62, 40, 4, 3, kPole);
    for (int y = 2; y < 34; ++y)
      for (int x = 30; x < 63; ++x) {
        const double u = (x - 30) / 33.0;
        const double top = 4 + 14 * u + 3 * std::sin(u * 7.0);
        if (y >= top && y < top + 22) blend(img, x, y, kYellow, 1.0);
      }
  } else {
    // Rolled round its pole, pointing down.
    line(img, 32, 2, 32, 62, 3, kPole);
    fill_rect(img, 33, 6, 39, 34, kYellow);
  }
  return img;
}

std::vector<std::pair<std::string, std::function<Image()>>> scenery_pictures() {
  std::vector<std::pair<std::string, std::function<Image()>>> out = {
      {"markings/start_line.png", picture_start_line},
      {"markings/finish_line.png", picture_finish_line},
      {"markings/tyre_marks.png", picture_tyre_marks},
      {"flare/glow.png", [] { return picture_flare(0); }},
      {"flare/ring.png", [] { return picture_flare(1); }},
      {"flare/spot.png", [] { return picture_flare(2); }},
      {"flags/flag_down.png", [] { return picture_flag(false); }},
      {"flags/flag_waving.png", [] { return picture_flag(true); }},
  };
  for (int i = 1; i <= 5; ++i)
    out.push_back({"boards/gate" + std::to_string(i) + ".png", [i] { return picture_gate_board(i); }});
  for (int i = 1; i <= 4; ++i)
    out.push_back({"boards/lap" + std::to_string(i) + ".png", [i] { return picture_lap_board(i); }});
  return out;
}

}  // namespace rv::datagen
