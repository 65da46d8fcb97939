#pragma once
// Every address of the game's server (and the ad network's consent query) that the client calls:
// where the script lives, how it is called, what it is sent, who calls it and what the caller
// relies on in the reply. The request and reply formats themselves are the callers'.
#include <array>
#include <string>
#include <string_view>

enum class EndpointMethod { Get, Post };

enum class EndpointFolder {
    Game,       // ServerBaseURL + App::SystemName + "/" + script
    Base,       // ServerBaseURL + script (the score boards)
    AdService,  // Menus::AdServiceBaseURL + script (the consent-region query)
};

struct ServerEndpoint {
    std::string_view Script;
    EndpointMethod Method;
    EndpointFolder Folder;
    // Query keys or form fields in the order they are sent, joined by ","; empty for none.
    // "=DeviceID": the whole query is the device identifier, with no key.
    std::string_view Fields;
    std::string_view Caller;
    std::string_view Reply;
    // Seconds of unscaled frame time before the caller treats the request as failed.
    float TimeLimit;
};

inline constexpr float kServerTimeLimit = 16;
inline constexpr float kConsentTimeLimit = 10;

inline constexpr std::array<ServerEndpoint, 24> ServerEndpoints = {{
    // Unlock check and server clock
    {"checkUnlocks.php", EndpointMethod::Get, EndpointFolder::Game, "tag,DeviceID", "Remotes.CheckUnlocks",
     "UnlockCheckReply: registration code, friend code, Secret, popularity, gifts, server time, tunables",
     kServerTimeLimit},
    {"firstScript.php", EndpointMethod::Get, EndpointFolder::Game, "=DeviceID", "Remotes.ResyncServerTime",
     "ServerTimeReply: \"1\" and the server time", kServerTimeLimit},
    // Friend codes and the framework prize
    {"friends.php", EndpointMethod::Get, EndpointFolder::Game, "tag,code,vcode", "Menus friend code entry",
     "part 0 \"1\" to \"4\"", kServerTimeLimit},
    {"claiming.php", EndpointMethod::Get, EndpointFolder::Game, "tag,vcode", "Menus prize claim",
     "part 0 \"1\" when claimed", kServerTimeLimit},
    // Score boards (directly under the base address)
    {"Soards.php", EndpointMethod::Post, EndpointFolder::Base, "uID,tag,game,cat,score,vcode", "Menus score post",
     "not read", kServerTimeLimit},
    {"Boards.php", EndpointMethod::Get, EndpointFolder::Base, "game,uID,cat", "Menus board browser",
     "top entries, entries around the player, a rank", kServerTimeLimit},
    // Garage and arena
    {"Matchmaking.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,BuildTable", "Matchmaking",
     "OpponentList of seven OpponentRecords", kServerTimeLimit},
    {"RacerReport.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,PlayerName,FaceData", "Face editor save",
     "not read", kServerTimeLimit},
    {"Featured.php", EndpointMethod::Get, EndpointFolder::Game, "", "Share room featured check",
     "not read (success opens the screen)", kServerTimeLimit},
    // Crew service
    {"CrewCheck.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID", "Game.CheckCrew",
     "\"-1\" and a token, or \"1\", a CrewRecord and a token", kServerTimeLimit},
    {"CrewUnfilled.php", EndpointMethod::Post, EndpointFolder::Game, "Num", "Game crew join list",
     "CrewListing or empty", kServerTimeLimit},
    {"CrewSearch.php", EndpointMethod::Post, EndpointFolder::Game, "InviteCode", "Game.SearchCrew",
     "CrewListing or \"0\"", kServerTimeLimit},
    {"CrewJoin.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,PlayerName,HearthName,CrewID,InviteCode",
     "Game crew join", "\"1\" and a CrewRecord, \"-1\" or \"-2\"", kServerTimeLimit},
    {"CrewCreate.php", EndpointMethod::Post, EndpointFolder::Game,
     "DeviceID,PlayerName,CrewName,HearthName,CrewTag,CrewIcon,CrewMotto,CrewPrivacy", "Game.CrewCreate",
     "\"1\" and a CrewRecord", kServerTimeLimit},
    {"CrewLeave.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,scra", "Game crew leave", "not read",
     kServerTimeLimit},
    {"CrewKick.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,CrewID,KickNum,scra", "Game crew kick",
     "a CrewRecord, \"-1\" or \"-2\"", kServerTimeLimit},
    {"GetMessages.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,CrewID,LastMID,scra",
     "Game crew chat check", "ChatReply, \"-1\" and a token, or \"XXX\"", kServerTimeLimit},
    {"SendMessage.php", EndpointMethod::Post, EndpointFolder::Game,
     "DeviceID,CrewID,PlayerName,Message,Secret,LastMID,scra", "Game.CrewSendMessage",
     "ChatReply, or \"-1\" and a token", kServerTimeLimit},
    {"CrewBoards.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,IsCareer,Num", "Game crew boards",
     "CrewBoardsReply", kServerTimeLimit},
    {"CrewMottoP.php", EndpointMethod::Post, EndpointFolder::Game, "DeviceID,CrewID,CrewPrivacy,CrewMotto,scra",
     "Game.CrewMottoSubmitExecute", "not read", kServerTimeLimit},
    {"CrewAdvance.php", EndpointMethod::Post, EndpointFolder::Game,
     "DeviceID,PlayerName,Progress,Progress2,Secret,CarData,BuildTable,Prestige,scra", "Menus crew progress report",
     "a status and a token", kServerTimeLimit},
    // Recorded matches (present, not started by the game's flow)
    {"GameRetrieve.php", EndpointMethod::Post, EndpointFolder::Game,
     "SystemName,DeviceID,GameMode,OpponentDatabaseID,Advantage,Level,Wins,Losses", "Menus recorded-match search",
     "SimMatchRecord", kServerTimeLimit},
    {"GameReport.php", EndpointMethod::Post, EndpointFolder::Game,
     "SystemName,DeviceID,Advantage,Level,GameMode,PlayerName,RandomSeed,MatchPrefix,MatchAction",
     "Menus recorded-match report", "not read", kServerTimeLimit},
    // The ad network's consent region
    {"getconfig/pubvendors", EndpointMethod::Get, EndpointFolder::AdService, "", "Splash.InitializeDataConsent",
     "JSON with is_request_in_eea_or_unknown", kConsentTimeLimit},
}};

// The row of a script, or nullptr when the client calls no such script.
const ServerEndpoint* FindServerEndpoint(std::string_view script);

// The full address of an endpoint, without its query.
std::string ServerEndpointURL(const ServerEndpoint& endpoint);
