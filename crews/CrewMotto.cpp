// The leader's motto line on the my-crew page, its marquee, and the form that changes the motto
// and the crew's privacy.
#include <memory>
#include <string>

#include "crews/Marquee.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {

// Gap between the motto line and its copy.
constexpr float kGap = 70;

}  // namespace

// Lord word Lord, leader Max and motto Go give [Lord] Max - "Go"; an empty motto drops the dash
// and the quotes. Unlike CrewHeaderLine, it leaves out the tag.
std::string Game::CrewMottoLine(const Crew& crew, const std::string& lord) {
    std::string line = "[" + lord + "] " + crew.AdminName;
    if (!crew.Motto.empty()) line += " - \"" + crew.Motto + "\"";
    return line;
}

// Both texts need the same line, as the second is the copy that the marquee moves along with the
// first. The line is built from YourCrew, so update that before calling.
void Game::CrewMineShowMotto() {
    const std::string line = CrewDisplayText(CrewMottoLine(YourCrew, Loc::L("Lord")));
    if (CrewMineMessage) CrewMineMessage->text = line;
    if (CrewMineMessage2) CrewMineMessage2->text = line;
}

Routine Game::ScrollMessage() {
    // The texts have the widths of their new line after one layout pass.
    co_await NextFrame();
    // The width is measured again at each use, so a resized parent is followed while the line
    // moves.
    auto lane = [this] { return crews::MarqueeWidth(CrewMineMessageParent.get()); };
    // When MarqueePlace returns false the line stays where it is, and the coroutine ends.
    if (!crews::MarqueePlace(CrewMineMessageRect.get(), CrewMineMessageRect2.get(), lane(), kGap)) co_return;
    while (CrewMineMessageRect && CrewMineMessageRect2) {
        const float s = TheCanvas ? TheCanvas->scaleFactor() : 1.0f;
        crews::MarqueeMove(CrewMineMessageRect.get(), CrewMineMessageRect2.get(), lane(), kGap,
                           crews::kMarqueeSpeed * Time::deltaTime * s);
        co_await NextFrame();
    }
}

void Game::CrewMineOpenMotto() {
    if (CrewMottoMenu) CrewMottoMenu->SetActive(true);
    // The form opens with the current values, so submitting it untouched sends the same privacy
    // and motto again.
    if (CrewMottoPrivacy) CrewMottoPrivacy->SetIsOn(YourCrew.IsPrivate);
    if (CrewMottoSubmitBox) CrewMottoSubmitBox->SetText(YourCrew.Motto);
}

Routine Game::CrewMottoSubmitExecute() {
    const bool makePrivate = CrewMottoPrivacy && CrewMottoPrivacy->isOn();
    const std::string privacy = makePrivate ? "1" : "0";
    const std::string typed = CrewMottoSubmitBox ? CrewMottoSubmitBox->text() : std::string();
    // The escaped text goes into both the form and the signature, which have to agree; the typed
    // text is kept for YourCrew.
    const std::string escaped = Menus::NEscapeURL(typed);
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("CrewID", text::FormatInt(Saver::GetInt("CrewID")));
    form.AddField("CrewPrivacy", privacy);
    form.AddField("CrewMotto", escaped);
    form.AddField("scra", wire::CrewMottoSignature(Settings::DeviceID, escaped, privacy));
    // The new privacy is set before the reply arrives, so the old value is kept here to be put
    // back on failure.
    const bool wasPrivate = YourCrew.IsPrivate;
    YourCrew.IsPrivate = makePrivate;
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewMottoP", std::move(form), reply);
    co_await post;
    if (CrewMottoMenu) CrewMottoMenu->SetActive(false);
    // Only "1" means the server took it; anything else would show a change that never happened.
    if (reply->ok && reply->text == "1") {
        YourCrew.Motto = typed;
    } else {
        YourCrew.IsPrivate = wasPrivate;
        if (Menu) Menu->Popup(Loc::L("Error") + ". " + Loc::L("TryLater") + ".");
    }
    // Runs after success and failure alike; after a failure YourCrew.Motto is unchanged and the
    // old line is shown again.
    CrewMineShowMotto();
}
