// Writes the seed corpus of every fuzz target from the generated game data:
//   fuzz_seeds DATA_DIR OUT_DIR
// makes OUT_DIR/<target>/ for each target, with real files of its format (read
// through the game's own file layer, so archive members and ".gz" variants
// come out plain) cut to a size the fuzzer can mutate quickly.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/config.h"
#include "files/files.h"
#include "files/scram.h"
#include "files/settings.h"
#include "net/protocol.h"
#include "sys/log.h"
#include "track/erosion_packet.h"
#include "track/terrain_codec.h"

namespace {

constexpr size_t kSeedMax = 16384;

std::string g_out;

bool put(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string dir = g_out + "/" + target;
  mkdir(g_out.c_str(), 0777);
  mkdir(dir.c_str(), 0777);
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  const std::string cut = bytes.substr(0, kSeedMax);
  const bool ok = std::fwrite(cut.data(), 1, cut.size(), f) == cut.size();
  return std::fclose(f) == 0 && ok;
}

std::string game_file(const char* name) {
  std::optional<std::string> bytes = rv::file_to_string(name);
  if (!bytes) std::fprintf(stderr, "fuzz_seeds: no %s in the data\n", name);
  return bytes.value_or("");
}

// The first kSeedMax bytes of a file of any size (the data archive is larger
// than file_to_string reads).
std::string file_head(const std::string& path) {
  std::string bytes(kSeedMax, '\0');
  FILE* f = std::fopen(path.c_str(), "rb");
  const size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  if (f) std::fclose(f);
  if (got == 0) std::fprintf(stderr, "fuzz_seeds: no %s in the data\n", path.c_str());
  bytes.resize(got);
  return bytes;
}

std::string gzip(const std::string& plain) {
  z_stream z{};
  std::string out(compressBound(uLong(plain.size())) + 64, '\0');
  deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = uInt(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One chunk of the server target's input: control byte (sender, whether the
// learned slot and key go in, clock step), length, datagram.
template <class P>
std::string chunk(int control, const P& packet) {
  uint8_t buf[1024];
  const size_t n = std::min<size_t>(rv::encode_packet(packet, buf), 255);
  return std::string(1, char(control)) + char(n) + std::string(reinterpret_cast<char*>(buf), n);
}

// A client from sender `from` through the handshake into the race, then its
// states and reliable messages (chat, a crossing, an upload, erosion).
std::string server_session(int from) {
  const int patch = from | 8;
  const rv::ClientHeader h;
  std::string s = chunk(from, rv::ContactPacket{0, 0, rv::kClientProtocol, uint32_t(from + 1), 0});
  s += chunk(patch | 0x10, rv::ClientInfoPacket{h, 0, 0, uint32_t(from + 1), {}, "yz250f|||||\n7\nFuzz"});
  s += chunk(patch, rv::TrackAckPacket{h, 1});
  s += chunk(patch, rv::BikeAckPacket{h, 1, 160});
  s += chunk(patch, rv::ReadyPacket{h, 1});
  for (uint32_t t = 1; t < 6; ++t) s += chunk(patch | 0xf0, rv::RiderStatePacket{h, 1, t * 240, t * 240, {}});
  const uint8_t chat[] = {'h', 'i'};
  uint8_t crossing[12];
  rv::encode_crossing_report({1, 0, 1700}, crossing);
  const std::string part = "sendpart -abc", name = "namefile up.txt";
  const std::string file = "sendfile";
  auto text = [](const std::string& t) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size());
  };
  s += chunk(patch, rv::ClientReliablePacket{h, 0, rv::kInnerChat, chat});
  s += chunk(patch, rv::ClientReliablePacket{h, 1, rv::kInnerCrossing, crossing});
  s += chunk(patch, rv::ClientReliablePacket{h, 2, rv::kInnerCommand, text(file)});
  s += chunk(patch, rv::ClientReliablePacket{h, 3, rv::kInnerCommand, text(part)});
  s += chunk(patch, rv::ClientReliablePacket{h, 4, rv::kInnerCommand, text(name)});
  s += chunk(patch, rv::ClientAckPacket{h, 0});
  s += chunk(patch, rv::RestartRequestPacket{h, 1});
  s += chunk(patch, rv::DisconnectPacket{h});
  return s;
}

// A PNG that claims a w x h RGBA picture and holds no image data at all.
std::string png_claiming(uint32_t w, uint32_t h) {
  auto png_chunk = [](const char* type, const std::string& data) {
    const std::string body = std::string(type, 4) + data;
    std::string out;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    for (uint32_t v : {uint32_t(data.size()), crc})
      for (int shift : {24, 16, 8, 0}) out.push_back(char((v >> shift) & 0xff));
    return out.substr(0, 4) + body + out.substr(4);
  };
  std::string ihdr;
  for (uint32_t v : {w, h})
    for (int shift : {24, 16, 8, 0}) ihdr.push_back(char((v >> shift) & 0xff));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IEND", "");
}

void put_u32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char(v >> (8 * i)));
}

// A version-6 demo: two riders, states every 16 tics, a crossing, chat, an
// erosion level and an erosion packet; and the same riders in version 5
// frames.
std::string demo_v6() {
  std::string d = "RV06 2 0 3 1792\nrabbithill\ncr125|||@w.png|\n7\nSeven\n\nyz250f\n12\nTwelve\n\n";
  uint32_t previous = 0;
  auto record = [&](uint32_t tic, uint8_t type, const std::string& payload) {
    put_u32(&d, uint32_t(payload.size()) ^ previous);
    put_u32(&d, tic);
    d.push_back(char(type));
    d += payload;
    previous = uint32_t(payload.size());
  };
  record(0, 6, "");
  record(0, 3, "erode 10240");
  for (uint32_t t = 0; t <= 256; t += 16) {
    std::string states;
    for (int rider = 0; rider < 2; ++rider) {
      states.push_back(char(rider));
      put_u32(&states, t);
      for (int b = 0; b < 39; ++b) states.push_back(char((b * 37 + int(t) + rider) & 0xff));
    }
    record(t, 1, states);
    if (t == 128) {
      std::string crossing(1, '\0');
      put_u32(&crossing, 0);
      put_u32(&crossing, 130);
      record(t, 6, crossing);
      record(t, 2, "a chat line");
      record(t, 5, std::string("\1\0\0\0\0\0\0\0\0\100\0\0\100\0\0\200\200", 17));
    }
  }
  return d;
}

std::string demo_v5() {
  std::string d = "RV05 2 0 3\nrabbithill\ncr125\n7\nyz250f\n12\n";
  for (int t = 0; t < 64; ++t)
    for (int b = 0; b < 2 * 39; ++b) d.push_back(char((b * 11 + t) & 0xff));
  return d;
}

std::string scramble(const std::string& plain) {
  const uint8_t nonce[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  return rv::scram_encode(plain.data(), plain.size(), nonce);
}

// One chunk of the network client target's input: control byte (clock steps
// with a poll, fill-ins, race tic, stranger, disconnect, player actions), a
// 16-bit length, the datagram.
std::string client_chunk(int control, std::span<const uint8_t> bytes) {
  const size_t n = std::min<size_t>(bytes.size(), 1024);
  return std::string(1, char(control)) + char(n & 0xff) + char(n >> 8) +
         std::string(reinterpret_cast<const char*>(bytes.data()), n);
}
template <class P>
std::string client_chunk(int control, const P& packet) {
  uint8_t buf[1024];
  return client_chunk(control, std::span<const uint8_t>(buf, rv::encode_packet(packet, buf)));
}

std::span<const uint8_t> text_bytes(const std::string& t) {
  return {reinterpret_cast<const uint8_t*>(t.data()), t.size()};
}

// What a server says to one client: the welcome, the track (its hash filled in
// by the target), bike infos, the race start at own_gate, the clock and other
// riders' states with race tics between them, reliable messages of every
// inner type (one pair out of order), then a restart into race 2.
std::string client_session(uint32_t own_gate) {
  const int fill = 8, tic = 16;
  const uint32_t race = 1;
  std::string s = client_chunk(0, rv::WelcomePacket{2, 0x1234, rv::kServerProtocol});
  s += client_chunk(fill, rv::TrackPacket{race, 0, 2, 640, {}, "rabbithill"});
  const char* rider = "yz250f(2017)|||||\n%d\nRobot %d";
  char text[64];
  for (uint32_t slot : {0u, 1u, 3u}) {
    std::snprintf(text, sizeof text, rider, int(slot + 10), int(slot));
    s += client_chunk(1, rv::BikeInfoPacket{race, slot, text});
  }
  s += client_chunk(1, rv::RaceStartPacket{race, own_gate, "yz250f(2017)|||||\n7\nFuzz"});
  s += client_chunk(1 | tic, rv::TimePacket{race, 100, 0});
  for (uint32_t t = 1; t <= 4; ++t) {
    rv::StateEntry e[3];
    for (int i = 0; i < 3; ++i) {
      e[i].slot = uint16_t(i == 2 ? 3 : i);
      e[i].ping = 20;
      e[i].tic = 100 + t * 4;
      for (size_t b = 0; b < e[i].state.size(); ++b) e[i].state[b] = uint8_t(0x40 + b * 5 + t);
    }
    uint8_t buf[1024];
    const size_t n = rv::encode_states({race, 100 + t * 4, 100 + t * 4 - 8, 3}, e, buf);
    s += client_chunk(1 | tic, std::span<const uint8_t>(buf, n));
  }
  rv::CrossingEntry crossings[2] = {{0, 0, 700}, {1, 1, 760}};
  uint8_t payload[480];
  size_t n = rv::encode_crossings(race, crossings, payload);
  s += client_chunk(tic, rv::ServerReliablePacket{1, rv::kInnerCrossing, {payload, n}});  // ahead: waits
  s += client_chunk(tic, rv::ServerReliablePacket{0, rv::kInnerChat, text_bytes("Robot 1: hello")});
  s += client_chunk(0, rv::ServerReliablePacket{2, rv::kInnerCommand, text_bytes("knockout 100 200")});
  s += client_chunk(0, rv::ServerReliablePacket{3, rv::kInnerCommand, text_bytes("erode 1 3")});
  rv::ErosionPoint points[3] = {
      {500, 500, 0.5f, 0, 2}, {501, 500.5f, 0.25f, 0.25f, 1}, {502, 501, 0, 0.5f, 3}};
  uint8_t packet[rv::kErosionPacketMaxBytes];
  const int pn = rv::encode_erosion_packet(points, 3, 1024.0f, packet);
  n = rv::encode_erosion_message(race, {packet, size_t(pn)}, payload);
  s += client_chunk(tic, rv::ServerReliablePacket{4, rv::kInnerErosion, {payload, n}});
  s += client_chunk(0, rv::ServerReliablePacket{5, rv::kInnerCommand, text_bytes("off_course_bias 4.5")});
  s += client_chunk(0, rv::ServerReliablePacket{6, rv::kInnerCommand, text_bytes("no_arcade")});
  s += client_chunk(128 | 4, rv::ServerAckPacket{0});
  s += client_chunk(4, rv::ServerValuePacket{1});
  s += client_chunk(1, rv::RestartPacket{2});
  s += client_chunk(1 | fill, rv::TrackPacket{2, 128 * 60, 0, 640, {}, "rabbithill"});
  s += client_chunk(1, rv::BikeInfoPacket{2, 5, "cr125|||||\n5\nFive"});
  s += client_chunk(1, rv::RaceStartPacket{2, 160, "yz250f(2017)|||||\n7\nFuzz"});
  s += client_chunk(1 | tic, rv::TimePacket{2, 900, 0});
  s += client_chunk(2, rv::ErrorPacket{"Kicked"});
  s += client_chunk(2, rv::DisconnectedPacket{});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds DATA_DIR OUT_DIR\n");
    return 2;
  }
  rv::log(nullptr);
  rv::set_base_folders({argv[1]});
  rv::file_index();
  g_out = argv[2];
  bool ok = true;

  const std::string tileinfo = game_file("@rabbithill/tileinfo");
  const std::string gates = game_file("@rabbithill/timing_gates");
  const std::string frame = game_file("@generic_frame.shp");
  const std::string hf = game_file("@rabbithill/terrain.hf");
  if (tileinfo.empty() || gates.empty() || frame.empty() || hf.empty()) return 1;

  // Settings as start-up leaves them before "config" is read.
  rv::settings_reset();
  rv::graphics_preset_apply(0);
  const std::string config = rv::config_format();

  std::string archive;
  rv::archive_header(
      {{"generic_frame.shp", 0, int64_t(frame.size())}, {"dir/timing_gates", 0, int64_t(gates.size())}},
      &archive);
  archive += frame + gates;
  ok &= put("archive", "small.saf", archive) &&
        put("archive", "data.saf", file_head(std::string(argv[1]) + "/zzzz.saf"));

  ok &= put("stream_scan", "tileinfo", tileinfo) && put("stream_scan", "timing_gates", gates) &&
        put("stream_scan", "config", config);
  ok &= put("stream_layers", "tileinfo.gz", gzip(tileinfo)) &&
        put("stream_layers", "gates.scram", scramble(gates)) &&
        put("stream_layers", "config.gz.scram", scramble(gzip(config)));
  ok &= put("jm", "haybale.jm", game_file("@haybale.jm")) &&
        put("jm", "front_wheel.jm", game_file("@front_wheel.jm"));
  ok &= put("image", "white.png", game_file("@colors/white.png")) &&
        put("image", "startgate.ppm", game_file("@startgate.ppm")) &&
        put("image", "huge.png", png_claiming(16384, 16384));

  ok &= put("config", "config", config) &&
        put("config", "axis",
            "(0.062500,0.937500)Joystick1.axis[1]\nthrottle_key=(0.0000001,0.0000002)cursor-x\n");
  ok &= put("ground_types", "tileinfo", tileinfo) &&
        put("ground_types", "texturelist", "0.8 5 15 textures/dirt.png\ntextures/grass.png\n");
  ok &= put("timing_gates", "timing_gates", gates);
  // A series file, then a NUL and its standings.
  ok &= put("series", "sprint",
            game_file("@sprint.series") + std::string(1, '\0') + "3 6 9 10 7 5 2 1 8 4 11\n") &&
        put("series", "championship", game_file("@championship.series"));
  ok &=
      put("shape", "generic_frame.shp", frame) && put("shape", "startgate.shp", game_file("@startgate.shp"));

  // Terrain: the real header with a field-sized sample run, the pictures'
  // headers and a small height picture.
  const std::vector<uint16_t> ramp = [] {
    std::vector<uint16_t> v(33 * 33);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i * 61);
    return v;
  }();
  std::string png;
  rv::png_gray16_encode(33, 33, ramp.data(), &png);
  ok &= put("terrain", "terrain.hf", hf) && put("terrain", "terrain.png", png) &&
        put("terrain", "saved.hf", "6 1.5 0 100\npng 1234 " + std::string(40, 'a') + "\n") &&
        put("terrain", "shadows.pgm", game_file("@rabbithill/shadows.pgm")) &&
        put("terrain", "shading.ppm", "P3 2 1 255\n1 2 3 4 5 6\n") && put("terrain", "tilemap", "\1\2\0\3");

  ok &= put("robot_lines", "lines_expert", game_file("@rabbithill/lines_expert")) &&
        put("robot_lines", "lines_novice", game_file("@rabbithill/lines_novice"));
  // A definition, then the table its "soundtable" line gets.
  ok &= put("engine_sound", "default250",
            game_file("@default250.braap") + "--table--\n" + game_file("@sounds/engine250.soundtable")) &&
        put("engine_sound", "default450f",
            game_file("@default450f.braap") + "--table--\n" + game_file("@sounds/engine450f.soundtable"));
  const char* const keys[] = {"left",        "right ctrl", "keypad enter", "Page Up",     "0x1c",
                              "cursor-left", "Pad.key[3]", "Pad button 7", "Pad.axis[1]", "Pad axis 2"};
  for (size_t i = 0; i < std::size(keys); ++i) ok &= put("key_names", "key" + std::to_string(i), keys[i]);
  ok &= put("track_desc", "desc", game_file("@rabbithill/desc")) &&
        put("track_desc", "paths", "rabbithill/terrain.hf\nRabbitHill/terrain.hf.gz\nb/terrain.png\n");

  const std::vector<std::vector<std::string>> args = {
      {"--track", "rabbithill", "--lock-fps", "30", "--quit-after-tics", "1280"},
      {"--width=800", "--height", "600", "--chase-center", "0,2.5,0.5", "--", "-demo.rvdemo"},
      {"--erode=200", "--fake-lag", "5000", "--lod-scale=1e-9", "--connect", "rutvane:host"},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string joined;
    for (const std::string& a : args[i]) joined += (joined.empty() ? "" : std::string(1, '\0')) + a;
    ok &= put("cmdline", "args" + std::to_string(i), joined);
  }
  // The first byte is the password switch.
  ok &= put("server", "one", std::string(1, '\0') + server_session(0)) &&
        put("server", "two", std::string(1, '\0') + server_session(0) + server_session(2)) &&
        put("server", "password", std::string(1, '\1') + server_session(1));
  ok &= put("net_client", "race", std::string(1, '\0') + client_session(0)) &&
        put("net_client", "watch", std::string(1, '\1') + client_session(160)) &&
        put("net_client", "redirect",
            std::string(1, '\0') + client_chunk(8, rv::RedirectPacket{0, "127.0.0.1:19801"}) +
                client_chunk(3, rv::WelcomePacket{0, 1, 7}) + client_chunk(1, rv::ServerFullPacket{}));
  ok &= put("demo", "v6.rvdemo", demo_v6()) && put("demo", "v5.rvdemo", demo_v5());
  // Rabbit Hill's own script, and a small one whose handlers reach the natives
  // with numbers, strings, arrays and nothing at all.
  ok &= put("script", "rabbithill.js", game_file("@rabbithill/frills.js")) &&
        put("script", "handlers.js",
            "var n = 0;\n"
            "rv.tic_handler = function (t) { n += rv.get_running_count(); rv.index_to_lap(t); };\n"
            "rv.frame_handler = function (t) {\n"
            "  var c = [], a = [];\n"
            "  rv.get_camera_location(c, a);\n"
            "  rv.pose_statue(0, 1, [0, 0, 0], [0, 0, 0], [1, 0, 0, 0, 1, 0, 0, 0, 1]);\n"
            "  rv.message('t ' + t + ' ' + rv.get_rider_number(rv.get_running_order_slot(0)));\n"
            "  rv.move_billboard(-1, NaN, Infinity, 1e300);\n"
            "};\n");
  return ok ? 0 : 1;
}
