#pragma once
// The component on the persistent "Remote" object: the unlock check (registration with the
// game's server, the friend code and token, remote gifts, the server time and the tunables'
// values) and the server clock that timed features read, kept across app pauses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DateTime.h"
#include "protocol/Wire.h"

class Remotes : public engine::Behaviour {
public:
    Remotes();
    // The per-run statics back to a first start (a new run in the same process: tests).
    static void ResetRunState();

    // ---- Per-run state read by the rest of the game
    static inline bool ServerTimeSynced = false;
    // The server time at the last sync (UTC, kept without a zone).
    static inline engine::DateTime LastServerTime;
    // Set once the clock has been read or set; pauses are tracked only from then on.
    static inline bool UsesServerTime = false;
    static inline bool PlayOffline = false;
    // The whole reply of the last successful registration; empty until one arrives.
    static inline std::optional<std::vector<std::string>> TuneData;
    // Position in TuneData of the first tunable value.
    static inline int TuneOffset = 0;
    // Cleared when a check starts, set when one completes.
    static inline bool FinishedCheckUnlocksProcess = false;

    // Gift replies come one per check, each followed at once by a new check. A run pays at most
    // this many; a later gift reply is left unpaid (unacknowledged, the server sends it again on
    // a later run) and the check ends unsuccessful, leaving the clock as it was.
    static constexpr int MaxGiftChecksPerRun = 20;
    static inline int GiftChecksThisRun = 0;
    // Unscaled seconds between a gift reply and the next check: short enough that the check
    // still acknowledges the gift to the server.
    static constexpr float GiftCheckDelay = 1.0f;
    static_assert(GiftCheckDelay < wire::kGiftAckWindowSeconds / 2.0f);
    // Pending-gift counters of currency types 0 .. MaxGiftCurrency are paid; the types above,
    // up to MaxStoredGiftCurrency, are kept in the store unpaid and the rest of a list is ignored.
    static constexpr int MaxGiftCurrency = 9;
    static constexpr int MaxStoredGiftCurrency = 31;

    // ---- The clock's own accounting
    // Seconds spent paused since the last sync.
    int32_t SupplementalServerSeconds = 0;
    // Unscaled time since start-up, whole seconds, at the last sync.
    int32_t ServerTimeReverifySubtraction = 0;
    // When the app last went to the background (UTC); the zero date when no pause is pending.
    engine::DateTime LastPauseTime;
    // Unscaled game time at the last pause: where the platform keeps stepping frames while the
    // app is away (a minimised desktop window), game time already covers that much of the pause.
    float PauseGameTime = 0;
    // Whole seconds away since the last sync, counted whether frames ran or not: the resync rule.
    int32_t SecondsAwaySinceSync = 0;

    void Awake() override;
    void OnApplicationPause(bool paused) override;

    // The persistent "Remote" object with its first unlock check, made once per run by whichever
    // scene starts first; nothing when it exists. The check runs on the Remotes component, so a
    // reply slower than the start-up scene still completes after the scene change.
    static Remotes* MakeRemote();
    // A new unlock check as a routine of this component.
    void StartCheck();
    // The unlock check; start it on any component (the start-up scene's, the framework's, this).
    engine::Routine CheckUnlocks();
    // Interprets an unlock check reply (the body split on ":").
    void HandleUnlocks(const std::vector<std::string>& parts);
    // Restarts the completion routine with the outcome.
    void CheckUnlocksCompleted(bool Is);
    // Adds to the pending gift counter "PDelivery" + CurrencyInt.
    static void RemoteAddPrize(int CurrencyInt, int Amount);

    // The game clock of every timed feature: the server's time plus the time since the last
    // sync; the device's UTC time while unsynced.
    engine::DateTime ServerTime();
    void StoreServerTime(const std::string& TheString);
    engine::Routine ResyncServerTime();
    // A resync after a long pause has been sent and not answered yet.
    bool ResyncPending() const { return resync_.IsRunning(); }
    void ServerSyncSucceeded();
    void ServerSyncFailed();

private:
    engine::Routine CompletionRoutine(bool success);
    void Complete(bool success, bool keepClock);
    engine::Routine SendWhenFrameworkReady(std::string message, engine::MsgArg arg);
    engine::Routine GiftRecheck();
    void PayGift(int currency, const std::string& amountText);
    engine::RoutineHandle resync_;
    // The pending completion leaves the clock alone even when unsuccessful (the gift bound).
    bool completionKeepsClock_ = false;
};
