#include "series_files.h"

#include "course.h"

namespace rv::datagen {
namespace {

// Points for places 1..20 (then none), as motocross scores a moto.
std::string place_points() {
  static const int kPoints[20] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  std::string t;
  for (int i = 0; i < 40; ++i) t += std::to_string(i < 20 ? kPoints[i] : 0) + (i % 20 == 19 ? "\n" : " ");
  return t;
}
std::string no_points() {
  std::string t;
  for (int i = 0; i < 40; ++i) t += i % 20 == 19 ? "0\n" : "0 ";
  return t;
}

struct SeriesPlan {
  std::string name, skill;
  std::vector<int> riders;
  int motos_per_round;
  int laps;
};

std::string series_text(const SeriesPlan& p) {
  std::vector<CoursePlan> tracks = course_plans();
  std::string t = "\"" + p.name + "\"\n" + std::to_string(p.riders.size()) + " " + p.skill + "\n";
  for (size_t i = 0; i < p.riders.size(); ++i)
    t += std::to_string(p.riders[i]) + (i % 10 == 9 || i + 1 == p.riders.size() ? "\n" : " ");
  t += std::to_string(tracks.size() * size_t(p.motos_per_round)) + "\n";
  for (size_t r = 0; r < tracks.size(); ++r)
    for (int m = 0; m < p.motos_per_round; ++m) {
      std::string name = "Round " + std::to_string(r + 1) + ", " + tracks[r].name;
      if (p.motos_per_round > 1) name += ", Moto " + std::to_string(m + 1);
      t += "\n\"" + name + "\" " + tracks[r].key + "\n0 " + std::to_string(p.laps) + "\n";
      t += place_points();
      // The round's last moto carries the round points.
      t += m + 1 == p.motos_per_round ? place_points() : no_points();
    }
  return t;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> series_files() {
  const SeriesPlan sprint{"Sprint Series", "Amateur", {21, 34, 47, 52, 63, 78, 85, 91, 26, 40}, 1, 2};
  const SeriesPlan championship{"Championship",
                                "Expert",
                                {20, 23, 27, 31, 35, 38, 42, 45, 49, 53, 56, 60, 64, 67, 71, 75, 80, 88, 96},
                                2,
                                3};
  return {{"sprint.series", series_text(sprint)}, {"championship.series", series_text(championship)}};
}

}  // namespace rv::datagen
