/*
 * Solves in closed form where a segment meets the core's cylinder or a sphere. MakeCoreCylinder
 * places the axis from the instrument's numbers. IntersectCore writes the segment in cross-section
 * coordinates and solves for where it crosses the circle of the radius with SolveQuadratic, cuts
 * the half-round case at the axis plane and clips to the segment. PathLengthInCore scales that
 * span by the segment's length, and IntersectSphere uses the same solver in 3D.
 */
#include "synth/ray_cylinder.h"

#include <algorithm>
#include <cmath>

namespace densora::synth {
namespace {

// Roots of a*s^2 + b*s + c = 0 in ascending order, in the cancellation-free
// form; false without two distinct real roots.
bool SolveQuadratic(double a, double b, double c, double* r1, double* r2) {
  // The negated test also rejects NaN; a is zero when the segment has no component across the
  // axis.
  if (!(a > 0)) return false;
  const double disc = b * b - 4 * a * c;
  if (!(disc > 0)) return false;
  // Adding the root with b's own sign avoids cancellation, and the second root then comes from the
  // product of the roots, c / a = c / q. For example, a=1, b=-3, c=2 gives q=2, so x1=2 and x2=1,
  // which are swapped to 1, 2.
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  double x1 = q / a;
  double x2 = (q != 0) ? c / q : -x1;
  if (x1 > x2) std::swap(x1, x2);
  *r1 = x1;
  *r2 = x2;
  return true;
}

}  // namespace

CoreCylinder MakeCoreCylinder(CoreShape shape, double diameter, double angle_deg, double offset,
                              double core_height, double xc, double yc) {
  CoreCylinder core;
  core.Shape = shape;
  core.Radius = diameter / 2;
  // Degrees to radians (pi / 180).
  const double a = angle_deg * 0.017453292519943295;
  core.DirX = std::sin(a);
  core.DirY = std::cos(a);
  core.AxisPoint = {xc + offset, yc, core_height + core.Radius};
  return core;
}

RaySpan IntersectCore(const CoreCylinder& core, const Vec3& from, const Vec3& to) {
  // Coordinates across the axis: u along the horizontal normal (DirY, -DirX)
  // and v the height above the axis. Both are linear in s along the segment.
  const double wx = from.X - core.AxisPoint.X;
  const double wy = from.Y - core.AxisPoint.Y;
  const double dx = to.X - from.X;
  const double dy = to.Y - from.Y;
  // u is the horizontal distance from the axis, taken across the unit direction; the part along
  // the axis drops out.
  const double u0 = wx * core.DirY - wy * core.DirX;
  const double du = dx * core.DirY - dy * core.DirX;
  const double v0 = from.Z - core.AxisPoint.Z;
  const double dv = to.Z - from.Z;

  double s1 = 0;
  double s2 = 0;
  const double r = core.Radius;
  // Coefficients of (u0 + du s)^2 + (v0 + dv s)^2 = r^2.
  if (!SolveQuadratic(du * du + dv * dv, 2 * (u0 * du + v0 * dv), u0 * u0 + v0 * v0 - r * r, &s1,
                      &s2)) {
    return {};
  }
  if (core.Shape == CoreShape::kHalfRound) {
    // Material only where v <= 0: below the horizontal plane of the axis.
    if (dv == 0) {
      if (v0 > 0) return {};
    } else {
      // v crosses zero at s_face; a ray going down enters the material there, and a ray going up
      // leaves it there.
      const double s_face = -v0 / dv;
      if (dv < 0) {
        s1 = std::max(s1, s_face);
      } else {
        s2 = std::min(s2, s_face);
      }
    }
  }
  // Clipping to the segment can leave s2 <= s1 when the chord lies beyond its ends, which then
  // gives no hit.
  s1 = std::max(s1, 0.0);
  s2 = std::min(s2, 1.0);
  if (!(s2 > s1)) return {};
  return {s1, s2};
}

double PathLengthInCore(const CoreCylinder& core, const Vec3& from, const Vec3& to) {
  const RaySpan span = IntersectCore(core, from, to);
  if (!span.Hit()) return 0;
  // For example, a 60 cm segment with a span of 0.1 gives 6 cm.
  const double len = std::hypot(to.X - from.X, to.Y - from.Y, to.Z - from.Z);
  return len * (span.Exit - span.Enter);
}

double AxialPosition(const CoreCylinder& core, const Vec3& p) {
  // Z does not count because the axis is horizontal.
  return (p.X - core.AxisPoint.X) * core.DirX + (p.Y - core.AxisPoint.Y) * core.DirY;
}

bool IntersectSphere(const Vec3& centre, double radius, const Vec3& from, const Vec3& to,
                     double* s1, double* s2) {
  const double wx = from.X - centre.X;
  const double wy = from.Y - centre.Y;
  const double wz = from.Z - centre.Z;
  const double dx = to.X - from.X;
  const double dy = to.Y - from.Y;
  const double dz = to.Z - from.Z;
  return SolveQuadratic(dx * dx + dy * dy + dz * dz, 2 * (wx * dx + wy * dy + wz * dz),
                        wx * wx + wy * wy + wz * wz - radius * radius, s1, s2);
}

}  // namespace densora::synth
