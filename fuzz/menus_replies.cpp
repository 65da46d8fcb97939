// Replies and records the framework object reads: the online layer's match records from other
// players (a recorded or live match record, a roster entry, a relayed message), the score boards
// reply and the friend-code reply, each through the framework object's own receiver.
#include <memory>

#include "ClientSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Application.h"
#include "framework/Menus.h"
#include "framework/Saver.h"

namespace {
Menus* menus = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    engine::Clock::Set(std::make_shared<engine::ManualClock>());
    engine::Application::SetPersistentDataPath(fuzz::Scratch("menus_replies"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    engine::Engine::Reset();
    Saver::myData.clear();
    Saver::saverState = 1;
    menus = engine::GameObject::Create("FrameworkObject")->AddComponent<Menus>();
    Menus::OnlinePlayers.clear();
    Menus::GameCenterPlayersToMatch = 2;
    menus->NewMultiplayerSystem = false;
    menus->StartMatch(in);
    menus->NewMultiplayerSystem = true;
    menus->GameCenterPlayerConnected(in);
    menus->GameCenterPlayerConnected(in + "x");
    menus->GameCenterReceiveMessage(in);
    const Menus::ReplyParts parts = Menus::ColonReply(in);
    menus->LeaderboardsGotScores(parts);
    menus->FriendCompleted(parts);
    engine::Engine::Step(0.02f);
    engine::Engine::Reset();
    Menus::OnlinePlayers.clear();
    return 0;
}
