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

std::vector<Ref<Behaviour>> BehavioursOf(GameObject* go) {
    std::vector<Ref<Behaviour>> out;
    if (!go) return out;
    for (auto& c : go->components())
        if (c->IsBehaviour() && !c->IsDestroyed()) out.emplace_back(static_cast<Behaviour*>(c.get()));
    return out;
}

// Receivers of a collider's notices: its object, and the object of its body when that is another.
std::vector<Ref<Behaviour>> ReceiversOf(Collider* c) {
    std::vector<Ref<Behaviour>> out = BehavioursOf(c->gameObject());
    if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->gameObject() != c->gameObject()) {
        auto more = BehavioursOf(rb->gameObject());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

template <class F>
void Deliver(const std::vector<Ref<Behaviour>>& to, F&& call) {
    for (auto& r : to)
        if (Behaviour* b = r.get(); b && b->isActiveAndEnabled()) call(b);
}

}  // namespace

void PhysicsWorld::ForgetPairs(Collider* c) {
    auto drop = [c](std::vector<Pair>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [c](const Pair& p) { return p.a == c || p.b == c; }), v.end());
    };
    drop(pairs_);
    size_t before = lastPairs_.size();
    drop(lastPairs_);
    if (lastPairs_.size() != before) {
        lastIndex_.clear();
        for (size_t i = 0; i < lastPairs_.size(); ++i) lastIndex_[{lastPairs_[i].a, lastPairs_[i].b}] = i;
    }
}

void PhysicsWorld::CollectContacts() {
    pairs_.clear();
    std::map<std::pair<Collider*, Collider*>, size_t> index;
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
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || !c0->state() || !c1->state()) continue;
            bool trigger = c0->state()->trigger || c1->state()->trigger;
            if (trigger && pt.getDistance() > 0) continue;
            bool flip = c1->sequence() < c0->sequence();
            Collider* a = flip ? c1 : c0;
            Collider* b = flip ? c0 : c1;
            auto [it, fresh] = index.try_emplace({a, b}, pairs_.size());
            if (fresh) {
                Pair pair;
                pair.a = a;
                pair.b = b;
                pair.trigger = trigger;
                BodyState* ba = a->state()->body;
                BodyState* bb = b->state()->body;
                pair.velA = ba ? ba->preStepVelocity : Vector3::zero();
                pair.velB = bb ? bb->preStepVelocity : Vector3::zero();
                pairs_.push_back(std::move(pair));
            }
            Pair& pair = pairs_[it->second];
            if (trigger) continue;
            // Bullet's normal points from body 1 to body 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            if (flip) normal = -normal;
            ContactPoint cp;
            cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            cp.normal = normal;
            cp.separation = pt.getDistance();
            cp.thisCollider = a;
            cp.otherCollider = b;
            pair.contacts.push_back(cp);
            pair.impulse += normal * pt.getAppliedImpulse();
        }
    }
}


void PhysicsWorld::Notify() {
    if (!world_ && broken_.empty()) return;
    // Joint breaks: the joint goes at once, so that the next damage step already sees it gone.
    std::vector<Ref<Joint>> broken = std::move(broken_);
    broken_.clear();
    for (auto& r : broken) {
        Joint* j = r.get();
        if (!j) continue;
        float force = j->breakForce();
        if (JointState* js = j->state()) DropJoint(js);
        Deliver(BehavioursOf(j->gameObject()), [force](Behaviour* b) { b->OnJointBreak(force); });
        if (Joint* still = r.get()) World::DestroyComponentNow(still);
    }
    if (!world_) return;

    struct Notice {
        enum Kind { Enter, Stay, Exit } kind;
        Pair pair;
        Ref<Collider> a, b;
    };
    std::vector<Notice> collisions, triggers;
    for (const Pair& p : pairs_) {
        bool known = lastIndex_.count({p.a, p.b}) > 0;
        (p.trigger ? triggers : collisions).push_back({known ? Notice::Stay : Notice::Enter, p, p.a, p.b});
    }
    std::map<std::pair<Collider*, Collider*>, size_t> now;
    for (size_t i = 0; i < pairs_.size(); ++i) now[{pairs_[i].a, pairs_[i].b}] = i;
    for (const Pair& p : lastPairs_)
        if (!now.count({p.a, p.b})) (p.trigger ? triggers : collisions).push_back({Notice::Exit, p, p.a, p.b});
    lastPairs_ = pairs_;
    lastIndex_ = std::move(now);

    auto side = [](const Pair& p, bool fromA) {
        Collision c;
        Collider* other = fromA ? p.b : p.a;
        c.collider = other;
        c.rigidbody = other->attachedRigidbody();
        c.gameObject = other->gameObject();
        c.transform = other->transform();
        c.contacts = p.contacts;
        if (!fromA)
            for (ContactPoint& cp : c.contacts) {
                cp.normal = -cp.normal;
                std::swap(cp.thisCollider, cp.otherCollider);
            }
        c.impulse = fromA ? p.impulse : -p.impulse;
        c.relativeVelocity = fromA ? p.velA - p.velB : p.velB - p.velA;
        return c;
    };
    // Receivers are gathered once per collider for all its pairs of the step.
    std::map<Collider*, std::vector<Ref<Behaviour>>> receivers;
    auto to = [&](Collider* c) -> const std::vector<Ref<Behaviour>>& {
        auto it = receivers.find(c);
        if (it == receivers.end()) it = receivers.emplace(c, ReceiversOf(c)).first;
        return it->second;
    };
    for (Notice& n : collisions)
        for (bool fromA : {true, false}) {
            if (!n.a.get() || !n.b.get()) break;
            Collision c = side(n.pair, fromA);
            Deliver(to(fromA ? n.a.get() : n.b.get()), [&](Behaviour* b) {
                if (!n.a.get() || !n.b.get()) return;
                if (n.kind == Notice::Enter) b->OnCollisionEnter(c);
                else if (n.kind == Notice::Stay) b->OnCollisionStay(c);
                else b->OnCollisionExit(c);
            });
        }
    for (Notice& n : triggers)
        for (bool fromA : {true, false}) {
            if (!n.a.get() || !n.b.get()) break;
            Collider* other = fromA ? n.b.get() : n.a.get();
            Deliver(to(fromA ? n.a.get() : n.b.get()), [&](Behaviour* b) {
                if (!n.a.get() || !n.b.get()) return;
                if (n.kind == Notice::Enter) b->OnTriggerEnter(other);
                else if (n.kind == Notice::Stay) b->OnTriggerStay(other);
                else b->OnTriggerExit(other);
            });
        }
}

}  // namespace engine::detail
