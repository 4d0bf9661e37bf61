// The mix as a rider hears it, recorded one block per tic as --record-audio
// does, from races on the game data: the watched rider's own engine at idle
// and flat out, a full gate of forty, and the race's own sounds at their
// moments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/rider.h"
#include "common/tic.h"
#include "files/files.h"
#include "platform/audio.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "sound/engine_sound.h"
#include "sound/race_sounds.h"
#include "sound/sound.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

constexpr int kRate = 44100;

// The watched rider (slot 0): still at the gate, the clutch in, the throttle
// closed until two seconds before the drop, then wide open; flat out from
// the drop on.
RiderControls watched_ride(int tic, int drop) {
  const bool waiting = tic < drop;
  RiderControls c;
  c.front_brake = c.rear_brake = waiting ? 1.0f : 0.0f;
  c.clutch = waiting ? 0.0f : 1.0f;
  c.throttle = tic >= drop - 2 * kTicsPerSecond ? 1.0f : 0.0f;
  c.dab = waiting ? 1.0f : 0.0f;
  return c;
}

// Which engines a recording hears.
enum class Hear { all, watched_only, others_only, no_engines };

struct Recording {
  std::vector<float> left, right;
  int drop = 0;  // the gate drop, as a frame of the recording
  int frame(double seconds_from_drop) const { return drop + int(seconds_from_drop * kRate); }
  // RMS (dBFS) and peak (0..1) of both channels from a to b seconds after the drop.
  double rms_db(double a, double b) const {
    double sum = 0;
    const int from = frame(a), to = frame(b);
    for (int i = from; i < to; ++i)
      sum += left[size_t(i)] * left[size_t(i)] + right[size_t(i)] * right[size_t(i)];
    return 10 * std::log10(sum / (2.0 * (to - from)) + 1e-20);
  }
  float peak() const {
    float p = 0;
    for (size_t i = 0; i < left.size(); ++i) p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
    return p;
  }
};

class SoundLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({home.path(), RV_BINARY_DIR "/bin"});
    file_index();
    ASSERT_TRUE(audio_open_readback(kRate, kTicsPerSecond));
  }
  void TearDown() override {
    sound_free_all();
    audio_close();
  }

  // Records a race of `riders` from its reset to `after` seconds past the
  // drop. Slot 0 rides watched_ride; the others are robots on the auto pilot.
  // at_tic runs before each tic's sound (to make things happen).
  Recording record(int riders, Hear hear, double after,
                   const std::function<void(int tic, int drop)>& at_tic = {}) {
    RaceDriverSetup setup;
    setup.riders = riders;
    EXPECT_TRUE(race_driver_start(
        setup, [](int tic, int, const Rider&) { return watched_ride(tic, race_clock().gate_drop_tic); }));
    for (int s = 1; s < riders; ++s) race_set_controller(s, nullptr);
    const int drop = race_clock().gate_drop_tic;
    AudioOutput* out = audio_output();
    Recording rec;
    const int tics = drop + int(after * kTicsPerSecond);
    for (int t = 0; t < tics; ++t) {
      race_driver_run(1);
      if (at_tic) at_tic(race_clock().tic, drop);
      if (t % 2 == 0) {  // a frame every other tic, seen from the watched rider's eyes
        const Rider* watched = slot_rider(0);
        Listener l;
        l.position = bike_frame_position(*watched) + Vec3{0, 2.5f, 0};
        l.velocity = bike_frame_velocity(*watched);
        sound_set_listener(l);
        sound_mix(1);
        for (int s = 0; s < riders; ++s) {
          const bool heard = hear == Hear::all || (hear == Hear::watched_only && s == 0) ||
                             (hear == Hear::others_only && s != 0);
          if (!heard)
            if (EngineSound* es = sound_engine(s)) out->set_volume(es->voice, 0);
        }
      }
      sound_top_up();
      if (race_clock().tic == drop) rec.drop = int(rec.left.size());
      size_t size = 0;
      const uint8_t* block = out->read_back(&size);
      for (size_t i = 0; i + 3 < size; i += 4) {
        rec.left.push_back(float(int16_t(block[i] | block[i + 1] << 8)) / 32767);
        rec.right.push_back(float(int16_t(block[i + 2] | block[i + 3] << 8)) / 32767);
      }
    }
    race_driver_stop();
    sound_mix(1);  // the riders are gone: their voices with them
    return rec;
  }

  test::TempDir home;
};

TEST_F(SoundLevels, ThrottleIsHeardAndTheEngineRidesNearMinus12) {
  const Recording r = record(1, Hear::all, 4);
  const double idle = r.rms_db(-4.5, -2.5), revving = r.rms_db(-1.5, 0), riding = r.rms_db(1.5, 4);
  RecordProperty("idle_dbfs", std::to_string(idle));
  RecordProperty("riding_dbfs", std::to_string(riding));
  RecordProperty("revving_dbfs", std::to_string(revving));
  EXPECT_GE(riding, idle + 10) << "idle " << idle << " riding " << riding;
  EXPECT_GE(revving, idle + 10) << "idle " << idle << " revving with the clutch in " << revving;
  EXPECT_NEAR(riding, -12, 3);
  EXPECT_LT(r.peak(), kBusCeiling + 1e-4f);
}

TEST_F(SoundLevels, FortyEnginesNeverClipAndTheWatchedOneCarriesOverThem) {
  const Recording all = record(40, Hear::all, 3);
  const Recording own = record(40, Hear::watched_only, 3);
  const Recording pack = record(40, Hear::others_only, 3);
  EXPECT_LT(all.peak(), kBusCeiling + 1e-4f);
  // Revving at the gate and riding off among the pack: its own engine louder
  // than the thirty-nine others together.
  for (auto [a, b] : {std::pair{-1.5, 0.0}, std::pair{0.5, 3.0}}) {
    const std::string when = std::to_string(a) + "_" + std::to_string(b);
    RecordProperty("all_" + when, std::to_string(all.rms_db(a, b)));
    RecordProperty("own_" + when, std::to_string(own.rms_db(a, b)));
    RecordProperty("pack_" + when, std::to_string(pack.rms_db(a, b)));
    EXPECT_GT(own.rms_db(a, b), pack.rms_db(a, b)) << a << " to " << b;
    // Forty engines are not much louder than one.
    EXPECT_LT(all.rms_db(a, b), own.rms_db(a, b) + 5) << a << " to " << b;
  }
}

TEST_F(SoundLevels, RaceSoundsAreHeardAtTheirMoments) {
  int landing_tic = 0, crash_tic = 0;
  const Recording r = record(8, Hear::no_engines, 3, [&](int tic, int drop) {
    Rider* watched = slot_rider(0);
    if (tic == drop + kTicsPerSecond) {  // a fall of 0.6 s ends with this tic's touchdown
      watched->descent_tic = tic - int(0.6 * kTicsPerSecond);
      landing_tic = tic;
    }
    if (tic == drop + 2 * kTicsPerSecond) {
      bike_crash(*watched);
      crash_tic = tic;
    }
  });
  EXPECT_EQ(race_sound_count(kSoundGateDrop), 3);
  EXPECT_EQ(race_sound_count(kSoundLanding), 1);
  EXPECT_EQ(race_sound_count(kSoundCrash), 1);
  EXPECT_GE(race_sound_count(kSoundCrowd), 1);
  // Each rises far over what was heard just before it (the crowd and the
  // riders' own roost and bumps).
  const double drop = 0, landing = 1, crash = 2;
  for (double at : {drop, landing, crash})
    EXPECT_GT(r.rms_db(at, at + 0.25), r.rms_db(at - 0.3, at - 0.05) + 10) << at << " s after the drop";
  EXPECT_GT(landing_tic, 0);
  EXPECT_GT(crash_tic, 0);
}

// The same moments over the watched rider's own engine riding off flat out:
// a hard landing and a crash still stand out of it, a soft landing (a fall of
// 0.3 s, less than 1.5 ft) less but clearly.
TEST_F(SoundLevels, LandingsAndCrashesStandOutOverTheRidersOwnEngine) {
  const Recording r = record(1, Hear::all, 3, [&](int tic, int drop) {
    Rider* watched = slot_rider(0);
    if (tic == drop + kTicsPerSecond / 2) watched->descent_tic = tic - int(0.3 * kTicsPerSecond);
    if (tic == drop + kTicsPerSecond * 5 / 4) watched->descent_tic = tic - int(0.6 * kTicsPerSecond);
    if (tic == drop + 2 * kTicsPerSecond) bike_crash(*watched);
  });
  EXPECT_LT(r.peak(), kBusCeiling + 1e-4f);
  for (auto [at, least] : {std::pair{0.5, 3.0}, std::pair{1.25, 6.0}, std::pair{2.0, 6.0}}) {
    const double before = r.rms_db(at - 0.3, at - 0.05), after = r.rms_db(at, at + 0.25);
    RecordProperty("rise_at_" + std::to_string(at), std::to_string(after - before));
    EXPECT_GT(after, before + least) << at << " s after the drop: " << before << " dBFS before, " << after
                                     << " after";
  }
}

// In a pack the others land all round the watched rider: its own landing
// still stands out of theirs. Heard as loud as its own and by the engines'
// distance law, seven landings a quarter second earlier left it less than
// 2 dB over them.
TEST_F(SoundLevels, TheWatchedRidersLandingStandsOutOfThePacksLandings) {
  const Recording r = record(8, Hear::all, 2, [&](int tic, int drop) {
    if (tic == drop + kTicsPerSecond)  // every other rider lands at once, 0.6 s falls
      for (int s = 1; s < 8; ++s) slot_rider(s)->descent_tic = tic - int(0.6 * kTicsPerSecond);
    if (tic == drop + kTicsPerSecond * 5 / 4) slot_rider(0)->descent_tic = tic - int(0.6 * kTicsPerSecond);
  });
  EXPECT_EQ(race_sound_count(kSoundLanding), 8);
  const double at = 1.25, before = r.rms_db(at - 0.3, at - 0.05), after = r.rms_db(at, at + 0.25);
  RecordProperty("rise", std::to_string(after - before));
  EXPECT_GT(after, before + 3) << before << " dBFS with the pack's landings, " << after << " with its own";
  EXPECT_LT(r.peak(), kBusCeiling + 1e-4f);
}

}  // namespace
}  // namespace rv
