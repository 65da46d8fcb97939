/*
 * Keeps the fault switches behind one mutex, so they can be changed while other threads query
 * them. Apply turns a text command into a call of a setter or Clear, and the query methods return
 * the current state for the caller to act on. Per-script switches sit in maps where the "*" entry
 * serves as fallback; the rest are single values. TakeHttp500 is the one query that alters state,
 * because it uses up a limited count.
 */
#include "server/Faults.h"

#include "server/Fields.h"

namespace bbserver {

namespace {
constexpr const char* kAll = "*";

// The script's own entry wins if it is non-zero, then the "*" entry, then zero or false. An entry
// of 0 doesn't exempt a script: with Boards.php at 0 and "*" at 200, Boards.php gets 200. The
// caller must already hold the mutex.
template <class Map>
auto Lookup(const Map& map, const std::string& script) -> typename Map::mapped_type
{
    auto it = map.find(script);
    if (it != map.end() && it->second)
        return it->second;
    it = map.find(kAll);
    return it != map.end() ? it->second : typename Map::mapped_type{};
}

std::optional<int64_t> ParseInt64(std::string_view text)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    // Digits start after an optional minus; a lone "-" leaves none and is refused.
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -v : v;
}
}  // namespace

// Maps the ways of saying "every script" to the one key the lookups fall back to. Setters go
// through here, while the queries search for the script name as given.
std::string Faults::Key(const std::string& script)
{
    return script.empty() || script == "all" ? std::string(kAll) : script;
}

// Replaces any count still pending for that key instead of adding to it.
void Faults::SetHttp500(const std::string& script, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    http500_[Key(script)] = count;
}

void Faults::SetGarbage(const std::string& script, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    garbage_[Key(script)] = on;
}

void Faults::SetTruncate(const std::string& script, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    truncate_[Key(script)] = on;
}

void Faults::SetDelay(const std::string& script, int milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    delay_[Key(script)] = milliseconds < 0 ? 0 : milliseconds;
}

void Faults::SetChatOverload(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    chatOverload_ = on;
}

// An unknown code switches the fault off; it doesn't leave the previous code in place.
void Faults::SetUnlockCode(int code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool known = code == 1 || code == 2 || code == 10 || code == 69 || code == 70;
    unlockCode_ = known ? code : 0;
}

void Faults::SetConsent(ConsentMode mode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    consent_ = mode;
}

// An empty optional lets the clock run again from the caller's time.
void Faults::SetClockFixed(std::optional<int64_t> seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clockFixed_ = seconds;
}

void Faults::SetClockOffset(int64_t seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clockOffset_ = seconds;
}

// Resets everything under a single lock, so no query sees a half-cleared state. A new switch has
// to be reset here too, to the same default as in the class.
void Faults::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    http500_.clear();
    garbage_.clear();
    truncate_.clear();
    delay_.clear();
    chatOverload_ = false;
    unlockCode_ = 0;
    consent_ = ConsentMode::False;
    clockFixed_.reset();
    clockOffset_ = 0;
}

// Takes no lock itself: the setters lock a non-recursive mutex, and holding it here would
// deadlock. Each refusal happens before a setter is called, so a bad command changes nothing.
bool Faults::Apply(std::string_view text, std::string* why)
{
    auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    size_t eq = text.find('=');
    std::string name(text.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : std::string(text.substr(eq + 1));
    // "http500=Boards.php:3" gives name "http500", scope "Boards.php" and arg "3". Without "=" the
    // value is empty, so a bare "garbage" applies to every script and a bare "chat_overload"
    // switches it on.
    size_t colon = value.find(':');
    std::string scope = value.substr(0, colon);
    std::string arg = colon == std::string::npos ? std::string() : value.substr(colon + 1);

    if (name == "clear") {
        Clear();
    } else if (name == "http500") {
        // Without a count the fault stays on for every request, which is what a negative number
        // means to TakeHttp500.
        int count = -1;
        if (!arg.empty()) {
            auto n = ParseInt32(arg);
            if (!n)
                return fail("http500 count must be an integer");
            count = *n;
        }
        SetHttp500(scope, count);
    } else if (name == "garbage") {
        SetGarbage(scope, true);
    } else if (name == "truncate") {
        SetTruncate(scope, true);
    } else if (name == "delay") {
        // "delay=200" is refused, since 200 is then read as the scope and the milliseconds are
        // empty.
        auto ms = ParseInt32(arg);
        if (!ms || *ms < 0)
            return fail("delay needs SCRIPT:MILLISECONDS");
        SetDelay(scope, *ms);
    } else if (name == "chat_overload") {
        SetChatOverload(value != "0" && value != "off");
    } else if (name == "unlock_code") {
        auto code = ParseInt32(value);
        // Checked here as well because SetUnlockCode would silently turn a mistyped code into 0.
        if (!code || !(*code == 0 || *code == 1 || *code == 2 || *code == 10 || *code == 69 || *code == 70))
            return fail("unlock_code must be 1, 2, 10, 69 or 70 (0 turns it off)");
        SetUnlockCode(*code);
    } else if (name == "consent") {
        if (value == "false")
            SetConsent(ConsentMode::False);
        else if (value == "true")
            SetConsent(ConsentMode::True);
        else if (value == "nokey")
            SetConsent(ConsentMode::NoKey);
        else if (value == "garbage")
            SetConsent(ConsentMode::Garbage);
        else
            return fail("consent must be true, false, nokey or garbage");
    } else if (name == "clock") {
        auto seconds = ParseInt64(arg);
        if (scope == "fixed" && seconds)
            SetClockFixed(*seconds);
        else if (scope == "offset" && seconds)
            SetClockOffset(*seconds);
        else
            return fail("clock needs fixed:SECONDS or offset:SECONDS");
    } else {
        return fail("unknown fault '" + name + "'");
    }
    return true;
}

bool Faults::TakeHttp500(const std::string& script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // At most one counter is spent per call. With Boards.php at 1 and "*" at 2, the first request
    // for Boards.php uses its own count, the next two use the shared one, and the fourth goes
    // through normally.
    for (const std::string& key : {script, std::string(kAll)}) {
        auto it = http500_.find(key);
        if (it == http500_.end() || it->second == 0)
            continue;
        // Negative counts are left alone and so never run out; a positive one stops at 0 and is
        // skipped from then on.
        if (it->second > 0)
            --it->second;
        return true;
    }
    return false;
}

bool Faults::Garbage(const std::string& script) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Lookup(garbage_, script);
}

bool Faults::Truncate(const std::string& script) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Lookup(truncate_, script);
}

int Faults::DelayMs(const std::string& script) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Lookup(delay_, script);
}

bool Faults::ChatOverload() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return chatOverload_;
}

int Faults::UnlockCode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unlockCode_;
}

ConsentMode Faults::Consent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return consent_;
}

int64_t Faults::AdjustClock(int64_t now) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The offset also applies to a fixed clock: fixed at 1000 with an offset of 60 gives 1060.
    return (clockFixed_ ? *clockFixed_ : now) + clockOffset_;
}

}  // namespace bbserver
