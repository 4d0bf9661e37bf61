// Formatted input over a stream, with the C library's scanf rules for the
// conversions the data files use. One byte of look-ahead is all it needs.
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/stream.h"

namespace rv {
namespace {

// Store width chosen by the h, hh, l, ll, L and q modifiers; long double for %f is tracked by a
// separate flag.
enum class Size { kDefault, kChar, kShort, kLong, kLongLong };

bool is_space(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Non-digits give 99, above any base up to 36, so digit_value(c) < base tests membership: 'f' is
// 15, a digit in base 16 only.
int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Narrows v to the type the modifier names; the va_list goes by pointer so the caller's position
// advances.
void store_int(va_list* ap, Size size, long long v) {
  switch (size) {
    case Size::kChar:
      *va_arg(*ap, signed char*) = static_cast<signed char>(v);
      break;
    case Size::kShort:
      *va_arg(*ap, short*) = static_cast<short>(v);
      break;
    case Size::kLong:
      *va_arg(*ap, long*) = static_cast<long>(v);
      break;
    case Size::kLongLong:
      *va_arg(*ap, long long*) = v;
      break;
    default:
      *va_arg(*ap, int*) = static_cast<int>(v);
      break;
  }
}

// from_chars rejects a leading '+', so it is skipped first: "+2.5" parses as 2.5.
template <typename T>
T to_float(const std::string& text) {
  T v{};
  const char* b = text.c_str();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, text.c_str() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small: the C library's answer (infinity or zero).
    if constexpr (sizeof(T) == sizeof(float))
      return std::strtof(text.c_str(), nullptr);
    else if constexpr (sizeof(T) == sizeof(double))
      return std::strtod(text.c_str(), nullptr);
    else
      return std::strtold(text.c_str(), nullptr);
  }
  return v;
}

// Counts consumed bytes for %n: peek costs nothing, each successful get adds one.
class Scanner {
 public:
  explicit Scanner(Stream* s) : s_(s) {}
  int peek() { return stream_peek(s_); }
  int get() {
    int c = stream_getc(s_);
    if (c >= 0) ++consumed_;
    return c;
  }
  void skip_space() {
    while (is_space(peek())) get();
  }
  long long consumed() const { return consumed_; }

 private:
  Stream* s_;
  long long consumed_ = 0;
};

// Reads an integer in base (0: from its prefix) within width characters.
// Returns false when no digit came.
bool scan_integer(Scanner& in, int base, bool is_signed, long long width, long long* out) {
  // left counts down from width; the sign, prefix and digits each use one, so "%3d" over "-1234"
  // reads -12.
  long long left = width;
  bool neg = false;
  int c = in.peek();
  if ((c == '+' || c == '-') && left > 0) {
    neg = c == '-';
    in.get();
    --left;
  }
  bool digits = false;
  // A leading 0 is itself a digit: "0" alone reads 0, and with base 0 "017" reads octal 15 while
  // "0x1f" reads 31.
  if ((base == 0 || base == 16) && left > 0 && in.peek() == '0') {
    in.get();
    --left;
    digits = true;
    if (left > 0 && (in.peek() == 'x' || in.peek() == 'X')) {
      in.get();
      --left;
      base = 16;
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  unsigned long long mag = 0;
  bool overflow = false;
  while (left > 0 && digit_value(in.peek()) < base) {
    int d = digit_value(in.get());
    --left;
    digits = true;
    // The check comes before the multiply; once overflow is set, later digits are still consumed
    // but mag stops growing.
    if (mag > (ULLONG_MAX - unsigned(d)) / unsigned(base)) overflow = true;
    if (!overflow) mag = mag * unsigned(base) + unsigned(d);
  }
  if (!digits) return false;
  // "-9223372036854775808" has magnitude LLONG_MAX + 1 and still reads exactly LLONG_MIN.
  if (is_signed) {
    // Saturate like strtoll.
    if (overflow || (!neg && mag > (unsigned long long)LLONG_MAX)) {
      *out = neg ? LLONG_MIN : LLONG_MAX;
    } else if (neg && mag > (unsigned long long)LLONG_MAX) {
      *out = LLONG_MIN;
    } else {
      *out = neg ? -(long long)mag : (long long)mag;
    }
  } else {
    // Like strtoull: saturate, and a minus sign negates modulo 2^64.
    unsigned long long v = overflow ? ULLONG_MAX : (neg ? 0ULL - mag : mag);
    *out = (long long)v;
  }
  return true;
}

// Reads a decimal floating-point number's text within width characters.
bool scan_float_text(Scanner& in, long long width, std::string* text) {
  constexpr size_t kMaxText = 512;  // longer numbers are cut, like a width
  long long left = width;
  auto take = [&] {
    if (text->size() < kMaxText)
      *text += char(in.get());
    else
      in.get();
    --left;
  };
  int c = in.peek();
  if ((c == '+' || c == '-') && left > 0) take();
  bool digits = false;
  // Digits before and after the point, either side may be empty but not both: "5", "5." and ".5"
  // read, "." does not.
  while (left > 0 && text->size() < kMaxText && (c = in.peek()) >= '0' && c <= '9') {
    take();
    digits = true;
  }
  if (left > 0 && text->size() < kMaxText && in.peek() == '.') {
    take();
    while (left > 0 && text->size() < kMaxText && (c = in.peek()) >= '0' && c <= '9') {
      take();
      digits = true;
    }
  }
  if (!digits) return false;
  // An exponent is only looked for after mantissa digits were read.
  if (left > 0 && text->size() < kMaxText && ((c = in.peek()) == 'e' || c == 'E')) {
    size_t mantissa = text->size();
    take();
    if (left > 0 && ((c = in.peek()) == '+' || c == '-')) take();
    bool exp_digits = false;
    while (left > 0 && text->size() < kMaxText && (c = in.peek()) >= '0' && c <= '9') {
      take();
      exp_digits = true;
    }
    if (!exp_digits) text->resize(mantissa);  // "1e" reads as 1
  }
  return true;
}

}  // namespace

// va_copy gives a local list to advance, so the caller's va_list stays at its start.
int stream_vscan(Stream* s, const char* format, va_list ap_in) {
  va_list ap;
  va_copy(ap, ap_in);
  Scanner in(s);
  int assigned = 0;
  bool converted = false;
  // Input ran out: -1 before the first conversion, else what was assigned.
  auto ended = [&] { return converted ? assigned : -1; };
  const unsigned char* f = reinterpret_cast<const unsigned char*>(format);
  // -2 means still scanning; any other value ends the loop and is returned.
  int result = -2;
  while (*f && result == -2) {
    // One white space character in the format skips any run of input white space, including none.
    if (is_space(*f)) {
      while (is_space(*f)) ++f;
      in.skip_space();
      continue;
    }
    // An ordinary character must match the next byte exactly; a mismatching byte is left
    // unconsumed.
    if (*f != '%') {
      int c = in.peek();
      if (c < 0)
        result = ended();
      else if (c != *f)
        result = assigned;
      else {
        in.get();
        ++f;
      }
      continue;
    }
    ++f;
    bool suppress = false;
    if (*f == '*') {
      suppress = true;
      ++f;
    }
    long long width = 0;
    while (*f >= '0' && *f <= '9') {
      width = width * 10 + (*f - '0');
      // Widths clamp to INT_MAX; a width of 0, meaning none given, becomes unlimited below.
      if (width > INT_MAX) width = INT_MAX;
      ++f;
    }
    if (width == 0) width = LLONG_MAX;
    Size size = Size::kDefault;
    bool long_double = false;
    if (*f == 'h') {
      size = Size::kShort;
      if (*++f == 'h') {
        size = Size::kChar;
        ++f;
      }
    } else if (*f == 'l') {
      size = Size::kLong;
      if (*++f == 'l') {
        size = Size::kLongLong;
        // ll sets long_double as well, so "%llf" stores a long double like "%Lf".
        long_double = true;
        ++f;
      }
    } else if (*f == 'L' || *f == 'q') {
      size = Size::kLongLong;
      long_double = true;
      ++f;
    }
    int conv = *f;
    // A format ending after '%' and its modifiers stops with what was assigned.
    if (!conv) break;
    ++f;
    switch (conv) {
      case '%': {
        // %% skips white space before matching, as scanf does.
        in.skip_space();
        int c = in.peek();
        if (c < 0)
          result = ended();
        else if (c != '%')
          result = assigned;
        else
          in.get();
        break;
      }
      case 'n':
        // %n stores the bytes consumed so far and neither counts as assigned nor marks a
        // conversion.
        if (!suppress) store_int(&ap, size, in.consumed());
        break;
      case 'd':
      case 'i':
      case 'o':
      case 'x':
      case 'X': {
        in.skip_space();
        if (in.peek() < 0) {
          result = ended();
          break;
        }
        int base = conv == 'd' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
        long long v;
        // Only d and i are signed; o, x and X store the unsigned result's bits.
        if (!scan_integer(in, base, conv == 'd' || conv == 'i', width, &v)) {
          result = assigned;
          break;
        }
        converted = true;
        if (!suppress) {
          store_int(&ap, size, v);
          ++assigned;
        }
        break;
      }
      case 'f': {
        in.skip_space();
        if (in.peek() < 0) {
          result = ended();
          break;
        }
        std::string text;
        if (!scan_float_text(in, width, &text)) {
          result = assigned;
          break;
        }
        converted = true;
        if (!suppress) {
          // %f stores a float, %lf a double, and %Lf, %llf or %qf a long double.
          if (long_double)
            *va_arg(ap, long double*) = to_float<long double>(text);
          else if (size == Size::kLong)
            *va_arg(ap, double*) = to_float<double>(text);
          else
            *va_arg(ap, float*) = to_float<float>(text);
          ++assigned;
        }
        break;
      }
      case 's': {
        in.skip_space();
        if (in.peek() < 0) {
          result = ended();
          break;
        }
        // out must hold up to width bytes plus the terminating zero; with no width nothing bounds
        // it.
        char* out = suppress ? nullptr : va_arg(ap, char*);
        long long n = 0;
        int c;
        while (n < width && (c = in.peek()) >= 0 && !is_space(c)) {
          in.get();
          if (out) out[n] = char(c);
          ++n;
        }
        if (out) out[n] = 0;
        // A suppressed %*s still marks a conversion, so a later end of input returns the assigned
        // count rather than -1.
        converted = true;
        if (out) ++assigned;
        break;
      }
      case 'c': {
        // %c defaults to one byte, skips no white space and writes no terminator.
        if (width == LLONG_MAX) width = 1;
        if (in.peek() < 0) {
          result = ended();
          break;
        }
        char* out = suppress ? nullptr : va_arg(ap, char*);
        long long n = 0;
        int c;
        while (n < width && (c = in.get()) >= 0) {
          if (out) out[n] = char(c);
          ++n;
        }
        if (n < width) {
          result = ended();  // fewer characters than asked: not assigned
          break;
        }
        converted = true;
        if (out) ++assigned;
        break;
      }
      case '[': {
        bool set[256] = {};
        bool negate = false;
        if (*f == '^') {
          negate = true;
          ++f;
        }
        // A ']' right after '[' or '[^' is a member, not the end of the set.
        if (*f == ']') {
          set[uint8_t(']')] = true;
          ++f;
        }
        while (*f && *f != ']') {
          // A range needs its end at or above its start: "a-z" adds 26 letters, while "z-a" or a
          // '-' before ']' adds the characters literally.
          if (f[1] == '-' && f[2] && f[2] != ']' && f[2] >= f[0]) {
            for (int c = f[0]; c <= f[2]; ++c) set[c] = true;
            f += 3;
          } else {
            set[*f++] = true;
          }
        }
        if (*f != ']') {
          result = assigned;  // unterminated set ends the scan
          break;
        }
        ++f;
        if (in.peek() < 0) {
          result = ended();
          break;
        }
        char* out = suppress ? nullptr : va_arg(ap, char*);
        long long n = 0;
        int c;
        while (n < width && (c = in.peek()) >= 0 && set[c] != negate) {
          in.get();
          if (out) out[n] = char(c);
          ++n;
        }
        // An empty match fails the conversion and ends the scan, unlike %s, which has at least one
        // non-space byte by then.
        if (n == 0) {
          result = assigned;
          break;
        }
        if (out) out[n] = 0;
        converted = true;
        if (out) ++assigned;
        break;
      }
      default:
        // Conversions not handled above, such as %u or %p, end the scan.
        result = assigned;
        break;
    }
  }
  va_end(ap);
  // When the format ran to its end, the result is the count of assigned values.
  return result == -2 ? assigned : result;
}

int stream_scan(Stream* s, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = stream_vscan(s, format, ap);
  va_end(ap);
  return r;
}

}  // namespace rv
