/*
 * Holds the component type registry and turns JSON into live objects for scenes and prefabs; it
 * also clones live objects and switches scenes. SceneBuilder works in two phases: Build creates
 * the objects and notes which JSON belongs to which component, then Finish reads the fields and
 * resolves path references once each target exists. Cloning follows the same pattern, but writes
 * the source's fields to JSON and matches references by instance id. Both run with the World's
 * lifecycle suspended and activate the roots afterwards, unless an outer caller still holds the
 * suspension. Scene switching keeps its requests in one shared SceneState, which ProcessPending
 * works through.
 */
#include "engine/core/Scene.h"

#include <map>
#include <unordered_map>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"

namespace engine {

using nlohmann::json;

// ---- registry

namespace {
struct TypeInfo {
    std::string name;
    ComponentRegistry::Make make;
    bool isTransform;
};
// Three indexes over the same registrations. `byName` serves the type names found in files, while
// `names` and `makers` are keyed by C++ type. `makers` can hold types that `byName` lacks, because
// RememberType fills it alone: such a type can be cloned but not named in a file.
struct Registry {
    std::map<std::string, TypeInfo> byName;
    std::unordered_map<std::type_index, std::string> names;
    std::unordered_map<std::type_index, ComponentRegistry::Make> makers;
};
// Built on first use, since BLOCKBOUT_COMPONENT registers from static initialisers whose order
// across .cpp files is not fixed. It is never deleted, so it stays usable during static
// destruction too.
Registry& R() {
    static Registry* r = new Registry();
    return *r;
}
}  // namespace

// Registering a name again replaces its entry. The constant true gives the macro a value to
// initialise its static with.
bool ComponentRegistry::RegisterType(const std::string& name, std::type_index type, Make make, bool isTransform) {
    R().byName[name] = {name, make, isTransform};
    R().names[type] = name;
    R().makers[type] = make;
    return true;
}

void GameObject::RememberType(std::type_index type, std::unique_ptr<Component> (*make)()) {
    // emplace leaves an existing maker in place, so a maker set by RegisterType is not replaced
    // here.
    R().makers.emplace(type, make);
}

ComponentRegistry::Make ComponentRegistry::MakerFor(std::type_index type) {
    auto it = R().makers.find(type);
    return it == R().makers.end() ? nullptr : it->second;
}

bool ComponentRegistry::IsTransformType(const std::string& typeName) {
    auto it = R().byName.find(typeName);
    return it != R().byName.end() && it->second.isTransform;
}

std::string ComponentRegistry::NameOf(const Component& c) {
    auto it = R().names.find(typeid(c));
    // typeid on the reference gives the dynamic type. The fallback for an unregistered type is the
    // compiler's own spelling, fit for log lines but not for files.
    return it == R().names.end() ? std::string(typeid(c).name()) : it->second;
}

// Returns a non-owning pointer, since the object takes ownership, or nullptr when the name is not
// registered. Callers log that case themselves because they know the file and path.
Component* ComponentRegistry::Add(GameObject* go, const std::string& typeName) {
    auto it = R().byName.find(typeName);
    if (it == R().byName.end()) return nullptr;
    std::unique_ptr<Component> c = it->second.make();
    if (it->second.isTransform) {
        // The downcast relies on `isTransform`, which Register derives from is_base_of_v. An
        // object has one transform, so this one takes the old one's place, and pointers to the old
        // transform must not be used afterwards.
        std::unique_ptr<Transform> t(static_cast<Transform*>(c.release()));
        Transform* raw = t.get();
        go->ReplaceTransform(std::move(t));
        return raw;
    }
    Component* raw = c.get();
    go->AddComponentInternal(std::move(c), typeid(*raw));
    return raw;
}

// ---- building object trees

class SceneBuilder {
public:
    explicit SceneBuilder(std::string where) : where_(std::move(where)) {}

    // An entry's "name" when it is a text; none gives the default name, as does any other value
    // (with a log line).
    std::string EntryName(const json& node, const std::string& parentPath) const {
        auto it = node.find("name");
        if (it == node.end()) return "GameObject";
        if (it->is_string()) return it->get<std::string>();
        Log::Error(where_ + ": an object's name under '" + parentPath + "' is not a text");
        return "GameObject";
    }

    // Builds one entry and, by recursion, its children. `parentPath` is the slash-joined path of
    // the parent, empty for a root. A null result means this entry was logged and skipped; callers
    // carry on with its siblings.
    GameObject* Build(const json& node, Transform* parent, const std::string& parentPath) {
        if (!node.is_object()) {
            Log::Error(where_ + ": object entry is not an object under '" + parentPath + "'");
            return nullptr;
        }
        // {"prefab": "Prefabs/X", "name"?, "active"?, "transform"?}: the prefab's tree built in
        // place, with the entry's own name, active flag and transform fields laid over its root.
        if (node.contains("prefab")) {
            if (!node["prefab"].is_string()) {
                Log::Error(where_ + ": 'prefab' is not a path under '" + parentPath + "'");
                return nullptr;
            }
            std::string prefabPath = node["prefab"].get<std::string>();
            auto prefab = Resources::Load<Prefab>(prefabPath);
            if (!prefab) {
                Log::Error(where_ + ": missing prefab '" + prefabPath + "' under '" + parentPath + "'");
                return nullptr;
            }
            // Counts the prefabs currently being expanded, so a prefab that contains itself stops
            // at the ninth level instead of recursing without end. Each way out after the
            // increment has to decrement again, or later siblings would start with too high a
            // count.
            if (++prefabDepth_ > 8) {
                --prefabDepth_;
                Log::Error(where_ + ": prefabs nested too deep at '" + prefabPath + "'");
                return nullptr;
            }
            // A copy, because the loaded prefab is shared and the overrides below must not leak
            // into other instances.
            json merged = prefab->tree;
            // References inside the prefab name its own root; they resolve inside this copy.
            std::string ownRoot = EntryName(merged, parentPath);
            // Has to follow the reading of `ownRoot`: once the entry's name is laid over, the name
            // that the prefab's own references use is gone. Components and children given on the
            // entry itself are not looked at.
            for (const char* key : {"name", "active", "layer", "tag"})
                if (node.contains(key)) merged[key] = node[key];
            if (node.contains("transform") && node["transform"].is_object()) {
                if (!merged.contains("transform") || !merged["transform"].is_object()) merged["transform"] = json::object();
                // Merged key by key, so fields the entry does not mention keep the prefab's
                // values. With {"a": 1, "b": 2} in the prefab and {"b": 5} in the entry, the
                // result is {"a": 1, "b": 5}. A nested value is replaced whole.
                for (auto& [k, v] : node["transform"].items()) merged["transform"][k] = v;
            }
            std::string instanceName = EntryName(merged, parentPath);
            std::string instancePath = parentPath.empty() ? instanceName : parentPath + "/" + instanceName;
            scopes_.push_back({ownRoot, instancePath});
            // The merged tree may be a prefab entry itself; the call then expands the next prefab
            // with these overrides laid over that one's root. The scope stays pushed for the whole
            // call, so each field set recorded inside carries it.
            GameObject* built = Build(merged, parent, parentPath);
            scopes_.pop_back();
            --prefabDepth_;
            return built;
        }
        std::string name = EntryName(node, parentPath);
        GameObject* go = GameObject::Create(name);
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        // The first object built at a path keeps it. A later sibling of the same name is still
        // created, but references to that path reach the first.
        if (!paths_.count(path)) paths_[path] = go;
        if (node.contains("layer") && node["layer"].is_number_integer()) {
            int layer = node["layer"].get<int>();
            // Layers run from 0 to 31; a value outside, such as 40, becomes 0.
            go->layer = (layer >= 0 && layer < 32) ? layer : 0;
        }
        if (node.contains("tag") && node["tag"].is_string()) go->tag = node["tag"].get<std::string>();
        if (node.contains("active") && node["active"].is_boolean()) {
            // Sets the flag directly instead of going through SetActive, which is why World is
            // told of the change here.
            go->activeSelf_ = node["active"].get<bool>();
            World::Changed();
        }
        if (parent) go->transform()->SetParent(parent, false);

        if (node.contains("transform") && node["transform"].is_object()) {
            const json& t = node["transform"];
            // The type swap has to come before go->transform() is taken for `fields_` and for the
            // children, since the swap gives the object a different Transform.
            if (t.contains("type") && t["type"].is_string()) {
                std::string type = t["type"].get<std::string>();
                // Checking the kind first keeps an ordinary component type named here from being
                // added as a component. Plain "Transform" needs no swap, because the object
                // already has one, and so is accepted without a log line.
                if (ComponentRegistry::IsTransformType(type))
                    ComponentRegistry::Add(go, type);
                else if (type != "Transform")
                    Log::Error(where_ + ": unknown transform type '" + type + "' on '" + path + "'");
            }
            fields_.push_back({go->transform(), t, path, Scope()});
        }
        if (node.contains("components")) {
            const json& comps = node["components"];
            if (!comps.is_array()) {
                Log::Error(where_ + ": 'components' of '" + path + "' is not a list");
            } else {
                for (const json& c : comps) {
                    if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                        Log::Error(where_ + ": component without a type on '" + path + "'");
                        continue;
                    }
                    std::string type = c["type"].get<std::string>();
                    Component* comp = ComponentRegistry::Add(go, type);
                    if (!comp) {
                        Log::Error(where_ + ": unknown component type '" + type + "' on '" + path + "'");
                        continue;
                    }
                    if (auto* b = dynamic_cast<Behaviour*>(comp); b && c.contains("enabled") && c["enabled"].is_boolean())
                        b->SetEnabled(c["enabled"].get<bool>());
                    // Fields are only noted here. Reading them now could meet references to
                    // objects further down the file that do not exist yet.
                    fields_.push_back({comp, c, path, Scope()});
                }
            }
        }
        if (node.contains("children")) {
            const json& kids = node["children"];
            if (kids.is_array())
                for (const json& k : kids) Build(k, go->transform(), path);
            else
                Log::Error(where_ + ": 'children' of '" + path + "' is not a list");
        }
        return go;
    }

    // Reads the fields of everything built, then resolves references by path.
    void Finish() {
        // `pending` and `scopeOf` run in parallel: scopeOf[i] is the prefab scope in which
        // pending[i] was written.
        std::vector<PendingRef> pending;
        std::vector<RefScope> scopeOf;
        for (auto& f : fields_) {
            json data = f.data;
            FieldIO io(FieldIO::Mode::Read, data, &pending, where_ + " '" + f.path + "'");
            f.component->Fields(io);
            // Gives this component's scope to just the references it queued. If `pending` grew
            // from 3 to 5, entries 3 and 4 receive f.scope and the earlier ones keep theirs.
            scopeOf.resize(pending.size(), f.scope);
        }
        for (size_t i = 0; i < pending.size(); ++i) {
            auto& p = pending[i];
            // Stays null for a malformed or unresolved reference, and is still assigned below, so
            // the field ends up null.
            Object* target = nullptr;
            if (p.ref.is_object() && p.ref.contains("ref") && p.ref["ref"].is_string()) {
                std::string ref = p.ref["ref"].get<std::string>();
                const RefScope& scope = scopeOf[i];
                if (!scope.ownRoot.empty()) {
                    // Compares the whole first path segment. For a prefab with root "Enemy" placed
                    // as "Level/Boss", the reference "Enemy/Gun" becomes "Level/Boss/Gun" and
                    // plain "Enemy" becomes "Level/Boss", while "EnemyTwo/Gun" is left alone.
                    std::string head = ref.substr(0, ref.find('/'));
                    if (head == scope.ownRoot) ref = scope.instancePath + ref.substr(head.size());
                }
                auto it = paths_.find(ref);
                if (it == paths_.end())
                    Log::Error(where_ + ": reference to missing object '" + ref + "'");
                else
                    target = it->second;
            }
            p.assign(target);
        }
    }

private:
    struct RefScope {
        std::string ownRoot;       // the prefab file's root name, as its references spell it
        std::string instancePath;  // where that root stands in this file
    };
    // `data` is a copy because the merged tree of a prefab is a local of Build and is gone by the
    // time Finish runs. `component` is not owned and has to live until then.
    struct FieldSet {
        Component* component;
        json data;
        std::string path;
        RefScope scope;
    };
    // The innermost prefab's scope. Outside prefabs `ownRoot` is empty, and Finish then takes
    // references as full paths in the file.
    RefScope Scope() const { return scopes_.empty() ? RefScope{} : scopes_.back(); }
    std::vector<RefScope> scopes_;
    std::string where_;
    int prefabDepth_ = 0;
    std::map<std::string, GameObject*> paths_;
    std::vector<FieldSet> fields_;
};

namespace {
// Lifecycle waits until the whole tree exists and its references are set.
struct SuspendLifecycle {
    // Initialised before the constructor body runs, so it holds the state from outside. Nested
    // holds therefore restore "suspended", and only the outermost one lifts it.
    bool was = World::Suspended();
    SuspendLifecycle() { World::SetSuspended(true); }
    ~SuspendLifecycle() { World::SetSuspended(was); }
};
}  // namespace

// A prefab without a path, such as one put together in memory, has nothing a file could name and
// is written as null.
void FieldTraits<std::shared_ptr<Prefab>>::Write(nlohmann::json& j, const std::shared_ptr<Prefab>& p) {
    if (p && !p->path.empty()) j = p->path;
    else j = nullptr;
}

bool FieldTraits<std::shared_ptr<Prefab>>::Read(const nlohmann::json& j, std::shared_ptr<Prefab>& p) {
    if (j.is_null()) {
        p = nullptr;
        return true;
    }
    if (!j.is_string()) return false;
    p = Resources::Load<Prefab>(j.get<std::string>());
    // A missing prefab still returns true: the value was of the right kind, and the field becomes
    // null with a warning. False is kept for values that are neither null nor text.
    if (!p) Log::Warning("Missing prefab '" + j.get<std::string>() + "'");
    return true;
}

GameObject* Prefab::Instantiate(Transform* parent) const {
    GameObject* root = nullptr;
    {
        SuspendLifecycle hold;
        SceneBuilder b(path.empty() ? std::string("prefab") : path);
        // Built without a parent, so paths start at the prefab's own root and its references match
        // without rewriting. The parent is attached only after Finish.
        root = b.Build(tree, nullptr, "");
        if (!root) return nullptr;
        b.Finish();
        if (parent) root->transform()->SetParent(parent, false);
    }
    // `hold` has ended here, so this sees the caller's state. While a caller still suspends the
    // lifecycle, activation is left to that caller.
    if (!World::Suspended()) World::Activate(root);
    return root;
}

GameObject* Instantiate(const Prefab& prefab, Transform* parent) { return prefab.Instantiate(parent); }

GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    GameObject* go = nullptr;
    {
        // This outer hold keeps the inner Instantiate from activating the object, so the position
        // and rotation are already set when activation happens below.
        SuspendLifecycle hold;
        go = prefab.Instantiate(parent);
        if (go) go->transform()->SetPositionAndRotation(position, rotation);
    }
    if (go && !World::Suspended()) World::Activate(go);
    return go;
}

std::shared_ptr<Prefab> ResourceLoader<Prefab>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".json", ".prefab"});
    if (!full) return nullptr;
    std::string text;
    if (!Resources::ReadFile(*full, text)) return nullptr;
    auto prefab = std::make_shared<Prefab>();
    // Keeps the resource path rather than the located file name, because FieldTraits writes this
    // value back into files.
    prefab->path = path;
    try {
        prefab->tree = json::parse(text);
    } catch (const json::exception& e) {  // a syntax error, or a number past a double's range
        Log::Error("Prefab file '" + *full + "' is malformed: " + e.what());
        return nullptr;
    }
    if (!prefab->tree.is_object()) {
        Log::Error("Prefab file '" + *full + "' does not hold an object");
        return nullptr;
    }
    return prefab;
}

// ---- Instantiate (copy of live objects)

namespace {
void CopyTree(const GameObject* src, Transform* parent, std::unordered_map<uint64_t, Object*>& map,
              std::vector<std::pair<Component*, Component*>>& pairs, GameObject*& outRoot) {
    // Clones the object, its transform and its components, then recurses into the children. `map`
    // leads from each source instance id to its counterpart and `pairs` lists what still needs its
    // fields copied; no field values move here.
    GameObject* dst = GameObject::Create(src->name);
    // The recursion shares this reference, so only the first call, the one for the root, sets it.
    if (!outRoot) outRoot = dst;
    dst->layer = src->layer;
    dst->tag = src->tag;
    map[src->GetInstanceID()] = dst;
    // Transform subtype first, so children hang under the right one.
    const Transform* st = src->transform();
    if (typeid(*st) != typeid(Transform)) {
        if (auto make = ComponentRegistry::MakerFor(typeid(*st))) {
            std::unique_ptr<Component> c = make();
            dst->ReplaceTransform(std::unique_ptr<Transform>(static_cast<Transform*>(c.release())));
        }
    }
    if (parent) dst->transform()->SetParent(parent, false);
    map[st->GetInstanceID()] = dst->transform();
    // The const_cast is needed because one Fields function serves both reading and writing; the
    // caller uses it on the source in Write mode only.
    pairs.emplace_back(const_cast<Transform*>(st), dst->transform());
    for (auto& c : src->components()) {
        // The transform was handled above, and components already marked destroyed are not carried
        // over.
        if (c.get() == st || c->IsDestroyed()) continue;
        auto make = ComponentRegistry::MakerFor(typeid(*c));
        if (!make) {
            Log::Error("Instantiate: component type " + ComponentRegistry::NameOf(*c) + " can't be copied");
            continue;
        }
        std::unique_ptr<Component> copy = make();
        Component* raw = copy.get();
        dst->AddComponentInternal(std::move(copy), typeid(*raw));
        if (auto* sb = dynamic_cast<const Behaviour*>(c.get())) static_cast<Behaviour*>(raw)->SetEnabled(sb->enabled());
        map[c->GetInstanceID()] = raw;
        pairs.emplace_back(c.get(), raw);
    }
    for (Transform* child : st->children()) CopyTree(child->gameObject(), dst->transform(), map, pairs, outRoot);
    // Active flag last: children were attached while the copy was still held back.
    if (!src->activeSelf()) dst->SetActive(false);
}
}  // namespace

json FieldIO::RefJson(const Object* o) {
    if (!o) return nullptr;
    // Ids have meaning only among live objects, which suits cloning. References in files use the
    // "ref" form, and Finish treats any other form as null.
    return json{{"id", o->GetInstanceID()}};
}

// Null needs no lookup and is assigned at once. Anything else waits in the caller's list; without
// such a list the error is logged and `assign` is not called, so the field keeps its value.
void FieldIO::Queue(const json& node, std::function<void(Object*)> assign) {
    if (node.is_null()) {
        assign(nullptr);
        return;
    }
    if (!pending_) {
        Log::Error(where_ + ": reference field outside a file or a copy");
        return;
    }
    pending_->push_back({node, std::move(assign)});
}

void FieldIO::Bad(const char* name) {
    Log::Error(where_ + ": field '" + name + "' has a value of the wrong kind");
}

GameObject* Instantiate(const GameObject* original, Transform* parent) {
    if (!original || original->IsDestroyed()) {
        Log::Error("Instantiate: the object to copy is null or destroyed");
        return nullptr;
    }
    GameObject* root = nullptr;
    {
        SuspendLifecycle hold;
        std::unordered_map<uint64_t, Object*> map;
        std::vector<std::pair<Component*, Component*>> pairs;
        CopyTree(original, nullptr, map, pairs, root);
        std::vector<PendingRef> pending;
        // Each component passes through JSON: the source writes its fields and the copy reads them
        // back. References come out as ids and are queued.
        for (auto& [src, dst] : pairs) {
            json data = json::object();
            FieldIO out(FieldIO::Mode::Write, data);
            src->Fields(out);
            FieldIO in(FieldIO::Mode::Read, data, &pending, "Instantiate '" + original->name + "'");
            dst->Fields(in);
        }
        for (auto& p : pending) {
            Object* target = nullptr;
            if (p.ref.is_object() && p.ref.contains("id")) {
                uint64_t id = p.ref["id"].get<uint64_t>();
                auto it = map.find(id);
                // A reference inside the copied tree moves to the copy, one pointing outside keeps
                // its live target. A gun that refers to its own holder gets the copied holder, but
                // a reference to some object elsewhere still reaches that same object.
                target = it != map.end() ? it->second : World::FindByID(id);
            }
            p.assign(target);
        }
        if (parent) root->transform()->SetParent(parent, false);
    }
    if (!World::Suspended()) World::Activate(root);
    return root;
}

GameObject* Instantiate(const GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    GameObject* go = nullptr;
    {
        // As with the prefab overload, holding here puts the placement before activation.
        SuspendLifecycle hold;
        go = Instantiate(original, parent);
        if (go) go->transform()->SetPositionAndRotation(position, rotation);
    }
    if (go && !World::Suspended()) World::Activate(go);
    return go;
}

// ---- scenes

namespace {
// An index of -1 means none. `opStage` is 0 while the file is still to be read and 1 while
// `opText` waits for activation.
struct SceneState {
    std::vector<std::string> list{"Scenes/Startup", "Scenes/Game"};
    int active = -1;
    int requested = -1;
    std::shared_ptr<AsyncOperation> op;
    int opIndex = -1;
    int opStage = 0;
    std::string opText;
};
SceneState& SS() {
    static SceneState s;
    return s;
}

// Fails only for an index outside the list. A missing file is logged and replaced by an empty
// document, so the switch still takes place and gives an empty scene.
bool ReadScene(int index, std::string& text, std::string& where) {
    auto& s = SS();
    if (index < 0 || index >= static_cast<int>(s.list.size())) {
        Log::Error("Scene index " + std::to_string(index) + " is not in the scene list");
        return false;
    }
    where = s.list[index];
    auto full = Resources::Locate(s.list[index], {".json"});
    if (!full || !Resources::ReadFile(*full, text)) {
        Log::Error("Scene file '" + s.list[index] + "' is missing");
        text = "{}";
    } else {
        where = *full;
    }
    return true;
}

void Activate(int index, const std::string& text, const std::string& where) {
    // The old objects go before the new ones are built, and the index is set before the build, so
    // code that runs while the new roots activate already sees the new scene as active.
    World::UnloadSceneObjects();
    World::activeScene = index;
    SS().active = index;
    SceneManager::BuildFromText(text, where);
}
}  // namespace

void SceneManager::SetSceneList(std::vector<std::string> paths) { SS().list = std::move(paths); }
int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(SS().list.size()); }
int SceneManager::AddScene(const std::string& path) {
    auto& list = SS().list;
    for (size_t n = 0; n < list.size(); ++n)
        if (list[n] == path) return static_cast<int>(n);
    list.push_back(path);
    return static_cast<int>(list.size()) - 1;
}
int SceneManager::activeSceneIndex() { return SS().active; }

bool SceneManager::BuildFromText(const std::string& text, const std::string& where) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        Log::Error("Scene file '" + where + "' is malformed at byte " + std::to_string(e.byte) + ": " + e.what());
        return false;
    } catch (const json::exception& e) {  // a number past a double's range
        Log::Error("Scene file '" + where + "' is malformed: " + e.what());
        return false;
    }
    if (!doc.is_object()) {
        Log::Error("Scene file '" + where + "' does not hold an object");
        return false;
    }
    if (!doc.contains("objects")) return true;
    if (!doc["objects"].is_array()) {
        Log::Error("Scene file '" + where + "': 'objects' is not a list");
        return false;
    }
    std::vector<GameObject*> roots;
    {
        SuspendLifecycle hold;
        // One builder for all roots, so references may lead from one root's tree into another's.
        SceneBuilder b(where);
        for (const json& node : doc["objects"])
            if (GameObject* go = b.Build(node, nullptr, "")) roots.push_back(go);
        b.Finish();
    }
    if (!World::Suspended())
        for (GameObject* go : roots)
            if (!go->IsDestroyed()) World::Activate(go);
    return true;
}

bool SceneManager::LoadNow(int index) {
    std::string text, where;
    // A bad index leaves the current scene untouched. True means the switch was made, even if the
    // file was missing or malformed.
    if (!ReadScene(index, text, where)) return false;
    Activate(index, text, where);
    return true;
}

// Only notes the index; a second call before ProcessPending replaces the first, and a negative
// index is ignored there.
void SceneManager::LoadScene(int index) { SS().requested = index; }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int index) {
    auto& s = SS();
    s.op = std::make_shared<AsyncOperation>();
    s.opIndex = index;
    s.opStage = 0;
    return s.op;
}

void SceneManager::ProcessPending() {
    auto& s = SS();
    if (s.requested >= 0) {
        int index = s.requested;
        // Cleared before loading, so a LoadScene call made during the load survives for the next
        // round.
        s.requested = -1;
        LoadNow(index);
    }
    if (!s.op) return;
    // Frame 1 reads the file, frame 2 activates (when allowed), as a loading bar expects.
    if (s.opStage == 0) {
        std::string where;
        if (!ReadScene(s.opIndex, s.opText, where)) {
            s.op->progress = 1;
            s.op->isDone = true;
            s.op.reset();
            return;
        }
        s.op->progress = 0.5f;
        s.opStage = 1;
        return;
    }
    s.op->progress = 0.9f;
    // While activation is not allowed, progress rests at 0.9 and the text read earlier is kept for
    // a later frame.
    if (!s.op->allowSceneActivation) return;
    std::string where = s.list[s.opIndex];
    // Text and operation leave the shared state before Activate, because code run by the new scene
    // may start another LoadSceneAsync, which writes the same fields. The local `op` keeps the
    // handle alive to be marked done.
    std::string text = std::move(s.opText);
    auto op = s.op;
    s.op.reset();
    Activate(s.opIndex, text, where);
    op->progress = 1;
    op->isDone = true;
}

// Forgets the active index and any waiting load. The scene list and the objects in World stay as
// they are.
void SceneManager::Reset() {
    auto& s = SS();
    s.active = -1;
    s.requested = -1;
    s.op.reset();
}

}  // namespace engine
