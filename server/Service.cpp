/*
 * Answers the game's HTTP requests from an SQLite database. Handle resolves the path to a row of
 * kRoutes and checks the method; Dispatch then applies size limits and injected faults, parses the
 * fields and runs the row's handler under mutex_ in one transaction, after settling a newly begun
 * week. Handlers share helpers that check fields, find or create the player, queue gifts and draw
 * random numbers. Request counts and artificial delays have locks of their own, apart from mutex_.
 * Open has to succeed before requests can be served, and Close wakes delayed requests before it
 * closes the database.
 */
#include "server/Service.h"

#include "protocol/Wire.h"
#include "server/Designs.h"
#include "server/Log.h"
#include "server/TextRules.h"
#include "tools/design_gen.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>

namespace bbserver {

namespace {

// The scope says under which URL prefix a script name is valid. Resolve derives it from the path
// and compares it with the route's, so a game script asked for directly under /System/ is not
// found.
constexpr int kScopeGame = 0;
constexpr int kScopeBase = 1;
constexpr int kScopeConsent = 2;
constexpr int kScopeAdmin = 3;
constexpr int64_t kWeekSeconds = 7 * 86400;

// Open runs this on each start, and IF NOT EXISTS keeps existing tables as they are, so editing a
// column here does not change a database that already has the table. Seed designs have a NULL
// player_id; SQLite treats NULLs as distinct in UNIQUE(player_id, tier), so a tier can hold many
// seeds but one design per player. The primary key of members keeps a player in at most one crew.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS players(
    id INTEGER PRIMARY KEY,
    device_id TEXT UNIQUE NOT NULL, friend_code TEXT UNIQUE NOT NULL, secret TEXT NOT NULL,
    name_ne TEXT NOT NULL DEFAULT '', face TEXT NOT NULL DEFAULT '',
    prestige INT NOT NULL DEFAULT 0, weekly INT NOT NULL DEFAULT 0, career INT NOT NULL DEFAULT 0,
    last_claim INT, created_at INT NOT NULL, last_seen INT NOT NULL);
CREATE TABLE IF NOT EXISTS friend_entries(owner_id INT, entrant_id INT, at INT, PRIMARY KEY(owner_id, entrant_id));
CREATE TABLE IF NOT EXISTS gifts(
    id INTEGER PRIMARY KEY, player_id INT NOT NULL, diamonds INT NOT NULL, gold INT NOT NULL,
    state TEXT NOT NULL CHECK(state IN ('queued','sent','done')), sent_at INT, reason TEXT);
CREATE TABLE IF NOT EXISTS scores(
    game TEXT, cat INT, player_id INT, tag_pe TEXT NOT NULL, score INT NOT NULL, at INT,
    PRIMARY KEY(game, cat, player_id));
CREATE TABLE IF NOT EXISTS designs(
    id INTEGER PRIMARY KEY, player_id INT NULL, tier INT NOT NULL, creation TEXT NOT NULL,
    seed_name_ne TEXT, at INT, UNIQUE(player_id, tier));
CREATE TABLE IF NOT EXISTS crews(
    id INTEGER PRIMARY KEY, name_ne TEXT, tag_ne TEXT, motto_ne TEXT, icon INT, private INT,
    invite_code TEXT UNIQUE NOT NULL, founded TEXT NOT NULL, league INT NOT NULL DEFAULT 0,
    leader_id INT NOT NULL, created_at INT);
CREATE TABLE IF NOT EXISTS members(player_id INTEGER PRIMARY KEY, crew_id INT NOT NULL, joined_at INT NOT NULL);
CREATE TABLE IF NOT EXISTS chat(
    id INTEGER PRIMARY KEY, crew_id INT NOT NULL, player_id INT, sender_ne TEXT, message_ne TEXT, at INT);
CREATE TABLE IF NOT EXISTS conquest_weeks(week_start INT PRIMARY KEY, processed_at INT);
CREATE TABLE IF NOT EXISTS recorded_matches(
    id INTEGER PRIMARY KEY, system_name TEXT, player_id INT, mode INT, advantage INT, level INT,
    name_pe TEXT, seed INT, prefix TEXT, actions TEXT, at INT);
CREATE INDEX IF NOT EXISTS designs_tier ON designs(tier);
CREATE INDEX IF NOT EXISTS chat_crew ON chat(crew_id, id);
CREATE INDEX IF NOT EXISTS scores_rank ON scores(game, cat, score DESC);
CREATE INDEX IF NOT EXISTS members_crew ON members(crew_id);
CREATE INDEX IF NOT EXISTS gifts_player ON gifts(player_id, state);
CREATE INDEX IF NOT EXISTS recorded_system ON recorded_matches(system_name, mode);
)SQL";

constexpr const char* kUpper36 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr const char* kAlnum62 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Matches the media type without regard to case and lets parameters follow:
// "application/x-www-form-urlencoded; charset=UTF-8" passes, while the same type with another
// letter attached does not. The length check comes first so that indexing stays within the string.
bool IsFormContentType(const std::string& type)
{
    static constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    if (type.size() < kForm.size())
        return false;
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (size_t i = 0; i < kForm.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(type[i])) != kForm[i])
            return false;
    return type.size() == kForm.size() || type[kForm.size()] == ';' || type[kForm.size()] == ' ';
}

bool IsLoopback(const std::string& address)
{
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// An empty text passes, so the system name may be empty. A slash is refused, which Resolve relies
// on because it cuts the folder name at the first slash.
bool IsSimpleName(const std::string& text, size_t max)
{
    if (text.size() > max)
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
            return false;
    return true;
}

}  // namespace

// The flag is true for POST routes and false for those answering GET and HEAD. Handle counts
// requests under the script name given here, and the fault checks look it up too, so renaming a
// row changes both.
const Service::Route Service::kRoutes[] = {
    {"checkUnlocks.php", false, kScopeGame, &Service::CheckUnlocks},
    {"firstScript.php", false, kScopeGame, &Service::FirstScript},
    {"friends.php", false, kScopeGame, &Service::Friends},
    {"claiming.php", false, kScopeGame, &Service::Claiming},
    {"Soards.php", true, kScopeBase, &Service::Soards},
    {"Boards.php", false, kScopeBase, &Service::Boards},
    {"Matchmaking.php", true, kScopeGame, &Service::Matchmaking},
    {"RacerReport.php", true, kScopeGame, &Service::RacerReport},
    {"Featured.php", false, kScopeGame, &Service::Featured},
    {"pubvendors", false, kScopeConsent, &Service::Consent},
    {"CrewCheck.php", true, kScopeGame, &Service::CrewCheck},
    {"CrewUnfilled.php", true, kScopeGame, &Service::CrewUnfilled},
    {"CrewSearch.php", true, kScopeGame, &Service::CrewSearch},
    {"CrewJoin.php", true, kScopeGame, &Service::CrewJoin},
    {"CrewCreate.php", true, kScopeGame, &Service::CrewCreate},
    {"CrewLeave.php", true, kScopeGame, &Service::CrewLeave},
    {"CrewKick.php", true, kScopeGame, &Service::CrewKick},
    {"CrewMottoP.php", true, kScopeGame, &Service::CrewMottoP},
    {"GetMessages.php", true, kScopeGame, &Service::GetMessages},
    {"SendMessage.php", true, kScopeGame, &Service::SendMessage},
    {"CrewBoards.php", true, kScopeGame, &Service::CrewBoards},
    {"CrewAdvance.php", true, kScopeGame, &Service::CrewAdvance},
    {"GameRetrieve.php", true, kScopeGame, &Service::GameRetrieve},
    {"GameReport.php", true, kScopeGame, &Service::GameReport},
    {"gift", true, kScopeAdmin, &Service::AdminGift},
    {"fault", true, kScopeAdmin, &Service::AdminFault},
};

HttpReply TextReply(std::string body)
{
    return {200, "text/plain; charset=utf-8", std::move(body)};
}

HttpReply EmptyReply(int status)
{
    return {status, "text/plain; charset=utf-8", std::string()};
}

// Accepts an optional minus, digits and at most one dot with digits on both sides: "-0.5" and
// "200" pass, ".5", "5.", "+1" and "1e3" do not. The digit count is tested before back() is
// called, so an empty value returns false without touching a last character.
bool IsPlainDecimal(const std::string& value)
{
    size_t i = value[0] == '-' ? 1 : 0;
    size_t digits = 0, dots = 0;
    for (; i < value.size(); ++i) {
        if (value[i] == '.') {
            if (++dots > 1 || digits == 0)
                return false;
        } else if (value[i] >= '0' && value[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0 && value.back() != '.';
}

// Rounds halves to the even neighbour: "0.5" gives 0, "1.5" gives 2 and "2.5" gives 2. Text that
// is not entirely a number gives 0, and so does one too large for a double, because from_chars
// reports an error for it.
int32_t RoundTunable(const std::string& value)
{
    double v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(v))
        return 0;
    v = std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
    // Clamp before the cast, since converting an out-of-range double to an integer is undefined.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

Service::Service(const ServerConfig& config, Faults& faults) : config_(config), faults_(faults)
{
    // A non-zero rngSeed makes the sequence from rng_ repeatable. Friend codes and secrets are
    // unaffected, as RandomCode takes its bytes from OpenSSL.
    uint64_t seed = config_.rngSeed;
    if (seed == 0) {
        std::random_device device;
        seed = (static_cast<uint64_t>(device()) << 32) ^ device();
    }
    rng_.seed(seed);
}

Service::~Service() { Close(); }

// The settings are checked before the database is opened, so a refused configuration leaves no new
// file behind. No lock is taken: Server::Start calls this before it starts listening, when no
// handler can be running.
bool Service::Open(std::string* error)
{
    auto fail = [&](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    // RollConquestWeek indexes the tunables by fixed position without a bounds check, so the count
    // has to be right from here on.
    if (config_.tunables.size() != static_cast<size_t>(wire::kTunableCount))
        return fail("the unlock check needs exactly 17 tunables");
    for (const std::string& t : config_.tunables)
        if (t.empty() || !IsPlainDecimal(t))
            return fail("tunable '" + t + "' is not a plain decimal");
    if (!IsSimpleName(config_.systemName, 64))
        return fail("system name may hold only letters, digits, '.' and '_'");
    for (char c : config_.gameData)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return fail("game data may hold only letters and digits");
    if (config_.dbPath.empty())
        return fail("no database path");
    if (!db_.Open(config_.dbPath, error))
        return false;
    // The schema has to come first because seeding queries the designs table. On failure the
    // database is closed again, so IsOpen does not report a half-prepared one as usable.
    try {
        db_.Exec(kSchema);
        SeedDesignsIfEmpty();
    } catch (const DbError& e) {
        db_.Close();
        return fail(std::string("database set-up failed: ") + e.what());
    }
    return true;
}

// Server::Stop calls this and then destroys the Service, whose destructor calls it again, so
// closing an already closed database has to work. Taking mutex_ waits for a handler that is still
// in its transaction.
void Service::Close()
{
    CancelDelays();
    std::lock_guard<std::mutex> lock(mutex_);
    db_.Close();
}

// The fault adjustment is applied last, so it shifts an injected clock and the system clock alike.
// Week boundaries and stored times both come from here.
int64_t Service::Now() const
{
    int64_t now = config_.clock ? config_.clock()
                                : std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
    return faults_.AdjustClock(now);
}

// The flag stays set until AllowDelays, so requests that reach SleepFor later return at once as
// well. Server::Unlisten calls this before stopping the HTTP server, whose shutdown joins the
// workers and would otherwise wait out each delay.
void Service::CancelDelays()
{
    {
        // Setting the flag under the lock closes the gap between a sleeper testing it and starting
        // to wait; without it the wake-up could be lost.
        std::lock_guard<std::mutex> lock(delayMutex_);
        delaysCancelled_ = true;
    }
    delayWake_.notify_all();
}

// Server::Listen calls this after each successful bind, before the accept loop starts, which makes
// delays work again after a period of refused connections.
void Service::AllowDelays()
{
    std::lock_guard<std::mutex> lock(delayMutex_);
    delaysCancelled_ = false;
}

// The wait releases delayMutex_, so several requests can be delayed at the same time. The
// predicate ignores spurious wake-ups and ends the wait early once delays are cancelled.
void Service::SleepFor(int milliseconds)
{
    std::unique_lock<std::mutex> lock(delayMutex_);
    delayWake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return delaysCancelled_; });
}

// ---- Routing --------------------------------------------------------------------------------------

const Service::Route* Service::Resolve(const HttpRequest& request, bool* knownPath) const
{
    const std::string& path = request.path;
    // No route has scope -1, so a path that matches none of the branches below falls through to
    // "not found".
    int scope = -1;
    std::string script;
    static constexpr std::string_view kSystem = "/System/";
    static constexpr std::string_view kAdmin = "/_admin/";
    if (path == "/getconfig/pubvendors") {
        scope = kScopeConsent;
        script = "pubvendors";
    } else if (path.rfind(kAdmin, 0) == 0) {
        // With admin off or a caller from elsewhere the scope stays -1, so the answer is the same
        // 404 as for an unknown path and does not reveal that the route exists.
        if (config_.admin && IsLoopback(request.remoteAddr)) {
            scope = kScopeAdmin;
            script = path.substr(kAdmin.size());
        }
    } else if (path.rfind(kSystem, 0) == 0) {
        // With system name "Blockbout", "/System/Soards.php" has no further slash and gets the
        // base scope, "/System/Blockbout/friends.php" splits into folder and script, and
        // "/System//friends.php" gives an empty folder. A second slash after the folder leaves the
        // scope unset.
        std::string rest = path.substr(kSystem.size());
        size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            scope = kScopeBase;
            script = rest;
        } else {
            std::string folder = rest.substr(0, slash);
            script = rest.substr(slash + 1);
            // The game scripts live under the configured system name; the other edition's empty
            // name gives "/System//script".
            if ((folder == config_.systemName || folder.empty()) && script.find('/') == std::string::npos)
                scope = kScopeGame;
        }
    }
    *knownPath = false;
    for (const Route& r : kRoutes)
        if (r.scope == scope && script == r.script) {
            *knownPath = true;
            return &r;
        }
    return nullptr;
}

HttpReply Service::Handle(const HttpRequest& request)
{
    auto start = std::chrono::steady_clock::now();
    bool known = false;
    const Route* route = Resolve(request, &known);
    Call call{request, route ? route->script : "-", std::string(), false, {}, std::string()};
    // Counted before the method and the content are checked, so requests that end in 405 or 400
    // are included. Unknown paths are not counted here.
    if (route) {
        std::lock_guard<std::mutex> lock(countsMutex_);
        ++requestCounts_[route->script];
    }
    HttpReply reply;
    if (!route) {
        reply = EmptyReply(404);
    } else {
        bool isGet = request.method == "GET" || request.method == "HEAD";
        bool isPost = request.method == "POST";
        if (route->post ? !isPost : !isGet)
            reply = EmptyReply(405);
        else
            reply = Dispatch(*route, call);
    }
    // Clients see a body only with status 200, whatever a handler put into its reply.
    if (reply.status != 200)
        reply.body.clear();
    // 404 and 405 count as refusals too; a 500 or 503, including an injected 500, does not.
    if (reply.status >= 400 && reply.status < 500) {
        std::lock_guard<std::mutex> lock(countsMutex_);
        ++refusedCount_;
    }
    if (config_.logRequests) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        log::Info(call.script + " dev=" + (call.deviceForLog.empty() ? "-" : call.deviceForLog) +
                  " status=" + std::to_string(reply.status) + " " + std::to_string(ms.count()) + "ms");
    }
    return reply;
}

int Service::RequestCount(const std::string& script) const
{
    std::lock_guard<std::mutex> lock(countsMutex_);
    auto it = requestCounts_.find(script);
    return it == requestCounts_.end() ? 0 : it->second;
}

int Service::RefusedCount() const
{
    std::lock_guard<std::mutex> lock(countsMutex_);
    return refusedCount_;
}

HttpReply Service::Dispatch(const Route& route, Call& call)
{
    const HttpRequest& request = call.request;
    // The size limits come before the faults and the parsing, so an oversized request is refused
    // without being delayed or using up an injected failure.
    if (request.target.size() > config_.maxUrlBytes || request.bodyTooLarge || request.body.size() > config_.maxBodyBytes)
        return EmptyReply(400);
    size_t question = request.target.find('?');
    call.hasQuery = question != std::string::npos;
    if (call.hasQuery)
        call.rawQuery = request.target.substr(question + 1);

    // Admin routes are exempt so that a fault cannot block the requests that change faults. The
    // delay runs before mutex_ is taken; sleeping under it would hold up every other request that
    // needs the database.
    if (route.scope != kScopeAdmin) {
        if (int delay = faults_.DelayMs(call.script); delay > 0)
            SleepFor(delay);
        if (faults_.TakeHttp500(call.script))
            return EmptyReply(500);
        if (faults_.Garbage(call.script))
            return TextReply("<html>oops</html>");
    }

    // POST routes take their fields from the body, and a query on them stays in rawQuery. For GET,
    // the three handlers named below get no parsed fields, so a query that would fail to parse
    // does not cost them a 400 here.
    if (route.post) {
        if (!IsFormContentType(request.contentType))
            return EmptyReply(400);
        auto parsed = ParseUrlEncoded(request.body, config_.maxFields);
        if (!parsed)
            return EmptyReply(400);
        call.fields = std::move(*parsed);
    } else if (route.handler != &Service::FirstScript && route.handler != &Service::Featured &&
               route.handler != &Service::Consent) {
        auto parsed = ParseUrlEncoded(call.rawQuery, config_.maxFields);
        if (!parsed)
            return EmptyReply(400);
        call.fields = std::move(*parsed);
    }

    HttpReply reply;
    {
        // Handlers run with this non-recursive mutex held. They must not call QueueGift or Close,
        // which lock it again.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!db_.IsOpen())
            return EmptyReply(503);
        try {
            // One transaction per request; a new conquest week is settled first, inside it.
            Transaction tx(db_);
            // Settling comes before the handler so that it already sees the reset weekly medals. A
            // handler that returns an error status without throwing still reaches Commit, which
            // keeps the settlement and whatever rows it wrote; an exception skips Commit.
            RollConquestWeek();
            reply = (this->*route.handler)(call);
            tx.Commit();
        } catch (const DbError& e) {
            log::Error(call.script + ": database error: " + e.what());
            reply = EmptyReply(500);
        } catch (const std::exception& e) {
            log::Error(call.script + ": request failed: " + e.what());
            reply = EmptyReply(500);
        }
    }
    // Integer division rounds down: a 15-byte body keeps its first 7 bytes. The handler's changes
    // are already committed, so the client gets a damaged reply to a request that took effect.
    if (reply.status == 200 && route.scope != kScopeAdmin && faults_.Truncate(call.script))
        reply.body.resize(reply.body.size() / 2);
    return reply;
}

// On failure the result is empty and *fail holds a 400 for the handler to return; on success *fail
// is left alone. The device is noted only on success, so a request refused here is logged with "-"
// as its device.
std::optional<Fields> Service::Take(Call& call, std::initializer_list<std::string_view> names, HttpReply* fail)
{
    std::string why;
    auto fields = Fields::Take(call.fields, names, config_.strict, &why);
    if (!fields) {
        log::Warning(call.script + ": " + why);
        *fail = EmptyReply(400);
        return fields;
    }
    // The request log names the device of every request that carries one.
    for (std::string_view n : names)
        if (n == "DeviceID") call.deviceForLog = ShortId(fields->Get("DeviceID"));
    return fields;
}

// ---- Players --------------------------------------------------------------------------------------

std::string Service::RandomCode(const char* alphabet, int length)
{
    const size_t n = std::char_traits<char>::length(alphabet);
    // With 36 symbols 256 % 36 is 4, so bytes from 252 up are dropped and each symbol comes from
    // exactly 7 byte values; with 62 symbols the limit is 248 and each has 4. Keeping the tail
    // would favour the first letters.
    const unsigned limit = static_cast<unsigned>(256 - 256 % n);  // unbiased: drop the uneven tail
    std::string out;
    while (static_cast<int>(out.size()) < length) {
        unsigned char bytes[64];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw DbError("no random source");
        for (unsigned char b : bytes)
            if (b < limit && static_cast<int>(out.size()) < length)
                out.push_back(alphabet[b % n]);
    }
    return out;
}

// Returns the player for a device, creating it on first contact. The caller must hold mutex_ and
// have a transaction open: a later throw then leaves the new row uncommitted. An id of 0 means no
// row was found, as SQLite numbers new rows from 1.
Service::Player Service::EnsurePlayer(const std::string& deviceId)
{
    Player p;
    p.deviceId = deviceId;
    {
        Statement s = db_.Prepare("SELECT id, friend_code, secret, name_ne, weekly, career FROM players WHERE device_id=?");
        s.Bind(1, deviceId);
        if (s.Step()) {
            p.id = s.Int(0);
            p.friendCode = s.Text(1);
            p.secret = s.Text(2);
            p.nameNe = s.Text(3);
            p.weekly = s.Int(4);
            p.career = s.Int(5);
        }
    }
    int64_t now = Now();
    if (p.id != 0) {
        db_.Prepare("UPDATE players SET last_seen=? WHERE id=?").Bind(1, now).Bind(2, p.id).Run();
        return p;
    }
    // The code is looked up first because friend_code is UNIQUE and a duplicate would make the
    // INSERT fail. Attempts count from 0, so the 52nd collision in a row gives up.
    for (int attempt = 0;; ++attempt) {
        std::string code = RandomCode(kUpper36, wire::kFriendCodeLength);
        Statement s = db_.Prepare("SELECT 1 FROM players WHERE friend_code=?");
        s.Bind(1, code);
        if (!s.Step()) {
            p.friendCode = code;
            break;
        }
        if (attempt > 50)
            throw DbError("friend codes exhausted");
    }
    p.secret = RandomCode(kAlnum62, wire::kSecretLength);
    db_.Prepare("INSERT INTO players(device_id, friend_code, secret, created_at, last_seen) VALUES(?,?,?,?,?)")
        .Bind(1, deviceId)
        .Bind(2, p.friendCode)
        .Bind(3, p.secret)
        .Bind(4, now)
        .Bind(5, now)
        .Run();
    p.id = db_.LastInsertId();
    // Ids have to stay below INT32_MAX. The check follows the INSERT because SQLite assigns the id
    // there, and the throw keeps the row from being committed.
    if (p.id >= INT32_MAX)
        throw DbError("player ids exhausted");
    p.created = true;
    return p;
}

void Service::UpdateName(int64_t playerId, const std::string& nameNe)
{
    db_.Prepare("UPDATE players SET name_ne=? WHERE id=?").Bind(1, nameNe).Bind(2, playerId).Run();
}

// ---- Gifts and the conquest week ------------------------------------------------------------------

void Service::InsertGift(int64_t playerId, int64_t diamonds, int64_t gold, const std::string& reason)
{
    // One row never exceeds the ceiling, so every delivery batch holds at least one whole row.
    while (diamonds > 0 || gold > 0) {
        // Both currencies are split side by side: diamonds worth two and a half ceilings with a
        // little gold give three rows, the gold all in the first. Amounts must not be negative,
        // since min() would carry a negative one into a row; QueueGift and AdminGift refuse those
        // and RollConquestWeek clamps them.
        int64_t d = std::min<int64_t>(diamonds, wire::kGiftCeiling);
        int64_t g = std::min<int64_t>(gold, wire::kGiftCeiling);
        db_.Prepare("INSERT INTO gifts(player_id, diamonds, gold, state, reason) VALUES(?,?,?,'queued',?)")
            .Bind(1, playerId)
            .Bind(2, d)
            .Bind(3, g)
            .Bind(4, reason)
            .Run();
        diamonds -= d;
        gold -= g;
    }
}

// A device that has never connected gets its player row here, so a gift can be waiting before its
// first request. Invalid input, a closed database and a database error all return false.
bool Service::QueueGift(const std::string& deviceId, int32_t diamonds, int32_t gold, const std::string& reason)
{
    if (!IsValidDeviceId(deviceId) || diamonds < 0 || gold < 0 || (diamonds == 0 && gold == 0))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_.IsOpen())
        return false;
    try {
        Transaction tx(db_);
        Player p = EnsurePlayer(deviceId);
        InsertGift(p.id, diamonds, gold, reason);
        tx.Commit();
        return true;
    } catch (const DbError& e) {
        log::Error(std::string("queueing a gift failed: ") + e.what());
        return false;
    }
}

int64_t Service::WeekStart(int64_t now) const
{
    int64_t since = now - config_.weekAnchor;
    // Division in C++ truncates toward zero, so times before the anchor are rounded down by hand.
    // One second before it, (1 + 604800 - 1) / 604800 is 1, giving week -1; plain division would
    // give 0 and a start later than now.
    int64_t weeks = since >= 0 ? since / kWeekSeconds : -((-since + kWeekSeconds - 1) / kWeekSeconds);
    return config_.weekAnchor + weeks * kWeekSeconds;
}

// Runs at the start of each dispatched handler's transaction and returns early once the current
// week has a row. If several weeks passed without requests, they are settled as one, because the
// medals are paid out and reset a single time.
void Service::RollConquestWeek()
{
    int64_t now = Now();
    int64_t week = WeekStart(now);
    {
        Statement s = db_.Prepare("SELECT 1 FROM conquest_weeks WHERE week_start=?");
        s.Bind(1, week);
        if (s.Step())
            return;
    }
    // The week that just ended: the four best crews with any weekly medals win prizes for every member.
    std::vector<int64_t> winners;
    {
        // Ties go to the lower crew id, so the ranking does not depend on row order. Crews without
        // medals are left out below, so there may be fewer than four winners.
        Statement s = db_.Prepare(
            "SELECT c.id, (SELECT COALESCE(SUM(p.weekly),0) FROM members m JOIN players p ON p.id=m.player_id "
            "WHERE m.crew_id=c.id) AS total FROM crews c ORDER BY total DESC, c.id ASC LIMIT 4");
        while (s.Step())
            if (s.Int(1) > 0)
                winners.push_back(s.Int(0));
    }
    for (size_t rank = 0; rank < winners.size(); ++rank) {
        // Ranks 0 to 3 read tunables 1 to 4 for diamonds and 7 to 10 for gold. With the defaults
        // the best crew's members get 4000 and 200 each, the fourth crew's 500 and 25.
        int32_t diamonds = RoundTunable(config_.tunables[1 + rank]);
        int32_t gold = RoundTunable(config_.tunables[7 + rank]);
        std::vector<int64_t> members;
        {
            Statement s = db_.Prepare("SELECT player_id FROM members WHERE crew_id=? LIMIT 20");
            s.Bind(1, winners[rank]);
            while (s.Step())
                members.push_back(s.Int(0));
        }
        for (int64_t m : members)
            InsertGift(m, std::max(diamonds, 0), std::max(gold, 0), "conquest rank " + std::to_string(rank + 1));
    }
    // The reset must follow the ranking, which reads these values. Prizes, reset and the week's
    // row share one transaction, so a failure part way cannot leave prizes queued with the week
    // still open to a second payout.
    db_.Prepare("UPDATE players SET weekly=0 WHERE weekly<>0").Run();
    db_.Prepare("INSERT INTO conquest_weeks(week_start, processed_at) VALUES(?,?)").Bind(1, week).Bind(2, now).Run();
    if (!winners.empty())
        log::Info("conquest week closed: prizes queued for " + std::to_string(winners.size()) + " crews");
}

// ---- Random draws ---------------------------------------------------------------------------------

uint64_t Service::Draw(uint64_t bound)
{
    if (bound <= 1)
        return 0;
    // The limit is a multiple of bound, so redrawing values at or above it keeps the remainder
    // uniform. For bound 10, UINT64_MAX % 10 is 5 and only the top six values are redrawn. No lock
    // is taken here: rng_ is shared, so callers need mutex_.
    uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    uint64_t v;
    do {
        v = rng_();
    } while (v >= limit);
    return v % bound;
}

template <class T>
void Service::Shuffle(std::vector<T>& items)
{
    // Fisher-Yates from the end: the item for slot i - 1 is drawn from the first i, itself
    // included, which makes every order equally likely. The loop stops at one item, so empty lists
    // are left alone.
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[Draw(i)]);
}

// The template body is visible only in this source file, so this instantiation lets others link
// against the int64_t version. Another element type used elsewhere needs its own line.
template void Service::Shuffle<int64_t>(std::vector<int64_t>&);

// ---- Seed pool ------------------------------------------------------------------------------------

void Service::SeedDesignsIfEmpty()
{
    {
        // Only seed rows are counted, so designs uploaded by players do not stop the pool from
        // being filled.
        Statement s = db_.Prepare("SELECT COUNT(*) FROM designs WHERE player_id IS NULL");
        if (s.Step() && s.Int(0) > 0)
            return;
    }
    std::vector<designgen::SeedDesign> pool;
    if (!config_.seedDesignsPath.empty()) {
        std::ifstream in(config_.seedDesignsPath);
        if (!in)
            log::Warning("seed designs file " + config_.seedDesignsPath + " not readable; using the built-in pool");
        std::string line;
        int lineNo = 0;
        // Blank lines and comments count toward the line limit, which keeps the numbers in the
        // warnings in step with the file.
        while (in && std::getline(in, line) && lineNo < 100000) {
            ++lineNo;
            if (line.empty() || line[0] == '#')
                continue;
            std::vector<std::string> parts = wire::Split(line, '\t');
            std::optional<int32_t> tier;
            if (parts.size() == 3)
                tier = ParseInt32(parts[0]);
            std::string why = "expected TIER<tab>NAME<tab>DESIGN";
            // A tier is set only when the line split into three parts, so testing it first also
            // makes parts[1] and parts[2] valid to read.
            if (tier && *tier >= 0 && *tier < wire::kTierCount && IsValidPlayerName(parts[1]) &&
                AcceptPoolDesign(parts[2], *tier, &why)) {
                pool.push_back({*tier, parts[1], parts[2]});
            } else {
                log::Warning("seed designs line " + std::to_string(lineNo) + " skipped: " + why);
            }
        }
    }
    // The built-in pool fills only tiers for which the file gave no design. A file with designs
    // for tier 0 alone keeps exactly those there and gets generated ones for the rest.
    bool tierHas[wire::kTierCount] = {};
    for (const auto& d : pool)
        tierHas[d.tier] = true;
    for (const auto& d : designgen::GenerateSeedPool())
        if (!tierHas[d.tier])
            pool.push_back(d);

    // One transaction for the whole pool: if an insert fails nothing is kept, and the next start
    // finds no seeds and tries again instead of taking a partial pool as complete.
    Transaction tx(db_);
    int64_t now = Now();
    for (const auto& d : pool)
        db_.Prepare("INSERT INTO designs(player_id, tier, creation, seed_name_ne, at) VALUES(NULL,?,?,?,?)")
            .Bind(1, d.tier)
            .Bind(2, d.creation)
            .Bind(3, wire::NEscapeURL(d.name))
            .Bind(4, now)
            .Run();
    tx.Commit();
    log::Info("seed pool loaded: " + std::to_string(pool.size()) + " designs");
}

// ---- Admin routes (loopback, --admin only) --------------------------------------------------------

HttpReply Service::AdminGift(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "Diamonds", "Gold"}, &fail);
    if (!f)
        return fail;
    auto d = ParseInt32(f->Get("Diamonds"));
    auto g = ParseInt32(f->Get("Gold"));
    if (!d || !g || !IsValidDeviceId(f->Get("DeviceID")) || *d < 0 || *g < 0 || (*d == 0 && *g == 0))
        return EmptyReply(400);
    // Uses the helpers directly because Dispatch already holds mutex_ and has a transaction open;
    // QueueGift would lock the mutex a second time.
    Player p = EnsurePlayer(f->Get("DeviceID"));
    InsertGift(p.id, *d, *g, "admin");
    return TextReply("1");
}

HttpReply Service::AdminFault(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"Fault"}, &fail);
    if (!f)
        return fail;
    std::string why;
    // A fault text that is not understood answers 200 with "0", while a request with the wrong
    // fields gets a 400 from Take.
    if (!faults_.Apply(f->Get("Fault"), &why)) {
        log::Warning("admin fault refused: " + why);
        return TextReply("0");
    }
    return TextReply("1");
}

}  // namespace bbserver
