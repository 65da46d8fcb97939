/*
 * Implements the scalar helpers, vectors, quaternions, matrices and colour conversions. Angles are
 * degrees at the interface and radians inside the trigonometry. Matrices are stored by column and
 * multiply column vectors, and LookRotation and Matrix4x4::rotation share one conversion from axes
 * to a quaternion. Degenerate input usually gives a fixed fallback, such as a zero vector, the
 * identity rotation or a zero matrix, and several functions test for that fallback. The damping
 * overloads without a time step read Time::deltaTime.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

// Logs and returns, so callers go on with a fallback: the matrix getters return a default Vector4
// and the setters leave the matrix unchanged.
void detail::ReportBadIndex(const char* type, int index) {
    Log::Error(std::string(type) + ": component index " + std::to_string(index) + " out of range");
}

namespace {

// Saturating float -> int (NaN gives 0), the way ARM converts, so huge values never hit UB.
int SaturateToInt(float f) {
    // NaN must be caught first: it fails both comparisons below and would reach the cast.
    if (std::isnan(f)) return 0;
    // The limit is 2^31, which a float holds exactly, while the largest int is not representable.
    // The next float below it, 2147483520, fits an int.
    if (f >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

constexpr double kDeg2RadD = 3.14159265358979323846 / 180.0;
constexpr double kRad2DegD = 180.0 / 3.14159265358979323846;

// Degrees into [0, 360); values that round to 360 in float come back as 0.
float WrapDegrees(double deg) {
    double v = std::fmod(deg, 360.0);
    // fmod keeps the sign of its input: -450 gives -90, which becomes 270.
    if (v < 0) v += 360.0;
    float f = static_cast<float>(v);
    return f >= 360.0f ? 0.0f : f;
}

// Expects perpendicular unit columns. Each branch takes a root for one quaternion component and
// divides by four times that component; the tests choose one that is well away from zero. For a
// half turn about x the diagonal is 1, -1, -1, so the trace is -1, the second branch runs, s is 4
// and x becomes 1.
Quaternion FromRotationColumns(Vector3 c0, Vector3 c1, Vector3 c2) {
    // Matrix element (row, col): c0 = col 0 etc.
    const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
    const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
    const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
    Quaternion q;
    float trace = m00 + m11 + m22;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

}  // namespace

// ---- Mathf ----

float Mathf::LerpAngle(float a, float b, float t) {
    // Takes the shorter way round and does not wrap the result: from 350 to 10 the difference is
    // 20, so t = 0.5 gives 360.
    float delta = Repeat(b - a, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return a + delta * Clamp01(t);
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
    // Returning the target within reach prevents overshoot. A negative maxDelta fails this test
    // and moves away from the target.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    // Within reach the target is returned as given, not as the equivalent angle near current. From
    // 350 to 10, a step of 30 gives 10, while a step of 5 heads for 370 and gives 355.
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}

// Critically damped spring (closed-form approximation of exp(-omega*dt)); the last step snaps
// to the target instead of passing it.
float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // Leaves the velocity alone when no time has passed, and keeps the division by deltaTime below
    // valid. The negated test also catches NaN.
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance the spring feels limits its speed. The target is then moved to match
    // the shortened distance, while originalTo keeps the real one for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // The two sides agree when the output has gone past the target in the direction of travel.
    // From 0 to 10, an output of 10.3 makes both true, so the result is 10 and the velocity
    // becomes 0.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        currentVelocity = (output - originalTo) / deltaTime;
    }
    return output;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed) {
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, Time::deltaTime);
}

float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                             float deltaTime) {
    // Restates the target within half a turn of current, so 350 to 10 is damped towards 370. The
    // output can therefore lie outside 0 to 360.
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}

float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                             float maxSpeed) {
    return SmoothDampAngle(current, target, currentVelocity, smoothTime, maxSpeed, Time::deltaTime);
}

float Mathf::DeltaAngle(float current, float target) {
    // The result lies above -180 and at most 180: from 350 to 10 it is 20, from 10 to 350 it is
    // -20, and an exact half turn stays positive.
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

float Mathf::Repeat(float t, float length) {
    // floor makes negative values wrap upwards: Repeat(-1, 360) gives 359. The clamp absorbs
    // rounding, so the result can equal length itself. Length must be positive.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::PingPong(float t, float length) {
    // One full cycle is twice the length, up and back down: PingPong(4, 3) gives 3 - |4 - 3| = 2.
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

float Mathf::Round(float f) {
    // Infinity minus its own floor would be NaN, so non-finite values return early.
    if (!std::isfinite(f)) return f;
    float fl = std::floor(f);
    float frac = f - fl;  // exact for floats
    if (frac > 0.5f) return fl + 1.0f;
    if (frac < 0.5f) return fl;
    // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    return std::fmod(fl, 2.0f) == 0.0f ? fl : fl + 1.0f;
}

int Mathf::RoundToInt(float f) { return SaturateToInt(Round(f)); }
int Mathf::FloorToInt(float f) { return SaturateToInt(std::floor(f)); }
int Mathf::CeilToInt(float f) { return SaturateToInt(std::ceil(f)); }

bool Mathf::Approximately(float a, float b) {
    // The tolerance is a millionth of the larger magnitude, with a tiny fixed minimum for values
    // around zero, where a relative tolerance would vanish.
    return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Mathf::Min(std::initializer_list<float> values) {
    // An empty list gives 0, because min_element would return the end iterator, which must not be
    // dereferenced.
    return values.size() == 0 ? 0.0f : *std::min_element(values.begin(), values.end());
}
float Mathf::Max(std::initializer_list<float> values) {
    return values.size() == 0 ? 0.0f : *std::max_element(values.begin(), values.end());
}
int Mathf::Min(std::initializer_list<int> values) {
    return values.size() == 0 ? 0 : *std::min_element(values.begin(), values.end());
}
int Mathf::Max(std::initializer_list<int> values) {
    return values.size() == 0 ? 0 : *std::max_element(values.begin(), values.end());
}

// Finds the largest power not above value, then takes the nearer neighbour. Ties go up: 12 is 4
// away from both 8 and 16 and gives 16. Comparing with value / 2 keeps the doubling inside int.
int Mathf::ClosestPowerOfTwo(int value) {
    if (value <= 1) return 1;
    int lower = 1;
    while (lower <= value / 2) lower <<= 1;
    if (lower == (1 << 30)) return lower;  // the next one up does not fit an int
    int upper = lower << 1;
    return (value - lower < upper - value) ? lower : upper;
}

// ---- Vector2 ----

Vector2 Vector2::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 d = target - current;
    float sq = d.sqrMagnitude();
    // The zero test protects the division below. The sign of the step is checked separately
    // because squaring loses it; a negative step moves away from the target.
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + d / std::sqrt(sq) * maxDistanceDelta;
}

float Vector2::Angle(Vector2 from, Vector2 to) {
    // atan2 keeps small angles accurate where acos of the dot would not.
    float cross = from.x * to.y - from.y * to.x;
    // The absolute value of the cross product drops the turning direction, so the result runs from
    // 0 to 180.
    return std::atan2(std::fabs(cross), Dot(from, to)) * Mathf::Rad2Deg;
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
    // Comparing squares avoids a square root for vectors already short enough. It also loses the
    // sign of maxLength, which must not be negative.
    float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
}

// ---- Vector3 ----

Vector3 Vector3::normalized() const {
    // Vectors too short to have a dependable direction become exactly zero. AngleAxis,
    // LookRotation and FromToRotation compare with zero to detect that case.
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float sq = d.sqrMagnitude();
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + d / std::sqrt(sq) * maxDistanceDelta;
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    // Positive when the cross product of from and to points to the same side as axis, negative
    // when it points to the other; the length of axis does not matter.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    float sq = onNormal.sqrMagnitude();
    // Stops a division by zero or by a denormal number. Otherwise onNormal may have any length,
    // since the dot product is divided by its square.
    if (sq < std::numeric_limits<float>::min()) return zero();
    return onNormal * (Dot(v, onNormal) / sq);
}

// With a zero normal, Project gives zero and v comes back unchanged.
Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    Vector3 originalTo = target;
    // Limits the length of the whole offset rather than each axis, so a capped move still heads
    // straight for the target.
    change = ClampMagnitude(change, maxSpeed * smoothTime);
    target = current - change;
    Vector3 temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    Vector3 output = target + (change + temp) * exp;
    // Passed the target: stop on it.
    if (Dot(originalTo - current, output - originalTo) > 0.0f) {
        output = originalTo;
        currentVelocity = zero();
    }
    return output;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float maxSpeed) {
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, Time::deltaTime);
}

// ---- Vector4 ----

Vector4 Vector4::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}

// ---- Quaternion ----

Vector3 operator*(Quaternion q, Vector3 v) {
    // v + 2w(u x v) + 2u x (u x v), u the vector part.
    Vector3 u(q.x, q.y, q.z);
    // The factor 2 is folded into t, so it serves both remaining terms. The formula assumes a unit
    // quaternion; another length would distort the vector.
    Vector3 t = 2.0f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
}

// The product order means that a vector is turned about z first, then x, then y. Euler(90, 0, 0)
// gives x and w of about 0.7071 and zeros elsewhere.
Quaternion Quaternion::Euler(float x, float y, float z) {
    // Half angles in double so that multiples of 90 come out as the nearest floats.
    double hx = x * kDeg2RadD * 0.5, hy = y * kDeg2RadD * 0.5, hz = z * kDeg2RadD * 0.5;
    double sx = std::sin(hx), cx = std::cos(hx);
    double sy = std::sin(hy), cy = std::cos(hy);
    double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz expanded.
    double qw = cy * cx * cz + sy * sx * sz;
    double qx = cy * sx * cz + sy * cx * sz;
    double qy = sy * cx * cz - cy * sx * sz;
    double qz = cy * cx * sz - sy * sx * cz;
    return {static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz), static_cast<float>(qw)};
}

Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix of R = Ry * Rx * Rz:
    //   m12 = -sin(x), m02 = sin(y)cos(x), m22 = cos(y)cos(x), m10 = cos(x)sin(z), m11 = cos(x)cos(z).
    double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    // Dividing by the length below accepts quaternions that are not normalised, but a zero one has
    // no rotation to read.
    if (n == 0.0) return Vector3::zero();
    double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
    double m00 = 1 - 2 * (qy * qy + qz * qz);
    double m02 = 2 * (qx * qz + qw * qy);
    double m10 = 2 * (qx * qy + qw * qz);
    double m11 = 1 - 2 * (qx * qx + qz * qz);
    double m12 = 2 * (qy * qz - qw * qx);
    double m20 = 2 * (qx * qz - qw * qy);
    double m22 = 1 - 2 * (qx * qx + qy * qy);
    // This root is never negative, so x comes out between -90 and 90 before wrapping. Angles
    // therefore need not survive a round trip: Euler(100, 0, 0) reads back as about (80, 180,
    // 180), the same rotation. Using atan2 instead of asin also keeps x accurate near 90.
    double cosX = std::sqrt(m10 * m10 + m11 * m11);
    double ex = std::atan2(-m12, cosX);
    double ey, ez;
    // Below this the z and y turns are indistinguishable at float precision: fold z into y.
    if (cosX < 1e-5) {
        // With z taken as 0, m20 is -sin(y) and m00 is cos(y), so the whole remaining turn is
        // recovered as y.
        ey = std::atan2(-m20, m00);
        ez = 0;
    } else {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    }
    return {WrapDegrees(ex * kRad2DegD), WrapDegrees(ey * kRad2DegD), WrapDegrees(ez * kRad2DegD)};
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis) {
    Vector3 n = axis.normalized();
    // A zero axis defines no turn. Other axes need not be unit length, as the normalised copy is
    // used.
    if (n == Vector3::zero()) return identity();
    double half = angle * kDeg2RadD * 0.5;
    float s = static_cast<float>(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    Quaternion q = normalized();
    Vector3 v(q.x, q.y, q.z);
    float s = v.magnitude();
    // s is never negative, so the angle lies between 0 and 360; a negative w gives more than 180.
    angle = 2.0f * std::atan2(s, q.w) * Mathf::Rad2Deg;
    // With almost no turn the axis is undefined, so a fixed unit vector stands in and callers
    // still get a usable axis.
    axis = s > 1e-7f ? v / s : Vector3::right();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    Vector3 r = Vector3::Cross(up, f);
    // An up vector that is zero or parallel to forward gives no right axis. The shortest turn from
    // the default forward direction is used then, and up has no influence.
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
    r = r.normalized();
    // Needs no normalising, because f and r are perpendicular unit vectors.
    Vector3 u = Vector3::Cross(f, r);
    return FromRotationColumns(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a == Vector3::zero() || b == Vector3::zero()) return identity();
    float d = Vector3::Dot(a, b);
    // Near opposite directions both the cross product and 1 + d shrink to zero, so the general
    // formula below would have no axis left.
    if (d < -1.0f + 1e-6f) {
        // Opposite: half a turn about any axis perpendicular to `from`.
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        // When from lies along the x axis the first cross product vanishes, so the y axis is tried
        // instead.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product and 1 + d are the half-angle sine and cosine times a common factor, which
    // normalising removes, so no trigonometry is needed. For a quarter turn both have length 1 and
    // become about 0.7071.
    return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // A quaternion and its negative are the same rotation; flipping one makes the blend take the
    // shorter way.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    if (d > 0.9995f) {
        // Nearly the same: the normalised lerp is exact enough and avoids dividing by sin(0).
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(d);
        float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb).normalized();
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    float u = 1.0f - t;
    // A weighted sum of two rotations is shorter than unit length, so it must be normalised to be
    // a rotation again.
    return Quaternion(a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t, a.w * u + b.w * t).normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // The step becomes a share of the whole angle: 30 of 90 degrees is t = 1/3. The limit of 1
    // stops at the target, while a negative step turns away from it.
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

Quaternion Quaternion::Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n == 0.0f) return {-q.x, -q.y, -q.z, q.w};
    // Dividing by the squared length makes this a true inverse for quaternions of other lengths
    // too.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    Quaternion d = Inverse(a) * b;
    float s = Vector3(d.x, d.y, d.z).magnitude();
    // The absolute value of w treats a quaternion and its negative as equal, which keeps the
    // result between 0 and 180. atan2 uses only the ratio, so the lengths of a and b do not
    // matter.
    return 2.0f * std::atan2(s, std::fabs(d.w)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::normalized() const {
    float n = std::sqrt(Dot(*this, *this));
    if (n < 1e-12f) return identity();
    return {x / n, y / n, z / n, w / n};
}

// ---- Matrix4x4 ----

Matrix4x4 Matrix4x4::identity() {
    Matrix4x4 r;
    // Only the diagonal is set, which relies on a default Matrix4x4 being all zeros. Perspective
    // relies on the same.
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// With column vectors, the product applies b first and a second.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, c);
            r(row, c) = s;
        }
    return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    Vector4 r;
    for (int row = 0; row < 4; ++row)
        r[row] = a(row, 0) * v.x + a(row, 1) * v.y + a(row, 2) * v.z + a(row, 3) * v.w;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // A w of 0 has no finite point, so the undivided coordinates are returned.
    if (r.w == 0.0f) return Vector3(r.x, r.y, r.z);
    return Vector3(r.x, r.y, r.z) / r.w;
}

// Ignores the bottom row and never divides by w, so it matches MultiplyPoint only when that row is
// 0, 0, 0, 1, as TRS builds it.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation column, so directions are turned and scaled but not moved.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) r(row, c) = (*this)(c, row);
    return r;
}

namespace {
// 2x2 minors of the top two rows (s) and bottom two rows (c), for the Laplace expansion.
struct Minors {
    double s[6], c[6], det;
};
// Works in double because the differences of products can cancel heavily in float. Each s[i] pairs
// with c[5 - i], which uses the other two columns: s[0] covers columns 0 and 1, c[5] covers 2 and
// 3. For the identity only that pair is non-zero, giving a determinant of 1.
Minors ComputeMinors(const Matrix4x4& m) {
    auto a = [&](int r, int c) { return double(m(r, c)); };
    Minors k;
    k.s[0] = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    k.s[1] = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    k.s[2] = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    k.s[3] = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    k.s[4] = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    k.s[5] = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    k.c[5] = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    k.c[4] = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    k.c[3] = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    k.c[2] = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    k.c[1] = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    k.c[0] = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    k.det = k.s[0] * k.c[5] - k.s[1] * k.c[4] + k.s[2] * k.c[3] + k.s[3] * k.c[2] - k.s[4] * k.c[1] +
            k.s[5] * k.c[0];
    return k;
}
}  // namespace

float Matrix4x4::determinant() const { return static_cast<float>(ComputeMinors(*this).det); }

Matrix4x4 Matrix4x4::inverse() const {
    Minors k = ComputeMinors(*this);
    // A matrix that cannot be inverted gives all zeros, with no log entry. Only an exact zero
    // determinant counts; a tiny one is still inverted.
    if (k.det == 0.0 || !std::isfinite(k.det)) return zero();
    auto a = [&](int r, int c) { return double((*this)(r, c)); };
    const double* s = k.s;
    const double* c = k.c;
    double inv = 1.0 / k.det;
    // The transposed cofactors, built from the shared minors; dividing them by the determinant
    // gives the inverse.
    double b[4][4] = {
        {a(1, 1) * c[5] - a(1, 2) * c[4] + a(1, 3) * c[3], -a(0, 1) * c[5] + a(0, 2) * c[4] - a(0, 3) * c[3],
         a(3, 1) * s[5] - a(3, 2) * s[4] + a(3, 3) * s[3], -a(2, 1) * s[5] + a(2, 2) * s[4] - a(2, 3) * s[3]},
        {-a(1, 0) * c[5] + a(1, 2) * c[2] - a(1, 3) * c[1], a(0, 0) * c[5] - a(0, 2) * c[2] + a(0, 3) * c[1],
         -a(3, 0) * s[5] + a(3, 2) * s[2] - a(3, 3) * s[1], a(2, 0) * s[5] - a(2, 2) * s[2] + a(2, 3) * s[1]},
        {a(1, 0) * c[4] - a(1, 1) * c[2] + a(1, 3) * c[0], -a(0, 0) * c[4] + a(0, 1) * c[2] - a(0, 3) * c[0],
         a(3, 0) * s[4] - a(3, 1) * s[2] + a(3, 3) * s[0], -a(2, 0) * s[4] + a(2, 1) * s[2] - a(2, 3) * s[0]},
        {-a(1, 0) * c[3] + a(1, 1) * c[1] - a(1, 2) * c[0], a(0, 0) * c[3] - a(0, 1) * c[1] + a(0, 2) * c[0],
         -a(3, 0) * s[3] + a(3, 1) * s[1] - a(3, 2) * s[0], a(2, 0) * s[3] - a(2, 1) * s[1] + a(2, 2) * s[0]},
    };
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = static_cast<float>(b[row][col] * inv);
    return r;
}

Vector4 Matrix4x4::GetColumn(int i) const {
    if (i < 0 || i > 3) {
        detail::ReportBadIndex("Matrix4x4 column", i);
        return {};
    }
    // Element (row, col) is stored at m[col * 4 + row], so a column is four neighbours and a row
    // is every fourth element.
    return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]};
}

Vector4 Matrix4x4::GetRow(int i) const {
    if (i < 0 || i > 3) {
        detail::ReportBadIndex("Matrix4x4 row", i);
        return {};
    }
    return {m[i], m[4 + i], m[8 + i], m[12 + i]};
}

void Matrix4x4::SetColumn(int i, Vector4 v) {
    if (i < 0 || i > 3) return detail::ReportBadIndex("Matrix4x4 column", i);
    for (int k = 0; k < 4; ++k) m[i * 4 + k] = v[k];
}

void Matrix4x4::SetRow(int i, Vector4 v) {
    if (i < 0 || i > 3) return detail::ReportBadIndex("Matrix4x4 row", i);
    for (int k = 0; k < 4; ++k) m[k * 4 + i] = v[k];
}

Quaternion Matrix4x4::rotation() const {
    // Normalising the columns removes the scale. The three axes must be perpendicular and not
    // mirrored, or no rotation matches them.
    Vector3 c0 = Vector3(m[0], m[1], m[2]).normalized();
    Vector3 c1 = Vector3(m[4], m[5], m[6]).normalized();
    Vector3 c2 = Vector3(m[8], m[9], m[10]).normalized();
    return FromRotationColumns(c0, c1, c2);
}

// The first three columns are the rotated axes times their scale and the last is the position, so
// a point is scaled, then rotated, then moved.
Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion rot, Vector3 scale) {
    Vector3 c0 = rot * Vector3::right() * scale.x;
    Vector3 c1 = rot * Vector3::up() * scale.y;
    Vector3 c2 = rot * Vector3::forward() * scale.z;
    Matrix4x4 r;
    r.SetColumn(0, Vector4(c0, 0));
    r.SetColumn(1, Vector4(c1, 0));
    r.SetColumn(2, Vector4(c2, 0));
    r.SetColumn(3, Vector4(pos, 1));
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 v) { return TRS(v, Quaternion::identity(), Vector3::one()); }
Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS(Vector3::zero(), q, Vector3::one()); }
Matrix4x4 Matrix4x4::Scale(Vector3 v) { return TRS(Vector3::zero(), Quaternion::identity(), v); }

// The viewer looks along negative z, and depth maps to -1 at zNear and 1 at zFar. With planes 1
// and 3, z = -1 gives clip z -1 over w 1, and z = -3 gives 3 over 3. fovDeg is the vertical angle.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    float f = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
    float depth = zNear - zFar;
    Matrix4x4 r;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    r(2, 2) = (zFar + zNear) / depth;
    r(2, 3) = 2.0f * zFar * zNear / depth;
    r(3, 2) = -1.0f;
    return r;
}

// Maps the box to -1 to 1 on each axis, with z = -zNear going to -1, and leaves w at 1. Opposite
// bounds must differ, as their differences are divisors.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r = identity();
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = -2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

// Places an object at eye with its z axis towards target; this maps local to world space and is
// not the inverse. If the two points coincide, the rotation is the identity.
Matrix4x4 Matrix4x4::LookAt(Vector3 eye, Vector3 target, Vector3 up) {
    return TRS(eye, Quaternion::LookRotation(target - eye, up), Vector3::one());
}

// ---- Color ----

void Color::RGBToHSV(Color rgb, float& H, float& S, float& V) {
    float mx = Mathf::Max({rgb.r, rgb.g, rgb.b});
    float mn = Mathf::Min({rgb.r, rgb.g, rgb.b});
    float delta = mx - mn;
    V = mx;
    S = mx > 0.0f ? delta / mx : 0.0f;
    // Greys have no hue, so 0 is stored, which also avoids dividing by a zero delta.
    if (delta <= 0.0f) {
        H = 0.0f;
        return;
    }
    float h;
    if (mx == rgb.r)
        h = (rgb.g - rgb.b) / delta;
    else if (mx == rgb.g)
        h = 2.0f + (rgb.b - rgb.r) / delta;
    else
        h = 4.0f + (rgb.r - rgb.g) / delta;
    h /= 6.0f;
    // Reds leaning towards blue come out negative: (1, 0, 0.5) gives -0.5 / 6, which wraps to
    // about 0.917.
    if (h < 0.0f) h += 1.0f;
    H = h;
}

Color Color::HSVToRGB(float H, float S, float V, bool hdr) {
    Color c(V, V, V, 1.0f);
    if (S > 0.0f) {
        float h = Mathf::Repeat(H, 1.0f) * 6.0f;
        // Repeat may return exactly 1, making h 6. The clamp keeps it in the last sector with f =
        // 1, which still gives the red of hue 0.
        int sector = Mathf::Clamp(Mathf::FloorToInt(h), 0, 5);
        float f = h - static_cast<float>(sector);
        // p is the lowest channel, q falls and t rises across the sector. With H = 0.5 and S = V =
        // 1, sector 3 has f = 0, p = 0 and q = 1, giving (0, 1, 1).
        float p = V * (1.0f - S);
        float q = V * (1.0f - S * f);
        float t = V * (1.0f - S * (1.0f - f));
        switch (sector) {
            case 0: c = {V, t, p}; break;
            case 1: c = {q, V, p}; break;
            case 2: c = {p, V, t}; break;
            case 3: c = {p, q, V}; break;
            case 4: c = {t, p, V}; break;
            default: c = {V, p, q}; break;
        }
    }
    // With hdr set, channels may exceed 1 when V does.
    if (!hdr) {
        c.r = Mathf::Clamp01(c.r);
        c.g = Mathf::Clamp01(c.g);
        c.b = Mathf::Clamp01(c.b);
    }
    return c;
}

// Clamping before scaling keeps out-of-range channels from wrapping in the byte. Halves round to
// even, so 0.5 becomes 127.5 and then 128.
Color32::Color32(Color c)
    : r(static_cast<uint8_t>(Mathf::Round(Mathf::Clamp01(c.r) * 255.0f))),
      g(static_cast<uint8_t>(Mathf::Round(Mathf::Clamp01(c.g) * 255.0f))),
      b(static_cast<uint8_t>(Mathf::Round(Mathf::Clamp01(c.b) * 255.0f))),
      a(static_cast<uint8_t>(Mathf::Round(Mathf::Clamp01(c.a) * 255.0f))) {}

}  // namespace engine
