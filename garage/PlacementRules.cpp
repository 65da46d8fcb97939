// Where a block may go on the car being built, how a placed block turns, and what goes with a
// removed block. Car space is the space of CData[0]'s root: x right, y up, z front.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Text.h"
#include "garage/Game.h"

using namespace engine;

namespace {

Game::ACreation* EditedCar() {
    if (Game::CData.empty() || !Game::CData[0]) return nullptr;
    return Game::CData[0].get();
}

}  // namespace

const Game::CraftType* Game::TypeOf(int Type) const {
    if (Type < 0 || Type >= static_cast<int>(CraftTypes.size())) return nullptr;
    return &CraftTypes[static_cast<size_t>(Type)];
}

bool Game::IsStackable(int Type) const {
    const CraftType* t = TypeOf(Type);
    return t && t->Stackable;
}

// Undoes the car root's rotation, so that a world direction can be compared with the direction
// lists, which are in car space. Without a car or a root the direction is taken as it is.
Vec3 Game::CarAxis(Vector3 world) const {
    const ACreation* car = EditedCar();
    const Quaternion inv = car && car->Creation ? Quaternion::Inverse(car->Creation->rotation()) : Quaternion::identity();
    return Vec3(inv * world);
}

// Tests the cell first and the orientation last, because the orientation test may turn Trans to an
// allowed facing. That turn stays in place even when a later surroundings check refuses the cell.
bool Game::BlockAllowed(Transform* Trans, Vec3 Pos, int Type) {
    ACreation* car = EditedCar();
    const CraftType* type = TypeOf(Type);
    if (!car || !type || !Trans) return false;
    const BlockMap& D = car->BlockDictionary;

    if (D.ContainsKey(Pos)) return false;

    bool supported = false;
    // One stackable neighbour is enough support. Without one, only a stackable block on the floor
    // layer, y == 0, may be placed.
    for (const Vec3& d : Directions) {
        const ABlockPtr* b = D.Find(Pos + d);
        if (b && IsStackable((*b)->Type)) {
            supported = true;
            break;
        }
    }
    if (!supported && !(Pos.y == 0 && type->Stackable)) return false;

    // The count is taken before the new block joins: with a maximum of 4, a count of 3 still
    // passes and a count of 4 refuses.
    if (BlocksOfType(D, Type) >= type->BuildMaximum) return false;

    // Below the floor is never part of the car (a tap on a cube's underside would ask for it).
    if (Pos.y >= GridLimitTop || Pos.y < 0) return false;

    // Hangover widens the four side limits by one cell but leaves the height alone: with
    // GridLimitRight at 3, x = 4 passes only for a type that allows it.
    const int h = type->AllowHangover ? 1 : 0;
    if (Pos.x < GridLimitLeft - h || Pos.x > GridLimitRight + h || Pos.z < GridLimitBack - h) return false;
    if (Pos.z > GridLimitFront + h || Pos.y > type->MaxY) return false;

    const Vec3 up = CarAxis(Trans->up());
    for (const Vec3& allowed : type->AllowedUps) {
        // The first entry equal to the block's up decides the result; when none matches, the block
        // is refused below.
        if (!(allowed == up)) continue;
        if (!BlockRotationAllowed(Type, Trans) && !RotateBlock(Pos, Type, Trans)) return false;
        // These offsets are in the block's own frame, so they are turned by the rotation it has
        // after any RotateBlock above.
        for (const Vec3& d : type->DisallowedSurroundings) {
            const Vector3 local(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z));
            if (D.ContainsKey(Pos + CarAxis(Trans->rotation() * local))) return false;
        }
        // The same rule seen from the other side: a block already placed may forbid the cell that
        // the new one wants.
        for (const Vec3& n : DirectionsAll) {
            const ABlockPtr* b = D.Find(Pos + n);
            if (!b) continue;
            const CraftType* other = TypeOf((*b)->Type);
            if (!other || other->DisallowedSurroundings.empty()) continue;
            // Norm holds angles local to the car, so a neighbour without a scene object gets the
            // root's rotation put in front to reach world space.
            const Quaternion turn = (*b)->Block ? (*b)->Block->transform()->rotation()
                                                : (car->Creation ? car->Creation->rotation() : Quaternion::identity()) *
                                                      Quaternion::Euler((*b)->Norm);
            for (const Vec3& d : other->DisallowedSurroundings) {
                const Vector3 local(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z));
                if (Pos + n + CarAxis(turn * local) == Pos) return false;
            }
        }
        return true;
    }
    return false;
}

bool Game::BlockRotationAllowed(int Type, Transform* Trans) const {
    const CraftType* type = TypeOf(Type);
    if (!type || !Trans) return false;
    const Vec3 forward = CarAxis(Trans->forward());
    for (const Vec3& f : type->AllowedForwards)
        if (f == forward) return true;
    return false;
}

bool Game::RotateBlock(Vec3 Pos, int Type, Transform* Trans) {
    if (!Trans) return false;
    // The current facing is not tested, so a call on a placed block moves it on to the next
    // allowed one. Turning about the block's own up axis leaves its up direction unchanged, so the
    // match found in BlockAllowed still holds.
    for (int turn = 1; turn <= 3; ++turn) {
        Trans->Rotate(Vector3(0, 90, 0), Space::Self);
        if (!BlockRotationAllowed(Type, Trans)) continue;
        // During a placement test the cell is still empty and only the transform turns; for a
        // placed block the stored angles must follow it.
        if (ACreation* car = EditedCar())
            if (ABlockPtr* placed = car->BlockDictionary.Find(Pos)) (*placed)->Norm = Trans->localEulerAngles();
        return true;
    }
    // The fourth quarter brings it back to where it started.
    Trans->Rotate(Vector3(0, 90, 0), Space::Self);
    return false;
}

void Game::RotateBlock(Vec3 Pos) {
    ACreation* car = EditedCar();
    if (!car) return;
    const ABlockPtr* placed = car->BlockDictionary.Find(Pos);
    if (!placed || !(*placed)->Block) return;
    int type = 0;
    // The scene object's name carries the type number; a name that does not parse to a known type
    // leaves the block unturned.
    if (!text::TryParseInt((*placed)->Block->name, type) || !TypeOf(type)) return;
    RotateBlock(Pos, type, (*placed)->Block->transform());
}

void Game::RemoveBlock(GameObject* TheBlock, Vec3 Pos) {
    ACreation* car = EditedCar();
    if (!car) return;
    // Dependants go first, then the block, and the sturdiness, dimensions and indicators are
    // worked out once on what remains.
    RemoveLinkedBlocks(Pos);
    if (TheBlock) {
        car->BlockDictionaryObj.Remove(TheBlock->GetInstanceID());
        Destroy(TheBlock);
    }
    car->BlockDictionary.Remove(Pos);
    CalculateSturdiness();
    CalculateDimensions(0);
    ShowBuildIndicators();
}

void Game::RemoveLinkedBlocks(Vec3 Pos) {
    ACreation* car = EditedCar();
    if (!car) return;
    for (const Vec3& d : Directions) {
        const Vec3 c = Pos + d;
        const ABlockPtr* found = car->BlockDictionary.Find(c);
        if (!found || IsStackable((*found)->Type)) continue;
        const ABlockPtr block = *found;
        const Vec3 up = block->Block ? CarAxis(block->Block->transform()->up())
                                     : Vec3(Quaternion::Euler(block->Norm) * Vector3::up());
        // A block that is not stackable hangs on the cell opposite its up. With Pos at (0, 0, 0),
        // a lamp at (1, 0, 0) whose up is (1, 0, 0) goes too; with up (0, 1, 0) it stays.
        if (!(Vec3(c.x - up.x, c.y - up.y, c.z - up.z) == Pos)) continue;
        if (block->Block) {
            car->BlockDictionaryObj.Remove(block->Block->GetInstanceID());
            Destroy(block->Block.get());
        }
        car->BlockDictionary.Remove(c);
        // The entry is gone before the recursion starts, so a chain of linked blocks cannot lead
        // back to it and the walk ends.
        RemoveLinkedBlocks(c);
    }
}
