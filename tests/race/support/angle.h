#pragma once
// Angles for the test pilots: headings compared across the ±π seam.
namespace rv::test {

constexpr double kPi = 3.14159265358979;

// `a` brought into [-π, π].
inline double wrap_angle(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

}  // namespace rv::test
