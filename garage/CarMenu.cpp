// The car screen between the main menu and the editor, the unlock screen and the share room.
#include "framework/Menus.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

void Game::ShowCar() {
    Menus::Sho("CarMenu");
    ui::SetInteractable("CarShare", UsingAnySaveSlot());
}
