// Authors the characters' keyframe animations and their two animation sets. Poses are built on the
// body's own proportions (the character scale 3.1, 20 pixels per metre): gaits come from foot paths
// through leg inverse kinematics so that planted feet stay on the ground and move back at the speed
// the character runs; standing poses are lowered until the lower foot meets the ground 1.55 m below
// the character's position. Everything faces right; the body mirrors itself.
// Usage: gen_anim <data folder>

#include "characters/anim/Animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDeg = kPi / 180.0f;

// Body proportions in pixels at the character scale (62 pixels of scale).
constexpr float kScale = 62.0f;
constexpr float kHipY = 5.0f / 32.0f * kScale;          // torso centre to hips
constexpr float kShoulderY = -23.5f / 144.0f * kScale;  // torso centre to shoulders
constexpr float kNeckY = -7.0f / 32.0f * kScale;        // torso centre to neck
constexpr float kThigh = 3.0f / 16.0f * kScale;         // hip to knee
constexpr float kShin = 3.0f / 16.0f * kScale;          // knee to ankle
constexpr float kUpperArm = 59.0f / 288.0f * kScale;    // shoulder to elbow
constexpr float kGrip = 0.1635f * kScale;               // elbow to the middle of the hand
constexpr float kHand = 79.0f / 384.0f * kScale;        // elbow to the fingertips
constexpr float kSoleY = (5.0f / 64.0f + 1.0f / 32.0f) * kScale; // ankle to sole
constexpr float kHeelX = -3.0f / 64.0f * kScale;
constexpr float kToeX = 9.0f / 64.0f * kScale;
constexpr float kHeadRadius = 3.0f / 32.0f * kScale;
constexpr float kHeadUp = 3.0f / 32.0f * kScale;        // neck to head centre
// The ground lies 1.55 m below the position, the base 3/16 scale above it.
constexpr float kGround = 31.0f + 3.0f / 16.0f * kScale;
constexpr float kAnkleOnGround = kGround - kSoleY;

struct SVec
{
    float x = 0.0f;
    float y = 0.0f;
};

SVec operator+(SVec a, SVec b)
{
    return {a.x + b.x, a.y + b.y};
}

SVec operator-(SVec a, SVec b)
{
    return {a.x - b.x, a.y - b.y};
}

SVec operator*(SVec a, float k)
{
    return {a.x * k, a.y * k};
}

float Length(SVec v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// A vector in a frame turned by a (radians, clockwise on the screen).
SVec Turn(float a, SVec v)
{
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

// The angle at which a limb hanging "down" points along v.
float AngleOf(SVec v)
{
    return std::atan2(-v.x, v.y);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

float Smooth(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A pose in degrees (angles) and pixels, in the file's order.
struct SDegPose
{
    float x = 0.0f;
    float y = 0.0f;
    float head = 0.0f;
    float torso = 0.0f;
    float buarm = 0.0f;
    float fuarm = 0.0f;
    float blarm = 0.0f;
    float flarm = 0.0f;
    float buleg = 0.0f;
    float fuleg = 0.0f;
    float blleg = 0.0f;
    float flleg = 0.0f;
    float bfoot = 0.0f;
    float ffoot = 0.0f;

    SPose ToPose() const
    {
        SPose p;
        const float values[kPoseValueCount] = {x,           y,           head * kDeg,  torso * kDeg, buarm * kDeg,
                                               fuarm * kDeg, blarm * kDeg, flarm * kDeg, buleg * kDeg, fuleg * kDeg,
                                               blleg * kDeg, flleg * kDeg, bfoot * kDeg, ffoot * kDeg};
        std::copy(std::begin(values), std::end(values), p.values.begin());
        return p;
    }
};

SDegPose Blend(const SDegPose& a, const SDegPose& b, float t)
{
    SDegPose out;
    const float* pa = &a.x;
    const float* pb = &b.x;
    float* po = &out.x;
    for (int i = 0; i < 14; ++i)
    {
        po[i] = Lerp(pa[i], pb[i], t);
    }
    return out;
}

// --- Forward kinematics: where a pose puts the body's points (pixels, relative to the base) ---

struct SLegPoints
{
    SVec hip, knee, ankle, heel, toe;
};

struct SBodyPoints
{
    SVec torso, neck, head, shoulder;
    SLegPoints legs[2]; // back, front
    SVec elbows[2];
    SVec hands[2];
};

SBodyPoints Forward(const SDegPose& p)
{
    SBodyPoints b;
    const float t = p.torso * kDeg;
    b.torso = {p.x, p.y};
    b.neck = b.torso + Turn(t, {0.0f, kNeckY});
    b.head = b.neck + Turn(t + p.head * kDeg, {0.0f, -kHeadUp});
    b.shoulder = b.torso + Turn(t, {0.0f, kShoulderY});
    const SVec hip = b.torso + Turn(t, {0.0f, kHipY});
    const float legs[2][3] = {{p.buleg, p.blleg, p.bfoot}, {p.fuleg, p.flleg, p.ffoot}};
    for (int i = 0; i < 2; ++i)
    {
        SLegPoints& l = b.legs[i];
        const float a1 = t + legs[i][0] * kDeg;
        const float a2 = a1 + legs[i][1] * kDeg;
        const float a3 = a2 + legs[i][2] * kDeg;
        l.hip = hip;
        l.knee = hip + Turn(a1, {0.0f, kThigh});
        l.ankle = l.knee + Turn(a2, {0.0f, kShin});
        l.heel = l.ankle + Turn(a3, {kHeelX, kSoleY});
        l.toe = l.ankle + Turn(a3, {kToeX, kSoleY});
    }
    const float arms[2][2] = {{p.buarm, p.blarm}, {p.fuarm, p.flarm}};
    for (int i = 0; i < 2; ++i)
    {
        const float a1 = t + arms[i][0] * kDeg;
        const float a2 = a1 + arms[i][1] * kDeg;
        b.elbows[i] = b.shoulder + Turn(a1, {0.0f, kUpperArm});
        b.hands[i] = b.elbows[i] + Turn(a2, {0.0f, kHand});
    }
    return b;
}

// The lowest point of the body (largest y), counting the limbs' thickness roughly.
float LowestPoint(const SDegPose& p, bool feetOnly)
{
    const SBodyPoints b = Forward(p);
    float y = -1e9f;
    for (const SLegPoints& l : b.legs)
    {
        y = std::max({y, l.heel.y, l.toe.y});
        if (!feetOnly)
        {
            y = std::max({y, l.knee.y + 3.5f, l.hip.y + 4.5f});
        }
    }
    if (!feetOnly)
    {
        y = std::max({y, b.head.y + kHeadRadius, b.shoulder.y + 4.0f, b.torso.y + 4.5f});
        for (int i = 0; i < 2; ++i)
        {
            y = std::max({y, b.elbows[i].y + 2.5f, b.hands[i].y + 1.0f});
        }
    }
    return y;
}

// Lowers or raises the pose until its lowest foot (or, for lying and rolling poses, its lowest point)
// rests on the ground; `above` leaves that much air.
SDegPose Grounded(SDegPose p, bool feetOnly = true, float above = 0.0f)
{
    p.y += kGround - above - LowestPoint(p, feetOnly);
    return p;
}

// --- Inverse kinematics ---

// Leg angles that put the ankle at `ankle` (relative to the base) with the foot at `pitch` degrees
// (0 flat, positive heel up), for a torso at (x, y) turned by `torso` degrees. The knee bends forward.
void SolveLeg(const SDegPose& p, SVec ankle, float pitch, float& hip, float& knee, float& foot)
{
    const float t = p.torso * kDeg;
    const SVec hipPoint = SVec{p.x, p.y} + Turn(t, {0.0f, kHipY});
    SVec d = ankle - hipPoint;
    float len = Length(d);
    const float reach = (kThigh + kShin) * 0.999f;
    if (len > reach)
    {
        d = d * (reach / len);
        len = reach;
    }
    const float alpha = std::acos(std::clamp(len / (kThigh + kShin), -1.0f, 1.0f));
    const float line = AngleOf(d);
    const float thigh = line - alpha;
    const float shin = line + alpha;
    hip = (thigh - t) / kDeg;
    knee = (shin - thigh) / kDeg;
    foot = pitch - shin / kDeg;
}

// Arm angles that put the middle of the hand at `hand`; the elbow bends the forearm forward.
void SolveArm(const SDegPose& p, SVec hand, float& shoulder, float& elbow)
{
    const float t = p.torso * kDeg;
    const SVec s = SVec{p.x, p.y} + Turn(t, {0.0f, kShoulderY});
    SVec d = hand - s;
    float len = Length(d);
    const float reach = (kUpperArm + kGrip) * 0.995f;
    if (len > reach)
    {
        d = d * (reach / len);
        len = reach;
    }
    const float a = kUpperArm;
    const float b = kGrip;
    const float beta = std::acos(std::clamp((a * a + len * len - b * b) / (2.0f * a * len), -1.0f, 1.0f));
    const float gamma = std::acos(std::clamp((a * a + b * b - len * len) / (2.0f * a * b), -1.0f, 1.0f));
    const float upper = AngleOf(d) + beta;
    shoulder = (upper - t) / kDeg;
    elbow = -(kPi - gamma) / kDeg;
}

// The ankle's height over the ground for a foot turned by pitch, resting on its heel or its toe.
float AnkleOverGround(float pitch)
{
    const float a = pitch * kDeg;
    const SVec corner = pitch < 0.0f ? SVec{kHeelX, kSoleY} : SVec{kToeX, kSoleY};
    return kGround - Turn(a, corner).y;
}

// A pose standing on the ground: the torso leans forward by `lean` degrees with the hips `drop` pixels
// below their height with straight legs, over x = `hipX`; each ankle is put `backX` or `frontX` pixels
// ahead of the hips, on the ground with its foot turned by the pitch (positive: heel up).
SDegPose Stance(float lean, float drop, float backX, float frontX, float backPitch = 0.0f, float frontPitch = 0.0f,
                float hipX = 0.0f)
{
    SDegPose p;
    p.torso = lean;
    p.head = -0.6f * lean;
    const float t = lean * kDeg;
    const float hipY = kAnkleOnGround - (kThigh + kShin) * 0.999f + drop;
    const SVec hipOffset = Turn(t, {0.0f, kHipY});
    p.x = hipX - hipOffset.x;
    p.y = hipY - hipOffset.y;
    SolveLeg(p, {hipX + backX, AnkleOverGround(backPitch)}, backPitch, p.buleg, p.blleg, p.bfoot);
    SolveLeg(p, {hipX + frontX, AnkleOverGround(frontPitch)}, frontPitch, p.fuleg, p.flleg, p.ffoot);
    // Straight legs cannot quite reach a foot far out: whatever is left goes to the ground fit.
    return Grounded(p);
}

// --- Gaits ---

struct SGait
{
    int frames = 40;          // one cycle: the front foot lands at 0, the back foot halfway
    int keyEvery = 2;         // frames between keyframes
    float duty = 0.3f;        // part of the cycle a foot is on the ground
    float landX = 12.0f;      // ankle ahead of the hip where a foot lands (pixels)
    float speed = 0.0f;       // pixels per frame the planted foot moves back (the character's speed)
    float extension = 0.95f;  // hip to ankle over the leg's length, at landing and take-off
    float midExtension = 0.9f;// the same in the middle of the stance (the knee gives)
    float lift = 6.0f;        // how high the swinging ankle rises
    float heelKick = 0.0f;    // extra rise early in the swing (running)
    float flight = 0.0f;      // how far the body rises while both feet are off the ground
    float heelStrike = 10.0f; // toes up when landing (degrees)
    float toeOff = 25.0f;     // heel up when leaving (degrees)
    float lean = 0.0f;        // torso, degrees forward
    float leanSway = 0.0f;
    float head = 0.0f;
    float armBase = 0.0f;     // shoulder, degrees (negative forward)
    float armSwing = 20.0f;
    float elbowBase = -20.0f;
    float elbowSwing = 10.0f; // more bend when the arm is forward
    float lower = 0.0f;       // extra pixels the hips sit lower (crouching gaits)
};

SAnimation MakeGait(const SGait& g)
{
    SAnimation animation;
    const float n = static_cast<float>(g.frames);
    const float stride = g.speed * g.duty * n; // pixels a planted foot travels
    const float offX = g.landX - stride;
    const float legLength = kThigh + kShin;
    for (int frame = 0; frame < g.frames; frame += g.keyEvery)
    {
        const float time = static_cast<float>(frame);
        SDegPose p;
        p.torso = g.lean + g.leanSway * std::cos(4.0f * kPi * time / n);
        p.head = g.head - 0.6f * p.torso;

        // Where each foot is and how high the hips must sit for the planted ones.
        SVec ankles[2];
        float pitches[2];
        bool planted[2];
        float hipY = -1e9f;
        for (int leg = 0; leg < 2; ++leg)
        {
            const float start = leg == 1 ? 0.0f : 0.5f; // the front leg lands first
            float phase = time / n - start;
            phase -= std::floor(phase);
            if (phase < g.duty)
            {
                const float q = phase / g.duty;
                float pitch = 0.0f;
                if (q < 0.2f)
                {
                    pitch = -g.heelStrike * (1.0f - q / 0.2f);
                }
                else if (q > 0.7f)
                {
                    pitch = g.toeOff * (q - 0.7f) / 0.3f;
                }
                const float x = g.landX - stride * q;
                const float y = AnkleOverGround(pitch);
                const float extension = Lerp(g.extension, g.midExtension, std::sin(kPi * q));
                const float reach = extension * legLength;
                const float dx = x; // relative to the hip, which stays over x = 0
                const float rise = std::sqrt(std::max(reach * reach - dx * dx, 1.0f));
                hipY = std::max(hipY, y - rise + g.lower);
                ankles[leg] = {x, y};
                pitches[leg] = pitch;
                planted[leg] = true;
            }
            else
            {
                const float q = (phase - g.duty) / (1.0f - g.duty);
                const float pitch = Lerp(g.toeOff, -g.heelStrike, Smooth(q));
                const float x = Lerp(offX, g.landX, Smooth(std::pow(q, 1.2f)));
                const float swingLift = g.lift * std::sin(kPi * q) + g.heelKick * std::pow(std::sin(kPi * std::min(1.0f, q * 1.4f)), 2.0f);
                ankles[leg] = {x, AnkleOverGround(pitch) - swingLift};
                pitches[leg] = pitch;
                planted[leg] = false;
            }
        }
        if (!planted[0] && !planted[1])
        {
            // In the air: between the take-off height and the landing height, raised by the flight.
            // Each half cycle flies from one foot's take-off to the other's landing.
            const float half = std::fmod(time / n, 0.5f);
            const float q = std::clamp((half - g.duty) / (0.5f - g.duty), 0.0f, 1.0f);
            const float takeOff = AnkleOverGround(g.toeOff) - std::sqrt(std::max(std::pow(g.extension * legLength, 2.0f) - offX * offX, 1.0f));
            const float landing = AnkleOverGround(-g.heelStrike) - std::sqrt(std::max(std::pow(g.extension * legLength, 2.0f) - g.landX * g.landX, 1.0f));
            hipY = Lerp(takeOff, landing, q) - g.flight * std::sin(kPi * q) + g.lower;
        }
        const float t = p.torso * kDeg;
        const SVec hipOffset = Turn(t, {0.0f, kHipY});
        p.x = -hipOffset.x;
        p.y = hipY - hipOffset.y;
        for (int leg = 0; leg < 2; ++leg)
        {
            // A swinging foot that would reach too far is drawn in toward the hip.
            SVec hipPoint = {0.0f, hipY};
            SVec d = ankles[leg] - hipPoint;
            if (!planted[leg] && Length(d) > legLength * 0.97f)
            {
                ankles[leg] = hipPoint + d * (legLength * 0.97f / Length(d));
            }
            float& hip = leg == 0 ? p.buleg : p.fuleg;
            float& knee = leg == 0 ? p.blleg : p.flleg;
            float& foot = leg == 0 ? p.bfoot : p.ffoot;
            SolveLeg(p, ankles[leg], pitches[leg], hip, knee, foot);
        }
        // Arms swing against the legs: the front arm is back while the front leg is forward.
        const float swing = std::cos(2.0f * kPi * time / n);
        p.fuarm = g.armBase + g.armSwing * swing - 0.5f * p.torso;
        p.buarm = g.armBase - g.armSwing * swing - 0.5f * p.torso;
        p.flarm = g.elbowBase - g.elbowSwing * std::max(0.0f, -swing);
        p.blarm = g.elbowBase - g.elbowSwing * std::max(0.0f, swing);
        animation.keyframes.push_back({p.ToPose(), time});
    }
    animation.length = static_cast<float>(g.frames);
    animation.count = static_cast<uint32_t>(animation.keyframes.size());
    return animation;
}

// --- Keyframed animations ---

struct SKey
{
    float time;
    SDegPose pose;
};

SAnimation FromKeys(const std::vector<SKey>& keys, float length)
{
    SAnimation animation;
    for (const SKey& key : keys)
    {
        animation.keyframes.push_back({key.pose.ToPose(), key.time});
    }
    animation.length = length;
    animation.count = static_cast<uint32_t>(animation.keyframes.size());
    return animation;
}

// An overlay: only the arm values count, everything else is left to the base layer.
SAnimation ArmsOnly(SAnimation animation)
{
    for (SAnimKeyframe& key : animation.keyframes)
    {
        for (size_t i = 0; i < kPoseValueCount; ++i)
        {
            const bool arm = i == kPoseBackUpperArm || i == kPoseFrontUpperArm || i == kPoseBackLowerArm ||
                             i == kPoseFrontLowerArm;
            if (!arm)
            {
                key.pose[i] = kPoseKeepBase;
            }
        }
    }
    return animation;
}

// Standing: weight a little on the back leg, arms loose; a slow breath.
SDegPose StandPose(float breath)
{
    SDegPose p = Stance(1.5f - breath * 0.5f, 0.6f, -2.5f, 3.5f, 0.0f, 0.0f);
    p.head = -2.0f + breath;
    p.buarm = 6.0f + breath;
    p.fuarm = -4.0f - breath;
    p.blarm = -14.0f;
    p.flarm = -18.0f;
    return p;
}

SAnimation Stand()
{
    return FromKeys({{0, StandPose(0.0f)}, {60, StandPose(1.5f)}}, 120);
}

SDegPose CrouchPose(float breath)
{
    // Down on the haunches: the back heel up, the front foot flat and ahead.
    SDegPose p = Stance(22.0f + breath, 17.0f, -7.0f, 7.0f, 22.0f, 0.0f, 1.0f);
    p.head = -16.0f;
    p.buarm = -30.0f;
    p.fuarm = -42.0f;
    p.blarm = -40.0f;
    p.flarm = -35.0f;
    return p;
}

SAnimation Crouch()
{
    return FromKeys({{0, CrouchPose(0.0f)}, {45, CrouchPose(1.5f)}}, 90);
}

SDegPose Aim(SDegPose p)
{
    // Both arms out toward the target, the front one straight, the back one reaching across.
    p.fuarm = -88.0f - p.torso;
    p.flarm = -12.0f;
    p.buarm = -75.0f - p.torso;
    p.blarm = -30.0f;
    return p;
}

SAnimation StandShoot()
{
    SDegPose p = Aim(Stance(-2.0f, 1.5f, -7.0f, 7.0f));
    SDegPose q = p;
    q.head += 1.0f;
    return FromKeys({{0, p}, {40, q}}, 80);
}

SAnimation CrouchShoot()
{
    SDegPose p = Aim(Stance(10.0f, 16.0f, -8.0f, 8.0f, 24.0f, 0.0f, 1.0f));
    p.head = -6.0f;
    SDegPose q = p;
    q.head += 1.0f;
    return FromKeys({{0, p}, {40, q}}, 80);
}

SGait RunGait()
{
    SGait g;
    g.frames = 40;
    g.duty = 0.2f;
    g.speed = 10.0f * 20.0f / 60.0f; // 10 m/s
    g.landX = 10.0f;
    g.extension = 0.98f;
    g.midExtension = 0.9f;
    g.lift = 5.0f;
    g.heelKick = 12.0f;
    g.flight = 2.5f;
    g.heelStrike = 5.0f;
    g.toeOff = 30.0f;
    g.lean = 14.0f;
    g.leanSway = 1.5f;
    g.armBase = -12.0f;
    g.armSwing = 42.0f;
    g.elbowBase = -55.0f;
    g.elbowSwing = 30.0f;
    return g;
}

SGait WalkGait(int frames, float metresPerSecond)
{
    SGait g;
    g.frames = frames;
    g.keyEvery = 4;
    g.duty = 0.6f;
    g.speed = metresPerSecond * 20.0f / 60.0f;
    g.landX = g.speed * g.duty * static_cast<float>(frames) * 0.5f;
    g.extension = 0.99f;
    g.midExtension = 0.96f;
    g.lift = 3.5f;
    g.heelStrike = 12.0f;
    g.toeOff = 22.0f;
    g.lean = 3.0f;
    g.armBase = 0.0f;
    g.armSwing = 16.0f;
    g.elbowBase = -14.0f;
    g.elbowSwing = 14.0f;
    return g;
}

SGait CrouchGait()
{
    // Played at half the speed in m/s: one cycle covers 2 m whatever the pace.
    SGait g;
    g.frames = 60;
    g.keyEvery = 4;
    g.duty = 0.6f;
    g.speed = 40.0f / 60.0f; // 2 m over the 60 frames
    g.landX = 10.0f;
    g.extension = 0.8f;
    g.midExtension = 0.74f;
    g.lift = 4.0f;
    g.heelStrike = 8.0f;
    g.toeOff = 20.0f;
    g.lean = 30.0f;
    g.head = -4.0f;
    g.armBase = -28.0f;
    g.armSwing = 14.0f;
    g.elbowBase = -40.0f;
    g.elbowSwing = 10.0f;
    return g;
}

SGait SneakGait()
{
    SGait g = WalkGait(120, 0.75f);
    g.extension = 0.9f;
    g.midExtension = 0.86f;
    g.lean = 12.0f;
    g.lift = 4.5f;
    g.armBase = -22.0f;
    g.armSwing = 8.0f;
    g.elbowBase = -45.0f;
    return g;
}

SAnimation AirRun()
{
    // Legs keep running in the air: the gait without ground, faster and looser.
    SGait g = RunGait();
    g.frames = 30;
    g.duty = 0.0001f;
    g.flight = 0.0f;
    g.lift = 9.0f;
    g.heelKick = 6.0f;
    SAnimation a = MakeGait(g);
    return a;
}

SAnimation Fly()
{
    SDegPose a;
    a.torso = 4.0f;
    a.head = -6.0f;
    a.buleg = 6.0f;
    a.blleg = 34.0f;
    a.bfoot = 10.0f;
    a.fuleg = -30.0f;
    a.flleg = 50.0f;
    a.ffoot = 5.0f;
    a.buarm = -60.0f;
    a.blarm = -30.0f;
    a.fuarm = -100.0f;
    a.flarm = -25.0f;
    a.y = 1.0f;
    SDegPose b = a;
    b.buleg = -4.0f;
    b.fuleg = -22.0f;
    b.blleg = 44.0f;
    b.flleg = 40.0f;
    b.buarm = -75.0f;
    b.fuarm = -90.0f;
    b.torso = 2.0f;
    return FromKeys({{0, a}, {20, b}}, 40);
}

// Lying on the front, head forward (prone slide and lying still).
SDegPose LieFront(float breath)
{
    SDegPose p;
    p.torso = 90.0f - 6.0f;
    p.head = -40.0f + breath;
    p.buleg = 4.0f;
    p.fuleg = -2.0f;
    p.blleg = 20.0f;
    p.flleg = 8.0f;
    p.bfoot = 25.0f;
    p.ffoot = 25.0f;
    p.buarm = -150.0f;
    p.fuarm = -160.0f;
    p.blarm = -20.0f;
    p.flarm = -10.0f;
    p.x = 10.0f;
    return Grounded(p, false);
}

// Lying on the back, feet forward, arms up toward the feet (after a dive).
SDegPose LieBack(float breath)
{
    SDegPose p;
    p.torso = -90.0f + 8.0f;
    p.head = -10.0f + breath;
    p.buleg = -25.0f;
    p.fuleg = -40.0f;
    p.blleg = 30.0f;
    p.flleg = 25.0f;
    p.bfoot = -10.0f;
    p.ffoot = -10.0f;
    p.buarm = -100.0f;
    p.fuarm = -92.0f;
    p.blarm = -25.0f;
    p.flarm = -12.0f;
    p.x = -12.0f;
    return Grounded(p, false);
}

SAnimation Lie()
{
    return FromKeys({{0, LieFront(0.0f)}, {50, LieFront(3.0f)}}, 100);
}

SAnimation Crawl()
{
    return FromKeys({{0, LieBack(0.0f)}, {40, LieBack(2.0f)}}, 80);
}

// One key pose of a standing jump, legs gathered; `tuck` 0 stretched to 1 gathered.
SDegPose Airborne(float tuck, float armsUp)
{
    SDegPose p;
    p.torso = 6.0f + 6.0f * tuck;
    p.head = -4.0f - 4.0f * tuck;
    p.buleg = Lerp(8.0f, -40.0f, tuck);
    p.fuleg = Lerp(-8.0f, -70.0f, tuck);
    p.blleg = Lerp(10.0f, 100.0f, tuck);
    p.flleg = Lerp(6.0f, 90.0f, tuck);
    p.bfoot = Lerp(20.0f, 10.0f, tuck);
    p.ffoot = Lerp(15.0f, 0.0f, tuck);
    p.buarm = Lerp(-20.0f, -150.0f, armsUp);
    p.fuarm = Lerp(-30.0f, -160.0f, armsUp);
    p.blarm = -20.0f;
    p.flarm = -15.0f;
    p.y = Lerp(0.0f, -6.0f, tuck);
    return p;
}

SAnimation Jump()
{
    SDegPose crouch = CrouchPose(0.0f);
    crouch.torso = 16.0f;
    crouch.buarm = 40.0f;
    crouch.fuarm = 30.0f;
    crouch = Grounded(crouch);
    SDegPose push = Grounded(Airborne(0.0f, 0.7f));
    return FromKeys({{0, crouch}, {6, push}, {14, Airborne(0.6f, 0.4f)}, {26, Airborne(0.4f, 0.2f)}}, 30);
}

SAnimation JumpUp()
{
    SDegPose reach = Airborne(0.0f, 1.0f);
    reach.buarm = -165.0f;
    reach.fuarm = -172.0f;
    return FromKeys({{0, reach}, {12, Airborne(0.3f, 0.9f)}, {24, Airborne(0.5f, 0.5f)}}, 24);
}

SAnimation JumpLean()
{
    SDegPose lean = Airborne(0.5f, 0.0f);
    lean.torso = 30.0f;
    lean.buarm = 30.0f;
    lean.fuarm = 20.0f;
    SDegPose forward = Airborne(0.3f, 0.3f);
    forward.torso = 20.0f;
    forward.buarm = -60.0f;
    forward.fuarm = -80.0f;
    return FromKeys({{0, Airborne(0.4f, 0.2f)}, {8, lean}, {20, forward}}, 24);
}

SAnimation JumpEnd()
{
    SDegPose land = CrouchPose(0.0f);
    land.torso = 18.0f;
    land.buarm = -40.0f;
    land.fuarm = -50.0f;
    SDegPose half = Blend(Grounded(land), StandPose(0.0f), 0.5f);
    return FromKeys({{0, Grounded(land)}, {8, Grounded(half)}, {18, StandPose(0.0f)}}, 18);
}

SAnimation RunEnd()
{
    // Braking: the front leg plants ahead, the body leans back, then stands.
    SDegPose brake;
    brake.torso = -10.0f;
    brake.head = 6.0f;
    brake.fuleg = -38.0f;
    brake.flleg = 18.0f;
    brake.ffoot = -8.0f;
    brake.buleg = 10.0f;
    brake.blleg = 55.0f;
    brake.bfoot = 20.0f;
    brake.buarm = -30.0f;
    brake.fuarm = 25.0f;
    brake.blarm = -40.0f;
    brake.flarm = -30.0f;
    SDegPose settle = Blend(Grounded(brake), StandPose(0.0f), 0.6f);
    return FromKeys({{0, Grounded(brake)}, {10, Grounded(settle)}, {20, StandPose(0.0f)}}, 20);
}

// A tucked somersault: forward (clockwise, torso angle rising) or backward.
SAnimation Roll(int frames, bool forward)
{
    std::vector<SKey> keys;
    const int steps = 14;
    for (int i = 0; i <= steps; ++i)
    {
        const float q = static_cast<float>(i) / steps;
        // Tight in the middle of the roll, opening toward its end.
        const float tuck = std::sin(kPi * std::min(1.0f, q * 1.15f));
        SDegPose p;
        float angle = (forward ? 360.0f : -360.0f) * Smooth(q * 0.92f + 0.04f);
        angle = std::remainder(angle, 360.0f);
        p.torso = angle + (forward ? 20.0f : -10.0f) * (1.0f - tuck);
        p.head = Lerp(-5.0f, 12.0f, tuck);
        p.buleg = Lerp(0.0f, -50.0f, tuck) - 20.0f * tuck;
        p.fuleg = Lerp(-10.0f, -50.0f, tuck) - 30.0f * tuck;
        p.blleg = Lerp(20.0f, 140.0f, tuck);
        p.flleg = Lerp(30.0f, 135.0f, tuck);
        p.bfoot = 10.0f;
        p.ffoot = 5.0f;
        p.buarm = Lerp(-20.0f, -70.0f, tuck);
        p.fuarm = Lerp(-30.0f, -80.0f, tuck);
        p.blarm = -45.0f;
        p.flarm = -50.0f;
        keys.push_back({static_cast<float>(frames) * q, Grounded(p, i == 0 || i == steps)});
    }
    keys.front().pose = Grounded(keys.front().pose, true);
    keys.back().pose = Grounded(CrouchPose(0.0f));
    keys.back().pose.torso = 20.0f;
    keys.back().pose = Grounded(keys.back().pose);
    return FromKeys(keys, static_cast<float>(frames));
}

SAnimation Slide()
{
    // Sliding low on the back foot, the front leg stretched ahead.
    SDegPose p;
    p.torso = -8.0f;
    p.head = 10.0f;
    p.buleg = 20.0f;
    p.blleg = 130.0f;
    p.bfoot = 20.0f;
    p.fuleg = -60.0f;
    p.flleg = 10.0f;
    p.ffoot = -10.0f;
    p.buarm = 40.0f;
    p.fuarm = -50.0f;
    p.blarm = -20.0f;
    p.flarm = -30.0f;
    p = Grounded(p, false);
    SDegPose q = p;
    q.fuarm = -56.0f;
    q.head = 8.0f;
    return FromKeys({{0, p}, {10, q}}, 20);
}

SAnimation LieFromRun()
{
    // Dropping onto the front from a run: a lean forward, hands out, down flat.
    SDegPose drop;
    drop.torso = 45.0f;
    drop.head = -20.0f;
    drop.buleg = 10.0f;
    drop.blleg = 60.0f;
    drop.fuleg = -50.0f;
    drop.flleg = 60.0f;
    drop.buarm = -100.0f;
    drop.fuarm = -110.0f;
    drop.blarm = -20.0f;
    drop.flarm = -20.0f;
    drop = Grounded(drop, false);
    return FromKeys({{0, drop}, {10, Grounded(Blend(drop, LieFront(0.0f), 0.6f), false)}, {20, LieFront(0.0f)}}, 20);
}

SAnimation DiveBack()
{
    // Thrown backward onto the back, aiming over the feet.
    SDegPose push = Grounded(CrouchPose(0.0f));
    push.torso = -10.0f;
    push.fuarm = -90.0f;
    push.buarm = -80.0f;
    SDegPose air = LieBack(0.0f);
    air.torso = -50.0f;
    air.y -= 18.0f;
    air.fuleg = -60.0f;
    air.buleg = -50.0f;
    return FromKeys({{0, push}, {10, air}, {24, LieBack(0.0f)}}, 24);
}

SAnimation GetUp(bool fromBack)
{
    const SDegPose lying = fromBack ? LieBack(0.0f) : LieFront(0.0f);
    SDegPose sit;
    if (fromBack)
    {
        sit.torso = -20.0f;
        sit.head = 10.0f;
        sit.buleg = -80.0f;
        sit.fuleg = -100.0f;
        sit.blleg = 90.0f;
        sit.flleg = 120.0f;
        sit.buarm = 40.0f;
        sit.fuarm = -40.0f;
        sit.blarm = -20.0f;
        sit.flarm = -30.0f;
    }
    else
    {
        sit.torso = 60.0f;
        sit.head = -40.0f;
        sit.buleg = -10.0f;
        sit.fuleg = -90.0f;
        sit.blleg = 120.0f;
        sit.flleg = 120.0f;
        sit.buarm = -60.0f;
        sit.fuarm = -70.0f;
        sit.blarm = -20.0f;
        sit.flarm = -20.0f;
    }
    sit = Grounded(sit, false);
    return FromKeys({{0, lying}, {12, sit}, {22, Grounded(CrouchPose(0.0f))}, {32, StandPose(0.0f)}}, 32);
}

// Hanging from a ledge: the hands hold a corner above and ahead (the position hangs 1.6 m below it).
SDegPose Hang(float sway, float pull)
{
    SDegPose p;
    p.torso = 4.0f + sway;
    p.head = -12.0f;
    p.y = 18.0f - pull;
    p.x = -2.0f;
    p.buleg = 6.0f - sway;
    p.fuleg = -10.0f - sway;
    p.blleg = 20.0f;
    p.flleg = 12.0f;
    p.bfoot = 15.0f;
    p.ffoot = 15.0f;
    const SVec grip = {12.0f, -20.5f};
    SolveArm(p, grip, p.fuarm, p.flarm);
    SolveArm(p, grip + SVec{-1.5f, 0.5f}, p.buarm, p.blarm);
    return p;
}

SAnimation HangOn()
{
    return FromKeys({{0, Hang(0.0f, 0.0f)}, {40, Hang(3.0f, 0.0f)}}, 80);
}

SAnimation HangRtj()
{
    // Gathering to jump: knees up, pulling toward the ledge.
    SDegPose a = Hang(0.0f, 3.0f);
    a.buleg = -50.0f;
    a.fuleg = -70.0f;
    a.blleg = 80.0f;
    a.flleg = 90.0f;
    SDegPose b = a;
    b.buleg = -40.0f;
    b.y += 1.0f;
    SolveArm(b, {12.0f, -20.5f}, b.fuarm, b.flarm);
    SolveArm(b, {10.5f, -20.0f}, b.buarm, b.blarm);
    return FromKeys({{0, a}, {20, b}}, 40);
}

SAnimation HangBegin()
{
    SDegPose catchPose = Hang(0.0f, 0.0f);
    catchPose.buleg = -30.0f;
    catchPose.fuleg = -40.0f;
    catchPose.blleg = 60.0f;
    catchPose.flleg = 50.0f;
    SDegPose swing = Hang(8.0f, 0.0f);
    return FromKeys({{0, catchPose}, {12, swing}, {24, Hang(0.0f, 0.0f)}}, 24);
}

// On a ladder just ahead, hands on the rungs; `phase` 0..1 moves hands and feet up one rung each side.
SDegPose Ladder(float phase)
{
    SDegPose p;
    p.torso = 2.0f;
    p.head = -6.0f;
    p.y = 6.0f;
    const float rung = 12.0f;
    const float ladderX = 10.0f;
    // A hand or foot holds its rung while the body climbs past it, then reaches for the next one.
    auto offset = [&](float shift) { return rung * 0.5f * std::sin(2.0f * kPi * (phase + shift)); };
    const float handBack = offset(0.0f);
    const float handFront = offset(0.5f);
    SolveArm(p, {ladderX, -22.0f - handBack}, p.buarm, p.blarm);
    SolveArm(p, {ladderX + 1.0f, -22.0f - handFront}, p.fuarm, p.flarm);
    SolveLeg(p, {ladderX - 5.0f, 33.0f - offset(0.5f)}, 0.0f, p.buleg, p.blleg, p.bfoot);
    SolveLeg(p, {ladderX - 4.0f, 33.0f - offset(0.0f)}, 0.0f, p.fuleg, p.flleg, p.ffoot);
    return p;
}

SAnimation LadderLoop(bool up)
{
    std::vector<SKey> keys;
    const int frames = 30; // 4 m/s climbs two rungs of 12 pixels... about 40 px per cycle
    for (int f = 0; f < frames; f += 3)
    {
        const float q = static_cast<float>(f) / frames;
        keys.push_back({static_cast<float>(f), Ladder(up ? q : 1.0f - q)});
    }
    return FromKeys(keys, frames);
}

SAnimation LadderStill()
{
    SDegPose a = Ladder(0.0f);
    SDegPose b = a;
    b.head -= 3.0f;
    return FromKeys({{0, a}, {50, b}}, 100);
}

SAnimation Climb()
{
    // Over the edge: pulled up on the arms, a knee onto the edge, up to a crouch.
    SDegPose pull = Hang(0.0f, 10.0f);
    SDegPose knee = pull;
    knee.y = -2.0f;
    knee.torso = 30.0f;
    knee.fuleg = -90.0f;
    knee.flleg = 110.0f;
    knee.buleg = 10.0f;
    knee.blleg = 30.0f;
    SolveArm(knee, {10.0f, -2.0f}, knee.fuarm, knee.flarm);
    SolveArm(knee, {8.0f, -2.0f}, knee.buarm, knee.blarm);
    SDegPose up = Grounded(CrouchPose(0.0f));
    return FromKeys({{0, pull}, {14, knee}, {28, up}, {40, StandPose(0.0f)}}, 40);
}

SAnimation HitHigh()
{
    SDegPose hit = StandPose(0.0f);
    hit.torso = -16.0f;
    hit.head = 18.0f;
    hit.buarm = 40.0f;
    hit.fuarm = 30.0f;
    hit.blarm = -30.0f;
    hit.flarm = -40.0f;
    hit.buleg = 10.0f;
    hit.fuleg = -16.0f;
    hit = Grounded(hit);
    return FromKeys({{0, StandPose(0.0f)}, {4, hit}, {15, StandPose(0.0f)}}, 15);
}

SAnimation HitLow()
{
    SDegPose hit = StandPose(0.0f);
    hit.torso = 18.0f;
    hit.head = -14.0f;
    hit.fuleg = -30.0f;
    hit.flleg = 70.0f;
    hit.buleg = 10.0f;
    hit.blleg = 30.0f;
    hit.buarm = -30.0f;
    hit.fuarm = -10.0f;
    hit = Grounded(hit);
    return FromKeys({{0, StandPose(0.0f)}, {5, hit}, {15, StandPose(0.0f)}}, 15);
}

SAnimation LookCloser()
{
    // Leaning in, a hand at the brow, peering; then back.
    SDegPose peer = Stance(13.0f, 2.0f, -4.0f, 5.0f);
    peer.head = -20.0f;
    peer.buarm = 8.0f;
    peer.blarm = -15.0f;
    SolveArm(peer, Forward(peer).head + SVec{5.0f, -3.5f}, peer.fuarm, peer.flarm);
    SDegPose peer2 = peer;
    peer2.head = -12.0f;
    return FromKeys({{0, StandPose(0.0f)}, {20, peer}, {60, peer2}, {90, peer}, {110, StandPose(0.0f)}}, 110);
}

SAnimation ListenCloser()
{
    // Crouched a little, head turned down, a hand behind the ear.
    SDegPose listen = Grounded(Blend(StandPose(0.0f), CrouchPose(0.0f), 0.5f));
    listen.head = -5.0f;
    listen.torso = 8.0f;
    listen = Grounded(listen);
    SolveArm(listen, Forward(listen).head + SVec{-3.0f, 0.5f}, listen.fuarm, listen.flarm);
    listen.buarm = 10.0f;
    listen.blarm = -20.0f;
    SDegPose tilt = listen;
    tilt.head = 5.0f;
    return FromKeys({{0, listen}, {60, tilt}}, 120);
}

SAnimation WeaponChange()
{
    // The front hand goes back to the hip holster and returns.
    SDegPose rest;
    rest.fuarm = -20.0f;
    rest.flarm = -30.0f;
    rest.buarm = 5.0f;
    rest.blarm = -15.0f;
    SDegPose reach = rest;
    reach.fuarm = 35.0f;
    reach.flarm = -48.0f;
    reach.buarm = -10.0f;
    return ArmsOnly(FromKeys({{0, rest}, {12, reach}, {18, reach}, {30, rest}}, 30));
}

SAnimation WeaponReload()
{
    // The back hand brings a clip up to the gun held out in front.
    SDegPose hold;
    hold.fuarm = -70.0f;
    hold.flarm = -40.0f;
    hold.buarm = 10.0f;
    hold.blarm = -20.0f;
    SDegPose belt = hold;
    belt.buarm = 30.0f;
    belt.blarm = -45.0f;
    SDegPose insert = hold;
    insert.buarm = -55.0f;
    insert.blarm = -60.0f;
    insert.fuarm = -60.0f;
    return ArmsOnly(FromKeys({{0, hold}, {15, belt}, {35, insert}, {45, insert}, {58, hold}}, 58));
}

// --- Output ---

struct SAnimFile
{
    const char* file;
    std::function<SAnimation()> make;
};

bool Write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Reports keyframes whose pose leaves the ragdoll's joint limits by more than a few degrees.
void CheckLimits(const char* file, const SAnimation& animation)
{
    struct SLimit
    {
        size_t value;
        float lower;
        float upper;
    };
    const SLimit limits[] = {{kPoseHead, -65, 15},          {kPoseBackUpperLeg, -50, 10}, {kPoseFrontUpperLeg, -50, 10},
                             {kPoseBackLowerLeg, -5, 150},  {kPoseFrontLowerLeg, -5, 150}, {kPoseBackFoot, -25, 25},
                             {kPoseFrontFoot, -25, 25},     {kPoseBackUpperArm, -135, 60}, {kPoseFrontUpperArm, -135, 60},
                             {kPoseBackLowerArm, -50, -10}, {kPoseFrontLowerArm, -50, -10}};
    int outside = 0;
    for (const SAnimKeyframe& key : animation.keyframes)
    {
        for (const SLimit& limit : limits)
        {
            const float v = key.pose[limit.value];
            if (v == kPoseKeepBase)
            {
                continue;
            }
            const float d = std::remainder(v / kDeg, 360.0f);
            if (d < limit.lower - 5.0f || d > limit.upper + 5.0f)
            {
                ++outside;
            }
        }
    }
    if (outside > 0 && std::getenv("ANIM_GEN_VERBOSE"))
    {
        std::printf("gen_anim: %s: %d values beyond the ragdoll limits\n", file, outside);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: gen_anim <data folder>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];

    const std::vector<SAnimFile> files = {
        {"anim/stand.anm", Stand},
        {"anim/run.anm", [] { return MakeGait(RunGait()); }},
        {"anim/walk.anm", [] { return MakeGait(WalkGait(60, 2.0f)); }},
        {"anim/slow_walk.anm", [] { return MakeGait(WalkGait(120, 0.75f)); }},
        {"anim/sneak.anm", [] { return MakeGait(SneakGait()); }},
        {"anim/crouch.anm", Crouch},
        {"anim/crouchrun.anm", [] { return MakeGait(CrouchGait()); }},
        {"anim/standshoot.anm", StandShoot},
        {"anim/crouchshoot.anm", CrouchShoot},
        {"anim/fly.anm", Fly},
        {"anim/airrun.anm", AirRun},
        {"anim/crawl.anm", Crawl},
        {"anim/lie.anm", Lie},
        {"anim/sslide.anm", Slide},
        {"anim/hangon.anm", HangOn},
        {"anim/hangrtj.anm", HangRtj},
        {"anim/hangbeg.anm", HangBegin},
        {"anim/ldr_st.anm", LadderStill},
        {"anim/ldr_up.anm", [] { return LadderLoop(true); }},
        {"anim/ldr_dn.anm", [] { return LadderLoop(false); }},
        {"anim/jump.anm", Jump},
        {"anim/jump_up.anm", JumpUp},
        {"anim/jump_lean.anm", JumpLean},
        {"anim/jumpend.anm", JumpEnd},
        {"anim/runend.anm", RunEnd},
        {"anim/roll.anm", [] { return Roll(42, true); }},
        {"anim/airroll.anm", [] { return Roll(42, false); }},
        {"anim/lie_bf.anm", LieFromRun},
        {"anim/crawl_b.anm", DiveBack},
        {"anim/getup_b.anm", [] { return GetUp(true); }},
        {"anim/getup_f.anm", [] { return GetUp(false); }},
        {"anim/climb.anm", Climb},
        {"anim/weaponchange.anm", WeaponChange},
        {"anim/weaponreload.anm", WeaponReload},
        {"anim/enemy_roll.anm", [] { return Roll(30, true); }},
        {"anim/hihit.anm", HitHigh},
        {"anim/lohit.anm", HitLow},
        {"anim/lookclsr.anm", LookCloser},
        {"anim/listenclsr.anm", ListenCloser},
    };
    bool ok = true;
    for (const SAnimFile& f : files)
    {
        const SAnimation animation = f.make();
        CheckLimits(f.file, animation);
        ok = Write(data / f.file, FormatAnimation(animation)) && ok;
    }

    // The base animations both sets share; rows no character reaches reuse a file.
    const std::vector<std::pair<const char*, const char*>> shared = {
        {"anim/stand.anm", "stand"},           {"anim/crouch.anm", "crouch"},
        {"anim/crouchrun.anm", "crouchrun"},   {"anim/sneak.anm", "stealthwalk"},
        {"anim/crouchrun.anm", "stealthcrouch"}, {"anim/standshoot.anm", "standshoot"},
        {"anim/crouchshoot.anm", "crouchshoot"}, {"anim/fly.anm", "fly"},
        {"anim/airrun.anm", "airrun"},         {"anim/crawl.anm", "crawl"},
        {"anim/lie.anm", "lie"},               {"anim/sslide.anm", "sslide"},
        {"anim/hangon.anm", "hangon"},         {"anim/hangrtj.anm", "hangrtj"},
        {"anim/ldr_st.anm", "ldr_st"},         {"anim/ldr_up.anm", "ldr_up"},
        {"anim/ldr_dn.anm", "ldr_dn"},         {"anim/stand.anm", "grb_st"},
        {"anim/walk.anm", "grb_wk"},           {"anim/stand.anm", "gbd_st"},
        {"anim/walk.anm", "gbd_wk"},
    };
    std::vector<std::pair<const char*, const char*>> player = shared;
    player.insert(player.end(), {{"anim/run.anm", "run"},          {"anim/walk.anm", "slow_walk"},
                                 {"anim/jump.anm", "jump"},        {"anim/jump_up.anm", "jump_up"},
                                 {"anim/jump_lean.anm", "jump_lean"}, {"anim/jumpend.anm", "jumpend"},
                                 {"anim/runend.anm", "runend"},    {"anim/roll.anm", "roll"},
                                 {"anim/airroll.anm", "airroll"},  {"anim/lie_bf.anm", "lie_bf"},
                                 {"anim/crawl_b.anm", "crawl_b"},  {"anim/getup_b.anm", "getup_b"},
                                 {"anim/getup_f.anm", "getup_f"},  {"anim/climb.anm", "climb"},
                                 {"anim/hangbeg.anm", "hangbeg"},  {"anim/weaponchange.anm", "weaponchange"},
                                 {"anim/weaponreload.anm", "weaponreload"}});
    // Enemies patrol at 2 m/s: their "run" is a brisk walk matched to that pace.
    std::vector<std::pair<const char*, const char*>> enemy = shared;
    enemy.insert(enemy.end(), {{"anim/walk.anm", "run"},           {"anim/slow_walk.anm", "slow_walk"},
                               {"anim/hihit.anm", "hihit"},        {"anim/lohit.anm", "lohit"},
                               {"anim/lookclsr.anm", "lookclsr"},  {"anim/enemy_roll.anm", "roll"},
                               {"anim/listenclsr.anm", "listenclsr"}, {"anim/weaponchange.anm", "weaponchange"},
                               {"anim/jump.anm", "jump"},          {"anim/jumpend.anm", "jumpend"},
                               {"anim/getup_b.anm", "getup_b"},    {"anim/getup_f.anm", "getup_f"}});
    for (const auto& [path, set] : {std::pair{"anim/default_char.anc", &player}, std::pair{"anim/enemy.anc", &enemy}})
    {
        std::string text = std::to_string(set->size()) + "\n";
        for (const auto& [file, name] : *set)
        {
            text += std::string(file) + " " + name + "\n";
        }
        ok = Write(data / path, text) && ok;
    }
    if (!ok)
    {
        std::fprintf(stderr, "gen_anim: writing the animations failed\n");
        return 1;
    }
    return 0;
}
