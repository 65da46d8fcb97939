// Writes the seed corpora that come from the stand-in server and the design generator: the
// requests a client makes (signed as the client signs them) and the server's replies to them,
// each into the corpus of the target that reads it. Run by hand after a wire change:
//   build/fuzz/fuzz/fuzz_make_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Wire.h"
#include "server/Service.h"
#include "tools/design_gen.h"

namespace {
// Set by main before the first Put; seeds go into one subfolder per target.
std::filesystem::path root;

// A seed of the same name is overwritten, so a rerun refreshes the corpus in place, but files that
// are no longer produced stay behind. Binary mode keeps line feeds in the bytes as they are.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary) << bytes;
}

using Form = std::vector<std::pair<std::string, std::string>>;

// Joins a form as "a=1&b=2". Values are escaped and keys are not, so keys must be plain text. A
// value already passed through NEscapeURL is escaped a second time here.
std::string Encode(const Form& form) {
    std::string out;
    for (const auto& [k, v] : form) out += (out.empty() ? "" : "&") + k + "=" + wire::PlainURLEscape(v);
    return out;
}

// Hands requests straight to the service and stores each one as a seed on the way. The service is
// held by reference and must outlive the recorder; n numbers the requests in the order sent, which
// keeps their file names apart.
struct Recorder {
    bbserver::Service& service;
    int n = 0;

    std::string Send(const std::string& method, const std::string& target, const std::string& body) {
        bbserver::HttpRequest r;
        r.method = method;
        r.target = target;
        // Without a "?" find returns npos and the whole target is the path.
        r.path = wire::PlainURLUnescape(target.substr(0, target.find('?')));
        r.contentType = method == "POST" ? "application/x-www-form-urlencoded" : "";
        r.body = body;
        r.remoteAddr = "127.0.0.1";
        std::string script = r.path.substr(r.path.rfind('/') + 1);
        // Method, target, content type and body are separated by line feeds. The body comes last,
        // so line feeds inside it cannot be taken for separators; a GET leaves the content type
        // line empty.
        Put("server_requests", std::to_string(++n) + "-" + script,
            r.method + "\n" + r.target + "\n" + r.contentType + "\n" + r.body);
        return service.Handle(r).body;
    }
    std::string Get(const std::string& script, const Form& query) {
        return Send("GET", "/System/Blockbout/" + script + "?" + Encode(query), "");
    }
    std::string Post(const std::string& script, const Form& form) {
        return Send("POST", "/System/Blockbout/" + script, Encode(form));
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    bbserver::Faults faults;
    bbserver::ServerConfig config;
    config.dbPath = ":memory:";
    // The clock stands still and the random seed is fixed, so neither the hour of the run nor
    // chance enters the replies through them.
    config.clock = [] { return int64_t{1700000000}; };
    config.rngSeed = 1;
    config.logRequests = false;
    bbserver::Service service(config, faults);
    std::string error;
    if (!service.Open(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Recorder rec{service};

    // Designs: the generator's seed pool, a few per tier.
    int d = 0;
    for (const auto& design : designgen::GenerateSeedPool(2, designgen::kDefaultSeed)) {
        Put("creation_string", "pool-" + std::to_string(d), design.creation);
        // The counter moves on here, after both targets have the design under the same number, and
        // so ends as the number of designs.
        Put("server_fields", "pool-" + std::to_string(d++), design.creation);
    }

    // The two players of the whole script: lead creates the crew, and mem joins it, writes the
    // chat message and leaves. Later requests build on the state left by earlier ones, so their
    // order matters.
    const std::string lead = "dev.Lead", mem = "dev.Member";
    auto parts = [](const std::string& s) { return wire::Split(s, ':'); };
    std::string reply = rec.Get("checkUnlocks.php", {{"tag", lead}, {"DeviceID", lead}});
    Put("unlock_check", "register", reply);
    const auto reg = parts(reply);
    // Code and secret are the second and third fields of the registration reply. A shorter reply
    // leaves them empty instead of reading past the end. The secret goes into the CrewAdvance
    // signature below.
    const std::string code = reg.size() > 1 ? reg[1] : "", secret = reg.size() > 2 ? reg[2] : "";
    Put("unlock_check", "registered", rec.Get("checkUnlocks.php", {{"tag", lead}, {"DeviceID", lead}}));
    Put("unlock_check", "time", rec.Send("GET", "/System/Blockbout/firstScript.php?" + lead, ""));
    std::string memReply = rec.Get("checkUnlocks.php", {{"tag", mem}, {"DeviceID", mem}});
    const auto memReg = parts(memReply);
    const std::string memSecret = memReg.size() > 2 ? memReg[2] : "";
    // Sent by mem with the code lead was given, so both registrations have to come first. The
    // check value is worked out from the same tag and code as the form.
    Put("menus_replies", "friends", rec.Get("friends.php", {{"tag", mem}, {"code", code},
                                                       {"vcode", std::to_string(wire::FriendsCheckValue(mem, code))}}));
    Put("unlock_check", "popularity", rec.Get("checkUnlocks.php", {{"tag", lead}, {"DeviceID", lead}}));
    rec.Get("claiming.php", {{"tag", lead}, {"vcode", std::to_string(wire::ClaimingCheckValue(lead))}});
    // Send is used directly because this path lies outside the folder that Post adds. The category
    // and score in the form must match those in the check value.
    rec.Send("POST", "/System/Soards.php", Encode({{"uID", lead}, {"tag", lead}, {"game", "Blockbout"}, {"cat", "1"}, {"score", "120"},
                            {"vcode", std::to_string(wire::SoardsCheckValue(lead, "Blockbout", 1, 120))}}));
    Put("menus_replies", "boards", rec.Send("GET", "/System/Boards.php?game=Blockbout&uID=" + lead + "&cat=1", ""));
    std::string face;
    // 64 numbers joined by commas, with -1 at indexes divisible by 3 and i * 7 modulo 144
    // elsewhere: -1,7,14,-1,28 and so on.
    for (int i = 0; i < 64; ++i) face += (i ? "," : "") + std::to_string(i % 3 == 0 ? -1 : (i * 7) % 144);
    Put("server_fields", "face", face);
    rec.Post("RacerReport.php", {{"DeviceID", lead}, {"PlayerName", wire::NEscapeURL("Lead Racer")}, {"FaceData", face}});
    rec.Send("GET", "/System/Blockbout/Featured.php", "");

    // Asked before the script creates a crew; the same request is repeated after CrewCreate for a
    // second listing.
    Put("crew_replies", "unfilled-empty", rec.Post("CrewUnfilled.php", {{"Num", "6"}}));
    rec.Post("CrewCreate.php", {{"DeviceID", lead}, {"PlayerName", wire::NEscapeURL("Lead Racer")},
                                {"CrewName", wire::NEscapeURL("Fast Five")}, {"HearthName", "gkxx"},
                                {"CrewTag", wire::NEscapeURL("FF5")}, {"CrewIcon", "3"},
                                {"CrewMotto", wire::NEscapeURL("We go <b>fast</b>; always.")}, {"CrewPrivacy", "0"}});
    std::string listing = rec.Post("CrewUnfilled.php", {{"Num", "6"}});
    Put("crew_replies", "unfilled", listing);
    const std::string crewId = "1";  // the first crew of a new database
    rec.Post("CrewJoin.php", {{"DeviceID", mem}, {"PlayerName", wire::NEscapeURL("Member ~2")}, {"HearthName", "gkxx"},
                              {"CrewID", crewId}, {"InviteCode", ""}});
    std::string check = rec.Post("CrewCheck.php", {{"DeviceID", lead}});
    Put("crew_replies", "check", check);
    const auto checkParts = parts(check);
    // The fields after the first are also stored one by one, as seeds of their own beside the full
    // reply.
    for (size_t i = 1; i < checkParts.size(); ++i) Put("crew_replies", "check-part" + std::to_string(i), checkParts[i]);
    Put("crew_replies", "search", rec.Post("CrewSearch.php", {{"InviteCode", "ABCDEF"}}));
    // Kept in escaped form because the signature is taken over the same strings that the form
    // carries.
    const std::string name = wire::NEscapeURL("Member ~2"), text = wire::NEscapeURL("hello <color=red>crew</color>");
    Put("crew_replies", "sent", rec.Post("SendMessage.php", {{"DeviceID", mem}, {"CrewID", crewId}, {"PlayerName", name}, {"Message", text},
                                 {"Secret", memSecret}, {"LastMID", "0"},
                                 {"scra", wire::SendMessageSignature(mem, name, memSecret, text, crewId)}}));
    Put("crew_replies", "messages", rec.Post("GetMessages.php", {{"DeviceID", lead}, {"CrewID", crewId}, {"LastMID", "0"},
                                                                 {"scra", wire::GetMessagesSignature(lead, crewId)}}));
    Put("crew_replies", "boards", rec.Post("CrewBoards.php", {{"DeviceID", lead}, {"IsCareer", "0"}, {"Num", "10"}}));
    Put("crew_replies", "boards-career", rec.Post("CrewBoards.php", {{"DeviceID", lead}, {"IsCareer", "1"}, {"Num", "15"}}));
    // The design is copied out before the temporary pool is destroyed, then used both as the crew
    // car and in the match report.
    const std::string car = designgen::GenerateSeedPool(1, 7).front().creation, leadName = wire::NEscapeURL("Lead Racer");
    rec.Post("CrewAdvance.php", {{"DeviceID", lead}, {"PlayerName", leadName}, {"Progress", "12"}, {"Progress2", "3"},
                                 {"Secret", secret}, {"CarData", car}, {"BuildTable", "1"}, {"Prestige", "0"},
                                 {"scra", wire::CrewAdvanceSignature(lead, car, "1", "0", leadName, 12, 3, secret)}});
    rec.Post("CrewMottoP.php", {{"DeviceID", lead}, {"CrewID", crewId}, {"CrewPrivacy", "1"},
                                {"CrewMotto", wire::NEscapeURL("new motto")},
                                {"scra", wire::CrewMottoSignature(lead, wire::NEscapeURL("new motto"), "1")}});
    // Kick and leave come after the crew replies above are stored, so none of those is taken after
    // a request to remove a player.
    rec.Post("CrewKick.php", {{"DeviceID", lead}, {"CrewID", crewId}, {"KickNum", "1"},
                              {"scra", wire::CrewKickSignature(lead, crewId, 1)}});
    rec.Post("CrewLeave.php", {{"DeviceID", mem}, {"scra", wire::CrewLeaveSignature(mem)}});

    Put("opponent_list", "matchmaking", rec.Post("Matchmaking.php", {{"DeviceID", lead}, {"BuildTable", "1"}}));
    rec.Post("GameReport.php", {{"SystemName", "Blockbout"}, {"DeviceID", lead}, {"Advantage", "0"}, {"Level", "3"},
                                {"GameMode", "2"}, {"PlayerName", leadName}, {"RandomSeed", "12345"},
                                {"MatchPrefix", car + ",,,0"}, {"MatchAction", "1,2,3,,4,5,6"}});
    // The other player asks with the same game mode and level that lead has just reported.
    rec.Post("GameRetrieve.php", {{"SystemName", "Blockbout"}, {"DeviceID", mem}, {"GameMode", "2"},
                                                          {"OpponentDatabaseID", "0"}, {"Advantage", "0"}, {"Level", "3"},
                                                          {"Wins", "1"}, {"Losses", "0"}});
    rec.Send("GET", "/getconfig/pubvendors", "");
    std::printf("wrote %d requests and %d designs\n", rec.n, d);
    return 0;
}
