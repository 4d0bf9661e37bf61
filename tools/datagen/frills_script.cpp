// The fixed part of Rabbit Hill's "frills.js": what the script does each
// frame and tic with the places the generator works out (frills.cpp writes
// them at the top of the file as SOUND_RATE, FLAGS, CROWDS, CHEER and HORN).
namespace rv::datagen {

extern const char* const kRabbitHillScript;

const char* const kRabbitHillScript = R"js(
// ---- Loaded once a race: the screen's picture and the sounds. ----

var screen = rv.read_texture('@rabbithill/screen.seq');
var horn = rv.add_sound('@sounds/air_horn.raw');
var cheer = rv.add_sound('@sounds/crowd.raw');

function place_sound(sound, at, volume) {
  rv.set_sound_freq(sound, SOUND_RATE);
  rv.set_sound_pos(sound, at[0], at[1], at[2]);
  rv.set_sound_vol(sound, volume);
}
place_sound(horn, HORN, 1);
place_sound(cheer, CHEER, 0.2);
rv.set_sound_loop(cheer, 1);
rv.start_sound(cheer);

// ---- The riders as this frame sees them. ----

var riders = [];
function gather() {
  riders = [];
  var n = rv.get_running_count();
  for (var i = 0; i < n; i++) {
    var slot = rv.get_running_order_slot(i);
    var p = rv.get_position(slot);
    if (p) riders.push({x: p[0], z: p[2], down: rv.get_rider_down(slot)});
  }
}

// How close riders come to (x, z): each one within reach adds up to 1.
function nearness(x, z, reach, down_only) {
  var sum = 0;
  for (var i = 0; i < riders.length; i++) {
    var r = riders[i];
    if (down_only && !r.down) continue;
    var dx = r.x - x, dz = r.z - z, d = Math.sqrt(dx * dx + dz * dz);
    if (d < reach) sum += 1 - d / reach;
  }
  return sum;
}

function anyone_down() {
  for (var i = 0; i < riders.length; i++)
    if (riders[i].down) return true;
  return false;
}

// Eases value towards want: quickly up, slowly down.
function ease(value, want, dt, up, down) {
  var k = Math.min(1, dt * (want > value ? up : down));
  return value + (want - value) * k;
}

// ---- The big screen: the leader's number, the laps to go, the news. ----

// Frame 0 of screen.seq is the screen's face, frame 1 its glyphs: digits 0-9,
// a dash and a dark cell in rows of six (36 x 64 each), then the news strips
// (232 x 22) one under another.
var SIZE = 256;
var NEWS = {none: 224, go: 128, final_lap: 152, finish: 176, rider_down: 200};

function paste(frame, sx, sy, dx, dy, w, h) {
  rv.paste_custom_frame(screen, frame, sx / SIZE, sy / SIZE, dx / SIZE, dy / SIZE, w / SIZE, h / SIZE);
}

// text right-aligned in cells digit cells from (x, y).
function digits(text, cells, x, y) {
  for (var i = 0; i < cells; i++) {
    var k = text.length - cells + i;
    var ch = k >= 0 ? text.charAt(k) : ' ';
    var code = ch >= '0' && ch <= '9' ? ch.charCodeAt(0) - 48 : ch === '-' ? 10 : 11;
    paste(1, 36 * (code % 6), 64 * Math.floor(code / 6), x + 37 * i, y, 36, 64);
  }
}

var shown = '';
function show(leader, laps, news) {
  var key = leader + '|' + laps + '|' + news;
  if (!screen || key === shown) return;
  if (!rv.begin_custom_frame(screen)) return;
  shown = key;
  paste(0, 0, 0, 0, 0, SIZE, SIZE);
  digits(leader, 3, 17, 40);
  digits(laps, 2, 158, 40);
  paste(1, 0, news, 12, 118, 232, 22);
  rv.end_custom_frame(screen);
}

function update_screen(t, drop) {
  var leader = '--', laps = '--', news = NEWS.none;
  var blink = Math.floor(t * 2) % 2 === 0;
  var down = anyone_down();
  if (rv.get_running_count() > 0) {
    var number = rv.get_rider_number(rv.get_running_order_slot(0));
    if (number !== '') leader = number;
    if (rv.get_finish_time() === 0 && rv.normal_lap_length > 0) {
      var left = rv.get_finish_laps() - rv.index_to_lap(rv.get_running_order_position(0));
      if (left < 0) left = 0;
      if (left <= 99) laps = String(left);
      if (drop >= 0 && left === 0) news = NEWS.finish;
      else if (drop >= 0 && down) news = blink ? NEWS.rider_down : NEWS.none;
      else if (drop >= 0 && left === 1) news = blink ? NEWS.final_lap : NEWS.none;
    }
  }
  if (drop >= 0 && t - drop < 3 && news === NEWS.none) news = NEWS.go;
  show(leader, laps, news);
}

// ---- The marshals' yellow flags: waved harder while a rider is down near. ----

function update_flags(dt, right) {
  for (var i = 0; i < FLAGS.length; i++) {
    var f = FLAGS[i];
    var alarm = nearness(f.x, f.z, 90, true) > 0 ? 1 : 0;
    f.level = ease(f.level || 0, alarm, dt, 4, 0.8);
    f.phase = ((f.phase || 0) + 2 * Math.PI * (0.7 + 2.6 * f.level) * dt) % (2 * Math.PI);
    var swing = Math.sin(f.phase) * (0.25 + 1.4 * f.level);
    rv.move_billboard(f.b, f.x + right[0] * swing, f.height + 0.5 * f.level * Math.abs(Math.sin(f.phase)),
                      f.z + right[2] * swing);
    rv.size_billboard(f.b, f.size * (1 + 0.3 * f.level));
  }
}

// ---- The crowd: jumping and cheering as riders pass, and at the drop. ----

function update_crowd(t, dt, drop) {
  for (var i = 0; i < CROWDS.length; i++) {
    var c = CROWDS[i];
    var want = Math.min(1, 0.8 * nearness(c.x, c.z, 150, false));
    if (i === 0 && drop >= 0 && t - drop < 4) want = 1;
    c.level = ease(c.level || 0, want, dt, 5, 0.9);
    if (c.level < 0.01 && c.resting) continue;
    c.resting = c.level < 0.01;
    for (var k = 0; k < c.members.length; k++) {
      var m = c.members[k];
      var hop = c.resting ? 0 : c.level * 0.9 * Math.abs(Math.sin(9 * t + m.phase));
      rv.move_billboard(m.b, m.x, m.height + hop, m.z);
    }
  }
  if (CROWDS.length) rv.set_sound_vol(cheer, 0.18 + 0.82 * CROWDS[0].level);
}

// ---- The handlers. ----

var last = -1;
var camera = [], axes = [];
rv.frame_handler = function (t) {
  var dt = last < 0 ? 0 : Math.max(0, Math.min(0.1, t - last));
  last = t;
  var drop = rv.get_gate_drop_time();
  gather();
  rv.get_camera_location(camera, axes);
  update_screen(t, drop);
  update_flags(dt, axes);
  update_crowd(t, dt, drop);
};

// The horn sounds in the tic the gate drops (the gates' clank is the race's
// own), not for a race that began long after it, such as practice.
var horn_done = false;
rv.tic_handler = function (t) {
  if (horn_done) return;
  var drop = rv.get_gate_drop_time();
  if (drop < 0) return;
  horn_done = true;
  if (t - drop >= 0.5) return;
  rv.start_sound(horn);
};
)js";

}  // namespace rv::datagen
