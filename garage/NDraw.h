#pragma once
// The driver face editor on the FrameworkObject: an 8 x 8 grid of palette indices (-1 clear)
// painted with a one-cell or 2 x 2 brush, strokes undone and redone whole, a row of recent
// colours and a 12 x 12 picker that the build editor borrows for decal colours. It also turns
// face texts into textures and block meshes for the rest of the game.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "framework/CustomTouch.h"

namespace engine {
class Button;
class Selectable;
class Canvas;
class Image;
class Material;
class Mesh;
class RectTransform;
class Texture2D;
class Toggle;
}  // namespace engine
class Menus;

class NDraw : public engine::Behaviour {
public:
    NDraw();

    // ---- Palette (garage/NDrawPalette.cpp)
    // Swatch a of a G x G picker: row a / G, column a % G. Row 0 runs from white to dark grey;
    // each further row is one hue from pale to pure (column G / 2) to dark.
    static std::vector<engine::Color> PaletteColors(int G);
    int ColorGridSize = 12;
    static inline std::vector<engine::Color> kColors = PaletteColors(12);
    // Palette colour of an index, or colour 0 for an index outside the palette (colours come
    // from designs and faces made elsewhere).
    static engine::Color PaletteColor(int index);

    // ---- The face as text and its pictures (garage/NDraw.cpp)
    static inline int kPixelsWidth = 8;
    static inline int kPixelsHeight = 8;
    static inline const engine::Color TransparentColor{0, 0, 0, 0};
    // One entry of a face text read strictly: a whole number from -1 to 143.
    static bool ReadFaceEntry(const std::string& entry, int& value);
    // Exactly W x H entries, each read strictly.
    static bool FaceStringValid(const std::string& drawStr);
    static std::string DrawToStr(const std::vector<int>& pixels);
    // Fills the W x H cells from a face text: a missing or empty entry takes a random palette
    // index, an entry that is no palette index reads as clear, entries past the grid are dropped.
    static std::vector<int>& ADrawLoad(std::vector<int>& pixels, const std::string& str);
    std::string CurDrawString() const;
    // A new W x H texture of the face (point sampled, clamped, no mips); the caller owns it.
    static std::shared_ptr<engine::Texture2D> DrawStrToTexture(const std::string& drawStr);
    // One box of edge 1 / W per painted cell, coloured by vertex; the caller owns it.
    static std::shared_ptr<engine::Mesh> DrawStrToMesh(const std::string& drawStr);
    // The first palette index within a squared distance of 1e-10; 0 when none is.
    static int kColorToInt(engine::Color compCol);

    // ---- The editor (garage/NDraw.cpp)
    struct DrawAction {
        std::vector<int> spots;
        std::vector<int> cols;  // cols[0] the stroke's colour, cols[i + 1] what spots[i] held
    };

    std::vector<int> curDraw;
    std::shared_ptr<engine::Texture2D> curTex;
    int curSize = 0;
    std::unique_ptr<std::vector<DrawAction>> undoStack;
    std::unique_ptr<std::vector<DrawAction>> redoStack;
    std::vector<int> allDrawSpots;
    std::vector<int> allDrawColors;
    std::function<void()> curDrawCallback;
    int curActionColor = 0;
    int curColorChooser = 0;
    std::function<void(int)> curColorCallback;
    static constexpr float NoPoint = -11339911;
    engine::Vector2 lastTouchPos{NoPoint, 0};
    std::shared_ptr<engine::Mesh> PreviewMesh;
    engine::Ref<Menus> Menu;
    bool eraserOn = false;

    // Scene-set interface parts; an unset one is found by its own name under "UI".
    engine::Ref<engine::Canvas> UICanvas;
    engine::Ref<engine::GameObject> DrawMenu;
    engine::Ref<engine::GameObject> DrawSpacePanel;
    engine::Ref<engine::Image> DrawSpace;
    engine::Ref<engine::GameObject> DrawColors;
    engine::Ref<engine::Selectable> DrawUndo;
    engine::Ref<engine::Selectable> DrawRedo;
    engine::Ref<engine::GameObject> DrawSizerSmallHighlight;
    engine::Ref<engine::GameObject> DrawSizerLargeHighlight;
    engine::Ref<engine::GameObject> DrawEraserHighlight;
    engine::Ref<engine::GameObject> DrawColor0Highlight;
    engine::Ref<engine::GameObject> DrawBack;
    engine::Ref<engine::Image> DrawPreviewDraw;
    std::shared_ptr<engine::Material> DrawPreviewMaterial;
    engine::Ref<engine::GameObject> DrawPreview3D;
    engine::Ref<engine::GameObject> ColorMenu;
    engine::Ref<engine::GameObject> ColorHolder;
    engine::Ref<engine::GameObject> GridHorizontal;
    engine::Ref<engine::GameObject> GridVertical;
    engine::Ref<engine::GameObject> DrawColorPickerButton;
    engine::Ref<engine::Toggle> OffsetToggle;

    void Fields(engine::FieldIO& io) override;
    void Initialize(engine::Vector2 PixelsPerSide);
    void ColorLoad();
    void ShowDraw(std::function<void()> callback) { ShowDraw(true, std::move(callback)); }
    void ShowDraw(bool ShowBackButton, std::function<void()> callback);
    void LoadDraw(const std::string& drawStr);
    void ColorPickerShow(std::function<void(int)> callback);
    void TakeTouches(std::vector<CustomTouch>& touches);
    void ButtonWasPressed(const std::string& name);
    void ColorPickerPick(int col);
    void Undo();
    void Redo();
    void SetSize(int Size);
    void HitDrawColor(int colDr);
    void DrawSetPixel(int aspot, int col);
    void UpdatedDrawing();
    void UpdatePreview();
    // p in DrawSpace's local plane (pivot at the centre).
    void DrawAt(engine::Vector2 dpt, int whichCol, std::vector<int>& spots, std::vector<int>& cols);

    // The recent-colour swatches (the images of DrawColors' children, in order).
    std::vector<engine::Image*> ColorSwatches() const;

private:
    void SpriteFromTexture();
    void SetEraser(bool on);
    void SetUndoRedo(bool undo, bool redo);
};
