// The unlock check's reply (registration, gifts, bans, the server time and the tunables that
// follow), and the server-time text of the resync reply, through the Remotes component.
#include "ClientSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Application.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "services/Remotes.h"
#include "services/ServerTunables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    engine::Application::SetPersistentDataPath(fuzz::Scratch("unlock_check"));
    for (const ServerTunable& t : ServerTunables) Menus::TuneAdd(std::string(t.Name), t.Default);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    engine::Engine::Reset();
    Remotes::ResetRunState();
    Saver::myData.clear();
    Saver::saverState = 1;
    Saver::ThePath = fuzz::Scratch("unlock_check");
    auto* remote = engine::GameObject::Create("Remote")->AddComponent<Remotes>();
    remote->HandleUnlocks(Menus::ColonReply(in));
    if (Remotes::TuneData) Menus::ParseServerTunes(*Remotes::TuneData, Remotes::TuneOffset);
    remote->StoreServerTime(in);
    (void)remote->ServerTime();
    engine::Engine::Reset();
    Menus::Remote = {};
    return 0;
}
