// The opponents' driver: target choice, charging and backing off, crates, walls, getting free,
// nitro, flips and giving up. The decision is a function of one frame's snapshot, so it can be
// replayed and tested without physics.
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/platform/Application.h"
#include "engine/ui/Text.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// Degrees 0..180; 0 for vectors too short to have a direction.
float AngleBetween(Vector3 a, Vector3 b) {
    if (static_cast<double>(a.magnitude()) * static_cast<double>(b.magnitude()) < 1e-15) return 0;
    return Vector3::Angle(a, b);
}

// Height is dropped, so slopes and a pitched car do not count as being off course.
float FlatAngle(Vector3 a, Vector3 b) { return AngleBetween(Vector3(a.x, 0, a.z), Vector3(b.x, 0, b.z)); }

// A world point in the seat's local space (scale included).
Vector3 InSeatFrame(const Game::DriverCar& c, Vector3 p) {
    // The reverse of placing a child: take off the position, undo the rotation, divide by the
    // scale. An axis with zero scale gives 0, not infinity.
    const Vector3 v = Quaternion::Inverse(c.SeatRotation) * (p - c.SeatPosition);
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {div(v.x, c.SeatScale.x), div(v.y, c.SeatScale.y), div(v.z, c.SeatScale.z)};
}

// The dimensions are half sizes, centred on WorldX along x and on 0 along z. With a half size of
// 50, WorldX 100 and margin 5, x must lie between 55 and 145.
bool InsideBox(float x, float z, const Game::DriverWorld& w, float margin) {
    const float wx = w.WorldDimensions.x - margin, wz = w.WorldDimensions.z - margin;
    return x > w.WorldX - wx && x < w.WorldX + wx && z > -wz && z < wz;
}

}  // namespace

// A single draw v sorts the cars: below 0.1 they start idle, above 0.9 they back off for longer.
// Every car begins by separating, so the pack spreads out before the first charge.
void Game::SpawnDriver(ACreation& car, RandomStream& random) {
    const float v = random.value();
    if (v < 0.1f) {
        car.Idle = true;
        if (v < 0.02f) {
            // One car in fifty idles for 1 to 10 seconds. The other idlers wait under a second,
            // and squaring favours short waits: 0.5 becomes 0.25.
            car.IdleRand = random.Range(1.0f, 10.0f);
        } else {
            const float r = random.value();
            car.IdleRand = r * r;
        }
    }
    car.Separating = true;
    car.ReengageRand = random.Range(0.5f, 6.0f);
    car.ReengageSeparationRand = 100;
    if (v > 0.9f) car.SeparateForwardRand = random.Range(2.0f, 12.0f);
    car.SeekingRand = random.Range(5.0f, 15.0f);
    car.StuckRand = random.Range(1.0f, 5.0f);
    car.SuperStuckRand = random.Range(8.0f, 15.0f);
}

// Reads the world only from w, and changes only the timers and choices kept in car and the random
// stream. Stages run from weak to strong: each may overwrite the steering or direction set before
// it, so their order is their priority. Adding or moving a random draw changes every later
// decision in a replay.
Game::DriverOutput Game::DriveOpponent(int i, ACreation& car, const DriverWorld& w, RandomStream& random,
                                       bool debugText) {
    DriverOutput out;
    auto label = [&](const char* s) {
        if (debugText) out.DebugText += s;
    };
    if (debugText) out.DebugText = "Car " + std::to_string(i) + " | ";
    const int n = static_cast<int>(w.Cars.size());
    // Car 0 is the player's and is never driven. These early returns come before any timer or
    // random draw, so a retired car uses up no random numbers.
    if (i <= 0 || i >= n) return out;
    const DriverCar& me = w.Cars[static_cast<size_t>(i)];
    if (me.Dead || me.Quit || me.Quitting || w.PlayersAlive < 2) return out;
    const float dt = w.dt;
    int steering = 0, throttle = 0;
    // A flip started here takes effect at once (the flip marks the car before its first wait).
    bool flipping = me.Flipping;
    float lastFlip = me.LastFlip;
    // Asking again during a flip still sets the output but leaves lastFlip alone, since the
    // giving-up rule below measures from the start of the flip.
    auto flip = [&] {
        out.Flip = true;
        if (flipping) return;
        flipping = true;
        lastFlip = w.Time;
    };

    // Flip rule.
    if (AngleBetween(me.SeatUp, Vector3::up()) >= 60 && !me.Flipping) {
        car.TimeNeedingFlip += dt;
        if (car.TimeNeedingFlip > static_cast<float>(car.Seed) * 0.04f + 5) flip();
    } else {
        car.TimeNeedingFlip = 0;
    }

    // Target choice.
    auto targetDead = [&] {
        return car.Target >= 0 && car.Target < n && w.Cars[static_cast<size_t>(car.Target)].Dead;
    };
    // Zero means no choice has been made yet. The interval grows with the index, 13 seconds for
    // car 3, so the cars do not all switch together. A dead target is replaced at once.
    if (car.LastRetargetTime == 0 || w.Time - car.LastRetargetTime > static_cast<float>(i) + 10 || targetDead()) {
        car.LastRetargetTime = w.Time;
        int best = -1, second = -1, third = -1;
        float lowest = 999999;
        for (int j = 0; j < n; ++j) {
            const DriverCar& other = w.Cars[static_cast<size_t>(j)];
            if (j == i || !other.Exists || other.Dead) continue;
            // The lowest score wins, and it starts as the angle off the car's nose. A wreck at 80
            // degrees scores 20 and beats a healthy car at 30; one that has also quit scores 5.
            float score = FlatAngle(other.CenterFootprint - me.CenterFootprint, me.SeatForward);
            if (other.Health <= 0) score *= 0.25f;
            if (other.Quit) score *= 0.25f;
            if (score < lowest) {
                // Runners-up are the leaders displaced during the scan. With scores 50, 40, 30
                // they come out as 40 and 50.
                third = second;
                second = best;
                best = j;
                lowest = score;
            }
        }
        // Takes the best in 60 percent of cases, the second in 26 and the third in 14. If the
        // chosen place is empty, the old target stays.
        const float pick = random.value();
        const int chosen = pick < 0.6f ? best : (pick < 0.86f ? second : third);
        if (chosen != -1) car.Target = chosen;
    }
    if (debugText) out.DebugText += "Target:" + std::to_string(car.Target) + " | ";
    // Without a valid target the car stands in for its own, which makes the distance 0 and keeps
    // the code below free of null tests.
    const DriverCar& target = (car.Target >= 0 && car.Target < n) ? w.Cars[static_cast<size_t>(car.Target)] : me;
    const float dist = Vector3::Distance(me.CenterFootprint, target.CenterFootprint);

    // Behaviour.
    int direction = 1;
    if (car.Separating) {
        // Backs away for SeparateForwardRand seconds, then drives forwards, away from the target.
        if (car.SeparateForwardTime < car.SeparateForwardRand) {
            label("Separating backwards | ");
            car.SeparateForwardTime += dt;
            direction = -1;
            car.SeparatingForward = false;
        } else {
            label("Separating forwards | ");
            direction = 1;
            car.SeparatingForward = true;
        }
        // Separation ends when its time is up or the gap is wide enough, whichever comes first.
        if (car.ReengageTime < car.ReengageRand && dist < car.ReengageSeparationRand) {
            car.ReengageTime += dt;
        } else {
            car.TouchingTarget = car.Separating = car.SeparatingForward = false;
        }
    } else {
        label("Seeking | ");
        car.SeparatingForward = false;
        // Timers and limits are renewed on every seeking frame, so the next separation starts from
        // zero with the values drawn last.
        car.SeparateForwardTime = 0;
        car.SeparateForwardRand = random.Range(2.0f, 12.0f);
        car.ReengageTime = 0;
        car.ReengageRand = random.Range(3.0f, 10.0f);
        car.ReengageSeparationRand = random.Range(2.0f, 20.0f);
        // After contact the car keeps pushing for TouchRand seconds before it backs off.
        if (car.TouchingTarget) {
            if (car.TouchTime < car.TouchRand)
                car.TouchTime += dt;
            else
                car.Separating = true;
            car.SeekingTime = 0;
            car.SeekingRand = random.Range(5.0f, 15.0f);
        } else if (car.SeekingTime < car.SeekingRand) {
            car.SeekingTime += dt;
        } else {
            // Seeking went on too long without contact. The huge distance means only the time, 2
            // to 6 seconds, can end this separation. Both values must be set after the general
            // draws above, which would otherwise replace them.
            car.Separating = true;
            car.SeekingTime = 0;
            car.SeekingRand = random.Range(5.0f, 15.0f);
            car.ReengageSeparationRand = 99999;
            car.ReengageRand = random.Range(2.0f, 6.0f);
        }
        direction = 1;
    }

    // Aim.
    float h = InSeatFrame(me, target.CenterFootprint + target.SeatVelocity * 0.3f).x;
    // Mirrored, so that the car turns away from its target.
    if (car.SeparatingForward) h = -h;
    float range = dist;

    // Crates ahead.
    bool seekingCrate = false;
    {
        int nearest = -1;
        float nearestDist = 0;
        for (int k = 0; k < static_cast<int>(w.Crates.size()); ++k) {
            const Vector3 crate = w.Crates[static_cast<size_t>(k)];
            // Only crates within 45 degrees of the nose count, and the nearest of them is taken.
            if (FlatAngle(crate - me.CenterFootprint, me.SeatForward) >= 45) continue;
            const float d = Vector3::Distance(crate, me.CenterFootprint);
            if (nearest < 0 || d < nearestDist) {
                nearest = k;
                nearestDist = d;
            }
        }
        // A crate may be up to three times as far as the target: with the target at 10, anything
        // under 30 draws the car. It also breaks off a separation, though the direction chosen
        // above still holds for this frame.
        if (nearest >= 0 && nearestDist < 3 * dist && !me.AlreadyCollectingPowerup) {
            h = InSeatFrame(me, w.Crates[static_cast<size_t>(nearest)]).x;
            car.Separating = false;
            label("Seeking powerup | ");
            range = nearestDist;
            seekingCrate = true;
        }
    }

    // Yaw lead and steering.
    h += range * me.SeatAngularVelocity.y * -0.25f;
    // The dead band widens with range, 3.2 at 20 units, which stops the wheels twitching from side
    // to side. Being on aim also restarts the seeking clock, so a car that is lined up does not
    // give up its charge.
    if (std::fabs(h) < (car.Separating ? 20 : range * 0.15f + 0.2f)) {
        steering = 0;
        car.SeekingTime = 0;
    } else {
        steering = h > 0 ? 1 : -1;
        // Rolling backwards reverses the effect of the wheels, whichever way the throttle points.
        if ((Quaternion::Inverse(me.SeatRotation) * me.SeatVelocity).z < 0) steering = -steering;
    }

    // Walls.
    const float u = AngleBetween(target.CenterFootprint - me.CenterFootprint, me.SeatVelocity);
    // The point tested lies 3 units out on the side the car is driving towards, so it is behind
    // the car in reverse.
    const float px = me.CenterFootprint.x + me.SeatForward.x * static_cast<float>(direction) * 3;
    const float pz = me.CenterFootprint.z + me.SeatForward.z * static_cast<float>(direction) * 3;
    const int side = InSeatFrame(me, w.ArenaPosition + me.SeatForward).x > 0 ? 1 : -1;
    // Looks one second further along the present velocity and turns towards the arena's middle
    // before the wall is reached.
    if (u >= 15 && !InsideBox(px + me.SeatVelocity.x, pz + me.SeatVelocity.z, w, 0)) {
        label("Heading wall | ");
        steering = side;
    }
    if (car.StuckOnWall) {
        label("Stuck wall | ");
        // The state begins at the wall itself but ends only 5 to 9 units inside it. That gap keeps
        // the car from flicking in and out of it at the edge.
        if (InsideBox(px, pz, w, 5 + car.StuckOnWallRand)) {
            car.StuckOnWall = false;
        } else {
            // Drives whichever way leads to the middle: in reverse when it lies more than 90
            // degrees off the nose.
            direction = AngleBetween(w.ArenaPosition - me.Center, me.SeatForward) > 90 ? -1 : 1;
            steering = side;
        }
    } else if (u >= 15 && !InsideBox(px, pz, w, 0)) {
        car.StuckOnWall = true;
        car.StuckOnWallRand = random.Range(0.0f, 4.0f);
    }

    // Getting free.
    const float speed = me.SeatVelocity.magnitude();
    // Staying below speed 2 for 1 to 5 seconds sets Stuck, which then reverses whatever direction
    // was chosen above for 1 to 4 seconds. Picking up speed before that clears the count.
    if (car.Stuck) {
        label("Stuck | ");
        if (car.UnstickTime < car.UnstickRand) {
            car.UnstickTime += dt;
        } else {
            car.Stuck = false;
            car.UnstickTime = 0;
            car.StuckRand = random.Range(1.0f, 5.0f);
        }
        direction = -direction;
    } else if (speed < 2) {
        if (car.StuckTime < car.StuckRand) {
            car.StuckTime += dt;
        } else {
            car.Stuck = true;
            car.StuckTime = 0;
            car.UnstickRand = random.Range(1.0f, 4.0f);
        }
    } else {
        car.StuckTime = 0;
    }

    // Nitro.
    if (u < 15 && !me.NitroOnCooldown && me.NitrosRemaining >= 1 && !car.Stuck && !car.StuckOnWall &&
        !car.Separating && !car.TouchingTarget && !seekingCrate) {
        const float length = static_cast<float>(Mathf::Max(1, w.MatchLength));
        // The need is the larger of the health lost and the share of the match gone. At health 0.7
        // and half time it is 0.5; with aggression 0.5 and two nitros the bar is 0.25 / 2 = 0.125,
        // so it fires. The Max guards against a match length of 0.
        const float need = Mathf::Max(1 - me.Health, (static_cast<float>(w.MatchLength) - w.MatchTimeRemaining) / length);
        const float calm = (1 - car.Aggression) * (1 - car.Aggression);
        if (need > calm / static_cast<float>(me.NitrosRemaining)) out.Nitro = true;
    }

    // Roll.
    const float roll = me.SeatEuler.z;
    // Euler angles run from 0 to 360, so 340 is a lean of 20 degrees the other way. This comes
    // after aim and walls and overrides both.
    if (roll > 20 && roll < 180) steering = -1;
    if (roll > 180 && roll < 340) steering = 1;

    // Raised wheels.
    const bool noFront = !me.AnyFrontGrounded, noRear = !me.AnyRearGrounded;
    if (noFront || noRear) {
        car.FrontWheelRaisedTime += dt;
    } else {
        car.FrontWheelRaisedTime = 0;
        // Redrawn while both axles touch the ground, so each lift meets a new limit. Squaring
        // gives 0.01 to 0.25 seconds, mostly near the short end.
        const float r = random.Range(0.1f, 0.5f);
        car.FrontWheelRaisedRand = r * r;
    }

    bool idle = false;
    if (car.Idle) {
        label("Idle | ");
        if (car.IdleTime < car.IdleRand) {
            car.IdleTime += dt;
        } else {
            car.Idle = false;
            car.IdleTime = 0;
        }
        // Idling stops the wheels only; a flip or nitro decided above still goes out. The frame
        // that ends the idling is still an idle one.
        steering = throttle = 0;
        idle = true;
    } else {
        throttle = direction;
        // With the front in the air it reverses, with only the rear in the air it drives forwards.
        // If both are up, the front decides.
        if (car.FrontWheelRaisedTime > car.FrontWheelRaisedRand) {
            if (noFront)
                throttle = -1;
            else if (noRear)
                throttle = 1;
        }
    }

    if (!idle) {
        // Super stuck: a flip frees it.
        if (speed < 3 && !flipping)
            car.SuperStuckTime += dt;
        else
            car.SuperStuckTime = 0;
        // Flipping here also marks the car as flipping, so the giving-up count below rests in the
        // same frame.
        if (car.SuperStuckTime >= car.SuperStuckRand) {
            car.SuperStuckTime = 0;
            car.SuperStuckRand = random.Range(8.0f, 15.0f);
            flip();
        }
        // Giving up. LastFlip is +inf until the first flip, so that never counts.
        if (speed < 3 && !flipping && w.Time - lastFlip > 2 && me.FirstWheelDetached) {
            car.IncapacitatedTime += dt;
            if (car.IncapacitatedTime >= (1 - car.Aggression) * 10 + 10) out.Quit = true;
        } else if (speed >= 3) {
            car.IncapacitatedTime = 0;
        }
    }

    // Comes last so that it holds against every stage above: a fast car lets go of the throttle to
    // turn.
    if (speed > 15 && steering != 0) throttle = 0;
    out.Steering = steering;
    out.Throttle = throttle;
    return out;
}

void Game::DriverSnapshot(float dt, DriverWorld& w) const {
    // Each slot starts from a default record and an empty one stays that way, so an index means
    // the same car here as in CData.
    w.Cars.assign(CData.size(), DriverCar());
    w.Crates.clear();
    for (size_t i = 0; i < CData.size(); ++i) {
        const ACreation* car = CData[i].get();
        DriverCar& c = w.Cars[i];
        if (!car) continue;
        c.Exists = true;
        c.Dead = car->Dead;
        c.Quit = car->Quit;
        c.Quitting = car->Quitting;
        c.Flipping = car->Flipping;
        c.NitroOnCooldown = car->NitroOnCooldown;
        c.AlreadyCollectingPowerup = car->AlreadyCollectingPowerup;
        c.Health = car->Health;
        c.LastFlip = car->LastFlip;
        c.NitrosRemaining = car->NitrosRemaining;
        c.Center = car->Center;
        c.CenterFootprint = car->CenterFootprint;
        if (const Transform* seat = car->Seat.get()) {
            c.SeatPosition = seat->position();
            c.SeatRotation = seat->rotation();
            c.SeatScale = seat->lossyScale();
            c.SeatForward = seat->forward();
            c.SeatUp = seat->up();
            c.SeatEuler = seat->eulerAngles();
        } else {
            // Without a seat the car counts as upright and facing forwards, which keeps the angle
            // tests meaningful.
            c.SeatRotation = Quaternion::identity();
            c.SeatUp = Vector3::up();
            c.SeatForward = Vector3::forward();
        }
        if (const Rigidbody* body = car->SeatRigidbody.get()) {
            c.SeatVelocity = body->velocity();
            c.SeatAngularVelocity = body->angularVelocity();
        }
        for (size_t k = 0; k < car->WheelColliders.size(); ++k) {
            const WheelCollider* wc = car->WheelColliders[k].get();
            if (!wc || !wc->isGrounded()) continue;
            // A wheel with no entry in WheelIsFront counts as a rear one.
            const bool front = k < car->WheelIsFront.size() && car->WheelIsFront[k];
            (front ? c.AnyFrontGrounded : c.AnyRearGrounded) = true;
        }
        if (!car->Wheels.empty()) {
            // A wheel whose object is gone went with its block.
            const Transform* wheel = car->Wheels.front().get();
            // Counts as detached when the wheel is gone, its block is not found or is null, or the
            // block is no longer attached.
            const ABlockPtr* b = wheel ? car->BlockDictionaryObj.Find(wheel->gameObject()->GetInstanceID()) : nullptr;
            c.FirstWheelDetached = !(b && *b && (*b)->Attached);
        }
    }
    for (const auto& crate : PowerupsForGrabs)
        if (crate) w.Crates.push_back(crate->position());
    w.ArenaPosition = Arena ? Arena->position() : Vector3(WorldX(), 0, 0);
    w.WorldDimensions = WorldDimensions;
    // The set-up stood the arena at its world's place; the world's number is a walk of the menus.
    w.WorldX = Arena ? Arena->position().x : WorldX();
    w.MatchLength = MatchLength;
    w.MatchTimeRemaining = MatchTimeRemaining;
    w.Time = MatchTime();
    w.dt = dt;
    w.PlayersAlive = PlayersAlive();
}

bool Game::ShowDriverDebug() const { return Application::isDevelopmentBuild && DebugAI; }

// Decides from the shared snapshot, then acts car by car. All draw from the same MatchRandom, so
// the order of the cars is part of what a replay must repeat.
void Game::DriveOpponents(float dt) {
    if (CData.size() < 2) return;
    const bool debug = ShowDriverDebug();
    // One picture of the match for all seven: nothing a decision starts changes what the
    // later ones read in the same frame.
    DriverSnapshot(dt, DriverFrame);
    for (int i = 1; i < static_cast<int>(CData.size()); ++i) {
        ACreation* car = CData[static_cast<size_t>(i)].get();
        if (!car) continue;
        const DriverOutput out = DriveOpponent(i, *car, DriverFrame, MatchRandom, debug);
        if (debug && car->DebugText) car->DebugText->text = out.DebugText;
        if (out.Flip) StartNamed("FlipCar", i);
        if (out.Nitro) StartNamed("Nitro", i);
        // The request can repeat on later frames while the car waits to retire; CarQuit ignores it
        // once SoonToQuit is set.
        if (out.Quit) StartCoroutine(CarQuit(i, "QuitIncapacitated", 0));
        // Applied every frame, also for retired cars, which get the untouched output of the early
        // return.
        CarSteering(i, out.Steering);
        CarAcceleration(i, out.Throttle);
    }
}
