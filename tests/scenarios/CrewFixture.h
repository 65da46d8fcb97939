#pragma once
// The crew screen scenarios' fixtures: a game on the stand-in server in strict mode, and one on
// a server whose replies each test scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "protocol/Wire.h"
#include "server/Server.h"
#include "tests/harness/GameHarness.h"
#include "tests/support/ScriptedServer.h"

namespace crewtest {

using namespace engine;

inline const char* const kHint =
    "Join a clan to compete foreach weekly rewards! The more members in your clan, the more diamonds you earn from "
    "your matches.";

inline GameHarness::Options Strict() {
    GameHarness::Options o;
    o.strictServer = true;
    return o;
}

class CrewScenario : public ::testing::Test {
protected:
    void Boot(GameHarness::Options options = Strict()) {
        game.reset();  // one game at a time: a harness resets the engine when it goes
        game = std::make_unique<GameHarness>(options);
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_TRUE(g);
        // A returning player past the name entry and the tutorial.
        Menus::Hid("Login");
        g->TutorialActive = false;
        if (auto* b = game->Find("MainCrew")->GetComponent<Button>()) b->SetInteractable(true);
        game->StepSeconds(0.5f);
    }

    // The crew screen on its out-of-crew panel without a request.
    void ShowOutPanel() {
        g->CrewMenu->SetActive(true);
        g->CrewOutMenu->SetActive(true);
        game->Step(1);
    }
    std::string PopupText() const {
        return Menus::Menu && Menus::Menu->PopupUIText ? Menus::Menu->PopupUIText->text : std::string();
    }
    void ClosePopup() {
        if (game->IsShown("Popup")) game->Press("Popup");
        game->StepUntil([&] { return !game->IsShown("Popup"); }, 2);
    }
    // Opens the crew screen and waits until the crew check has shown one panel or a popup.
    bool OpenCrewScreen() {
        if (!game->Press("MainCrew")) return false;
        return Settle();
    }
    bool Settle() {
        return game->StepUntil([&] {
            return !game->IsShown("CrewLoadingWheel") &&
                   (game->IsShown("CrewOutMenu") || game->IsShown("CrewInMenu") || game->IsShown("Popup"));
        });
    }
    void Type(const std::string& field, const std::string& value) {
        auto* f = game->Find(field)->GetComponent<InputField>();
        ASSERT_TRUE(f) << field;
        f->SetText(value);
    }
    std::string FieldText(const std::string& field) const {
        return game->Find(field)->GetComponent<InputField>()->text();
    }
    bool Interactable(const std::string& name) const {
        auto* s = game->Find(name)->GetComponent<Selectable>();
        return s && s->interactable();
    }
    // Taps the press area of join row i (copies share the template's names).
    void TapJoinRow(int i) {
        game->Step(2);  // a row just shown is placed by the next layout pass
        Transform* t = g->JoinCrewRows[static_cast<size_t>(i)]->transform()->Find("PurchaseCenter");
        auto* rect = dynamic_cast<RectTransform*>(t);
        Canvas::UpdateRootRects();
        game->Tap(rect->GetScreenRect().center());
    }

    // A crew request of another device, posted straight to the stand-in.
    std::string Post(const std::string& script, const HttpForm& form) {
        httplib::Client client("127.0.0.1", game->server()->port());
        auto res = client.Post("/System/Blockbout/" + script, form.Encode(), "application/x-www-form-urlencoded");
        return res ? res->body : std::string("(no reply)");
    }
    // Founds a crew as another device; the record's fields.
    std::vector<std::string> Found(const std::string& device, const std::string& name, const std::string& tag,
                                   bool isPrivate, const std::string& motto = "", const std::string& player = "") {
        HttpForm f;
        f.AddField("DeviceID", device);
        f.AddField("PlayerName", Menus::NEscapeURL(player.empty() ? "Lord " + device : player));
        f.AddField("CrewName", Menus::NEscapeURL(name));
        f.AddField("HearthName", "gkxx");
        f.AddField("CrewTag", Menus::NEscapeURL(tag));
        f.AddField("CrewIcon", 3);
        f.AddField("CrewMotto", Menus::NEscapeURL(motto));
        f.AddField("CrewPrivacy", isPrivate ? "1" : "0");
        const std::string reply = Post("CrewCreate.php", f);
        EXPECT_EQ(reply.rfind("1:", 0), 0u) << reply;
        return wire::Split(reply.size() > 2 ? reply.substr(2) : std::string(), ';');
    }
    std::string Join(const std::string& device, const std::string& crewId, const std::string& code = "") {
        HttpForm f;
        f.AddField("DeviceID", device);
        f.AddField("PlayerName", "Member");
        f.AddField("HearthName", "gkxx");
        f.AddField("CrewID", crewId);
        f.AddField("InviteCode", code);
        return Post("CrewJoin.php", f);
    }

    std::unique_ptr<GameHarness> game;
    Game* g = nullptr;
};

}  // namespace crewtest

namespace crewtest {

// The crew check against replies a test scripts.
class CrewCheckReplies : public CrewScenario {
protected:
    void SetUp() override {
        ASSERT_TRUE(scripted.Start());
        GameHarness::Options o;
        o.startServer = false;
        Boot(o);
        Menus::ServerBaseURL = scripted.BaseUrl();
        Saver::Set("CrewTut", true);
        scripted.Answer(ScriptedServer::GamePath("CrewUnfilled.php"), "");
    }
    void Check(const std::string& reply) {
        scripted.Answer(ScriptedServer::GamePath("CrewCheck.php"), reply);
        const int before = scripted.Arrived(ScriptedServer::GamePath("CrewCheck.php"));
        if (game->IsShown("CrewMenu")) {
            ASSERT_TRUE(game->Press("CrewBack"));
        }
        ASSERT_TRUE(game->Press("MainCrew"));
        ASSERT_TRUE(game->StepUntil(
            [&] { return scripted.Arrived(ScriptedServer::GamePath("CrewCheck.php")) > before; }));
        ASSERT_TRUE(Settle());
    }
    static std::string FormatPopup(const std::string& code) {
        return Loc::L("Error") + ". " + Loc::L("TryLater") + ". (" + code + ")";
    }
    ScriptedServer scripted;
};

inline const std::string kRecord =
    "77;Road%20Kings;1;0;7,Ann,5,100,3^9,Bob,9,100,0;AB12CD34;0;12;RK1;Go;0;2026-12-01;3600;2";

}  // namespace crewtest

using namespace crewtest;
