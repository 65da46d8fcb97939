// Which pieces the player may place: free ones, bought ones, and the hat given from the start.
#include <string>

#include "framework/Saver.h"
#include "garage/Game.h"

bool Game::PieceUnlocked(int Type, int Piece) const {
    const CraftType* type = TypeOf(Type);
    if (!type || Piece < 0 || Piece >= static_cast<int>(type->Pieces.size())) return false;
    if (type->Pieces[static_cast<size_t>(Piece)].Cost == 0) return true;
    if (Type == static_cast<int>(Types::Hat) && Piece == 6) return true;
    return Saver::GetBoolean("U," + std::to_string(Type) + "," + std::to_string(Piece));
}
