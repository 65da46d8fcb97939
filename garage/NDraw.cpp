// The face editor: strokes, undo and redo, recent colours, the picker, and the face's text,
// texture and block-mesh forms.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "framework/Menus.h"
#include "garage/NDraw.h"

using namespace engine;

namespace {

// Compares by squared distance, so float noise still matches: the limit 1e-10 is a distance of
// 1e-5. One 8-bit step in a single channel is about 0.0039, or 1.5e-5 squared, so neighbouring
// shades stay distinct.
bool SameColor(Color a, Color b) {
    const Color d = a - b;
    return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a < 1e-10f;
}

// Any index outside the palette, -1 included, gives the transparent colour, so callers can pass a
// cell value unchecked.
Color CellColor(int index) {
    if (index < 0 || index >= static_cast<int>(NDraw::kColors.size())) return NDraw::TransparentColor;
    return NDraw::kColors[static_cast<size_t>(index)];
}

// Point filtering keeps each cell a hard-edged square when the small texture is scaled up, and
// clamping stops opposite edges bleeding into each other.
std::shared_ptr<Texture2D> NewFaceTexture() {
    auto tex = std::make_shared<Texture2D>(NDraw::kPixelsWidth, NDraw::kPixelsHeight, TextureFormat::RGBA32, false);
    tex->filterMode = FilterMode::Point;
    tex->wrapMode = TextureWrapMode::Clamp;
    return tex;
}

// Cells run along a row first, then to the next row: with W = 16, index 35 lands at x = 3, y = 2.
// The caller must pass no more than width times height cells, as the count is not checked here.
void FillTexture(Texture2D& tex, const std::vector<int>& cells) {
    const int W = NDraw::kPixelsWidth;
    for (size_t i = 0; i < cells.size(); ++i)
        tex.SetPixel(static_cast<int>(i) % W, static_cast<int>(i) / W, CellColor(cells[i]));
    // One upload after the whole loop, instead of one per pixel.
    tex.Apply(false);
}

void SetShown(GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

// Fills a field only when it is still null, so a reference that was set beforehand wins over the
// lookup by name. A name that isn't found leaves the field null, which is why the rest of the
// class tests its UI fields before use.
template <class T>
void ResolveUI(Ref<T>& field, const char* name) {
    if (field || !Menus::NewUI) return;
    GameObject* go = Menus::FindActiveOrInactive(Menus::NewUI->transform(), name);
    if (!go) return;
    // A GameObject is not a component of itself, so it can't go through GetComponent; the branch
    // is chosen at compile time.
    if constexpr (std::is_same_v<T, GameObject>)
        field = go;
    else
        field = go->GetComponent<T>();
}

}  // namespace

NDraw::NDraw() {
    // The handler captures this, so the object must stay at the same address while the message can
    // still arrive.
    OnMessage("ButtonWasPressed", [this](MsgArg a) { ButtonWasPressed(a.AsString()); });
}

// Initialize reads this value for the picker's size, so it has to be loaded before that call.
void NDraw::Fields(FieldIO& io) { io("ColorGridSize", ColorGridSize); }

// ---- Text forms

bool NDraw::ReadFaceEntry(const std::string& entry, int& value) {
    int32_t v = 0;
    if (!text::TryParseInt(entry, v) || v < -1 || v >= static_cast<int>(kColors.size())) return false;
    value = v;
    return true;
}

// Stricter than ADrawLoad: the count must match the grid exactly and each entry must parse,
// whereas loading fills gaps and carries on. The answer depends on the current grid size and
// palette, so ask only after Initialize.
bool NDraw::FaceStringValid(const std::string& drawStr) {
    const std::vector<std::string> entries = text::Split(drawStr, ',');
    if (static_cast<int>(entries.size()) != kPixelsWidth * kPixelsHeight) return false;
    int v = 0;
    for (const std::string& e : entries)
        if (!ReadFaceEntry(e, v)) return false;
    return true;
}

// Writes the form ADrawLoad reads, with a comma between entries and none at the end; a trailing
// comma would add an entry to the count that FaceStringValid checks.
std::string NDraw::DrawToStr(const std::vector<int>& pixels) {
    std::string out;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(pixels[i]);
    }
    return out;
}

// Overwrites pixels with exactly one value per grid cell and returns that same vector. Missing or
// empty entries become random palette colours, unreadable ones become clear, and entries past the
// grid are ignored. With a palette of 10, the entries 3, empty and 99 load as 3, a random index
// from the palette, and -1.
std::vector<int>& NDraw::ADrawLoad(std::vector<int>& pixels, const std::string& str) {
    const size_t cells = static_cast<size_t>(kPixelsWidth) * static_cast<size_t>(kPixelsHeight);
    pixels.assign(cells, -1);
    const std::vector<std::string> entries = text::Split(str, ',');
    const int palette = static_cast<int>(kColors.size());
    bool bad = false;
    for (size_t i = 0; i < cells; ++i) {
        if (i >= entries.size() || entries[i].empty()) {
            pixels[i] = Random::Range(0, palette);
            continue;
        }
        // Starts at clear because ReadFaceEntry does not write to v when it rejects an entry.
        int v = -1;
        if (!ReadFaceEntry(entries[i], v)) bad = true;
        pixels[i] = v;
    }
    // Logged once per load, however many entries were bad.
    if (bad) Log::Warning("Face text has entries that are no palette index; they load as clear cells");
    return pixels;
}

std::string NDraw::CurDrawString() const { return DrawToStr(curDraw); }

// Works from the text alone and leaves curDraw and curTex as they are, so it can render a face
// other than the one being edited.
std::shared_ptr<Texture2D> NDraw::DrawStrToTexture(const std::string& drawStr) {
    std::vector<int> cells;
    ADrawLoad(cells, drawStr);
    auto tex = NewFaceTexture();
    FillTexture(*tex, cells);
    return tex;
}

// Lays the face flat in the x-z plane, one unit wide, with blocks as thick as a cell is wide.
// Clear cells produce no geometry. Because it loads through ADrawLoad, text with gaps gives random
// blocks there.
std::shared_ptr<Mesh> NDraw::DrawStrToMesh(const std::string& drawStr) {
    std::vector<int> cells;
    ADrawLoad(cells, drawStr);
    const int W = kPixelsWidth, H = kPixelsHeight;
    const float e = 1.0f / static_cast<float>(W);
    std::vector<Vector3> verts, normals;
    std::vector<Color> colors;
    std::vector<int> tris;
    // A block per coloured cell: six quads.
    const size_t coloured = static_cast<size_t>(
        std::count_if(cells.begin(), cells.end(), [](int c) { return !SameColor(CellColor(c), TransparentColor); }));
    // Each of the six quads has its own four corners, as a corner shared between faces could not
    // hold three different normals. That makes 6 * 4 = 24 vertices and 6 * 6 = 36 indices per
    // block.
    verts.reserve(coloured * 24);
    normals.reserve(coloured * 24);
    colors.reserve(coloured * 24);
    tris.reserve(coloured * 36);
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const Color c = CellColor(cells[static_cast<size_t>(j + i * W)]);
            if (SameColor(c, TransparentColor)) continue;
            // Subtracting half the width moves the grid around the origin. With W = 16 a cell is
            // 0.0625 wide, so column 0 spans -0.5 to -0.4375 and column 15 ends at 0.5.
            const float x0 = e * static_cast<float>(j - W / 2), x1 = e * static_cast<float>(j + 1 - W / 2);
            const float z0 = e * static_cast<float>(i - H / 2), z1 = e * static_cast<float>(i + 1 - H / 2);
            const float y0 = -e / 2, y1 = e / 2;
            const struct {
                Vector3 n;
                Vector3 v[4];
            } faces[6] = {
                {{0, -1, 0}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}}},
                {{-1, 0, 0}, {{x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}}},
                {{0, 0, 1}, {{x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}}},
                {{0, 0, -1}, {{x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x1, y0, z0}}},
                {{1, 0, 0}, {{x1, y1, z1}, {x1, y1, z0}, {x1, y0, z0}, {x1, y0, z1}}},
                {{0, 1, 0}, {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}},
            };
            for (const auto& f : faces) {
                const int q = static_cast<int>(verts.size());
                for (const Vector3& v : f.v) {
                    verts.push_back(v);
                    normals.push_back(f.n);
                    colors.push_back(c);
                }
                // Two triangles share the diagonal between corners 1 and 3. The corner order in
                // the table and this index order together make each face point along its normal;
                // changing just one of them would turn the face inside out.
                tris.insert(tris.end(), {q + 3, q + 1, q, q + 3, q + 2, q + 1});
            }
        }
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::move(verts));
    mesh->SetNormals(std::move(normals));
    mesh->SetColors(std::move(colors));
    mesh->SetTriangles(tris);
    return mesh;
}

// The first match wins, so if two palette entries hold the same colour the lower index is stored.
// A colour not in the palette falls back to index 0, not to clear.
int NDraw::kColorToInt(Color compCol) {
    for (size_t i = 0; i < kColors.size(); ++i)
        if (SameColor(kColors[i], compCol)) return static_cast<int>(i);
    return 0;
}

// ---- Set-up and opening

void NDraw::Initialize(Vector2 PixelsPerSide) {
    Menu = GetComponent<Menus>();
    // Fractions are cut off, and the minimum of 1 keeps later divisions and remainders by the
    // width away from zero.
    kPixelsWidth = Mathf::Max(1, static_cast<int>(PixelsPerSide.x));
    kPixelsHeight = Mathf::Max(1, static_cast<int>(PixelsPerSide.y));
    const int W = kPixelsWidth, H = kPixelsHeight, G = ColorGridSize;

    if (!UICanvas && Menus::NewUI) UICanvas = Menus::NewUI->GetComponent<Canvas>();
    ResolveUI(DrawMenu, "DrawMenu");
    ResolveUI(DrawSpacePanel, "DrawSpacePanel");
    ResolveUI(DrawSpace, "DrawSpace");
    ResolveUI(DrawColors, "DrawColors");
    ResolveUI(DrawUndo, "DrawUndo");
    ResolveUI(DrawRedo, "DrawRedo");
    ResolveUI(DrawSizerSmallHighlight, "DrawSizerSmallHighlight");
    ResolveUI(DrawSizerLargeHighlight, "DrawSizerLargeHighlight");
    ResolveUI(DrawEraserHighlight, "DrawEraserHighlight");
    ResolveUI(DrawColor0Highlight, "DrawColor0Highlight");
    ResolveUI(DrawBack, "DrawBack");
    ResolveUI(DrawPreviewDraw, "DrawPreviewDraw");
    ResolveUI(DrawPreview3D, "DrawPreview3D");
    ResolveUI(ColorMenu, "ColorMenu");
    ResolveUI(ColorHolder, "ColorHolder");
    ResolveUI(GridHorizontal, "GridHorizontal");
    ResolveUI(GridVertical, "GridVertical");
    ResolveUI(OffsetToggle, "OffsetToggle");

    // Picker swatches: copies of the holder's first child, one per palette entry.
    if (ColorHolder && ColorHolder->transform()->childCount() > 0) {
        Transform* holder = ColorHolder->transform();
        GameObject* swatch0 = holder->GetChild(0)->gameObject();
        // Each copy is parented to the holder, which raises childCount and ends the loop. Children
        // that already exist are reused.
        while (holder->childCount() < G * G) {
            GameObject* copy = Instantiate(swatch0, holder);
            copy->transform()->SetLocalPosition(Vector3::zero());
            copy->transform()->SetLocalScale(Vector3::one());
        }
        // The child's position is its palette index: the same number picks its colour, goes to
        // ColorPickerPick on a click, and is the order in which ColorLoad reads the swatches.
        // Reordering the children would break that match.
        for (int a = 0; a < G * G; ++a) {
            GameObject* s = holder->GetChild(a)->gameObject();
            s->name = "ColorPicker" + std::to_string(a);
            Menus::AddButtonListener(s->GetComponent<Button>(), [this](int i) { ColorPickerPick(i); }, a);
            if (auto* img = s->GetComponent<Image>()) img->color = PaletteColor(a);
        }
        if (auto* grid = ColorHolder->GetComponent<GridLayoutGroup>()) {
            grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
            grid->constraintCount = G;
        }
    }

    // Grid lines over the painting area.
    auto layoutLines = [](GameObject* holderObj, int count, int cellsAcross, bool horizontal) {
        if (!holderObj || holderObj->transform()->childCount() == 0) return;
        Transform* holder = holderObj->transform();
        GameObject* line0 = holder->GetChild(0)->gameObject();
        while (holder->childCount() < count) {
            GameObject* copy = Instantiate(line0, holder);
            copy->transform()->SetLocalPosition(Vector3::zero());
            copy->transform()->SetLocalScale(Vector3::one());
        }
        auto* grid = holderObj->GetComponent<GridLayoutGroup>();
        auto* rt = holderObj->GetComponent<RectTransform>();
        auto* lineRt = line0->GetComponent<RectTransform>();
        if (!grid || !rt || !lineRt) return;
        const Rect r = rt->rect();
        const Rect l = lineRt->rect();
        const float n = static_cast<float>(cellsAcross);
        if (horizontal) {
            grid->cellSize = Vector2(r.width, l.height);
            grid->spacing = Vector2(grid->spacing.x, r.height / n - l.height);
        } else {
            grid->cellSize = Vector2(l.width, r.height);
            grid->spacing = Vector2(r.width / n - l.width, grid->spacing.y);
        }
    };
    layoutLines(GridHorizontal.get(), H - 1, H, true);
    layoutLines(GridVertical.get(), W - 1, W, false);

    ColorLoad();
}

// Can be called repeatedly: the palette is filled only while empty, and curDraw is reset to clear
// only when its size no longer fits the grid, so a drawing of the right size survives.
void NDraw::ColorLoad() {
    // The palette is the formula's (the picker's swatches were coloured from it).
    if (kColors.empty() && ColorHolder) {
        for (Transform* t : ColorHolder->transform()->children())
            if (auto* img = t->gameObject()->GetComponent<Image>()) kColors.push_back(img->color);
    }
    const size_t cells = static_cast<size_t>(kPixelsWidth) * static_cast<size_t>(kPixelsHeight);
    if (curDraw.size() != cells) curDraw.assign(cells, -1);
}

// The result follows child order, and entry 0 is the colour in use. The pointers belong to the UI,
// so fetch the list anew for each action instead of keeping it.
std::vector<Image*> NDraw::ColorSwatches() const {
    std::vector<Image*> out;
    if (!DrawColors) return out;
    for (Transform* t : DrawColors->transform()->children())
        if (auto* img = t->gameObject()->GetComponent<Image>()) out.push_back(img);
    return out;
}

// The two highlights are switched as a pair, so the eraser and the current colour are not both
// marked as selected.
void NDraw::SetEraser(bool on) {
    eraserOn = on;
    SetShown(DrawEraserHighlight.get(), on);
    SetShown(DrawColor0Highlight.get(), !on);
}

void NDraw::SetUndoRedo(bool undo, bool redo) {
    if (DrawUndo) DrawUndo->SetInteractable(undo);
    if (DrawRedo) DrawRedo->SetInteractable(redo);
}

// Resets the tools and the history but leaves curDraw alone, so the face that is already loaded is
// the one edited. The callback is kept for the DrawDone button.
void NDraw::ShowDraw(bool ShowBackButton, std::function<void()> callback) {
    curDrawCallback = std::move(callback);
    SetSize(0);
    lastTouchPos.x = NoPoint;
    SetShown(DrawBack.get(), ShowBackButton);
    SetEraser(false);
    SetUndoRedo(false, false);
    // With an empty history, the DrawBack button can later undo its way back to the picture as it
    // was when the editor opened.
    if (undoStack) undoStack->clear();
    if (redoStack) redoStack->clear();

    // Each recent colour is the pure hue of a row no earlier swatch took; a row with more
    // swatches than hue rows repeats rows rather than searching forever.
    const int G = ColorGridSize;
    std::vector<int> taken;
    for (Image* img : ColorSwatches()) {
        int r = Random::Range(1, G);
        // Rows 1 to G - 1 are the candidates. While fewer than G - 1 are taken at least one is
        // free, so the search below can end.
        if (static_cast<int>(taken.size()) < G - 1) {
            auto used = [&taken](int row) { return std::find(taken.begin(), taken.end(), row) != taken.end(); };
            while (used(r)) r = Random::Range(1, G);
        }
        taken.push_back(r);
        // Takes the middle column of row r. With G = 8 and r = 3 that is 3 * 8 + 4 = 28.
        img->color = PaletteColor(r * G + G / 2);
    }
    UpdatePreview();
    SetShown(DrawMenu.get(), true);
}

void NDraw::SpriteFromTexture() {
    if (!DrawSpace || !curTex) return;
    // Passing the grid width as pixels per unit makes the sprite one unit wide at any resolution,
    // with its pivot in the centre.
    DrawSpace->sprite = Sprite::Create(curTex, Rect(0, 0, static_cast<float>(kPixelsWidth), static_cast<float>(kPixelsHeight)),
                                       Vector2(0.5f, 0.5f), static_cast<float>(kPixelsWidth));
}

// The palette has to be ready before the text is parsed, or valid indices would be rejected. The
// previews are not refreshed here; ShowDraw or the next change to the drawing does that.
void NDraw::LoadDraw(const std::string& drawStr) {
    ColorLoad();
    ADrawLoad(curDraw, drawStr);
    curTex = NewFaceTexture();
    FillTexture(*curTex, curDraw);
    SpriteFromTexture();
}

void NDraw::ColorPickerShow(std::function<void(int)> callback) {
    // -1 marks the picker as opened for an outside caller, so the choice goes to the callback and
    // not to the recent colours.
    curColorChooser = -1;
    curColorCallback = std::move(callback);
    SetShown(ColorMenu.get(), true);
}

// ---- Strokes

void NDraw::TakeTouches(std::vector<CustomTouch>& touches) {
    if (!DrawMenu || !DrawMenu->activeInHierarchy()) return;
    if (ColorMenu && ColorMenu->activeInHierarchy()) return;
    for (CustomTouch& t : touches) {
        if (t.phase == 3 || t.phase == 4) {
            if (allDrawSpots.empty()) break;
            if (!undoStack) undoStack = std::make_unique<std::vector<DrawAction>>();
            if (!redoStack) redoStack = std::make_unique<std::vector<DrawAction>>();
            undoStack->push_back(DrawAction{allDrawSpots, allDrawColors});
            // The undone strokes recorded their old colours against a picture that this new stroke
            // has changed, so replaying them would no longer fit.
            redoStack->clear();
            SetUndoRedo(true, false);
            // Without this, the next stroke would be joined to the end of this one by a line.
            lastTouchPos.x = NoPoint;
            // A second finger ending in the same stroke must not push it twice.
            allDrawSpots.clear();
            allDrawColors.clear();
            continue;
        }
        if (t.phase == 2) continue;
        if (t.phase == 0) {
            allDrawSpots.clear();
            allDrawColors.clear();
            const std::vector<Image*> swatches = ColorSwatches();
            // The colour is fixed when the stroke starts, as the stroke's record holds a single
            // paint colour for Redo.
            curActionColor = eraserOn ? -1 : (swatches.empty() ? 0 : kColorToInt(swatches[0]->color));
            allDrawColors.push_back(curActionColor);
        }
        if (t.phase != 0 && t.phase != 1) continue;
        if (!DrawSpace) continue;
        Vector2 local;
        if (!DrawSpace->rectTransform()->ScreenPointToLocalPoint(t.position, local)) continue;
        // A stroke always has its colour first, even when it began before the editor opened.
        if (allDrawColors.empty()) allDrawColors.push_back(curActionColor);
        DrawAt(local, curActionColor, allDrawSpots, allDrawColors);
    }
}

// Paints from point p to the last point and appends to the stroke's record. cols holds the paint
// colour first and then one old colour per spot, so spots[i] pairs with cols[i + 1]. curDraw must
// already have one entry per grid cell.
void NDraw::DrawAt(Vector2 p, int k, std::vector<int>& spots, std::vector<int>& cols) {
    if (!DrawSpace) return;
    const int W = kPixelsWidth, H = kPixelsHeight;
    const Rect r = DrawSpace->rectTransform()->rect();
    const float w = r.width, h = r.height;
    // Leaving the area breaks the line, so coming back in elsewhere does not draw across the gap.
    // An area of zero size also fails this test, which keeps the divisions below from dividing by
    // zero.
    if (!(-w / 2 < p.x && p.x < w / 2 && -h / 2 < p.y && p.y < h / 2)) {
        lastTouchPos.x = NoPoint;
        return;
    }
    const float u = (p.x - r.x) / (w / static_cast<float>(W));
    const float v = (p.y - r.y) / (h / static_cast<float>(H));
    const int ix = Mathf::RoundToInt(u), iy = Mathf::RoundToInt(v);
    const bool hasLast = lastTouchPos.x != NoPoint;
    // Staying on the same cell adds nothing to the record and skips the mesh rebuild in
    // UpdatedDrawing.
    if (hasLast && static_cast<int>(lastTouchPos.x) == ix && static_cast<int>(lastTouchPos.y) == iy) return;
    if (!hasLast) lastTouchPos = Vector2(static_cast<float>(ix), static_cast<float>(iy));
    const int lx = static_cast<int>(lastTouchPos.x), ly = static_cast<int>(lastTouchPos.y);

    const bool offset = !OffsetToggle || OffsetToggle->isOn();
    auto stamp = [&](int x, int y) {
        int cells[4][2];
        int n = 0;
        if (curSize == 0) {
            cells[n][0] = x, cells[n][1] = y, ++n;
        } else {
            int bx = x, by = y;
            if (offset) {
                bx = (x == 0 || x == W - 1 || u - static_cast<float>(x) >= 0.5f) ? x : x - 1;
                by = (y == 0 || y == H - 1 || v - static_cast<float>(y) >= 0.5f) ? y : y - 1;
                if (bx == W - 1) bx -= 1;
                if (by == H - 1) by -= 1;
            }
            // The large brush grows from (bx, by) towards higher x and y, and these tests leave
            // out cells past the edge: with W = 16 and bx = 15, no cell of column 16 is added. At
            // most four cells are filled, the size of the array.
            if (bx + 1 < W) {
                cells[n][0] = bx + 1, cells[n][1] = by, ++n;
                if (by + 1 < H) cells[n][0] = bx + 1, cells[n][1] = by + 1, ++n;
            }
            if (by + 1 < H) cells[n][0] = bx, cells[n][1] = by + 1, ++n;
            cells[n][0] = bx, cells[n][1] = by, ++n;
        }
        for (int c = 0; c < n; ++c) {
            const int cx = cells[c][0], cy = cells[c][1];
            // Rounding can give an index equal to the width or height, for instance 15.6 becomes
            // 16 on a grid of 16, and such a cell must not reach curDraw.
            if (cx < 0 || cx >= W || cy < 0 || cy >= H) continue;
            const int s = cx + cy * W;
            spots.push_back(s);
            // The old colour has to be saved before DrawSetPixel overwrites it. A cell stamped
            // twice is recorded twice, the second time with the stroke's own colour.
            cols.push_back(curDraw[static_cast<size_t>(s)]);
            DrawSetPixel(s, k);
        }
    };

    // From the current point back to the last one, both included.
    int x = ix, y = iy;
    const int dx = lx - ix, dy = ly - iy;
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    const int sy = dy < 0 ? -1 : 1;
    float e = -1;
    // Steps along the longer axis so the line has no holes, while e collects the slope and moves
    // the other axis on reaching zero. From (4, 2) to (0, 0) the slope is 0.5, and the stamps fall
    // on (4, 2), (3, 2), (2, 1), (1, 1) and (0, 0).
    if (dx != 0 && std::fabs(static_cast<float>(dy) / static_cast<float>(dx)) <= 1) {
        const float slope = std::fabs(static_cast<float>(dy) / static_cast<float>(dx));
        do {
            stamp(x, y);
            x += sx;
            e += slope;
            if (e >= 0) {
                y += sy;
                e -= 1;
            }
        } while (x != lx + sx);
    } else {
        // A single point has both differences zero and arrives here too, so the slope must not
        // divide by dy. sy is then 1, and the loop ends after one stamp.
        const float slope = dy == 0 ? 0.0f : std::fabs(static_cast<float>(dx) / static_cast<float>(dy));
        while (true) {
            stamp(x, y);
            y += sy;
            if (y == ly + sy) break;
            e += slope;
            if (e >= 0) {
                x += sx;
                e -= 1;
            }
        }
    }
    UpdatedDrawing();
    lastTouchPos = Vector2(static_cast<float>(ix), static_cast<float>(iy));
}

// Keeps curDraw and the texture in step, but does not upload the texture. Callers change a batch
// of cells and then call UpdatedDrawing once.
void NDraw::DrawSetPixel(int aspot, int col) {
    const int W = kPixelsWidth;
    if (aspot < 0 || aspot >= static_cast<int>(curDraw.size())) return;
    curDraw[static_cast<size_t>(aspot)] = col;
    if (curTex) curTex->SetPixel(aspot % W, aspot / W, CellColor(col));
}

// The order matters: the texture is uploaded, the sprite is rebuilt from it, and only then does
// UpdatePreview copy that sprite.
void NDraw::UpdatedDrawing() {
    if (curTex) curTex->Apply(false);
    SpriteFromTexture();
    UpdatePreview();
}

void NDraw::UpdatePreview() {
    if (DrawPreviewDraw && DrawSpace) DrawPreviewDraw->sprite = DrawSpace->sprite;
    if (DrawPreviewMaterial) DrawPreviewMaterial->SetMainTexture(curTex);
    if (DrawPreview3D) {
        // The mesh is rebuilt from the whole face on each call, so this is the costly part of a
        // change and is best run once per batch.
        PreviewMesh = DrawStrToMesh(CurDrawString());
        if (auto* f = DrawPreview3D->GetComponent<MeshFilter>()) f->SetMesh(PreviewMesh);
    }
}

// ---- Undo, redo, colours and buttons

void NDraw::Undo() {
    if (!undoStack || undoStack->empty()) return;
    DrawAction a = std::move(undoStack->back());
    undoStack->pop_back();
    // Runs backwards so that a cell painted twice ends with its oldest colour. With spots 5, 5 and
    // cols 3, -1, 3, cell 5 is first set to 3 and then to -1, as it was before the stroke.
    for (size_t i = a.spots.size(); i-- > 0;)
        if (i + 1 < a.cols.size()) DrawSetPixel(a.spots[i], a.cols[i + 1]);
    UpdatedDrawing();
    if (!redoStack) redoStack = std::make_unique<std::vector<DrawAction>>();
    redoStack->push_back(std::move(a));
    SetUndoRedo(!undoStack->empty(), true);
}

void NDraw::Redo() {
    if (!redoStack || redoStack->empty()) return;
    DrawAction a = std::move(redoStack->back());
    redoStack->pop_back();
    // Only the paint colour is needed to replay. The rest of cols moves on with the action, so
    // that it can be undone again.
    const int col = a.cols.empty() ? -1 : a.cols[0];
    for (int s : a.spots) DrawSetPixel(s, col);
    UpdatedDrawing();
    if (!undoStack) undoStack = std::make_unique<std::vector<DrawAction>>();
    undoStack->push_back(std::move(a));
    SetUndoRedo(true, !redoStack->empty());
}

// Size 0 paints one cell and any other value paints the two-by-two block. The highlights change
// only when both are present.
void NDraw::SetSize(int Size) {
    curSize = Size;
    if (DrawSizerSmallHighlight && DrawSizerLargeHighlight) {
        DrawSizerSmallHighlight->SetActive(Size == 0);
        DrawSizerLargeHighlight->SetActive(Size != 0);
    }
}

// While the eraser is on, a click on any valid swatch only switches back to painting and leaves
// the order alone. Otherwise a click on a later swatch moves it to the front, and a click on the
// first one prepares for picking a new colour.
void NDraw::HitDrawColor(int colDr) {
    std::vector<Image*> swatches = ColorSwatches();
    if (colDr < 0 || colDr >= static_cast<int>(swatches.size())) return;
    if (eraserOn) {
        SetEraser(false);
        return;
    }
    if (colDr > 0) {
        const Color c = swatches[static_cast<size_t>(colDr)]->color;
        // Runs from the clicked position down so that each colour is copied before it is
        // overwritten. With A, B, C, D and colDr = 2, the result is C, A, B, D.
        for (int i = colDr; i > 0; --i) swatches[static_cast<size_t>(i)]->color = swatches[static_cast<size_t>(i - 1)]->color;
        swatches[0]->color = c;
        return;
    }
    curColorChooser = 0;
    if (!DrawColorPickerButton) SetShown(ColorMenu.get(), true);
}

void NDraw::ColorPickerPick(int col) {
    // An outside caller gets the index as it is, before the range check below, and the recent
    // colours stay unchanged.
    if (curColorChooser < 0 && curColorCallback) {
        curColorCallback(col);
        SetShown(ColorMenu.get(), false);
        return;
    }
    if (col < 0 || col >= static_cast<int>(kColors.size())) return;
    std::vector<Image*> swatches = ColorSwatches();
    if (!swatches.empty()) {
        const Color c = kColors[static_cast<size_t>(col)];
        // If the colour is not among the recent ones, the last swatch is the one that drops out.
        // From A, B, C, picking D gives D, A, B, while picking C gives C, A, B without a
        // duplicate.
        size_t at = swatches.size() - 1;
        for (size_t i = 0; i < swatches.size(); ++i)
            if (SameColor(swatches[i]->color, c)) {
                at = i;
                break;
            }
        for (size_t i = at; i > 0; --i) swatches[i]->color = swatches[i - 1]->color;
        swatches[0]->color = c;
    }
    // Turns the eraser off if it was on. Otherwise this call may show the picker again, so the
    // picker must be hidden after it.
    HitDrawColor(0);
    SetShown(DrawMenu.get(), true);
    SetShown(ColorMenu.get(), false);
}

void NDraw::ButtonWasPressed(const std::string& name) {
    if (name == "DrawBack") {
        while (undoStack && !undoStack->empty()) Undo();
        gameObject()->SendMessage("DrawClosedNoSave");
        SetShown(DrawMenu.get(), false);
    } else if (name == "DrawDone") {
        // The callback runs while the menu is still shown, and curDraw already holds the finished
        // face.
        if (curDrawCallback) curDrawCallback();
        SetShown(DrawMenu.get(), false);
    } else if (name == "DrawColorPicker") {
        curColorChooser = 0;
        SetShown(ColorMenu.get(), true);
        SetShown(DrawMenu.get(), false);
    } else if (Menus::Begins("DrawColor", name)) {
        HitDrawColor(Menus::Trim(name));
    } else if (name == "DrawSizerSmall") {
        SetSize(0);
    } else if (name == "DrawSizerLarge") {
        SetSize(1);
    } else if (name == "DrawUndo") {
        Undo();
    } else if (name == "DrawRedo") {
        Redo();
    } else if (name == "ColorPickerMenu") {
        if (curColorChooser < 0 && curColorCallback) {
            SetShown(ColorMenu.get(), false);
            // -1 tells the caller that the picker was closed without a choice.
            curColorCallback(-1);
        } else {
            gameObject()->SendMessage("ColorPickerClosedNoSave");
            SetShown(DrawMenu.get(), true);
        }
        SetShown(ColorMenu.get(), false);
    } else if (name == "DrawEraser") {
        SetEraser(true);
    }
}
