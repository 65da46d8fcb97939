// The arena's named routines on every game controller, so that the garage's set-up and buttons
// can start them by name.
#include "engine/core/Scene.h"
#include "arena/Coll.h"
#include "garage/Game.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Coll);

namespace {

void InstallArena(Game& g) {
    g.OnRoutine("Destruction", [&g] { return g.Destruction(); });
    g.OnRoutine("ShowLetterbox", [&g] { return g.ShowLetterbox(); });
    g.OnRoutine("PrepareCar", [&g](MsgArg a) { return g.PrepareCar(a.AsInt()); });
    g.OnRoutine("Nitro", [&g](MsgArg a) { return g.Nitro(a.AsInt()); });
    g.OnRoutine("NitroParallel", [&g](MsgArg a) { return g.NitroParallel(a.AsInt()); });
    g.OnRoutine("FlipCar", [&g](MsgArg a) { return g.FlipCar(a.AsInt()); });
    g.OnRoutine("RunMatch", [&g] { return g.RunMatch(); });
}

[[maybe_unused]] const bool installed = [] {
    Game::Installers().push_back(&InstallArena);
    return true;
}();

}  // namespace
