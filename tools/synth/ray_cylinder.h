// Exact 3D geometry of a straight ray through the core: an endless
// horizontal cylinder, or its lower half (cut along the axis, flat face up).
// This is deliberately independent of the program's thickness model, which
// tabulates chords in a rotated frame: the generator solves the ray-cylinder
// equation directly in detector coordinates so that the two can check each
// other.
#pragma once

namespace densora::synth {

struct Vec3 {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

enum class CoreShape { kFullRound, kHalfRound };

struct CoreCylinder {
  CoreShape Shape = CoreShape::kFullRound;
  double Radius = 0;  // cm
  Vec3 AxisPoint;     // a point on the axis, cm
  double DirX = 0;    // unit direction of the (horizontal) axis
  double DirY = 1;
};

// The cylinder of a core of `diameter` cm whose lowest point is at
// `core_height`, whose axis runs in the direction (sin a, cos a) of the
// detector plane (a = `angle_deg` in radians) and passes through
// (xc + offset, yc, core_height + diameter / 2).
CoreCylinder MakeCoreCylinder(CoreShape shape, double diameter, double angle_deg, double offset,
                              double core_height, double xc, double yc);

// Part of the segment from `from` (s = 0) to `to` (s = 1) that lies inside
// the core material, as parameters Enter <= Exit in [0, 1]. Empty when the
// segment misses the core or only touches it.
struct RaySpan {
  double Enter = 0;
  double Exit = 0;
  bool Hit() const { return Exit > Enter; }
};
RaySpan IntersectCore(const CoreCylinder& core, const Vec3& from, const Vec3& to);

// Length in cm of the segment inside the core material.
double PathLengthInCore(const CoreCylinder& core, const Vec3& from, const Vec3& to);

// Position of `p` along the axis, cm, measured from AxisPoint.
double AxialPosition(const CoreCylinder& core, const Vec3& p);

// Parameters s1 <= s2 where the line from + s * (to - from) meets the sphere
// of `radius` about `centre`; false when it misses or touches it.
bool IntersectSphere(const Vec3& centre, double radius, const Vec3& from, const Vec3& to,
                     double* s1, double* s2);

}  // namespace densora::synth
