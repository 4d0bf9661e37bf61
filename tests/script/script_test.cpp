// Script contexts: evaluation and calls with their error texts, the
// bootstrap, and what a hostile script meets: the time budget, the heap's cap
// and the natives' defaults for arguments of the wrong types.
#include "script/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "race/race.h"
#include "race/results.h"
#include "script/script_natives.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "support/test_home.h"
#include "sys/messages.h"

namespace rv {
namespace {

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_test_home(home);
    script_module_reset();
    script_natives_reset();
    race_module_reset();
    results_reset();
    ScriptLimits l;
    l.heap_bytes = size_t(4) << 20;
    l.call_seconds = 0.05;
    l.load_seconds = 0.25;
    script_set_limits(l);
    c = script_context_create();
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    script_context_destroy(c);
    script_module_reset();
  }
  // Evaluates and returns the error text ("" on success).
  std::string eval(const std::string& source) {
    script_eval(c, source);
    return script_error_text(c);
  }
  double number(const std::string& expression) {
    EXPECT_EQ(eval("var result__ = (" + expression + ");"), "") << expression;
    return script_call(c, "value__", nullptr, 0);
  }
  void SetUpValue() { ASSERT_EQ(eval("function value__() { return result__; }"), ""); }

  test::TempDir home;
  ScriptContext* c = nullptr;
};

TEST_F(Script, EvaluationAndCallsSayWhatWentWrong) {
  EXPECT_EQ(eval("var o = {f: function (a, b) { return +a + +b; }, s: function () { return 'x'; },"
                 " n: 5, t: function () { throw new Error('boom'); }};"),
            "");
  const char* args[2] = {"2", "40"};
  EXPECT_EQ(script_call(c, "o.f", args, 2), 42);
  EXPECT_STREQ(script_error_text(c), "");
  EXPECT_EQ(script_call(c, "o.s", nullptr, 0), 0) << "a result that is not a number counts as 0";

  struct Case {
    const char* name;
    double result;
    const char* error;
  } cases[] = {
      {"o.missing.f", 0, "can't find f"}, {"nothing.at.all", 0, "can't find at.all"},
      {"o.n", 0, "n is not a function"},  {"o.n.x", 0, "can't find x"},
      {"o.t", 1, "Error: boom"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(script_call(c, k.name, nullptr, 0), k.result) << k.name;
    EXPECT_STREQ(script_error_text(c), k.error) << k.name;
  }
  // A component longer than 1023 characters is not looked up.
  const std::string long_name = "o." + std::string(1024, 'a');
  script_call(c, long_name.c_str(), nullptr, 0);
  EXPECT_EQ(std::string(script_error_text(c)).substr(0, 12), "can't find a");

  EXPECT_EQ(eval("syntax error here").substr(0, 12), "SyntaxError:");
  // An error text is cut to 1023 characters.
  EXPECT_EQ(eval("throw new Error(new Array(3000).join('x'));").size(), 1023u);
  // What a script defined before its error stays.
  eval("var kept = 7; throw 1;");
  EXPECT_EQ(eval("if (kept !== 7) throw 'lost';"), "");
}

TEST_F(Script, BootstrapConstantsAndHandlers) {
  SetUpValue();
  EXPECT_EQ(number("rv.max_slots"), 160);
  EXPECT_EQ(number("rv.seconds_per_tic"), 0.0078125);
  EXPECT_EQ(number("rv.tics_per_second"), 128);
  // The handlers get the tic as text and see it as seconds.
  ASSERT_EQ(eval("var seen = -1; rv.tic_handler = function (s) { seen = s; };"), "");
  const char* args[1] = {"256"};
  script_call(c, "rv.tic_handler_", args, 1);
  EXPECT_EQ(number("seen"), 2);
  EXPECT_EQ(number("rv.seconds"), 2);
  // Without a rider, get_position gives null; the running order is empty.
  EXPECT_EQ(number("rv.get_position(0) === null && rv.get_velocity(3) === null ? 1 : 0"), 1);
  EXPECT_EQ(number("rv.get_running_order().length"), 0);
}

// A script that loops for ever is interrupted, a try/catch cannot keep it
// going, and the next call runs again.
TEST_F(Script, EndlessLoopsAreInterruptedAndTheNextCallRuns) {
  SetUpValue();
  ASSERT_EQ(eval("var calls = 0; function spin() { ++calls; for (;;) { try { for (;;) {} } catch (e) {} } }"),
            "");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(script_call(c, "spin", nullptr, 0), 1);
    EXPECT_TRUE(script_timed_out(c));
    EXPECT_STREQ(script_error_text(c), "RangeError: execution timeout");
    EXPECT_EQ(number("calls"), i);
    EXPECT_FALSE(script_timed_out(c));
  }
  // The script's own toString of an error cannot hold it either.
  EXPECT_EQ(eval("throw {toString: function () { for (;;) {} }};"), "Error");
  // Nor a loop at the top level.
  EXPECT_EQ(eval("while (true) {}"), "RangeError: execution timeout");
}

// A script that allocates without end fails against the cap, its heap stays
// within it, and once it lets go the context works again.
TEST_F(Script, AllocationStopsAtTheCap) {
  SetUpValue();
  const std::string error = eval("var hoard = []; for (;;) hoard.push(new Uint8Array(65536));");
  EXPECT_EQ(error, "RangeError: out of memory (the script's 4 MB are used up)");
  EXPECT_TRUE(script_hit_memory_cap(c));
  EXPECT_LE(script_heap_used(c), script_limits().heap_bytes);
  EXPECT_EQ(eval("hoard = null;"), "");
  EXPECT_EQ(number("[1, 2, 3].length"), 3);
  // A single huge request is refused the same way, and a catch cannot go on
  // asking.
  EXPECT_EQ(eval("for (;;) try { var big = new ArrayBuffer(64 * 1024 * 1024); } catch (e) {}"),
            "RangeError: out of memory (the script's 4 MB are used up)");
  EXPECT_EQ(number("1 + 1"), 2);
}

// Built-in functions that would loop inside the engine, where no time-out
// reaches, for as long as a length or a search says are refused before they
// start; what scripts normally do with them still works.
TEST_F(Script, BuiltInsThatWouldRunForLongAreRefused) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"var a = []; a.length = 4294967295; a.join('');",
       "RangeError: Array.prototype.join: more than 1048576 elements"},
      {"var a = []; a.length = 4294967295; a.forEach(function () {});",
       "RangeError: Array.prototype.forEach: more"},
      {"var a = []; a.length = 4294967295; [].concat([1], a);", "RangeError: Array.prototype.concat: more"},
      {"Array.prototype.shift.call({length: 4294967295});", "RangeError: Array.prototype.shift: more"},
      // A length that answers differently to the check and to the built-in.
      {"var n = 0; Array.prototype.reverse.call({get length() { return n++ ? 4294967295 : 1; }});",
       "TypeError: array-like objects need a plain number length"},
      {"Array.prototype.join.call({length: {valueOf: function () { return 4294967295; }}});",
       "TypeError: array-like objects need a plain number length"},
      // Comparing every position with a long pattern.
      {"var s = 'a'; while (s.length < 1 << 18) s += s; s.indexOf(s.slice(0, 1 << 10) + 'b');",
       "RangeError: String.prototype.indexOf: the search is too long"},
      // Regular expressions that backtrack stop at the step limit.
      {"/(x+x+)+y/.test('xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx');", "RangeError: regexp"},
      {"typeof Proxy === 'undefined' || (function () { throw 'Proxy'; })();", ""},
      {"if ([3, 1, 2].sort().map(function (x) { return 2 * x; }).join() !== '2,4,6' ||"
       "    'abcabc'.split('c').length !== 3 || 'abc'.replace('b', 'x') !== 'axc' ||"
       "    Array.prototype.slice.call({length: 2, 0: 'a', 1: 'b'}).join('') !== 'ab') throw 'broken';",
       ""},
  };
  for (const Case& k : cases) {
    const std::string error = eval(k.source);
    EXPECT_EQ(error.substr(0, std::strlen(k.error)), k.error) << k.source << "\n" << error;
    if (!*k.error) {
      EXPECT_EQ(error, "") << k.source;
    }
  }
}

}  // namespace
}  // namespace rv
