// Rigid islands: bodies held by fixed joints that nothing in a match can break move as one Bullet
// body. Each member keeps its own state (pose, settings, colliders); only its Bullet body leaves
// the world while it is welded.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"

namespace engine::detail {

namespace {

// Fixed joints at least this strong weld. The damage rules give a healthy car's joints 1e6 N
// (infinite before the car is ready) and a wrecked car's at most 1e5 N, and the hardest ram
// they see pushes a joint far below either, so a weld never hides a break.
constexpr float kWeldStrength = 5e5f;

btMatrix3x3 Outer(const btVector3& d) {
    btScalar dd = d.dot(d);
    return btMatrix3x3(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(),
                       -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z());
}

// A body's inertia tensor in world axes, about its centre of mass, at a frame.
btMatrix3x3 WorldInertia(const btRigidBody& rb, const btMatrix3x3& basis) {
    return basis.scaled(rb.getLocalInertia()) * basis.transpose();
}

bool SameSettings(const Rigidbody& a, const Rigidbody& b) {
    return a.drag() == b.drag() && a.angularDrag() == b.angularDrag() &&
           a.maxAngularVelocity() == b.maxAngularVelocity() && a.useGravity() == b.useGravity() &&
           a.sleepThreshold() == b.sleepThreshold() && a.collisionGroup() == b.collisionGroup();
}

bool CanWeld(const BodyState* b) { return b->inWorld && !b->kinematicInWorld && !b->noWeld; }

}  // namespace

bool PhysicsWorld::Welds(const JointState* js) const {
    const Joint* j = js->owner;
    if (!js->fixed || js->broken || j->breakForce() < kWeldStrength || j->breakTorque() < kWeldStrength) return false;
    const BodyState* a = js->own;
    const BodyState* b = js->connected;
    return CanWeld(a) && CanWeld(b) && SameSettings(*a->owner, *b->owner);
}

// Which joints weld is checked every step (strengths, kinds and settings change at any time);
// the islands are found again only when that, or a body or joint, changed.
void PhysicsWorld::UpdateIslands() {
    bool on = settings().welding;
    for (JointState* js : joints_) {
        bool w = on && js->own && Welds(js);
        if (w != js->welded) {
            js->welded = w;
            islandsDirty_ = true;
        }
    }
    if (!islandsDirty_) return;
    islandsDirty_ = false;

    // Union by creation order: the root of a set is its earliest body.
    unionParent_.resize(bodies_.size());
    for (size_t i = 0; i < bodies_.size(); ++i) {
        bodies_[i]->mark = static_cast<int>(i);
        unionParent_[i] = static_cast<int>(i);
    }
    auto root = [this](int i) {
        while (unionParent_[static_cast<size_t>(i)] != i) {
            int& p = unionParent_[static_cast<size_t>(i)];
            p = unionParent_[static_cast<size_t>(p)];
            i = p;
        }
        return i;
    };
    for (JointState* js : joints_) {
        if (!js->welded) continue;
        int a = root(js->own->mark), b = root(js->connected->mark);
        if (a == b) continue;
        if (a < b) std::swap(a, b);
        unionParent_[static_cast<size_t>(a)] = b;
    }
    for (auto& g : groups_) g.clear();
    groups_.resize(bodies_.size());
    for (size_t i = 0; i < bodies_.size(); ++i) groups_[static_cast<size_t>(root(static_cast<int>(i)))].push_back(bodies_[i]);

    // Islands whose members are still exactly one set stay; the others come apart.
    for (size_t k = islands_.size(); k-- > 0;) {
        IslandState* is = islands_[k];
        const auto& g = groups_[static_cast<size_t>(root(is->members.front()->mark))];
        if (g != is->members) Dissolve(is);
    }
    for (const auto& g : groups_)
        if (g.size() > 1 && !g.front()->island) FormIsland(g);
}

void PhysicsWorld::FormIsland(const std::vector<BodyState*>& members) {
    auto* is = new IslandState();
    is->tag.ptr = is;
    is->members = members;
    // Mass, centre, momentum and inertia from the members as they move now.
    btScalar mass = 0;
    btVector3 com(0, 0, 0), momentum(0, 0, 0);
    bool awake = false;
    for (BodyState* m : members) {
        btScalar mm = 1 / m->rb->getInvMass();
        mass += mm;
        com += m->rb->getCenterOfMassPosition() * mm;
        momentum += m->rb->getLinearVelocity() * mm;
        awake = awake || m->rb->isActive();
    }
    com /= mass;
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0), owns(0, 0, 0, 0, 0, 0, 0, 0, 0);
    btVector3 spin(0, 0, 0);
    for (BodyState* m : members) {
        const btRigidBody& rb = *m->rb;
        btScalar mm = 1 / rb.getInvMass();
        btVector3 d = rb.getCenterOfMassPosition() - com;
        btMatrix3x3 own = WorldInertia(rb, rb.getWorldTransform().getBasis());
        owns += own;
        inertia += own + Outer(d) * mm;
        spin += own * rb.getAngularVelocity() + d.cross(rb.getLinearVelocity() * mm);
    }
    // The island's frame lies along the principal axes, as Bullet wants a diagonal tensor.
    btMatrix3x3 axes = btMatrix3x3::getIdentity();
    btMatrix3x3 diag = inertia;
    diag.diagonalize(axes, 1e-5f, 20);
    if (axes.determinant() < 0) axes.setValue(-axes[0][0], axes[0][1], axes[0][2], -axes[1][0], axes[1][1], axes[1][2],
                                               -axes[2][0], axes[2][1], axes[2][2]);
    btVector3 principal(diag[0][0], diag[1][1], diag[2][2]);
    btScalar floor = std::max<btScalar>(1e-6f, 1e-6f * mass);
    for (int i = 0; i < 3; ++i) principal[i] = std::max(principal[i], floor);
    btTransform frame(axes, com);
    btTransform inv = frame.inverse();
    is->ownInertia = axes.transpose() * owns * axes;

    is->compound = std::make_unique<btCompoundShape>();
    is->empty = std::make_unique<btEmptyShape>();
    for (BodyState* m : members) {
        m->offset = inv * m->rb->getWorldTransform();
        for (ColliderState* cs : m->shapes)
            if (cs->shape) is->compound->addChildShape(m->offset * cs->local, cs->shape.get());
        is->layerBits |= m->layerBits;
    }
    const BodyState* lead = members.front();
    const Rigidbody& o = *lead->owner;
    btCollisionShape* shape = is->compound->getNumChildShapes() > 0 ? static_cast<btCollisionShape*>(is->compound.get())
                                                                     : is->empty.get();
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, principal);
    is->rb = std::make_unique<btRigidBody>(info);
    btRigidBody* rb = is->rb.get();
    rb->setUserPointer(&is->tag);
    rb->setDamping(0, 0);
    rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    rb->setWorldTransform(frame);
    rb->setInterpolationWorldTransform(frame);
    rb->updateInertiaTensor();
    rb->setGravity(o.useGravity() ? ToBt(settings().gravity) : btVector3(0, 0, 0));
    rb->setLinearVelocity(momentum / mass);
    rb->setAngularVelocity(rb->getInvInertiaTensorWorld() * spin);
    if (o.sleepThreshold() <= 0) {
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        btScalar v = std::sqrt(2 * o.sleepThreshold());
        rb->setSleepingThresholds(v, v);
        if (!awake) rb->setActivationState(ISLAND_SLEEPING);
    }

    for (BodyState* m : members) {
        // What was made on the member's own body is made again on the island.
        for (JointState* js : m->joints) RemoveConstraint(js);
        for (WheelState* ws : std::vector<WheelState*>(m->wheels)) {
            RemoveWheelRows(ws);
            ws->body = nullptr;
        }
        world_->removeRigidBody(m->rb.get());
        m->island = is;
    }
    StampFilter(rb);
    world_->addRigidBody(rb, rb->getUserIndex(), rb->getUserIndex3());
    // Islands stay in creation order of their first members, as bodies do.
    auto at = std::find_if(islands_.begin(), islands_.end(),
                           [&](IslandState* other) { return other->members.front()->mark > lead->mark; });
    islands_.insert(at, is);
}

// The members go on with the island's motion at their own points.
void PhysicsWorld::Dissolve(IslandState* is) {
    btRigidBody* rb = is->rb.get();
    btVector3 v = rb->getLinearVelocity(), w = rb->getAngularVelocity();
    btVector3 com = rb->getCenterOfMassPosition();
    bool awake = rb->isActive();
    for (BodyState* m : is->members) {
        for (JointState* js : m->joints)
            if (js->boundOwn == rb || js->boundConnected == rb) RemoveConstraint(js);
        for (WheelState* ws : std::vector<WheelState*>(m->wheels)) {
            RemoveWheelRows(ws);
            ws->body = nullptr;
        }
    }
    world_->removeRigidBody(rb);
    for (BodyState* m : is->members) {
        btTransform frame = rb->getWorldTransform() * m->offset;
        btRigidBody* own = m->rb.get();
        own->setWorldTransform(frame);
        own->setInterpolationWorldTransform(frame);
        own->setLinearVelocity(v + w.cross(frame.getOrigin() - com));
        own->setAngularVelocity(w);
        own->clearForces();
        m->island = nullptr;
        m->offset.setIdentity();
        StampFilter(own);
        world_->addRigidBody(own, own->getUserIndex(), own->getUserIndex3());
        if (awake) own->activate(true);
        else if (own->getActivationState() != DISABLE_DEACTIVATION) own->setActivationState(ISLAND_SLEEPING);
    }
    islands_.erase(std::find(islands_.begin(), islands_.end(), is));
    delete is;
    islandsDirty_ = true;
}

}  // namespace engine::detail
