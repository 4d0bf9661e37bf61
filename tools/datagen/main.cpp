// rutvane-data: generates the default game data set and prepares data files.
//
//   rutvane-data <command> [arguments...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contact_sheet.h"
#include "course.h"
#include "engine_sweep.h"
#include "files/scram.h"
#include "files/stream.h"
#include "generate.h"
#include "icon.h"
#include "pictures.h"
#include "preview_sheet.h"
#include "race/robot.h"
#include "robot_lines.h"

namespace rv::datagen {
namespace {

bool read_whole(const char* path, std::string* out) {
  Stream* s = stream_open_file(path, 0, -1, 0);
  if (!s) return false;
  char buf[65536];
  size_t n;
  while ((n = stream_read(s, buf, sizeof buf)) > 0) out->append(buf, n);
  stream_close(s);
  return true;
}

// Writes bytes as the whole of the file at path (replacing it); false, with a
// message, when it cannot.
bool write_whole(const char* path, const std::string& bytes) {
  Stream* s = stream_open_replace_path(path);
  if (!s) {
    std::fprintf(stderr, "rutvane-data: cannot write %s\n", path);
    return false;
  }
  const bool ok = stream_write(s, bytes.data(), bytes.size()) == bytes.size();
  if (!stream_close(s) || !ok) {
    std::fprintf(stderr, "rutvane-data: writing %s failed\n", path);
    return false;
  }
  return true;
}

// scramble IN OUT: writes IN enciphered as a ".scram" file.
int cmd_scramble(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rutvane-data scramble IN OUT\n");
    return 2;
  }
  std::string plain;
  if (!read_whole(argv[0], &plain)) {
    std::fprintf(stderr, "rutvane-data: cannot read %s\n", argv[0]);
    return 1;
  }
  uint8_t nonce[16];
  if (!scram_random_nonce(nonce)) {
    std::fprintf(stderr, "rutvane-data: no random source for the nonce\n");
    return 1;
  }
  return write_whole(argv[1], scram_encode(plain.data(), plain.size(), nonce)) ? 0 : 1;
}

// generate DIR: writes the default data set into DIR.
int cmd_generate(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: rutvane-data generate DIR\n");
    return 2;
  }
  return generate_default_data(argv[0]);
}

// lines DIR TRACK [SKILL]: the robot lines of a generated track (all three
// skills, or one), into the data set `generate` wrote.
int cmd_lines(int argc, char** argv) {
  int skill = -1;
  if (argc == 3) {
    char* end = nullptr;
    skill = int(std::strtol(argv[2], &end, 10));
    if (end == argv[2] || *end || skill < 0 || skill > 2) skill = -2;
  }
  if ((argc != 2 && argc != 3) || skill == -2) {
    std::fprintf(stderr, "usage: rutvane-data lines DIR TRACK [0|1|2]\n");
    return 2;
  }
  std::vector<LinesRun> runs;
  const int status = generate_robot_lines(argv[0], argv[1], skill, &runs);
  for (const LinesRun& r : runs)
    std::printf(
        "%s/%s: %d lines; scripted riders: best lap %.2f s, %d crashes; robots finishing the test lap: %d\n",
        argv[1], rv::lines_file_name(r.skill), r.lines, r.best_lap, r.scripted_crashes, r.robot_finishers);
  return status;
}

// describe TRACK: prints a generated course's size, lap and timing counts.
int cmd_describe(int argc, char** argv) {
  Course c;
  if (argc != 1 || !make_course_by_key(argv[0], &c)) {
    std::fprintf(stderr, "usage: rutvane-data describe TRACK (");
    for (const CoursePlan& p : course_plans()) std::fprintf(stderr, " %s", p.key.c_str());
    std::fprintf(stderr, " )\n");
    return 2;
  }
  std::fputs(describe(c).c_str(), stdout);
  return 0;
}

// preview DIR: draws the generated models into pictures in DIR.
int cmd_preview(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: rutvane-data preview DIR\n");
    return 2;
  }
  return write_model_previews(argv[0]);
}

// engine-sweep DATA CLASS OUT: the engine sound of a class over a scripted ride.
int cmd_engine_sweep(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rutvane-data engine-sweep DATA_DIR CLASS OUT\n");
    return 2;
  }
  return engine_sweep(argv[0], argv[1], argv[2]);
}

// contact-sheet OUT.png: every generated picture on one sheet.
int cmd_contact_sheet(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: rutvane-data contact-sheet OUT.png\n");
    return 2;
  }
  std::vector<Picture> pictures;
  std::string error, bytes;
  Image sheet;
  if (!default_pictures(&pictures, &error) || !contact_sheet(pictures, &sheet, &error)) {
    std::fprintf(stderr, "rutvane-data: %s\n", error.c_str());
    return 1;
  }
  if (!png_encode(sheet, &bytes)) {
    std::fprintf(stderr, "rutvane-data: cannot encode the sheet\n");
    return 1;
  }
  return write_whole(argv[0], bytes) ? 0 : 1;
}

// icon OUT.png SIZE: the desktop icon, SIZE x SIZE pixels (16..1024).
int cmd_icon(int argc, char** argv) {
  char* end = nullptr;
  const long size = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || end == argv[1] || *end || size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: rutvane-data icon OUT.png SIZE (16..1024)\n");
    return 2;
  }
  std::string bytes;
  if (!png_encode(icon_picture(int(size)), &bytes)) {
    std::fprintf(stderr, "rutvane-data: cannot encode the icon\n");
    return 1;
  }
  return write_whole(argv[0], bytes) ? 0 : 1;
}

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // arguments after the command name
  const char* usage;
};

const Command kCommands[] = {
    {"generate", cmd_generate, "generate DIR       write the default data set into DIR"},
    {"lines", cmd_lines,
     "lines DIR TRACK [SKILL]  ride a generated track's robot lines (skill 0, 1, 2 or all) into DIR"},
    {"describe", cmd_describe, "describe TRACK     print a generated track's size, lap and gate counts"},
    {"preview", cmd_preview, "preview DIR        draw the generated models into pictures in DIR"},
    {"contact-sheet", cmd_contact_sheet,
     "contact-sheet OUT.png  lay every generated picture out on one sheet"},
    {"icon", cmd_icon, "icon OUT.png SIZE  the desktop icon, SIZE x SIZE pixels"},
    {"scramble", cmd_scramble, "scramble IN OUT    encipher IN into the .scram file OUT"},
    {"engine-sweep", cmd_engine_sweep,
     "engine-sweep DATA_DIR CLASS OUT  the engine sound of a class (50, 125, 250, 250f, 450f) over a\n"
     "                   scripted ride, as raw 16-bit mono at 44100 Hz"},
};

int usage() {
  std::fprintf(stderr, "usage: rutvane-data <command> [arguments...]\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  %s\n", c.usage);
  return 2;
}

}  // namespace
}  // namespace rv::datagen

int main(int argc, char** argv) {
  using namespace rv::datagen;
  if (argc < 2) return usage();
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "rutvane-data: unknown command '%s'\n", argv[1]);
  return usage();
}
