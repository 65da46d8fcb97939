/*
 * Builds scenes from JSON text and from files, then checks the object tree, the logged errors and
 * what survives a load. The Door component defined here gives the JSON something to fill: its
 * Fields method names the keys, and Awake records whether references were already set. The scene
 * list and the resource root are reached through static calls, so tests that change them put them
 * back at their end. The last test needs no scene and calls FieldTraits directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "engine/core/Fields.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

using namespace engine;

namespace {
// Covers five kinds of field: object reference, component reference, list of references, number
// and text. awakeSawRefs is left out of Fields, so only Awake sets it.
struct Door : Behaviour {
    Ref<GameObject> opens;
    Ref<Door> twin;
    std::vector<Ref<GameObject>> panels;
    float speed = 1;
    std::string label;
    bool awakeSawRefs = false;
    // Looking at opens after the build could not tell whether it was set before or after Awake
    // ran, so the answer is recorded here.
    void Awake() override { awakeSawRefs = static_cast<bool>(opens); }
    void Fields(FieldIO& io) override {
        io("opens", opens);
        io("twin", twin);
        io("panels", panels);
        io("speed", speed);
        io("label", label);
    }
};
BLOCKBOUT_COMPONENT(Door);
}  // namespace

using SceneTest = EngineTest;

TEST_F(SceneTest, SceneFileBuildsTreeAndResolvesCrossReferencesBeforeAwake) {
    // Paths join names with a slash, as in "UI/Panel". Panel is inactive and must still be found,
    // and Gate refers to itself while it is being described.
    const char* text = R"({
      "objects": [
        {"name": "UI", "layer": 5, "children": [
          {"name": "Panel", "active": false, "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0]}}
        ]},
        {"name": "Gate", "tag": "Finish", "components": [
          {"type": "Door", "opens": {"ref": "UI/Panel"}, "twin": {"ref": "Gate"}, "speed": 2.5, "label": "north",
           "panels": [{"ref": "UI"}, {"ref": "UI/Panel"}]}
        ]}
      ]})";
    ASSERT_TRUE(SceneManager::BuildFromText(text, "test.json"));
    GameObject* gate = GameObject::Find("Gate");
    ASSERT_NE(gate, nullptr);
    Door* door = gate->GetComponent<Door>();
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->awakeSawRefs);
    // The JSON names the object Gate, but twin is a Ref<Door>, so the reference has to end at the
    // Door component on that object.
    EXPECT_EQ(door->twin.get(), door);
    EXPECT_FLOAT_EQ(door->speed, 2.5f);
    EXPECT_EQ(door->label, "north");
    ASSERT_TRUE(door->opens);
    EXPECT_EQ(door->opens->name, "Panel");
    EXPECT_FALSE(door->opens->activeSelf());
    EXPECT_NEAR(door->opens->transform()->localEulerAngles().y, 90, 1e-3);
    EXPECT_NEAR(door->opens->transform()->position().z, 3, 1e-5);
    ASSERT_EQ(door->panels.size(), 2u);
    EXPECT_EQ(door->panels[0]->name, "UI");
    EXPECT_EQ(gate->tag, "Finish");
    EXPECT_EQ(GameObject::Find("UI")->layer, 5);
}

TEST_F(SceneTest, MalformedOrWrongFilesLogAndLeaveAnEmptyScene) {
    struct Case {
        const char* text;
        const char* logged;
        // Tells whether the build carries on after the error. Broken syntax, an overflowing number
        // or a root that is not an object fail the build; a bad name, an unknown component type or
        // a missing reference are logged and the build still returns true.
        bool ok;
    };
    for (Case c : {Case{R"({"objects": [ {"name": "A", )", "test.json", false},
                   Case{R"({"objects": [{"name": "A", "size": 1E400}]})", "number overflow", false},
                   Case{R"({"objects": [{"name": {"type": "x"}, "children": [{"name": 5}]}]})", "is not a text", true},
                   Case{R"([1, 2])", "does not hold an object", false},
                   Case{R"({"objects": [{"name": "B", "components": [{"type": "NoSuchThing"}]}]})", "NoSuchThing", true},
                   Case{R"({"objects": [{"name": "C", "components": [{"type": "Door", "opens": {"ref": "Nowhere"}, "speed": "fast"}]}]})",
                        "Nowhere", true}}) {
        // The third case succeeds and the fourth expects no roots, so objects must not carry over
        // between cases.
        Engine::Reset();
        // Declared inside the loop so that an error logged by one case cannot satisfy the check of
        // the next.
        LogCapture log;
        EXPECT_EQ(SceneManager::BuildFromText(c.text, "test.json"), c.ok) << c.text;
        EXPECT_TRUE(log.Contains(LogType::Error, c.logged)) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(World::Roots().empty());
        }
    }
    LogCapture log;
    // The last table case only looks for "Nowhere" in the log, so the wrong speed is tried again
    // here on its own.
    SceneManager::BuildFromText(R"({"objects": [{"name": "C", "components": [{"type": "Door", "speed": "fast"}]}]})", "f.json");
    EXPECT_TRUE(log.Contains(LogType::Error, "speed"));
    EXPECT_FLOAT_EQ(GameObject::Find("C")->GetComponent<Door>()->speed, 1.0f);  // default kept
}

TEST_F(SceneTest, AsyncLoadReportsProgressAndReplacesTheScene) {
    SceneManager::SetSceneList({"Scenes/Startup", "Scenes/Game"});
    ASSERT_TRUE(SceneManager::LoadNow(0));
    GameObject* remote = GameObject::Create("Remote");
    DontDestroyOnLoad(remote);
    GameObject* splash = GameObject::Create("Splash");
    // Splash is expected to be destroyed by the load, so both objects are watched through Ref,
    // which turns false then, instead of through raw pointers.
    Ref<GameObject> rs(splash), rr(remote);
    auto op = SceneManager::LoadSceneAsync(1);
    std::vector<float> progress;
    // The limit of five frames ends the loop even if the load never finishes; the isDone check
    // below then reports it.
    for (int i = 0; i < 5 && !op->isDone; ++i) {
        Frames(1);
        progress.push_back(op->progress);
    }
    EXPECT_TRUE(op->isDone);
    EXPECT_GE(progress.size(), 2u);
    // Equal neighbours count as sorted, so progress may stand still between frames but may not go
    // back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(SceneManager::activeSceneIndex(), 1);
    EXPECT_FALSE(rs);
    EXPECT_TRUE(rr);
}

TEST_F(SceneTest, ScenesAddedByPathGetOneIndexEach) {
    SceneManager::SetSceneList({"Scenes/Startup", "Scenes/Game"});
    // The list holds indices 0 and 1, so a new path gets 2. Adding a path that is already listed
    // returns its existing index and leaves the count at 3.
    const int cave = SceneManager::AddScene("Scenes/Cave");
    EXPECT_EQ(cave, 2);
    EXPECT_EQ(SceneManager::AddScene("Scenes/Cave"), cave);
    EXPECT_EQ(SceneManager::AddScene("Scenes/Game"), 1);
    EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 3);
    ASSERT_TRUE(SceneManager::LoadNow(cave));
    EXPECT_EQ(SceneManager::activeSceneIndex(), cave);
    // Drops Cave from the list again, so that it does not outlast this test.
    SceneManager::SetSceneList({"Scenes/Startup", "Scenes/Game"});
}

TEST_F(SceneTest, ResourcesLoadByPathAndRefuseEscapes) {
    auto scene = Resources::Load<TextAsset>("Scenes/Game");
    ASSERT_TRUE(scene);
    EXPECT_NE(scene->text.find("objects"), std::string::npos);
    EXPECT_FALSE(Resources::Load<TextAsset>("Scenes/Missing"));
    LogCapture log;
    // Neither a path that climbs above the root nor an absolute one may load anything.
    EXPECT_FALSE(Resources::Load<TextAsset>("../CMakeLists"));
    EXPECT_FALSE(Resources::Load<TextAsset>("/etc/passwd"));
}

TEST_F(SceneTest, ScenesPlacePrefabsWithTheirOwnNameAndPose) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("bb-scene-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Prefabs");
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before anything loads them.
        std::ofstream(dir / "Prefabs" / "Panel.json")
            << R"({"name": "Panel", "transform": {"position": [1, 0, 0]}, "children": [{"name": "Label"}],
                  "components": [{"type": "Door", "opens": {"ref": "Panel/Label"}}]})";
        // This prefab names itself, so placing it can only end at the nesting limit.
        std::ofstream(dir / "Prefabs" / "Loop.json") << R"({"prefab": "Prefabs/Loop"})";
        std::ofstream(dir / "Prefabs" / "Huge.json") << R"({"name": "Huge", "size": 1E400})";
    }
    std::string oldRoot = Resources::Root();
    Resources::SetRoot(dir.string());
    // The placing entry overrides name, active state and position: y becomes 5 in place of the
    // prefab's [1, 0, 0]. Label and Door still come from the prefab file.
    ASSERT_TRUE(SceneManager::BuildFromText(
        R"({"objects": [{"name": "UI", "children": [{"prefab": "Prefabs/Panel", "name": "Shop", "active": false,
            "transform": {"position": [0, 5, 0]}}]}]})",
        "p.json"));
    GameObject* ui = GameObject::Find("UI");
    ASSERT_NE(ui, nullptr);
    Transform* shop = ui->transform()->Find("Shop");
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE(shop->gameObject()->activeSelf());
    EXPECT_NEAR(shop->localPosition().y, 5, 1e-6);
    ASSERT_NE(shop->Find("Label"), nullptr);
    // A reference inside the prefab resolves inside this copy, under its new name.
    EXPECT_EQ(shop->gameObject()->GetComponent<Door>()->opens.get(), shop->Find("Label")->gameObject());
    {
        LogCapture log;
        // Both entries are bad, and both errors are expected, so the first must not stop the
        // second from being tried.
        SceneManager::BuildFromText(R"({"objects": [{"prefab": "Prefabs/Loop"}, {"prefab": "Prefabs/None"}]})", "q.json");
        EXPECT_TRUE(log.Contains(LogType::Error, "nested too deep"));
        EXPECT_TRUE(log.Contains(LogType::Error, "Prefabs/None"));
    }
    {
        LogCapture log;
        EXPECT_FALSE(ResourceLoader<Prefab>::Load("Prefabs/Huge"));
        EXPECT_TRUE(log.Contains(LogType::Error, "number overflow"));
    }
    Resources::SetRoot(oldRoot);
    fs::remove_all(dir);
}

// A number a field's type cannot hold is a bad field (the default stays), never a conversion.
TEST(FieldNumbers, OnlyNumbersTheTypeHoldsAreTaken) {
    using nlohmann::json;
    struct Case {
        const char* what;
        json j;
        bool ok;
        // Compared only when ok is true; the zeros in refused rows are fillers.
        int64_t expected;
    };
    // Fractions are cut, so 3.7 gives 3, and true counts as 1. The int range ends at 2147483647. 1
    // << 40 would become 0 if cut to 32 bits, a believable wrong value, so it has to be refused.
    const Case ints[] = {
        {"fraction", json(3.7), true, 3},
        {"smallest", json(-2147483648LL), true, -2147483648LL},
        {"one past the largest", json(2147483648LL), false, 0},
        {"huge float", json(2.66667e69), false, 0},
        {"unsigned past the range", json(uint64_t{1} << 40), false, 0},
        {"true", json(true), true, 1},
        {"text", json("5"), false, 0},
    };
    for (const Case& c : ints) {
        int v = 0;
        EXPECT_EQ(FieldTraits<int>::Read(c.j, v), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.what;
        }
    }
    float f = 0;
    // The largest float is about 3.4e38, which puts 1e39 outside and 1e38 inside.
    EXPECT_FALSE(FieldTraits<float>::Read(json(1e39), f));
    EXPECT_TRUE(FieldTraits<float>::Read(json(1e38), f));
    uint8_t b = 0;
    EXPECT_FALSE(FieldTraits<uint8_t>::Read(json(-1), b));
    EXPECT_TRUE(FieldTraits<uint8_t>::Read(json(255), b));
    EXPECT_EQ(b, 255);
}
