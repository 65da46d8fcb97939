// Contacts and their notices: enter, stay and exit, triggers and joint breaks.
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/WorldShared.h"

namespace engine::detail {

namespace {

// Appends to the list without clearing it, so one list can hold the receivers of several objects.
void AddBehavioursOf(GameObject* go, std::vector<Ref<Behaviour>>& out) {
    if (!go) return;
    for (auto& c : go->components())
        if (c->IsBehaviour() && !c->IsDestroyed()) out.emplace_back(static_cast<Behaviour*>(c.get()));
}

// Each reference is resolved just before its call, so a behaviour destroyed or disabled by an
// earlier receiver is skipped.
template <class F>
void Deliver(const std::vector<Ref<Behaviour>>& to, uint32_t first, uint32_t count, F&& call) {
    // By number: a receiver may add behaviours, never to this list.
    for (uint32_t i = first; i < first + count; ++i)
        if (Behaviour* b = to[i].get(); b && b->isActiveAndEnabled()) call(b);
}

}  // namespace

// ---- pair index

void PhysicsWorld::PairIndex::Clear() {
    // Raising the generation makes every slot stale without touching the table, so clearing each
    // step stays cheap. When the counter wraps to 0 the slots are reset, or entries from long ago
    // could look current again.
    used_ = 0;
    if (++generation_ == 0) {
        for (Slot& s : slots_) s.generation = 0;
        generation_ = 1;
    }
}

// Returns the slot holding the pair, or the free slot where it belongs, by stepping forward from
// the hashed position. The order of a and b matters. The table must not be empty, its size must be
// a power of two for the mask, and it must have free slots or the search would not end.
size_t PhysicsWorld::PairIndex::SlotOf(const Collider* a, const Collider* b) const {
    const auto ua = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a) >> 4);
    const auto ub = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b) >> 4);
    uint64_t h = ua * 0x9E3779B97F4A7C15ull ^ ub * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(h) & mask;
    while (slots_[i].generation == generation_ && (slots_[i].a != a || slots_[i].b != b)) i = (i + 1) & mask;
    return i;
}

int64_t PhysicsWorld::PairIndex::Find(const Collider* a, const Collider* b) const {
    // An empty table would give a mask of all ones and an index outside it.
    if (slots_.empty()) return -1;
    const Slot& s = slots_[SlotOf(a, b)];
    return s.generation == generation_ ? static_cast<int64_t>(s.value) : -1;
}

// Returns the value stored for the pair, or stores and returns the given one. Callers pass the
// next free position, so getting it back tells them that the pair is new.
uint32_t PhysicsWorld::PairIndex::FindOrAdd(const Collider* a, const Collider* b, uint32_t value) {
    // Keeps the table at most half full: 64 slots take 32 pairs, and a call after that grows it to
    // 128. It must run before the slot is taken, since growing replaces the slots.
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Slot& s = slots_[SlotOf(a, b)];
    if (s.generation == generation_) return s.value;
    s = {a, b, value, generation_};
    ++used_;
    return value;
}

void PhysicsWorld::PairIndex::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const uint32_t oldGeneration = generation_;
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    generation_ = 1;
    used_ = 0;
    // Positions depend on the table size, so live entries are placed anew and stale ones are left
    // behind.
    for (const Slot& s : old)
        if (s.generation == oldGeneration) {
            slots_[SlotOf(s.a, s.b)] = {s.a, s.b, s.value, generation_};
            ++used_;
        }
}

void PhysicsWorld::IndexPairs(PairIndex& index, const std::vector<Pair>& pairs) {
    index.Clear();
    for (size_t i = 0; i < pairs.size(); ++i) index.FindOrAdd(pairs[i].a, pairs[i].b, static_cast<uint32_t>(i));
}

// ---- contacts

void PhysicsWorld::ForgetPairs(Collider* c) {
    // Removing entries shifts the positions the index stores, so it is rebuilt whenever something
    // was dropped. Contacts can stay, as the remaining pairs keep their ranges. A pair taken out
    // of lastPairs_ gets no exit notice.
    auto drop = [c](std::vector<Pair>& v) {
        const size_t before = v.size();
        v.erase(std::remove_if(v.begin(), v.end(), [c](const Pair& p) { return p.a == c || p.b == c; }), v.end());
        return v.size() != before;
    };
    if (drop(pairs_)) IndexPairs(index_, pairs_);
    if (drop(lastPairs_)) IndexPairs(lastIndex_, lastPairs_);
}

void PhysicsWorld::CollectContacts() {
    pairs_.clear();
    contacts_.clear();
    found_.clear();
    index_.Clear();
    float offset = settings().contactOffset;
    btDispatcher* d = world_->getDispatcher();
    for (int i = 0; i < d->getNumManifolds(); ++i) {
        btPersistentManifold* m = d->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // A pair that stopped being wanted keeps its old points until they are cleaned.
        if (!PairWanted(o0, o1, false)) continue;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > offset) continue;
            // A Bullet body can carry many colliders, so each point is assigned to its own
            // collider pair; one manifold may feed several pairs.
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || !c0->state() || !c1->state()) continue;
            bool trigger = c0->state()->trigger || c1->state()->trigger;
            // Triggers need real contact, while solid pairs count from contactOffset on: with an
            // offset of 0.01, a gap of 0.005 is a contact but no trigger overlap.
            if (trigger && pt.getDistance() > 0) continue;
            bool flip = c1->sequence() < c0->sequence();
            Collider* a = flip ? c1 : c0;
            Collider* b = flip ? c0 : c1;
            const auto n = static_cast<uint32_t>(pairs_.size());
            const uint32_t k = index_.FindOrAdd(a, b, n);
            if (k == n) {
                Pair pair;
                pair.a = a;
                pair.b = b;
                pair.trigger = trigger;
                BodyState* ba = a->state()->body;
                BodyState* bb = b->state()->body;
                // The solver has already changed the current velocities, so the impact speed comes
                // from those saved before the step.
                pair.velA = ba ? ba->preStepVelocity : Vector3::zero();
                pair.velB = bb ? bb->preStepVelocity : Vector3::zero();
                pairs_.push_back(pair);
            }
            // Looked up only after the push, which may have moved the elements.
            Pair& pair = pairs_[k];
            if (trigger) continue;
            // Bullet's normal points from body 1 to body 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            // The stored normal always points from b to a, so it turns round when the two were
            // swapped.
            if (flip) normal = -normal;
            ContactPoint cp;
            cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            cp.normal = normal;
            cp.separation = pt.getDistance();
            cp.thisCollider = a;
            cp.otherCollider = b;
            found_.emplace_back(k, cp);
            ++pair.count;
            pair.impulse += normal * pt.getAppliedImpulse();
        }
    }
    // Each pair's contacts side by side, in the order they were found.
    uint32_t at = 0;
    for (Pair& p : pairs_) {
        // With counts 2 and 1 the ranges start at 0 and 2. The count is then zeroed and serves as
        // the fill position below: points found for pairs 0, 1, 0 land in places 0, 2, 1, and the
        // counts are back at 2 and 1.
        p.first = at;
        at += p.count;
        p.count = 0;
    }
    contacts_.resize(found_.size());
    for (const auto& [k, cp] : found_) {
        Pair& p = pairs_[k];
        contacts_[p.first + p.count++] = cp;
    }
}

// Looks up a collider's receivers once per Notify and gives them as start and count, which stay
// valid when receivers_ grows. A behaviour added after the first lookup is not called for that
// collider until the next round.
std::pair<uint32_t, uint32_t> PhysicsWorld::ReceiversOf(Collider* c) {
    const auto n = static_cast<uint32_t>(receiverSpans_.size());
    const uint32_t k = receiverIndex_.FindOrAdd(c, nullptr, n);
    if (k < n) return receiverSpans_[k];
    // Its object's behaviours, and those of its body's object when that is another.
    const auto first = static_cast<uint32_t>(receivers_.size());
    AddBehavioursOf(c->gameObject(), receivers_);
    if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->gameObject() != c->gameObject())
        AddBehavioursOf(rb->gameObject(), receivers_);
    receiverSpans_.emplace_back(first, static_cast<uint32_t>(receivers_.size()) - first);
    return receiverSpans_.back();
}

void PhysicsWorld::Notify() {
    if (!world_ && broken_.empty()) return;
    // Joint breaks: the joint goes at once, so that the next damage step already sees it gone.
    std::vector<Ref<Joint>> broken = std::move(broken_);
    broken_.clear();
    for (auto& r : broken) {
        Joint* j = r.get();
        if (!j) continue;
        // Read before any callback, since a receiver may destroy the joint. Receivers get this
        // limit, not the measured force.
        float force = j->breakForce();
        // The bodies are released before the callback, but the joint object still exists while
        // receivers run.
        if (JointState* js = j->state()) DropJoint(js);
        std::vector<Ref<Behaviour>> to;
        AddBehavioursOf(j->gameObject(), to);
        Deliver(to, 0, static_cast<uint32_t>(to.size()), [force](Behaviour* b) { b->OnJointBreak(force); });
        if (Joint* still = r.get()) World::DestroyComponentNow(still);
    }
    // Checked again because a break receiver may have removed the last thing that kept the world
    // alive.
    if (!world_) return;

    collisions_.clear();
    triggers_.clear();
    for (const Pair& p : pairs_) {
        // A pair also present in the last step is a stay, a new one an enter; last pairs missing
        // from this step become exits.
        const bool known = lastIndex_.Find(p.a, p.b) >= 0;
        (p.trigger ? triggers_ : collisions_).push_back({known ? Notice::Stay : Notice::Enter, p, p.a, p.b});
    }
    for (const Pair& p : lastPairs_)
        if (index_.Find(p.a, p.b) < 0) (p.trigger ? triggers_ : collisions_).push_back({Notice::Exit, p, p.a, p.b});
    // This step's pairs become the last ones; the notices keep their copies, and the contacts of
    // the exits stay where they are until the next step collects.
    lastPairs_ = pairs_;
    std::swap(contacts_, lastContacts_);
    // The index is swapped along with the contacts so that lastIndex_ matches lastPairs_. From
    // here index_ and contacts_ hold the older step, and CollectContacts clears both.
    std::swap(index_, lastIndex_);
    const std::vector<ContactPoint>& nowContacts = lastContacts_;
    const std::vector<ContactPoint>& exitContacts = contacts_;

    receiverIndex_.Clear();
    receiverSpans_.clear();
    receivers_.clear();
    // Fills the one shared Collision as seen from either side. Pairs are stored from a's view, so
    // for b the normals, impulse and velocity change sign and the colliders trade places: a
    // falling at (0, -5, 0) onto a still b gives (0, -5, 0) for a and (0, 5, 0) for b.
    auto side = [&](const Notice& n, bool fromA) -> const Collision& {
        const Pair& p = n.pair;
        Collision& c = collision_;
        Collider* other = fromA ? p.b : p.a;
        c.collider = other;
        c.rigidbody = other->attachedRigidbody();
        c.gameObject = other->gameObject();
        c.transform = other->transform();
        // A pair's range is only meaningful in the contact list of its own step, so exits read the
        // older one.
        const std::vector<ContactPoint>& from = n.kind == Notice::Exit ? exitContacts : nowContacts;
        c.contacts.assign(from.begin() + p.first, from.begin() + p.first + p.count);
        if (!fromA)
            for (ContactPoint& cp : c.contacts) {
                cp.normal = -cp.normal;
                std::swap(cp.thisCollider, cp.otherCollider);
            }
        c.impulse = fromA ? p.impulse : -p.impulse;
        c.relativeVelocity = fromA ? p.velA - p.velB : p.velB - p.velA;
        return c;
    };
    for (const Notice& n : collisions_)
        for (bool fromA : {true, false}) {
            // A receiver may have destroyed either collider since the notice was made; the rest of
            // that notice is then dropped.
            if (!n.a.get() || !n.b.get()) break;
            const auto [first, count] = ReceiversOf(fromA ? n.a.get() : n.b.get());
            // Built again for each side: a receiver may have changed the shared one.
            const Collision& c = side(n, fromA);
            Deliver(receivers_, first, count, [&](Behaviour* b) {
                // Repeated before every call, because the previous receiver of this same side may
                // have destroyed a collider that c points to.
                if (!n.a.get() || !n.b.get()) return;
                if (n.kind == Notice::Enter) b->OnCollisionEnter(c);
                else if (n.kind == Notice::Stay) b->OnCollisionStay(c);
                else b->OnCollisionExit(c);
            });
        }
    // Trigger notices go out after all collision notices and carry only the other collider, as no
    // contact points are kept for them.
    for (const Notice& n : triggers_)
        for (bool fromA : {true, false}) {
            if (!n.a.get() || !n.b.get()) break;
            Collider* other = fromA ? n.b.get() : n.a.get();
            const auto [first, count] = ReceiversOf(fromA ? n.a.get() : n.b.get());
            Deliver(receivers_, first, count, [&](Behaviour* b) {
                if (!n.a.get() || !n.b.get()) return;
                if (n.kind == Notice::Enter) b->OnTriggerEnter(other);
                else if (n.kind == Notice::Stay) b->OnTriggerStay(other);
                else b->OnTriggerExit(other);
            });
        }
}

}  // namespace engine::detail
