// The unlock check and the server clock.
#include "services/Remotes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Remotes);

namespace {

// Seconds away since the last sync after which a resume resyncs the clock.
constexpr int32_t kResyncAfterSeconds = 60;
constexpr int32_t kResyncAfterSecondsDevelopment = 10;
// A reply's text in a log line: outside input, so never more than this.
constexpr size_t kLoggedReplyBytes = 80;

// Numbers on the wire: an optional "-" and decimal digits, nothing around them.
template <class T>
bool ParseWireInt(std::string_view text, T& value) {
    if (text.empty()) return false;
    // from_chars succeeds on a numeric prefix, so the end pointer must be checked too: "12abc"
    // stops after "12" and is rejected. A number too large for T comes back as an error code.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string Shown(std::string_view reply) {
    if (reply.size() <= kLoggedReplyBytes) return std::string(reply);
    return std::string(reply.substr(0, kLoggedReplyBytes)) + "...";
}

// Callers look this up again at each use instead of keeping the pointer, since the framework may
// be destroyed between frames or by a message it receives.
GameObject* FrameworkObject() {
    Menus* menu = Menus::Menu;
    if (!menu || menu->IsDestroyed()) return nullptr;
    return menu->gameObject();
}

// The framework registers most of its receivers in its start-up, which itself starts the check:
// a check that ends at once (no server address) waits until the framework hears the message, or
// has finished its start-up without it.
GameObject* FrameworkHearing(const std::string& message) {
    GameObject* go = FrameworkObject();
    if (!go) return nullptr;
    if (Menus::Menu->startedUp) return go;
    for (auto& c : go->components())
        if (c->HasHandler(message)) return go;
    return nullptr;
}

}  // namespace

Remotes::Remotes() {
    // Registered under a name so that Complete can stop a pending completion by that name before
    // starting the next.
    OnRoutine("CheckUnlocksCompleted", [this](MsgArg arg) { return CompletionRoutine(arg.AsBool()); });
}

// Resets the statics only. The pause counters are members of the component and start at zero with
// a new one.
void Remotes::ResetRunState() {
    ServerTimeSynced = false;
    LastServerTime = DateTime();
    UsesServerTime = false;
    PlayOffline = false;
    TuneData.reset();
    TuneOffset = 0;
    FinishedCheckUnlocksProcess = false;
    GiftChecksThisRun = 0;
}

void Remotes::Awake() {
    DontDestroyOnLoad(gameObject());
    if (!Menus::Remote) Menus::Remote = this;
}

// ---- The unlock check ---------------------------------------------------------------------------

Remotes* Remotes::MakeRemote() {
    if (auto* existing = dynamic_cast<Remotes*>(Menus::Remote.get())) return existing;
    GameObject* go = GameObject::Create("Remote");
    Remotes* remote = go->AddComponent<Remotes>();
    Menus::Remote = remote;
    // Reached only for a newly made object, so repeated calls to MakeRemote do not send further
    // checks.
    remote->StartCheck();
    return remote;
}

void Remotes::StartCheck() { StartCoroutine(CheckUnlocks()); }

// A transport error completes the check as unsuccessful. A reply goes to HandleUnlocks, which
// either completes the check or, after a gift, schedules another one.
Routine Remotes::CheckUnlocks() {
    Ref<Remotes> self(this);
    FinishedCheckUnlocksProcess = false;
    const std::string& id = Settings::DeviceID;
    HttpRequest request =
        HttpRequest::Get(Menus::GameScriptURL("checkUnlocks.php") + Menus::Query({{"tag", id}, {"DeviceID", id}}),
                         Menus::RequestTransportLimit);
    float elapsed = 0;
    while (Menus::KeepWaiting(request, elapsed)) co_await NextFrame();
    // The check may run on another component than this one, which may be gone by now.
    if (!self) co_return;

    // The elapsed time only chooses the wording of the log line; any error ends the check the same
    // way.
    if (!request.error().empty()) {
        Log::Warning("Unlock check failed: " +
                     (elapsed >= Menus::RequestTimeLimit ? std::string("no reply in time") : request.error()));
        CheckUnlocksCompleted(false);
        co_return;
    }
    HandleUnlocks(Menus::ColonReply(request.text()));
}

// The first part is the code. Registration replies carry the friend code and token in parts 1 and
// 2, then extras that depend on the code, then the tunable values. Gift replies carry their amount
// in part 1. Every path ends in a completion except a paid gift, which leads to a new check.
void Remotes::HandleUnlocks(const std::vector<std::string>& parts) {
    const size_t n = parts.size();
    int32_t code = 0;
    if (n < 2 || !ParseWireInt(parts[0], code)) {
        Log::Warning("Unlock check: unreadable reply of " + std::to_string(n) + " parts starting \"" +
                     Shown(n > 0 ? parts[0] : std::string()) + "\"");
        CheckUnlocksCompleted(false);
        return;
    }

    // Widened before taking the absolute value because the lowest 32-bit integer has no positive
    // counterpart in 32 bits. The sign is dropped only for choosing the registration path; the ban
    // and gift tests below use the signed code.
    const int64_t c = std::llabs(static_cast<int64_t>(code));
    const bool registration = c == 1 || c == 2 || c == 3 || c == 10 || c == 69 || (c == 70 && n >= 3);
    if (registration) {
        if (n < 3 || text::Utf16Length(parts[1]) != wire::kFriendCodeLength) {
            // Never the whole reply: its third part is the player's token.
            Log::Warning("Unlock check: code " + std::to_string(code) + " with " + std::to_string(n) +
                         " parts and no six-character friend code");
            CheckUnlocksCompleted(false);
            return;
        }
        // Read every part the reply's layout needs before anything is stored, so a malformed
        // reply changes nothing. Exactly three parts read as code 1 whatever the code says.
        const bool plain = c == 1 || n == 3;
        int32_t friends = 0;
        // Not plain means at least four parts, because fewer than three were refused above and
        // exactly three count as plain. That makes parts[3] valid here and in the branches below.
        if (!plain && c == 2 && !ParseWireInt(parts[3], friends)) {
            Log::Warning("Unlock check: friend count \"" + Shown(parts[3]) + "\" is not a whole number");
            CheckUnlocksCompleted(false);
            return;
        }
        if (!plain && c == 10 && n < 6) {
            Log::Warning("Unlock check: gift registration with " + std::to_string(n) + " parts, 6 needed");
            CheckUnlocksCompleted(false);
            return;
        }

        Saver::Set("code", parts[1]);
        Saver::Set("Secret", parts[2]);
        int start = 3;
        if (plain) {
            start = 3;
        } else if (c == 2) {
            // Thirteen friends make 100 percent: 5 friends give 38.46, stored as 38, while 20
            // friends are held at 100 and a negative count at 0.
            float share = std::clamp(static_cast<float>(friends) * 100.0f / 13.0f, 0.0f, 100.0f);
            Saver::SetInt("Popularity", Mathf::RoundToInt(share));
            Saver::SetInt("NumberOfFriendsWhoEnteredYourCode", friends);
            StartCoroutine(SendWhenFrameworkReady("PopularityRetrieved", {}));
            start = 4;
        } else {
            // An unreadable time is logged by StoreServerTime and leaves the clock alone; the
            // registration still goes through.
            StoreServerTime(parts[3]);
            if (c == 10) {
                std::vector<std::string> amounts = wire::Split(parts[4], wire::kItemSep);
                // The first piece of the list is skipped, so piece i pays currency i - 1: with 50
                // and 20 as pieces 1 and 2, currency 0 gets 50 and currency 1 gets 20.
                for (size_t i = 1; i < amounts.size(); ++i) {
                    if (static_cast<int>(i) - 1 > MaxStoredGiftCurrency) {
                        Log::Warning("Unlock check: gift list names " + std::to_string(amounts.size() - 1) +
                                     " currencies; those above " + std::to_string(MaxStoredGiftCurrency) +
                                     " are ignored");
                        break;
                    }
                    PayGift(static_cast<int>(i) - 1, amounts[i]);
                    Saver::Save();
                }
                StartCoroutine(SendWhenFrameworkReady("RemoteGameData", parts[5]));
                start = 6;
            } else {
                if (code == 70)
                    Saver::Set("Banned", false);
                else if (code == 69)
                    Saver::Set("Banned", true);
                start = 4;
            }
        }
        // Filling TuneData releases the wait in Menus::InitializeTunes. The offset skips the parts
        // already used: 3 for a plain reply, 6 for code 10 and 4 for the others.
        TuneData = parts;
        TuneOffset = start;
        CheckUnlocksCompleted(true);
        return;
    }

    if (code < 6 || code > 9) {
        Log::Warning("Unlock check: unknown reply code " + std::to_string(code));
        CheckUnlocksCompleted(false);
        return;
    }
    // A gift: paid, saved, and acknowledged by the next check.
    if (GiftChecksThisRun >= MaxGiftChecksPerRun) {
        Log::Warning("Unlock check: " + std::to_string(MaxGiftChecksPerRun) +
                     " gifts already received this run; this one is left for a later run");
        // The server answered; only the client stopped, so the clock keeps its sync.
        Complete(false, true);
        return;
    }
    ++GiftChecksThisRun;
    if (code == 6) {
        PayGift(0, parts[1]);
    } else if (code == 7) {
        PayGift(1, parts[1]);
    } else if (code == 9) {
        std::vector<std::string> both = wire::Split(parts[1], wire::kItemSep);
        PayGift(0, both[0]);
        if (both.size() > 1) PayGift(1, both[1]);
    }
    // Must come before the new check, because that check acknowledges the gift to the server; an
    // amount still unsaved at that point could be lost for good.
    Saver::Save();
    // No completion is started on this path, so FinishedCheckUnlocksProcess stays false until a
    // check completes.
    StartCoroutine(GiftRecheck());
}

// Unreadable, zero and negative amounts pay nothing, so a gift cannot lower a counter. Amounts
// above the ceiling are cut to it rather than refused.
void Remotes::PayGift(int currency, const std::string& amountText) {
    int32_t amount = 0;
    if (!ParseWireInt(amountText, amount)) {
        Log::Warning("Unlock check: gift amount \"" + Shown(amountText) + "\" is not a whole number");
        return;
    }
    if (amount <= 0) return;
    if (amount > wire::kGiftCeiling) {
        Log::Warning("Unlock check: gift of " + std::to_string(amount) + " cut to " +
                     std::to_string(wire::kGiftCeiling));
        amount = wire::kGiftCeiling;
    }
    RemoteAddPrize(currency, amount);
}

void Remotes::RemoteAddPrize(int CurrencyInt, int Amount) {
    if (CurrencyInt < 0 || CurrencyInt > MaxStoredGiftCurrency) {
        Log::Warning("RemoteAddPrize: no currency " + std::to_string(CurrencyInt));
        return;
    }
    const std::string key = "PDelivery" + std::to_string(CurrencyInt);
    // Summed in 64 bits so that a nearly full counter cannot wrap: 2147483000 plus 1000 is stored
    // as 2147483647. The lower bound keeps a negative Amount from taking the counter below zero.
    int64_t total = static_cast<int64_t>(Saver::GetInt(key)) + Amount;
    total = std::clamp<int64_t>(total, 0, std::numeric_limits<int32_t>::max());
    Saver::SetInt(key, static_cast<int32_t>(total));
}

Routine Remotes::GiftRecheck() {
    // Unscaled time keeps the delay independent of the game's time scale.
    const float until = Time::unscaledTime + GiftCheckDelay;
    while (Time::unscaledTime < until) co_await NextFrame();
    StartCoroutine(CheckUnlocks());
}

void Remotes::CheckUnlocksCompleted(bool Is) { Complete(Is, false); }

// Stops a completion that is still waiting for the framework, so the latest outcome replaces it.
// The clock flag is set before the routine starts, because the routine reads it only after its
// wait.
void Remotes::Complete(bool success, bool keepClock) {
    StopCoroutine("CheckUnlocksCompleted");
    completionKeepsClock_ = keepClock;
    StartCoroutine("CheckUnlocksCompleted", success);
}

Routine Remotes::CompletionRoutine(bool success) {
    // Set before the wait, so the check counts as finished even while the framework is still
    // starting up.
    FinishedCheckUnlocksProcess = true;
    while (!FrameworkHearing("ProcessRemotePrizes")) co_await NextFrame();
    FrameworkObject()->SendMessage("ProcessRemotePrizes", {}, true);
    // Looked up again because a receiver of the previous message may have destroyed the framework.
    if (GameObject* framework = FrameworkObject()) framework->SendMessage("CheckUnlocksCompleted", success);
    // Only failure touches the clock here. On success, the sync state is whatever StoreServerTime
    // left while the reply was handled.
    if (!success && !completionKeepsClock_) ServerSyncFailed();
}

// The message is taken by value because the routine outlives the call that started it; a reference
// to the caller's temporary string would dangle after the first wait.
Routine Remotes::SendWhenFrameworkReady(std::string message, MsgArg arg) {
    while (!FrameworkHearing(message)) co_await NextFrame();
    FrameworkObject()->SendMessage(message, arg);
}

// ---- The server clock ---------------------------------------------------------------------------

DateTime Remotes::ServerTime() {
    UsesServerTime = true;
    if (!ServerTimeSynced) return DateTime::UtcNow();
    // Synced at 100 s of unscaled time and read at 160 s, with 30 s of pause that game time
    // missed, this gives 160 - 100 + 30 = 90 s after LastServerTime.
    float since = Time::unscaledTime - static_cast<float>(ServerTimeReverifySubtraction) +
                  static_cast<float>(SupplementalServerSeconds);
    return LastServerTime.AddSeconds(since);
}

void Remotes::StoreServerTime(const std::string& TheString) {
    UsesServerTime = true;
    // These limits are the seconds that DateTime can represent, counted from the Unix epoch.
    // Checking against them first keeps the conversion to ticks below from overflowing.
    constexpr int64_t kFirst = -DateTime::UnixEpochTicks / TimeSpan::TicksPerSecond;
    constexpr int64_t kLast = (DateTime::MaxTicks - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond;
    int64_t seconds = 0;
    if (!ParseWireInt(TheString, seconds) || seconds < kFirst || seconds > kLast) {
        Log::Warning("Server time \"" + Shown(TheString) + "\" is not a time; the clock stays as it was");
        return;
    }
    // The new server time already includes the earlier pauses, so keeping either counter would
    // count them twice.
    SupplementalServerSeconds = 0;
    SecondsAwaySinceSync = 0;
    // Rounding can put the clock up to half a second off: a sync at 100.6 s stores 101, so an
    // immediate read gives the server time minus 0.4 s.
    ServerTimeReverifySubtraction = Mathf::RoundToInt(Time::unscaledTime);
    LastServerTime = DateTime::FromTicks(DateTime::UnixEpochTicks + seconds * TimeSpan::TicksPerSecond);
    ServerSyncSucceeded();
}

void Remotes::ServerSyncSucceeded() {
    if (GameObject* framework = FrameworkObject()) framework->SendMessage("RemoteServerSyncSucceeded");
    // Set after the message, so a receiver that reads the flag while handling it still sees the
    // state before this sync. ServerSyncFailed keeps the same order.
    ServerTimeSynced = true;
}

void Remotes::ServerSyncFailed() {
    if (GameObject* framework = FrameworkObject()) framework->SendMessage("RemoteServerSyncFailed");
    ServerTimeSynced = false;
}

Routine Remotes::ResyncServerTime() {
    Ref<Remotes> self(this);
    UsesServerTime = true;
    HttpRequest request = HttpRequest::Get(Menus::GameScriptURL("firstScript.php") + "?" + Menus::QueryDeviceID(),
                                           Menus::RequestTransportLimit);
    float elapsed = 0;
    while (Menus::KeepWaiting(request, elapsed)) co_await NextFrame();
    if (!self) co_return;

    if (!request.error().empty()) {
        Log::Warning("Server time resync failed: " +
                     (elapsed >= Menus::RequestTimeLimit ? std::string("no reply in time") : request.error()));
        ServerSyncFailed();
        co_return;
    }
    std::vector<std::string> parts = Menus::ColonReply(request.text());
    // Accepts exactly two parts with "1" first. Another shape marks the clock unsynced, whereas an
    // unreadable number in the second part is left to StoreServerTime, which keeps the clock as it
    // was.
    if (parts.size() != 2 || parts[0] != "1") {
        Log::Warning("Server time resync: unreadable reply \"" + Shown(request.text()) + "\"");
        ServerSyncFailed();
        co_return;
    }
    StoreServerTime(parts[1]);
}

void Remotes::OnApplicationPause(bool paused) {
    if (!UsesServerTime) return;
    const DateTime now = DateTime::UtcNow();
    if (paused) {
        LastPauseTime = now;
        PauseGameTime = Time::unscaledTime;
        return;
    }
    // The zero date means no pause is pending, as when a resume arrives without a recorded pause.
    if (LastPauseTime != DateTime()) {
        double away = (now - LastPauseTime).TotalSeconds();
        // Each pause counts once, even when the platform reports a resume twice.
        LastPauseTime = DateTime();
        // Only the part of the pause that game time did not run through is added to the clock.
        const double covered = std::max(0.0, static_cast<double>(Time::unscaledTime - PauseGameTime));
        // Drops the fraction of a second, ignores negative spans, such as after the device clock
        // was set back, and stops at the 32-bit maximum instead of wrapping.
        auto addWhole = [](int32_t& counter, double seconds) {
            int64_t whole = seconds > 0 ? static_cast<int64_t>(seconds) : 0;
            counter = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(counter) + whole, std::numeric_limits<int32_t>::max()));
        };
        // Away for 100 s while game time advanced 30 s adds 70 here and the full 100 to
        // SecondsAwaySinceSync. Adding all 100 to the clock would count those 30 s twice, since
        // ServerTime already includes game time.
        addWhole(SupplementalServerSeconds, away - covered);
        addWhole(SecondsAwaySinceSync, away);
    }
    const int32_t threshold = Application::isDevelopmentBuild ? kResyncAfterSecondsDevelopment : kResyncAfterSeconds;
    // The away time adds up over several pauses: two of 35 s reach the 60 s limit together. Until
    // a resync succeeds the total stays, so the running test prevents a second request while one
    // is under way.
    if (ServerTimeSynced && SecondsAwaySinceSync >= threshold && !resync_.IsRunning()) {
        resync_ = StartCoroutine(ResyncServerTime());
        StartCoroutine(CheckUnlocks());
    }
}
