#pragma once
// Pointer events for the interface, and the pointer-over-control test.
//
// Once per frame, right after the input pump rebuilt the touches (so still before any Update),
// the interface step runs: running colour fades advance, canvases take the screen size and
// lay out, then every pointer is hit-tested against the canvases and its events are sent:
// enter/exit as it moves over objects, down on press, up on release, click when released over
// the control it pressed (once), begin-drag/drag/end-drag once it moves past the drag
// threshold. A button's onClick therefore fires in the frame of the tap's release, before
// the game's Update reads the same touches. Last, the selected object gets its update (a
// focused input field takes the frame's typing) and controls refresh their visual state.
//
// Pointers: each touch by its finger id; the mouse is pointer -1 (its left button is also the
// touch with finger id 999, which is not sent twice).
//
// Hit test: canvases front to back (Canvas.h); within a canvas the last drawn graphic first.
// A graphic is hit when it is active and enabled, a raycast target on a canvas with a
// GraphicRaycaster, not under a canvas group that stops blocking raycasts, inside every mask
// above it, and the point lies in its rect.
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/UIEvent.h"

namespace engine {

struct PointerEventData {
    int pointerId = -1;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    int clickCount = 0;
    float clickTime = 0;
    bool dragging = false;
    bool eligibleForClick = false;
    // Drag starts only beyond EventSystem::pixelDragThreshold (an IInitializePotentialDragHandler
    // may clear this to drag at once, as sliders do).
    bool useDragThreshold = true;
    // The topmost object under the pointer in this frame (null over nothing).
    GameObject* pointerCurrentRaycast = nullptr;
    GameObject* pointerPress = nullptr;
    GameObject* pointerEnter = nullptr;
    GameObject* pointerDrag = nullptr;
    bool used = false;
    void Use() { used = true; }
};

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(Vector2 scrollDelta) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};
class IUpdateSelectedHandler {
public:
    virtual ~IUpdateSelectedHandler() = default;
    virtual void OnUpdateSelected() = 0;
};

class EventSystem {
public:
    // Whether the pointer (a finger id, or -1 for the mouse) lies on an interface element that
    // takes pointer events, tested now against the current interface. False for a pointer
    // that does not exist in this frame.
    static bool IsPointerOverGameObject(int pointerId = -1);
    // The objects whose graphics a screen point hits, front first.
    static std::vector<GameObject*> RaycastAll(Vector2 screenPosition);
    static GameObject* RaycastTop(Vector2 screenPosition);

    static GameObject* currentSelectedGameObject();
    // Deselects the previous object (OnDeselect) and selects this one (OnSelect).
    static void SetSelectedGameObject(GameObject* go);

    static inline float pixelDragThreshold = 10;
    // Presses of one control closer together than this count up clickCount.
    static inline float multiClickTime = 0.3f;

    // The first object from `go` upwards with an enabled component handling H.
    template <class H>
    static GameObject* GetEventHandler(GameObject* go);
    // Calls every enabled H on the object; false when it has none.
    template <class H, class F>
    static bool Execute(GameObject* go, F&& call);

    // The pointer step of the frame (see above); the frame loop runs it.
    static void Process();
    // Forgets pointers, presses and the selection (tests).
    static void Reset();
    // Registers the interface's frame step after the input pump (done at start-up).
    static void Install();
};

template <class H>
GameObject* EventSystem::GetEventHandler(GameObject* go) {
    for (GameObject* g = go; g;) {
        if (g->activeInHierarchy())
            for (auto& c : g->components()) {
                if (c->IsDestroyed() || !dynamic_cast<H*>(c.get())) continue;
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
                return g;
            }
        Transform* p = g->transform()->parent();
        g = p ? p->gameObject() : nullptr;
    }
    return nullptr;
}

template <class H, class F>
bool EventSystem::Execute(GameObject* go, F&& call) {
    if (!go || go->IsDestroyed() || !go->activeInHierarchy()) return false;
    std::vector<Ref<Component>> list;
    for (auto& c : go->components())
        if (dynamic_cast<H*>(c.get())) list.emplace_back(c.get());
    bool any = false;
    for (auto& r : list) {
        Component* c = r.get();
        if (!c) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
        call(*dynamic_cast<H*>(c));
        any = true;
    }
    return any;
}

// Callbacks for pointer events on one object, added in code.
class EventTrigger : public Behaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
public:
    enum class Type { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };
    struct Entry {
        Type eventID;
        UIEvent<PointerEventData&> callback;
    };
    std::vector<Entry> triggers;

    // Adds a listener to the entry of that type (making the entry when there is none).
    int AddListener(Type type, std::function<void(PointerEventData&)> fn);

    void OnPointerEnter(PointerEventData& e) override { Fire(Type::PointerEnter, e); }
    void OnPointerExit(PointerEventData& e) override { Fire(Type::PointerExit, e); }
    void OnPointerDown(PointerEventData& e) override { Fire(Type::PointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Fire(Type::PointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Fire(Type::PointerClick, e); }
    void OnBeginDrag(PointerEventData& e) override { Fire(Type::BeginDrag, e); }
    void OnDrag(PointerEventData& e) override { Fire(Type::Drag, e); }
    void OnEndDrag(PointerEventData& e) override { Fire(Type::EndDrag, e); }

private:
    void Fire(Type type, PointerEventData& e);
};

}  // namespace engine
