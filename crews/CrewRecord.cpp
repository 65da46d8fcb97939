// The player's crew record as the check, join and create replies carry it, and the crew check
// that decides between the join list and the player's own crew.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {

// Turns the text of a crew record into the player's crew state. ParseYourCrew lets ReadCrewRecord
// check and build the whole record in a local, and only an accepted one replaces YourCrew and goes
// on to the saved values and the ticker. CheckCrew posts the crew check and follows the reply's
// status: to ParseYourCrew and InCrew for a member, to CrewUnfilled for a player without a crew,
// or to an error popup. TimeSinceLastCrewButton, which the error popups also set, spaces these
// checks.
constexpr size_t kRecordFields = 14;

// Crew totals are summed in 64 bits and cut to the int range here: two members with 2,000,000,000
// each give 4,000,000,000, stored as 2,147,483,647 instead of wrapping negative.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Member fields past the sent ones keep their defaults; a sent field must be a whole number.
bool ReadMember(const std::string& entry, Game::CrewMember& m) {
    // On a false return m may be half filled; ReadCrewRecord then refuses the whole record, so no
    // partial member is kept.
    const std::vector<std::string> f = wire::Split(entry, wire::kItemSep);
    int32_t v = 0;
    if (f.size() > 0) {
        if (!wire::ParseInt32(f[0], v)) return false;
        m.ID = v;
    }
    if (f.size() > 1) m.Name = Menus::NUnEscapeURL(f[1]);
    if (f.size() > 2) {
        if (!wire::ParseInt32(f[2], v)) return false;
        m.Weekly = std::max(0, v);
    }
    if (f.size() > 3) {
        if (!wire::ParseInt32(f[3], v)) return false;
        m.Career = std::max(0, v);
    }
    if (f.size() > 4) {
        if (!wire::ParseInt32(f[4], v)) return false;
        // A sent 0 becomes 1; other values, negative ones too, stay as sent.
        m.Level = v == 0 ? 1 : v;
    }
    return true;
}

}  // namespace

// Highest career first, then highest weekly. Equal members must compare false both ways, as
// std::sort needs a strict order; their order among themselves is not fixed.
bool Game::CrewSortMembers(const CrewMember& a, const CrewMember& b) {
    if (a.Career != b.Career) return a.Career > b.Career;
    return a.Weekly > b.Weekly;
}

int Game::ClampCrewIcon(int icon, int iconCount) {
    // Without icons the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With 5 icons, 7 becomes 4 and -2 becomes 0.
    if (iconCount <= 0) return 0;
    return std::clamp(icon, 0, iconCount - 1);
}

bool Game::ReadCrewRecord(const std::string& Data, int iconCount, int membersLimit, const std::string& earlierAdmin,
                          CrewRecordRead& out) {
    const std::vector<std::string> f = wire::Split(Data, wire::kFieldSep);
    // Must come before the reads below, which index up to f[13]. Extra fields at the end are
    // accepted.
    if (f.size() < kRecordFields) return false;
    CrewRecordRead r;
    Crew& c = r.crew;
    int32_t icon = 0, seconds = 0;
    if (!wire::ParseInt32(f[0], c.ID) || !wire::ParseInt32(f[2], c.IndexYou) ||
        !wire::ParseInt32(f[3], c.IndexAdmin) || !wire::ParseInt32(f[7], icon) ||
        !wire::ParseInt32(f[12], seconds) || !wire::ParseInt32(f[13], r.league))
        return false;
    c.Name = Menus::NUnEscapeURL(f[1]);

    // With a limit of 20, 100 entries pass and 101 are refused; a limit of 0 counts as 1 and
    // allows 5.
    const std::vector<std::string> entries = wire::Split(f[4], wire::kMemberSep);
    // A crew holds at most the member limit; far more is not a record of this game.
    if (entries.size() > static_cast<size_t>(5 * std::max(1, membersLimit))) return false;
    std::vector<CrewMember> list;
    list.reserve(entries.size());
    int64_t weekly = 0, career = 0;
    int youID = 0, adminID = 0;
    bool youFound = false, adminFound = false;
    // The earlier leader name stays if the sent leader index matches no entry.
    c.AdminName = earlierAdmin;
    for (size_t i = 0; i < entries.size(); ++i) {
        CrewMember m;
        if (!ReadMember(entries[i], m)) return false;
        // Both sent indexes count in the order of the reply, so they are matched here, before the
        // sort, and the IDs are remembered to find the same members again afterwards.
        if (static_cast<int64_t>(i) == c.IndexYou) {
            r.you = static_cast<int>(i);
            r.weekly = m.Weekly;
            r.career = m.Career;
            youID = m.ID;
            // IsAdmin needs this flag: two equal indexes outside the list, such as -1 and -1,
            // would otherwise make the player the leader.
            youFound = true;
        }
        if (static_cast<int64_t>(i) == c.IndexAdmin) {
            c.AdminName = m.Name;
            adminID = m.ID;
            adminFound = true;
        }
        weekly += m.Weekly;
        career += m.Career;
        list.push_back(std::move(m));
    }
    c.Weekly = Saturate(weekly);
    c.Career = Saturate(career);
    // Leader rights stay the server's; this only decides which controls show.
    c.IsAdmin = c.IndexYou == c.IndexAdmin && youFound;

    std::sort(list.begin(), list.end(), CrewSortMembers);
    c.Members.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        CrewMember m;
        m.ID = list[i].ID;
        m.Name = list[i].Name;
        m.Career = list[i].Career;
        m.Weekly = list[i].Weekly;
        // Moves the index to the sorted place. With careers 100, 500, 300 and the player sent at
        // 0, the order becomes 500, 300, 100 and IndexYou becomes 2.
        if (youFound && m.ID == youID) c.IndexYou = static_cast<int>(i);
        if (adminFound && m.ID == adminID) c.IndexAdmin = static_cast<int>(i);
        c.Members.push_back(std::move(m));
    }
    c.MemberCount = static_cast<int>(c.Members.size());
    c.InviteCode = f[5];
    c.Icon = ClampCrewIcon(icon, iconCount);
    c.Tag = Menus::NUnEscapeURL(f[8]);
    c.Motto = Menus::NUnEscapeURL(f[9]);
    c.IsPrivate = f[10] == "1";
    c.FoundingDate = f[11];
    r.seconds = std::max(0, seconds);
    // The caller's record is written only here, so a refused reply leaves it untouched.
    out = std::move(r);
    return true;
}

bool Game::ParseYourCrew(const std::string& Data) {
    if (CrewDebug) Log::Info("ParseYourCrew(): " + Data);
    CrewRecordRead r;
    if (!ReadCrewRecord(Data, static_cast<int>(CrewIcons.size()), CrewMembersLimit, YourCrew.AdminName, r)) {
        Log::Warning("Crew record refused: " + Data.substr(0, 200));
        return false;
    }
    YourCrew = std::move(r.crew);
    Saver::Set("CrewID", YourCrew.ID);
    // The player's own amounts are stored only if the player was found in the list; otherwise the
    // saved rewards and the ticker keep their values.
    if (r.you >= 0) {
        Saver::Set("CareerRewards", r.career);
        Saver::Set("WeeklyRewards", r.weekly);
        ui::SetText("TickerWeekly", text::FormatInt(r.weekly));
        ui::SetText("TickerCareer", text::FormatInt(r.career));
    }
    CrewMembers = YourCrew.MemberCount;
    if (CrewMembers == CrewMembersLimit) Achievement("fullClan", 100);
    Saver::Set("CrewMembers", CrewMembers);
    Saver::Set("CrewInviteCode", YourCrew.InviteCode);
    Saver::Set("CrewTag", YourCrew.Tag);
    Saver::Set("CrewIcon", YourCrew.Icon);
    Saver::Set("CrewName", YourCrew.Name);
    ConquestSecondsRemaining = r.seconds;
    Saver::Set("CrewLeague", r.league);
    Saver::Save();
    return true;
}

Routine Game::CheckCrew() {
    // Stands before the time test so that the object is hidden even when the check is skipped.
    if (CrewLocked) CrewLocked->SetActive(false);
    if (TimeSinceLastCrewButton < 60) co_return;
    // Reset before the request, not after it: a second press while the reply is pending finds a
    // value under 60 and returns. The error popups raise it to 55.
    TimeSinceLastCrewButton = 0;
    if (CrewLoadingWheel) CrewLoadingWheel->SetActive(true);
    if (CrewOutMenu) CrewOutMenu->SetActive(false);
    if (CrewInMenu) CrewInMenu->SetActive(false);

    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewCheck", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        CrewConnectionError();
        co_return;
    }
    const Menus::ReplyParts parts = Menus::ColonReply(reply->text);
    if (parts.size() < 2) {
        CrewFormatError("01");
        co_return;
    }
    const std::string& status = parts[0];
    // Only these replies carry the token in part 1; a member's reply carries it last.
    if (status == "-1" || status == "0" || status == "00") Saver::Set("Secret", parts[1]);
    if (status == "0") {
        CrewFormatError("A1");
    } else if (status == "00") {
        CrewFormatError("A2");
    } else if (status == "-1") {
        CrewChatLastMessageID = 0;
        Saver::Set("CrewID", 0);
        Saver::Set("CrewMembers", 0);
        // A player removed from a crew elsewhere must not keep its tag on the car.
        Saver::Set("CrewTag", std::string());
        Saver::Save();
        StartCoroutine(CrewUnfilled());
    } else if (status == "1" && parts.size() >= 3 && ParseYourCrew(parts[1])) {
        // The part count is tested before ParseYourCrew because that call already changes YourCrew
        // and the saved values. A "1" reply with two parts therefore changes nothing and ends in
        // the error below.
        Saver::Set("Secret", parts[2]);
        InCrew();
    } else {
        CrewFormatError("1");
    }
}
