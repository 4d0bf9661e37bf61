#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "files/stream.h"

namespace rv {
namespace {

using Text = std::array<char, 64>;

template <typename T>
auto target(T& x) {
  return &x;
}
char* target(Text& x) {
  return x.data();
}

// Runs format over input through the C library and through stream_scan, with
// zeroed destinations of the given types, and expects the same result and values.
template <typename... T>
void same(const char* input, const char* format) {
  std::tuple<T...> want{}, got{};
  int rc_want = std::apply([&](auto&... x) { return std::sscanf(input, format, target(x)...); }, want);
  Stream* s = stream_open_memory(input, std::strlen(input));
  ASSERT_NE(s, nullptr);
  int rc_got = std::apply([&](auto&... x) { return stream_scan(s, format, target(x)...); }, got);
  stream_close(s);
  EXPECT_EQ(rc_got, rc_want) << '"' << input << "\" with \"" << format << '"';
  EXPECT_TRUE(got == want) << '"' << input << "\" with \"" << format << '"';
}

TEST(StreamScan, AgreesWithTheCLibrary) {
  // Integers, bases and widths.
  same<int, int, int>("42", "%d%n");
  same<int, int, int>("  -17\n\t 8", "%d %d%n");
  same<int, int, int>("12345", "%3d%d%n");
  same<int, int, int>("0x1f 017 9", "%i %i %i");
  same<int, int, int>("-0x10 0 +010", "%i %i %i");
  same<int, int, int>("ff 0X1A -7", "%x %X %x");
  same<int, int, int>("777 -17 8", "%o %o %d");
  same<int, int>("+5x", "%d%n");
  // Size prefixes.
  same<short, signed char, long, long long>("-3 -4 5000000000 -9000000000", "%hd %hhd %ld %lld");
  same<long long, int>("123456789012", "%qd%n");
  // Floating point.
  same<float, double, long double>("3.25 -1e3 .5", "%f %lf %Lf");
  same<float, int>("1.5e+2x", "%f%n");
  same<float, float, int>("12.5.6", "%f%f%n");
  same<float, int>("1234.5678", "%4f%n");
  same<double, int>("0.1 ", "%lf%n");
  same<float, int>("7.", "%f%n");
  same<double, double>("1e-3 6.02214076E23", "%lf %lf");
  // Strings, characters and sets.
  same<Text, Text, int>("  hello world", "%s %s%n");
  same<Text, Text>("hello", "%3s%s");
  same<Text, Text, int>("ab cd", "%c%3c%n");
  same<Text, Text, int>("abc123def", "%[a-z]%[0-9]%n");
  same<Text, int>("line one\nline two", "%[^\n]%n");
  same<Text, int>("]a]b", "%[]a]%n");
  same<Text, Text>("x y,z", "%[^,],%s");
  same<Text, Text>("abcdef", "%2[a-z]%s");
  same<Text>("123", "%[a-z]");
  // Literals, %%, suppression and %n.
  same<int, int>("a=3,b=4", "a=%d,b=%d");
  same<int, int>("a=3;b=4", "a=%d,b=%d");
  same<int, int>("10 20", "%*d %d");
  same<int, int>("100%", "%d%%%n");
  same<int, int>("7 % 8", "%d %% %d");
  same<int, int, int>("  42", "%n%d%n");
  same<int, int>("1-2", "%d,%d");
  same<Text, int>("name: value", "name: %s%n");
  // Matching failures and input that ends before the first conversion.
  same<int>("x", "%d");
  same<int>("", "%d");
  same<int>("   ", "%d");
  same<int, int>("5", "%d %d");
  same<int, int>("5 ", "%d%d");
  same<int>("ab", "abc%d");
  same<Text>("", "%s");
  same<Text>("", "%c");
  same<Text>("", "%[a]");
  same<float>("-", "%f");
}

int scan_text(const char* input, const char* format, int* a, int* b) {
  Stream* s = stream_open_memory(input, std::strlen(input));
  int rc = stream_scan(s, format, a, b);
  stream_close(s);
  return rc;
}

TEST(StreamScan, OtherConversionsEndTheScan) {
  int a = 0, b = 0;
  EXPECT_EQ(scan_text("5 6", "%d %u", &a, &b), 1);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 0);
  // Non-finite numbers are not numbers in our data files.
  float f = 1;
  Stream* s = stream_open_memory("nan inf", 7);
  EXPECT_EQ(stream_scan(s, "%f", &f), 0);
  stream_close(s);
}

TEST(StreamScan, ReadIntSkipCommentsAndLines) {
  const char text[] = "# header\n   # indented comment\n\n  -12 x\nab\ncd";
  Stream* s = stream_open_memory(text, sizeof text - 1);
  stream_skip_comments(s);
  EXPECT_EQ(stream_read_int(s), -12);
  EXPECT_EQ(stream_read_int(s), INT_MIN);  // "x" stays unread
  EXPECT_EQ(stream_getc(s), 'x');
  char line[3];
  EXPECT_STREQ(stream_gets(s, line, 3), "\n");
  EXPECT_STREQ(stream_gets(s, line, 3), "ab");
  EXPECT_STREQ(stream_gets(s, line, 3), "\n");
  EXPECT_EQ(stream_peek(s), 'c');
  EXPECT_STREQ(stream_gets(s, line, 3), "cd");
  EXPECT_EQ(stream_gets(s, line, 3), nullptr);
  EXPECT_EQ(stream_getc(s), -1);
  EXPECT_EQ(stream_read_int(s), INT_MIN);
  stream_close(s);
}

}  // namespace
}  // namespace rv
