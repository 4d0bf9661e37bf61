#pragma once
// Every picture name the game asks for with the default data: start-up's fonts
// and interface pictures, the sky and chrome defaults of the lighting, the link
// fallback, roost and starting gate, every bike row's default textures, the
// robots' looks, the starter's and lap boards and the default track's ground
// textures. Game-file names, after the files are indexed (the track's tileinfo
// is read through them). Tests that include it link rv_bike and rv_race.
#include <set>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "files/files.h"
#include "race/identities.h"

namespace rv::test {

inline std::vector<std::string> requested_pictures() {
  std::vector<std::string> names = {"@tach.png",
                                    "@shifter.png",
                                    "@pitboard.png",
                                    "@title.png",
                                    "@font.png",
                                    "@numbers.png",
                                    "@numbers-condensed.png",
                                    "@sky-n.ppm",
                                    "@sky-e.ppm",
                                    "@sky-s.ppm",
                                    "@sky-w.ppm",
                                    "@sky-u.ppm",
                                    "@sky-env.ppm",
                                    "@colors/white.png",
                                    "@roost.png",
                                    "@startgate.ppm"};
  const BikeModel* rows = bike_models();
  for (int i = 0; i < kBikeModelCount; ++i)
    for (const char* t :
         {rows[i].bike_texture, rows[i].wheel_texture, rows[i].rider_texture, rows[i].head_texture})
      names.push_back(t);
  for (int i = 0; i < kIdentityCount; ++i) {
    const RobotIdentity& id = robot_identity(i);
    for (const std::string* t : {&id.body_texture, &id.head_texture, &id.bike_texture, &id.wheels_texture})
      if (!t->empty()) names.push_back(*t);
  }
  for (int i = 1; i <= 5; ++i) names.push_back("@boards/gate" + std::to_string(i) + ".png");
  for (int i = 1; i <= 4; ++i) names.push_back("@boards/lap" + std::to_string(i) + ".png");
  // Ground types: the "texture" lines of the default track's tileinfo.
  const std::string tileinfo = file_to_string("@rabbithill/tileinfo").value_or("");
  for (size_t at = 0; (at = tileinfo.find("texture ", at)) != std::string::npos;) {
    if (at > 0 && tileinfo[at - 1] != '\n') {
      ++at;
      continue;
    }
    size_t end = tileinfo.find('\n', at);
    names.push_back(tileinfo.substr(at + 8, end - at - 8));
    at = end;
  }
  std::set<std::string> seen;
  std::vector<std::string> unique;
  for (const std::string& n : names)
    if (seen.insert(n).second) unique.push_back(n);
  return unique;
}

}  // namespace rv::test
