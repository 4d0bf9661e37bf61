#pragma once
// Points series: offline championships against a fixed field of robots. A
// ".series" file lists the events (motos) on tracks of the track list, grouped
// into rounds of one, two or three motos by the round points of the event that
// ends each round; moto points rank the riders within a round and round points
// make the standings. Finishing positions are kept in "<file>_standings" in
// the home folder, so a series carries on across runs.
//
// The pure pieces (reading a series and its standings, round ranks, the gate
// order of the next event, recording a moto's order, the standings table) work
// on plain records; the module keeps the series list, the entered event, and
// talks to the race and the files.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

struct RaceFacts;
struct RunningEntry;

constexpr int kSeriesPointEntries = 40;      // moto and round points read per event
constexpr int kSeriesMaxRobots = 159;        // with the player, one rider per slot
constexpr int kSeriesMaxRiderNumber = 9999;  // the highest robot number a series may name
constexpr int kSeriesRoundsPerBlock = 8;     // rounds side by side in the table

struct SeriesEvent {
  std::string name;
  int track = -1;         // index in the track list
  std::string track_key;  // the track's key
  int minutes = 0, laps = 0;
  std::array<int, 160> moto_points{};   // by moto position (0-based); from the 41st on 0
  std::array<int, 160> round_points{};  // by round rank; a first entry other than 0 ends a round
  std::vector<int> positions;           // per series rider, 0-based finishing position
  std::vector<int> round_ranks;         // per series rider, 0-based rank (round-ending events)
  bool ends_round() const { return round_points[0] != 0; }
};

struct Series {
  std::string name;
  std::string file;            // the series file's game-file name, without "@"
  std::string standings_path;  // "@" + file + "_standings"
  int skill = 2;               // robot skill of its events: 0 novice, 1 amateur, 2 expert
  std::vector<int> riders;     // the robots' identity numbers; the player comes after them
  std::vector<SeriesEvent> events;
  int completed = 0;  // events with a recorded result
  // Series riders: 0..n-1 the robots, n the local player.
  int robot_count() const { return int(riders.size()); }
  int player() const { return int(riders.size()); }
};

// ---- Pure pieces ------------------------------------------------------------

// Reads a series file. track_keys: the track list's keys in order. False (and
// the series left out) when the file is malformed, a count or a length is
// negative, there are 160 riders or more, or an event names an unknown track.
bool parse_series(std::string_view text, const std::vector<std::string>& track_keys, Series* out);
// Reads a standings file into the positions: one group of n + 1 numbers per
// event; each complete, valid group completes its event. Reading stops at the
// first group that is short or holds a value that is no position (below 1 or
// above n + 1). Then the round ranks are recomputed.
void read_standings(std::string_view text, Series& s);
// The standings file's bytes: one line of n + 1 "%d " per completed event.
std::string format_standings(const Series& s);
// The round ranks of every completed round-ending event.
void compute_round_ranks(Series& s);
// The order in which the riders of a later event take their slots, from the
// last finisher of the previous event to its winner: (6, 8, ..., 34) for up
// to 14 robots, else (10, 9, 11, 8, ..., 0, 20, 21, ..., 39), carried on with
// 40..159 so that every rider of a bigger field has a slot.
std::vector<int> series_gate_order(int robots);
// The 160 rider codes of the first event not yet completed: the first event
// of a series lines the riders up in series order, later ones by the
// previous event's result (series_gate_order).
std::array<int, 160> series_rider_set(const Series& s);

// One entry of a moto's order as the series sees it.
struct SeriesOrderEntry {
  bool player = false;  // the local player's rider
  std::string number;   // the rider's number as shown
  bool finished = false;
  bool cut = false;  // finished having cut the track
};
// Records event e's result from the moto's order (final or running): every
// series rider found takes the next place, the others keep the last place n.
// A finished player who cut the track only takes a place when the results
// are final.
void record_positions(Series& s, int e, const std::vector<SeriesOrderEntry>& order, bool results_final);

// The series page's table.
struct StandingsRow {
  std::vector<std::string> cells;  // "No.", "Total", then one per round of the block
  bool header = false;
  bool player = false;  // drawn in the player's colour
  bool band = false;    // every second rider row lies on a band
};
struct StandingsBlock {
  int first_round = 0;  // 0-based
  std::vector<StandingsRow> rows;
};
struct StandingsTable {
  std::string title;  // "Next Event: ..." or "... Final Standings"
  std::vector<StandingsBlock> blocks;
};
StandingsTable standings_table(const Series& s, std::string_view player_number);

// ---- Module state -------------------------------------------------------------

// Start-up, once the track list exists: every indexed "*.series" file that
// reads cleanly, in the order of the file index, with its standings.
void load_series();
const std::vector<Series>& series_list();
// The series at index, or null.
const Series* series_at(int index);
// The event whose result the next record_series_result records: the entered
// series (-1 = none) and event.
int series_entered();
int series_entered_event();

// Starts the next event of series as a race: 1 when a race was started, 0 when
// the series has no event left, is unknown, or its track cannot be loaded.
// Entering (practice false) marks the event so that its result counts;
// nothing happens while the series' entered event is still under way.
int start_series_event(int series, bool practice, bool record_demo);
// Records the entered event's result from the race's order, writes the
// standings file (a failure is shown on a message line) and clears the
// entered event. Called by the race reset, when the results become final and
// at shutdown.
void record_series_result();
void record_series_result(const RaceFacts& race, const std::vector<RunningEntry>& order, bool final);
// "Reset Points": no event completed (the file is rewritten with the next result).
void reset_series_points(int series);
StandingsTable series_standings(int series, std::string_view player_number);

// Tests: installs a series list directly.
void series_set_list(std::vector<Series> list);
void series_module_reset();

}  // namespace rv
