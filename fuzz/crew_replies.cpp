// Crew replies: the player's crew record and the my-crew panel drawn from it, the join listing
// and the invite-code search (one listing reader), the chat reply of a fetch or a send and the
// chat rows it fills, the board reply and the board rows, and every crew text as a screen
// shows it. One controller serves every input; what a reply fills is cleared between inputs.
#include <memory>

#include "ClientSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "garage/Game.h"

namespace {

Game* game = nullptr;

engine::Ref<engine::Text> NewText(const std::string& name, engine::Transform* parent) {
    engine::GameObject* go = engine::GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent, false);
    return go->AddComponent<engine::Text>();
}

// The controller with the rows the crew screens give it, and no start-up of its own.
void MakeController() {
    engine::Engine::Reset();
    game = engine::GameObject::Create("FrameworkObject")->AddComponent<Game>();
    game->SetEnabled(false);
    game->OnRoutine("ChatRefresh", [] { return game->ChatRefresh(); });
    game->OnRoutine("ScrollMessage", [] { return game->ScrollMessage(); });
    engine::Transform* chat = engine::GameObject::Create("CrewChatLines")->transform();
    engine::Ref<engine::Text> row = NewText("CrewChatMessageObject", chat);
    row->gameObject()->SetActive(false);
    game->CrewChatMessageObject = row->gameObject();
    for (int i = 0; i < 18; ++i) {
        engine::GameObject* board = engine::GameObject::Create("CrewBoardsRow");
        game->CrewBoardsRows.emplace_back(board);
        game->CrewBoardsNumbers.push_back(NewText("Number", board->transform()));
        game->CrewBoardsNames.push_back(NewText("Name", board->transform()));
        game->CrewBoardsValues.push_back(NewText("Value", board->transform()));
        game->CrewBoardsTags.push_back(NewText("Tag", board->transform()));
    }
    for (int i = 0; i < game->CrewMembersLimit; ++i) {
        game->CrewMineMembersNames.push_back(NewText("MemberName", nullptr));
        game->CrewMineMembersWeekly.push_back(NewText("MemberWeekly", nullptr));
        game->CrewMineMembersCareer.push_back(NewText("MemberCareer", nullptr));
    }
    game->CrewMineName = NewText("CrewMineName", nullptr);
    game->CrewMineMessage = NewText("CrewMineMessage", nullptr);
}

void ShowChat(const std::string& lines) {
    game->CrewChatPlayers.reset();
    game->CrewChatMessages.reset();
    game->CrewShowMessages(lines);
    // The rows held are the newest lines, one sender to each.
    if (game->CrewChatMessages->size() > static_cast<size_t>(Game::CrewChatMaxLines) ||
        game->CrewChatMessages->size() != game->CrewChatPlayers->size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    engine::Clock::Set(std::make_shared<engine::ManualClock>());
    MakeController();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    for (int icons : {0, 12}) {
        Game::CrewRecordRead record;
        if (Game::ReadCrewRecord(in, icons, game->CrewMembersLimit, "Earlier", record)) {
            for (const Game::CrewMember& m : record.crew.Members) (void)Game::CrewDisplayText(m.Name);
            (void)Game::CrewDisplayText(record.crew.Motto);
            game->YourCrew = record.crew;
            game->InCrew();
        }
        if (auto list = Game::ReadCrewListing(in, icons))
            for (const Game::Crew& c : *list) (void)Game::CrewDisplayText(c.Name);
        Game::CrewList combined;
        int topCount = 0, rank = 0;
        if (Game::ReadCrewBoards(in, icons, combined, topCount, rank)) {
            game->BoardToShow = icons ? 1 : 0;
            (icons ? game->LastCareerTopCount : game->LastConquestTopCount) = topCount;
            game->ShowBoards(combined, rank);
        }
    }
    const Game::CrewChatRead chat = Game::ReadCrewChatReply(in);
    if (chat.kind == Game::CrewChatRead::Good) ShowChat(chat.lines);
    ShowChat(in);
    (void)Game::CrewDisplayText(in);
    game->StopAllCoroutines();
    engine::Engine::Step(0.02f);
    return 0;
}
