// The arena's named routines on every game controller, so that the garage's set-up and buttons
// can start them by name.
#include "engine/core/Scene.h"
#include "arena/Coll.h"
#include "garage/Game.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Coll);

namespace {

// A plain step of the controller, reachable by name from the garage's set-up.
Routine Now(Game& g, void (Game::*step)()) {
    (g.*step)();
    // The co_return makes this function a coroutine, which lets a method returning void stand
    // where OnRoutine wants a Routine.
    co_return;
}

// Each handler holds g by reference, so the controller must outlive its handlers. The names are
// matched as text: break-up code starts "GameOverBegin" and "CheckIncap" by these strings, and a
// renamed entry would compile but no longer be found.
void InstallArena(Game& g) {
    g.OnRoutine("Destruction", [&g] { return g.Destruction(); });
    g.OnRoutine("ShowLetterbox", [&g] { return g.ShowLetterbox(); });
    g.OnRoutine("PrepareCar", [&g](MsgArg a) { return g.PrepareCar(a.AsInt()); });
    g.OnRoutine("Nitro", [&g](MsgArg a) { return g.Nitro(a.AsInt()); });
    g.OnRoutine("NitroParallel", [&g](MsgArg a) { return g.NitroParallel(a.AsInt()); });
    g.OnRoutine("FlipCar", [&g](MsgArg a) { return g.FlipCar(a.AsInt()); });
    g.OnRoutine("RunMatch", [&g] { return g.RunMatch(); });
    g.OnRoutine("FakeFindMatch", [&g] { return g.FakeFindMatch(); });
    g.OnRoutine("SimMatch", [&g] { return g.SimMatch(); });
    g.OnRoutine("GameOver", [&g] { return g.GameOver(); });
    g.OnRoutine("ProcessGameOverTimes", [&g] { return g.ProcessGameOverTimes(); });
    g.OnRoutine("GameOverBegin", [&g] { return g.GameOverBegin(); });
    // The pause menu's retirement of a car (the player's: index 0).
    g.OnRoutine("CarQuit", [&g](MsgArg a) { return g.CarQuit(a.AsInt(), "", 0); });
    // Wrapped in Now because it is a plain method. CheckAttachedBlocks reaches it through
    // SendMessage under this name.
    g.OnRoutine("RefreshInGameRemaining", [&g] { return Now(g, &Game::RefreshInGameRemaining); });
    g.OnRoutine("CheckIncap", [&g] { return g.CheckIncap(); });
    g.OnRoutine("AnimateHealthBar", [&g](MsgArg a) { return g.AnimateHealthBar(a.AsInt()); });
    g.OnRoutine("FlashRedHealthBar", [&g](MsgArg a) { return g.FlashRedHealthBar(a.AsInt()); });
    g.OnRoutine("ItemFeed", [&g](MsgArg a) { return g.ItemFeed(a.AsString()); });
    g.OnRoutine("CreatePowerup", [&g] { return g.CreatePowerup(); });
    g.OnRoutine("ActivePowerupInProgress", [&g](MsgArg a) { return g.ActivePowerupInProgress(a.AsInt()); });
    // The three jumps share CounterJump and differ in the label they name and the number 0, 1 or
    // 2. Separate names let a caller stop and restart one counter without touching the others.
    g.OnRoutine("InGameRemainingJump", [&g] { return g.CounterJump("InGameRemainingValue", 0); });
    g.OnRoutine("InGameDemolitionsJump", [&g] { return g.CounterJump("InGameDemolitionsValue", 1); });
    g.OnRoutine("InGameDamageJump", [&g] { return g.CounterJump("InGameDamageValue", 2); });
}

// The initialiser runs during static initialisation, before main, and puts InstallArena on the
// controller's list. The bool exists just to give that call a place.
[[maybe_unused]] const bool installed = [] {
    Game::Installers().push_back(&InstallArena);
    return true;
}();

}  // namespace
