/*
 * Turns each frame's mouse and touch input into interface events and keeps track of the selected
 * object. Process takes one pointer at a time: it finds the top object under it, handles press and
 * release, and for a pointer not released goes on to hover, drag and scroll. State is kept per
 * pointer id between frames, with objects held through refs that Sync copies into raw pointers for
 * handlers. The frame step lays out before the pointers and updates visual states after them, so
 * hits use current rectangles and controls show this frame's result.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine {

BLOCKBOUT_COMPONENT(EventTrigger);

namespace {

// Lives from the first frame a pointer is seen until it is gone; the last position and click time
// in data feed the next delta and click count.
struct PointerState {
    PointerEventData data;
    Ref<GameObject> press;
    // Outlives the release, unlike press, so the next press can tell whether it lands on the same
    // object.
    Ref<GameObject> lastPress;
    Ref<GameObject> drag;
    std::vector<Ref<GameObject>> hovered;  // the object under the pointer and its parents
    bool seen = false;
};

struct EventState {
    std::map<int, PointerState> pointers;
    Ref<GameObject> selected;
    // True while select and deselect handlers run.
    bool selecting = false;
    bool installed = false;
};

// Built on first use, because Install already needs it during static initialisation, and not
// freed, so it outlasts other statics.
EventState& ES() {
    static EventState* s = new EventState();
    return *s;
}

// Raw pointers of the frame for handler data; refs keep them honest between frames.
void Sync(PointerState& p) {
    p.data.pointerPress = p.press.get();
    p.data.pointerDrag = p.drag.get();
    p.data.pointerEnter = p.hovered.empty() ? nullptr : p.hovered.front().get();
}

// Sends exit and enter only for the difference between the old and new parent chains: moving
// between two children of one panel exits one child and enters the other, and the panel hears
// nothing.
void SetHovered(PointerState& p, GameObject* target) {
    std::vector<Ref<GameObject>> now;
    for (GameObject* g = target; g;) {
        now.emplace_back(g);
        Transform* parent = g->transform()->parent();
        g = parent ? parent->gameObject() : nullptr;
    }
    auto contains = [](const std::vector<Ref<GameObject>>& list, GameObject* g) {
        return std::any_of(list.begin(), list.end(), [g](const Ref<GameObject>& r) { return r.get() == g; });
    };
    // The new list is in place before any handler runs, so handlers see the new pointerEnter; the
    // loops use local copies.
    auto before = p.hovered;
    p.hovered = now;
    Sync(p);
    for (auto& r : before)
        if (GameObject* g = r.get(); g && !contains(now, g))
            EventSystem::Execute<IPointerExitHandler>(g, [&](IPointerExitHandler& h) { h.OnPointerExit(p.data); });
    for (auto& r : now)
        if (GameObject* g = r.get(); g && !contains(before, g))
            EventSystem::Execute<IPointerEnterHandler>(g, [&](IPointerEnterHandler& h) { h.OnPointerEnter(p.data); });
}

// Up goes to the pressed object wherever the pointer now is. A click follows only if the object
// under the pointer leads to that same click handler, so sliding off before letting go cancels it.
void Release(PointerState& p, GameObject* hit, bool cancelled) {
    Sync(p);
    if (GameObject* pressed = p.press.get()) {
        EventSystem::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
        GameObject* clickTarget = EventSystem::GetEventHandler<IPointerClickHandler>(hit);
        if (!cancelled && p.data.eligibleForClick && clickTarget == pressed)
            EventSystem::Execute<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(p.data); });
    }
    if (GameObject* d = p.drag.get(); d && p.data.dragging)
        EventSystem::Execute<IEndDragHandler>(d, [&](IEndDragHandler& h) { h.OnEndDrag(p.data); });
    // Cleared after the handlers, which still need to read the pressed and dragged objects and the
    // dragging flag.
    p.press = nullptr;
    p.drag = nullptr;
    p.data.dragging = false;
    p.data.eligibleForClick = false;
    Sync(p);
}

// Order matters here: selection is dropped first, then a touch enters its objects, then down is
// sent, and last the possible drag is announced.
void Press(PointerState& p, GameObject* hit, bool isTouch) {
    auto& d = p.data;
    d.eligibleForClick = true;
    d.delta = {};
    d.dragging = false;
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    // A press outside the selected control takes the selection away.
    GameObject* selectTarget = EventSystem::GetEventHandler<ISelectHandler>(hit);
    if (selectTarget != EventSystem::currentSelectedGameObject()) EventSystem::SetSelectedGameObject(nullptr);
    // A finger has no hover before it lands, so enter is sent here, ahead of down. The later hover
    // update in Process then finds nothing changed for the same hit.
    if (isTouch) SetHovered(p, hit);
    GameObject* pressed = EventSystem::GetEventHandler<IPointerDownHandler>(hit);
    if (pressed) {
        // Set before the handler runs so that pointerPress is already right inside OnPointerDown.
        p.press = pressed;
        Sync(p);
        EventSystem::Execute<IPointerDownHandler>(pressed, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    } else {
        // An object that takes clicks but not presses still has to be remembered, or the release
        // could not match it.
        pressed = EventSystem::GetEventHandler<IPointerClickHandler>(hit);
    }
    float now = Time::unscaledTime;
    // A second press on the same object within multiClickTime makes the count 2; a late press or
    // another object starts again at 1.
    if (pressed && p.lastPress.get() == pressed && now - d.clickTime < EventSystem::multiClickTime)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;
    // May be null when nothing takes the press; the release then sends neither up nor click.
    p.press = pressed;
    p.lastPress = pressed;
    p.drag = EventSystem::GetEventHandler<IDragHandler>(hit);
    Sync(p);
    // The handler gets the live data, so it can clear useDragThreshold to let the drag begin at
    // the first movement.
    if (GameObject* dg = p.drag.get())
        EventSystem::Execute<IInitializePotentialDragHandler>(
            dg, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void Drag(PointerState& p) {
    GameObject* dg = p.drag.get();
    if (!dg) return;
    auto& d = p.data;
    bool moved = d.delta.sqrMagnitude() > 0;
    if (!d.dragging && moved) {
        float t = EventSystem::pixelDragThreshold;
        // Compares squares, which needs no root: with a threshold of 10, a move of (6, 8) gives 36
        // + 64 = 100 and starts the drag. The distance is taken from the press, so slow moves add
        // up.
        if (!d.useDragThreshold || (d.position - d.pressPosition).sqrMagnitude() >= t * t) {
            EventSystem::Execute<IBeginDragHandler>(dg, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
            // Set after OnBeginDrag, so that handler still reads dragging as false.
            d.dragging = true;
        }
    }
    if (!d.dragging) return;
    // A drag taken by another object (a scrolled list) ends the press without a click.
    if (GameObject* pressed = p.press.get(); pressed && pressed != dg) {
        EventSystem::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
        d.eligibleForClick = false;
        // Without this the release would send the same object a second up.
        p.press = nullptr;
        Sync(p);
    }
    // Also runs in the frame the drag begins, so that first movement is not lost; a pointer at
    // rest sends nothing.
    if (moved) EventSystem::Execute<IDragHandler>(dg, [&](IDragHandler& h) { h.OnDrag(d); });
}

struct PointerInput {
    int id;
    Vector2 position;
    bool pressed, released, cancelled, touch;
};

std::vector<PointerInput> FramePointers() {
    std::vector<PointerInput> list;
    bool mouse = Input::mousePresent();
    for (const Touch& t : Input::touches()) {
        // The mouse-made finger is the mouse pointer, sent once.
        if (t.fingerId == Input::kMouseFingerId && mouse) continue;
        // With no mouse present the mouse-made finger takes the mouse's id, so id -1 works either
        // way.
        int id = t.fingerId == Input::kMouseFingerId ? -1 : t.fingerId;
        list.push_back({id, t.position, t.phase == TouchPhase::Began, t.phase == TouchPhase::Ended,
                        t.phase == TouchPhase::Canceled, true});
    }
    if (mouse) {
        Vector3 m = Input::mousePosition();
        list.push_back({-1, {m.x, m.y}, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0), false, false});
    }
    return list;
}

// Follows the same id rule as FramePointers; false, with pos untouched, when the pointer is not
// there.
bool PointerPosition(int pointerId, Vector2& pos) {
    if (pointerId == -1 && Input::mousePresent()) {
        Vector3 m = Input::mousePosition();
        pos = {m.x, m.y};
        return true;
    }
    int finger = pointerId == -1 ? Input::kMouseFingerId : pointerId;
    for (const Touch& t : Input::touches())
        if (t.fingerId == finger) {
            pos = t.position;
            return true;
        }
    return false;
}

// One frame of the interface: fades, layout, pointers, the selected control, visual states.
void InterfaceStep() {
    Graphic::AdvanceFades(Time::unscaledDeltaTime, Time::deltaTime);
    Canvas::ForceUpdateCanvases();
    EventSystem::Process();
    Selectable::UpdateAllStates();
}

// The comma expression gives the void call a value, so that it can run as an initialiser.
const bool kInstalled = (EventSystem::Install(), true);

}  // namespace

void EventSystem::Install() {
    auto& s = ES();
    // A second call must not add another pump, which would run the interface step twice a frame.
    if (s.installed) return;
    s.installed = true;
    // After the input pump, so the touches of this frame are there.
    Input::Install();
    Engine::AddPump(InterfaceStep);
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 screenPosition) {
    Canvas::UpdateRootRects();
    std::vector<UIDrawItem> items = Canvas::BuildDrawList();
    std::vector<GameObject*> hits;
    // The list runs back to front, so going through it in reverse puts the topmost hit first.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->raycastable) continue;
        // Points exactly on the clip edge count as inside.
        if (it->clipped && !(screenPosition.x >= it->clipRect.xMin() && screenPosition.x <= it->clipRect.xMax() &&
                             screenPosition.y >= it->clipRect.yMin() && screenPosition.y <= it->clipRect.yMax()))
            continue;
        if (!it->graphic->Raycast(screenPosition)) continue;
        GameObject* go = it->graphic->gameObject();
        // An object with several graphics is reported once, at the place of its topmost hit.
        if (std::find(hits.begin(), hits.end(), go) == hits.end()) hits.push_back(go);
    }
    return hits;
}

GameObject* EventSystem::RaycastTop(Vector2 screenPosition) {
    auto hits = RaycastAll(screenPosition);
    return hits.empty() ? nullptr : hits.front();
}

// A pointer that does not exist is over nothing.
bool EventSystem::IsPointerOverGameObject(int pointerId) {
    Vector2 pos;
    if (!PointerPosition(pointerId, pos)) return false;
    return RaycastTop(pos) != nullptr;
}

GameObject* EventSystem::currentSelectedGameObject() { return ES().selected.get(); }

void EventSystem::SetSelectedGameObject(GameObject* go) {
    auto& s = ES();
    // The nested request is dropped, not queued, which also prevents endless recursion between two
    // handlers.
    if (s.selecting) return;  // a select or deselect handler selecting again
    if (s.selected.get() == go) return;
    s.selecting = true;
    GameObject* old = s.selected.get();
    // Changed before either handler runs, so both already see the new selection.
    s.selected = go;
    if (old) Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (go) Execute<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
    s.selecting = false;
}

void EventSystem::Process() {
    auto& s = ES();
    for (auto& [id, p] : s.pointers) p.seen = false;
    for (const PointerInput& in : FramePointers()) {
        PointerState& p = s.pointers[in.id];
        p.seen = true;
        auto& d = p.data;
        d.pointerId = in.id;
        // A press may land far from the last known position, and that jump must not count as
        // movement.
        d.delta = in.pressed ? Vector2() : in.position - d.position;
        d.position = in.position;
        GameObject* hit = RaycastTop(in.position);
        d.pointerCurrentRaycast = hit;
        // A mouse button pressed and released within one frame passes through both steps, so its
        // click still arrives.
        if (in.pressed) Press(p, hit, in.touch);
        if (in.released || in.cancelled) {
            Release(p, hit, in.cancelled);
            // A finger that leaves the screen leaves every object it was over.
            if (in.touch) SetHovered(p, nullptr);
            // Skips hover, drag and scroll for this frame; a mouse takes up its hover again in the
            // next one.
            continue;
        }
        SetHovered(p, hit);
        if (!in.pressed) Drag(p);
        if (in.touch == false && Input::mouseScrollDelta().sqrMagnitude() > 0)
            if (GameObject* sc = GetEventHandler<IScrollHandler>(hit)) {
                Vector2 delta = Input::mouseScrollDelta();
                Execute<IScrollHandler>(sc, [&](IScrollHandler& h) { h.OnScroll(delta); });
            }
    }
    // Pointers gone without an end (input reset, a lost finger): let go without a click.
    for (auto it = s.pointers.begin(); it != s.pointers.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        // Passing no hit and the cancelled flag ends a press or drag with its up and end events.
        if (it->second.press || it->second.drag) Release(it->second, nullptr, true);
        SetHovered(it->second, nullptr);
        // Erasing gives the next entry, so the loop must not advance as well.
        it = s.pointers.erase(it);
    }
    // Comes after the pointers, so an object selected in this frame is updated at once.
    if (GameObject* sel = s.selected.get())
        Execute<IUpdateSelectedHandler>(sel, [](IUpdateSelectedHandler& h) { h.OnUpdateSelected(); });
}

// Forgets everything without telling handlers. The installed flag stays, since the pump is still
// registered.
void EventSystem::Reset() {
    auto& s = ES();
    s.pointers.clear();
    s.selected = nullptr;
    s.selecting = false;
}

// ---- EventTrigger

int EventTrigger::AddListener(Type type, std::function<void(PointerEventData&)> fn) {
    // Listeners of one type share an entry, and the number returned comes from that entry's
    // callback, so it means something only together with the type.
    for (auto& e : triggers)
        if (e.eventID == type) return e.callback.AddListener(std::move(fn));
    triggers.push_back({type, {}});
    return triggers.back().callback.AddListener(std::move(fn));
}

// Does nothing when no entry has this type.
void EventTrigger::Fire(Type type, PointerEventData& e) {
    for (auto& entry : triggers)
        if (entry.eventID == type) entry.callback.Invoke(e);
}

}  // namespace engine
