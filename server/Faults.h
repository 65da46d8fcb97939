#pragma once
// Switches that make the server misbehave on purpose, so the client's failure paths can be tested.
// All are off by default. Scripts are named by file ("checkUnlocks.php", "Boards.php"), the consent
// query by "pubvendors"; "*" or an empty name means every script.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace bbserver {

enum class ConsentMode { False, True, NoKey, Garbage };

class Faults {
public:
    void SetHttp500(const std::string& script, int count);  // count < 0: every request; 0: off
    void SetGarbage(const std::string& script, bool on);
    void SetTruncate(const std::string& script, bool on);
    void SetDelay(const std::string& script, int milliseconds);  // 0: off
    void SetChatOverload(bool on);
    void SetUnlockCode(int code);  // 1, 2, 10, 69 or 70; 0: off
    void SetConsent(ConsentMode mode);
    void SetClockFixed(std::optional<int64_t> seconds);
    void SetClockOffset(int64_t seconds);
    void Clear();

    // "name[=value]" as --fault and the admin route take it:
    // http500=SCRIPT[:N]  garbage=SCRIPT  truncate=SCRIPT  delay=SCRIPT:MS  chat_overload
    // unlock_code=N  consent=true|false|nokey|garbage  clock=fixed:T|offset:S  clear
    bool Apply(std::string_view text, std::string* why);

    bool TakeHttp500(const std::string& script);  // counts one use of a limited switch
    bool Garbage(const std::string& script) const;
    bool Truncate(const std::string& script) const;
    int DelayMs(const std::string& script) const;
    bool ChatOverload() const;
    int UnlockCode() const;
    ConsentMode Consent() const;
    int64_t AdjustClock(int64_t now) const;

private:
    static std::string Key(const std::string& script);

    mutable std::mutex mutex_;
    std::map<std::string, int> http500_;
    std::map<std::string, bool> garbage_;
    std::map<std::string, bool> truncate_;
    std::map<std::string, int> delay_;
    bool chatOverload_ = false;
    int unlockCode_ = 0;
    ConsentMode consent_ = ConsentMode::False;
    std::optional<int64_t> clockFixed_;
    int64_t clockOffset_ = 0;
};

}  // namespace bbserver
