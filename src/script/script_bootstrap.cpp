// The bootstrap every context evaluates after its natives: the handlers'
// entry points, the running order as objects, lap arithmetic, position and
// velocity as fresh arrays, and the race's constants.
#include "script/script_engine.h"

namespace rv {

// Evaluated first into every context. The time-out check runs between the
// script's own instructions, so a built-in function that loops in C for long
// cannot be interrupted: the ones whose loops follow a length rather than the
// memory the script holds (array methods over a sparse length of 2^32 - 1,
// string searches that compare every position with every character of the
// pattern) are wrapped to refuse such work before it starts. The wrappers
// keep everything they use in their own closure, so a script that replaces a
// built-in later cannot lead them astray, and an array-like object must give
// its length as a plain number (a getter or valueOf could answer differently
// to the check and to the built-in). Proxies, which could do the same through
// any property, are removed.
const char* const kScriptGuards = R"js(
(function (global) {
  'use strict';
  var kMaxLength = 1048576;   // elements an array method may walk
  var kMaxSearch = 67108864;  // character comparisons a string search may make
  var reflectApply = Reflect.apply, define = Object.defineProperty;
  var getProto = Object.getPrototypeOf, getOwn = Object.getOwnPropertyDescriptor;
  var hasOwn = Object.prototype.hasOwnProperty, isArray = Array.isArray, isView = ArrayBuffer.isView;
  var toObject = Object, toText = String, RegExpType = RegExp;
  var RangeErrorType = RangeError, TypeErrorType = TypeError;

  function walkedLength(o) {
    if (o === null || o === undefined) return 0;  // the built-in throws
    if (isArray(o) || typeof o === 'string') return o.length;
    var obj = toObject(o);
    if (isView(obj)) return 0;  // typed arrays are backed by the script's memory
    for (var p = obj; p !== null; p = getProto(p)) {
      var d = getOwn(p, 'length');
      if (d === undefined) continue;
      if (!reflectApply(hasOwn, d, ['value']) || typeof d.value !== 'number')
        throw new TypeErrorType('array-like objects need a plain number length');
      return d.value >>> 0;
    }
    return 0;
  }
  function tooLong(n, what) {
    if (n > kMaxLength) throw new RangeErrorType(what + ': more than ' + kMaxLength + ' elements');
  }
  function guardArray(name, checkArgs) {
    var proto = Array.prototype, original = proto[name];
    if (typeof original !== 'function') return;
    define(proto, name, {writable: true, configurable: true, enumerable: false, value: function () {
      var n = walkedLength(this);
      if (checkArgs)
        for (var i = 0; i < arguments.length; i++)
          if (isArray(arguments[i])) n += arguments[i].length;
      tooLong(n, 'Array.prototype.' + name);
      return reflectApply(original, this, arguments);
    }});
  }
  ['join', 'toLocaleString', 'reverse', 'forEach', 'some', 'every', 'map', 'filter', 'reduce', 'reduceRight',
   'shift', 'unshift', 'indexOf', 'lastIndexOf', 'sort', 'slice', 'splice'].forEach(function (name) {
    guardArray(name, false);
  });
  guardArray('concat', true);

  function guardSearch(name) {
    var proto = String.prototype, original = proto[name];
    if (typeof original !== 'function') return;
    define(proto, name, {writable: true, configurable: true, enumerable: false, value: function (pattern) {
      if (this === null || this === undefined || pattern instanceof RegExpType)
        return reflectApply(original, this, arguments);
      var args = [];
      for (var i = 0; i < arguments.length; i++) args.push(arguments[i]);
      var text = toText(this);
      args[0] = toText(pattern);
      if (text.length * args[0].length > kMaxSearch)
        throw new RangeErrorType('String.prototype.' + name + ': the search is too long');
      return reflectApply(original, text, args);
    }});
  }
  ['indexOf', 'lastIndexOf', 'includes', 'split', 'replace'].forEach(guardSearch);

  delete global.Proxy;
})(this);
)js";

// rv.lap_to_index(L) is the lap position whose crossing ends lap L, and
// rv.index_to_lap(p) the laps completed by a rider whose timing position
// (lap positions passed) is p. A rider who has just crossed the line of lap
// L stands at position lap_to_index(L) + 1, so index_to_lap(lap_to_index(L))
// is L - 1 and index_to_lap(lap_to_index(L) + 1) is L.
const char* const kScriptBootstrap = R"js(
rv.max_slots = rv.get_max_slots();
rv.first_lap_length = rv.get_first_lap_length();
rv.normal_lap_length = rv.get_normal_lap_length();
rv.seconds_per_tic = rv.get_seconds_per_tic();
rv.tics_per_second = 1 / rv.seconds_per_tic;
rv.seconds = 0;

rv.get_running_order = function () {
  var n = rv.get_running_count(), order = [];
  for (var i = 0; i < n; i++)
    order.push({slot: rv.get_running_order_slot(i),
                position: rv.get_running_order_position(i),
                time: rv.get_running_order_time(i) * rv.seconds_per_tic});
  return order;
};

rv.frame_handler = function (seconds) {};
rv.frame_handler_ = function (tics) {
  rv.seconds = tics * rv.seconds_per_tic;
  if ('frame_handler' in rv) rv.frame_handler(rv.seconds);
};
rv.tic_handler = function (seconds) {};
rv.tic_handler_ = function (tics) {
  rv.seconds = tics * rv.seconds_per_tic;
  if ('tic_handler' in rv) rv.tic_handler(rv.seconds);
};

rv.lap_to_index = function (lap) {
  if (lap == 0) return 0;
  return rv.first_lap_length + rv.normal_lap_length * (lap - 1) - 1;
};
rv.index_to_lap = function (index) {
  if (rv.normal_lap_length == 0 || index < rv.first_lap_length) return 0;
  return 1 + Math.floor((index - rv.first_lap_length) / rv.normal_lap_length);
};

rv.get_position = function (slot) {
  var a = [];
  return rv.get_position_(slot, a) ? a : null;
};
rv.get_velocity = function (slot) {
  var a = [];
  return rv.get_velocity_(slot, a) ? a : null;
};
)js";

}  // namespace rv
