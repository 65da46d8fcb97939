// Friend codes, gifts from the server and the framework's timed-prize counter.
#include <cmath>

#include "engine/core/DateTime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "protocol/Wire.h"
#include "services/App.h"

using namespace engine;

namespace {

// Screens may lack the label, so the text is dropped when there is none.
void SetBody(Menus& m, const std::string& text) {
    if (m.FriendEnterBoxBodyUI) m.FriendEnterBoxBodyUI->text = text;
}

// Built outside the routine: a braced list inside a coroutine body trips the compiler.
std::string ClaimingScript() {
    // Gives a path without the server's address, which CallScript puts in front. The check value
    // is computed from the raw device id, while Query escapes the id for sending.
    return App::SystemName + "/claiming.php" +
           Menus::Query({{"tag", Settings::DeviceID},
                         {"vcode", std::to_string(wire::ClaimingCheckValue(Settings::DeviceID))}});
}

void EnableAdd(Menus& m, bool on) {
    if (m.FriendAddUI) m.FriendAddUI->SetInteractable(on);
}

}  // namespace

// The widgets are looked up once and kept. One that is not found is tolerated, since the other
// methods test each reference before using it.
void Menus::InitializeFriends() {
    if (!NewUI) return;
    GameObject* screen = nullptr;
    // Only direct children of NewUI are searched, and "Friend" wins over "Profile" when both
    // exist. The inner break leaves just the child loop, so the test after it is what stops the
    // search by name.
    for (const char* name : {"Friend", "Profile"}) {
        for (Transform* child : NewUI->transform()->children())
            if (child->gameObject()->name == name) {
                screen = child->gameObject();
                break;
            }
        if (screen) break;
    }
    if (!screen) return;
    if (GameObject* go = FindActiveOrInactive(screen->transform(), "FriendEnterBoxBody"))
        FriendEnterBoxBodyUI = go->GetComponent<engine::Text>();
    if (GameObject* go = FindActiveOrInactive(screen->transform(), "FriendAdd")) FriendAddUI = go->GetComponent<Button>();
    if (GameObject* go = FindActiveOrInactive(screen->transform(), "FriendCodeText"))
        FriendCodeTextUI = go->GetComponent<engine::Text>();
}

// Routes a press by the button's name; a name that is not listed does nothing.
void Menus::FriendsWasPressed(const std::string& Name) {
    if (Name == "FriendCodeBox") {
        EnteringFriendCode();
    } else if (Name == "FriendAdd") {
        AddFriend();
    } else if (Name == "FriendEmailCode") {
        SendEmail(Loc::L("FriendSubject"),
                  Loc::L("FriendBody_1") + " " + App::Name + ": " + Saver::Get("code") + "\n\n" + Loc::L("FriendLast"), true);
    }
}

void Menus::AddFriend() {
    // A second tap while a request is out is not possible: the button is off until the answer.
    if (FriendAddUI && !FriendAddUI->interactable()) return;
    // Upper case is applied before the length test and the check value, so "ab12cd" is checked and
    // sent as "AB12CD".
    std::string code = text::ToUpperInvariant(FriendCodeTextUI ? FriendCodeTextUI->text : std::string());
    // The length is counted in UTF-16 units, not bytes: an accented letter that takes two bytes in
    // UTF-8 still counts as one.
    if (text::Utf16Length(code) != 6) {
        SetBody(*this, Loc::L("LengthWarning_1") + " 6 " + Loc::L("LengthWarning_2"));
        return;
    }
    SetBody(*this, Loc::L("Adding") + "...");
    // Must come before the request starts. If the request ended at once, its answer would switch
    // the button on and this line would then leave it off for good.
    EnableAdd(*this, false);
    StartCoroutine(CallScript(
        App::SystemName + "/friends.php" +
            Query({{"tag", Settings::DeviceID},
                   {"code", code},
                   {"vcode", std::to_string(wire::FriendsCheckValue(Settings::DeviceID, code))}}),
        [this](const ReplyParts& parts) { FriendCompleted(parts); }, [this] { FriendError(); }));
}

void Menus::FriendCompleted(const ReplyParts& Message) {
    // One arm of the choice is a temporary, so the whole expression yields a temporary string,
    // which the reference keeps alive to the end of the method. An empty reply becomes "" and
    // falls through to the warning.
    const std::string& code = Message.empty() ? std::string() : Message[0];
    if (code == "1") {
        SetBody(*this, Loc::L("Added"));
        // Adds one to the "friends" total if a board with that ID exists. It has to run before the
        // message below, which reads the new total back from the save store.
        Score("friends");
        gameObject()->SendMessage("AddFriends", Saver::GetInt("friends"), false);
        Saver::Save();
    } else if (code == "2" || code == "4") {
        SetBody(*this, Loc::L("NoCode"));
    } else if (code == "3") {
        SetBody(*this, Loc::L("AlreadyFriends"));
    } else {
        // Cut to 40 characters so that a whole error page sent as the reply does not fill the log.
        Log::Warning("friends.php: unexpected reply \"" + code.substr(0, 40) + "\"");
    }
    // Reached from every branch, an unexpected reply included, so the player can try again.
    EnableAdd(*this, true);
}

void Menus::FriendError() {
    SetBody(*this, Loc::L("TryLater"));
    EnableAdd(*this, true);
}

// The digit in the key is the currency type. An entry is set to zero only after it has been handed
// over, so a gift that cannot be paid yet keeps its amount.
void Menus::ProcessRemotePrizes() {
    bool paid = false;
    for (int d = 0; d <= 9; ++d) {
        const std::string key = "PDelivery" + std::to_string(d);
        const int32_t amount = Saver::GetInt(key);
        if (amount <= 0) continue;
        // A registered host takes type 0. Type 1, and type 0 without a host, go to the currency
        // hook. Types 2 to 9 are only logged, but are cleared as well, so they do not come up
        // again on the next pass.
        if (d == 0 && PublishingPurchaseReceiver) {
            PublishingPurchaseReceiver->SendMessage("ReceiveGift", amount, false);
        } else if (d <= 1) {
            if (!AddCurrencyHook) {
                // Kept for a later run that can pay it.
                Log::Warning("A gift of " + std::to_string(amount) + " waits: no purse is installed");
                continue;
            }
            AddCurrencyHook(d, amount);
        } else {
            Log::Info("A gift of currency type " + std::to_string(d) + " is not paid in this game");
        }
        Saver::Set(key, 0);
        paid = true;
    }
    // One save covers all the entries cleared in the loop.
    if (paid) Saver::Save();
}

void Menus::InitializePrizes() { StartCoroutine(PrizeCounter()); }

// Runs without end, once a second. The elapsed time is worked out afresh from the stored date in
// UTC rather than counted up, so missed ticks add no error and a change of time zone does not
// matter.
Routine Menus::PrizeCounter() {
    for (;;) {
        TimeSinceLastPrize = static_cast<float>((DateTime::UtcNow() - Saver::GetDate("LastPrize")).TotalSeconds());
        if (StorePrizeText) {
            Color c = StorePrizeText->color;
            if (TimeSinceLastPrize > static_cast<float>(TimeBetweenPrizes)) {
                StorePrizeText->text = Loc::L("CLAIM");
                c.a = 1;
            } else {
                TimeUntilNextPrize = static_cast<float>(TimeBetweenPrizes) - TimeSinceLastPrize;
                const float r = TimeUntilNextPrize;
                // With 3725 seconds left, h is 1, m is 62 % 60 = 2 and sec is 5, which reads
                // "1:02:05" when the hours are shown.
                const int h = static_cast<int>(std::floor(r / 3600));
                const int m = static_cast<int>(std::floor(r / 60)) % 60;
                const int sec = static_cast<int>(std::nearbyint(std::fmod(r, 60.0f)));
                auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
                // The hours depend on the full interval, not on the time left, so the format does
                // not change halfway through a countdown.
                StorePrizeText->text = (TimeBetweenPrizes > 3600 ? std::to_string(h) + ":" : "") + two(m) + ":" + two(sec);
                c.a = 0.5f;
            }
            StorePrizeText->color = c;
        }
        co_await WaitForSeconds(1);
    }
}

// The first claim is granted without the server, by handing DataLoaded a ready-made "1" after a
// short wait. Later claims ask claiming.php. On either path DataLoaded or RequestFailed takes the
// loading screen down.
Routine Menus::ClaimPrizeHit(bool) {
    if (TimeUntilNextPrize > 0) co_return;
    LoadingDark(Loc::L("Connecting to store"));
    if (!Saver::GetBoolean("ClaimedPrizeBefore")) {
        FirstPrize = true;
        // Set before the wait, so that a second press during those 1.5 seconds cannot take the
        // free path again.
        Saver::Set("ClaimedPrizeBefore", true);
        co_await WaitForSeconds(1.5f);
        DataLoaded(ReplyParts{std::string("1")});
        TutorialState++;
        co_return;
    }
    FirstPrize = false;
    co_await StartCoroutine(CallScript(
        ClaimingScript(), [this](const ReplyParts& parts) { DataLoaded(parts); }, [this] { RequestFailed(); }));
}

// The loading screen goes first, so a refused or unreadable reply does not leave it up. Only a
// first field that parses as 1 grants the prize; anything else changes no dates.
void Menus::DataLoaded(const ReplyParts& data) {
    Hid("Loading");
    int32_t claimed = 0;
    if (data.empty() || !text::TryParseInt(data[0], claimed) || claimed != 1) return;
    gameObject()->SendMessage("PrizeClaimed", FirstPrize, false);
    // One reading of the clock serves both dates, which keeps them exactly TimeBetweenPrizes
    // apart. The new LastPrize restarts the countdown at PrizeCounter's next tick.
    DateTime now = DateTime::UtcNow();
    Saver::Set("NextPrize", now.AddSeconds(TimeBetweenPrizes));
    Saver::Set("LastPrize", now);
    Saver::Save();
}

// The dark loading screen would otherwise stay up for good.
void Menus::RequestFailed() { Hid("Loading"); }
