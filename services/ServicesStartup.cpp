// The framework's start-up steps that belong to the online services: the unlock check with its
// persistent "Remote" object, and the server tunables. The framework runs them through its hooks.
#include "engine/core/GameObject.h"
#include "framework/Menus.h"
#include "services/Remotes.h"

using namespace engine;

namespace {

void StartRemote(Menus&) { Remotes::MakeRemote(); }

void StartTunes(Menus& menus) { menus.StartCoroutine(Menus::InitializeTunes()); }

// Menus.h (which defines the hooks) comes before this in the file, so the hooks are initialised
// first and this assignment is not overwritten.
const bool installed = [] {
    Menus::StartRemote = StartRemote;
    Menus::StartTunes = StartTunes;
    return true;
}();

}  // namespace
