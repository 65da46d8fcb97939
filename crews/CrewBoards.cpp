// The conquest and career boards of the in-crew panel, the conquest countdown, and the crew
// tick that advances the crew counters once a second.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Text.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {

// ShowBoards fills at most this many rows, and CrewBoardsEntryForRow gives no entry beyond them.
// It has to stay kTopRows plus the three neighbourhood rows.
constexpr int kBoardRows = 18;
constexpr int kTopRows = 15;  // rows 0-14; rows 15-17 hold the player's neighbourhood
// Compared with LastConquestBoardUpdate and LastCareerBoardUpdate, which CrewTick raises: at 59
// the held list is still shown, at 60 a new one is requested.
constexpr int kFresh = 60;    // ticks a board is shown again without a request

// ShowBoards reads indexes 0 to 3 of this table and of the gold one, so both need four names.
const char* const kDiamondTunes[] = {"TuneConquestDiamonds1", "TuneConquestDiamonds2", "TuneConquestDiamonds3",
                                     "TuneConquestDiamonds4"};
const char* const kGoldTunes[] = {"TuneConquestGold1", "TuneConquestGold2", "TuneConquestGold3", "TuneConquestGold4"};

void SetShown(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

// Gives null for an index outside the list as well as for an empty reference, so ShowBoards can
// fill rows whose lists of labels or images are shorter than the list of rows.
template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

}  // namespace

// `near` arrives with the player's crew first and the crew above it second, while the rows want
// them in rank order. So {mine, above, below} is appended to the top list as above, mine, below.
Game::CrewList Game::CrewBoardsCombined(const std::vector<Crew>& top, const std::vector<Crew>& near) {
    auto list = std::make_shared<std::vector<Crew>>(top);
    if (near.size() > 1) list->push_back(near[1]);
    if (!near.empty()) list->push_back(near[0]);
    for (size_t i = 2; i < near.size(); ++i) list->push_back(near[i]);
    return list;
}

// Takes a reply of exactly five parts and uses the first three: top list, neighbourhood, the
// player's rank. The outputs are written only after every check has passed, so on false the
// caller's values are unchanged.
bool Game::ReadCrewBoards(const std::string& Data, int iconCount, CrewList& combined, int& topCount, int& rank) {
    const std::vector<std::string> parts = wire::Split(Data, '`');
    std::shared_ptr<std::vector<Crew>> top, near;
    int32_t yourRank = 0;
    if (parts.size() == 5) {
        top = ReadCrewListing(parts[0], iconCount);
        near = ReadCrewListing(parts[1], iconCount);
    }
    // With a single neighbour, CrewBoardsCombined would put the player's crew in the slot of the
    // crew above and its rank number would be one too low, so fewer than two are refused.
    if (!top || !near || near->size() < 2 || !wire::ParseInt32(parts[2], yourRank)) return false;
    // More top entries than the top rows would push the neighbourhood out of its rows.
    if (top->size() > static_cast<size_t>(kTopRows)) top->resize(kTopRows);
    combined = CrewBoardsCombined(*top, *near);
    // Counted after the cut, because the neighbourhood starts at this index in `combined`: of 20
    // top entries 15 stay, and the crew above is entry 15.
    topCount = static_cast<int>(top->size());
    rank = yourRank;
    return true;
}

// Maps a row to an index in the combined list, or -1 for a row to hide. With topCount 10, n 13 and
// rank 42, rows 0-9 give entries 0-9 numbered 1-10, rows 10-14 give -1, and rows 15-17 give
// entries 10-12 numbered 41-43. `number` may be set even when -1 is returned, so look at the
// result first.
int Game::CrewBoardsEntryForRow(int row, int topCount, int n, int rank, int& number) {
    number = 0;
    int entry = -1;
    if (row < kTopRows) {
        if (row < topCount) {
            entry = row;
            number = row + 1;
        }
    } else if (row < kBoardRows) {
        const int k = row - kTopRows;  // 0 the crew above, 1 the player's, 2 the crew below
        entry = topCount + k;
        number = rank - 1 + k;
    }
    return entry >= 0 && entry < n ? entry : -1;
}

// 93784 seconds become 1d 2h 3m 4s, each letter in a smaller size and each unit followed by a
// space, the last one too. For font size 24 the letters get (168 + 9) / 10 = 17.
std::string Game::ConquestCountdownText(int t, int fontSize) {
    t = std::max(0, t);
    // 0.7 of the font size, rounded up, in whole numbers.
    const std::string s = text::FormatInt((7 * fontSize + 9) / 10);
    auto unit = [&s](int value, const char* letter) {
        return text::FormatInt(value) + "<size=" + s + ">" + letter + "</size> ";
    };
    return unit(t / 86400, "d") + unit((t % 86400) / 3600, "h") + unit((t % 3600) / 60, "m") + unit(t % 60, "s");
}

// List 1 is the career board, any other value the conquest board. A fresh held list is shown at
// once; otherwise the routine waits for the server, and the player may change tabs meanwhile.
Routine Game::CrewBoards(int List) {
    SetShown(CrewLoadingWheel, true);
    SetShown(CrewInMenu, false);
    SetShown(CrewBoardsMenu, false);
    SetShown(CrewChatMenu, false);
    if (CrewBoardsScroll)
        if (auto* scroll = CrewBoardsScroll->GetComponent<ScrollRect>())
            scroll->SetNormalizedPosition({scroll->normalizedPosition().x, 1.0f});
    // Set before anything is shown or awaited: ShowBoards picks its board by this field, and a
    // late reply is compared with it.
    BoardToShow = List;
    const bool career = List == 1;
    CrewBoardsRowsRequested = career ? 15 : 10;
    for (auto& header : CrewBoardsRewardHeaders) SetShown(header, !career);
    int& counter = career ? LastCareerBoardUpdate : LastConquestBoardUpdate;
    const CrewList& held = career ? LastCareerMessage : LastConquestMessage;
    // Both conditions matter: without a held list a request goes out however low the counter is.
    if (counter < kFresh && held) {
        ShowBoards(held, career ? LastCareerRank : LastConquestRank);
        co_return;
    }
    // The held list counts from the request, not from the reply.
    counter = 0;

    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("IsCareer", career ? "1" : "0");
    form.AddField("Num", CrewBoardsRowsRequested);
    // Shared with the posting routine; its fields are read only after the await below.
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewBoards", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        CrewConnectionError();
        co_return;
    }
    CrewList combined;
    int topCount = 0, rank = 0;
    // Read into locals first, so a malformed reply leaves the held board, its rank and its top
    // count as they were.
    if (!ReadCrewBoards(reply->text, static_cast<int>(CrewIcons.size()), combined, topCount, rank)) {
        CrewFormatError("7");
        co_return;
    }
    (career ? LastCareerTopCount : LastConquestTopCount) = topCount;
    // A reply that comes after another tab was chosen is kept for its own board only.
    if (CrewInCategory != List + 2 || BoardToShow != List) {
        (career ? LastCareerMessage : LastConquestMessage) = combined;
        (career ? LastCareerRank : LastConquestRank) = rank;
        // List, rank and top count now belong together for this board, ready for the next visit,
        // and the screen stays with the tab chosen since.
        co_return;
    }
    // ShowBoards stores list and rank itself but reads the top count from its field, which
    // therefore had to be set before this call.
    ShowBoards(combined, rank);
}

// Shows the board named by BoardToShow. The list is taken by value because callers pass the very
// field that is assigned below. A null list counts as zero entries and hides every row.
void Game::ShowBoards(CrewList Crews, int YourCrewRank) {
    SetShown(CrewLoadingWheel, false);
    SetShown(CrewInMenu, true);
    SetShown(CrewBoardsMenu, true);
    SetShown(CrewBoardsWeeklyBanner, false);
    SetShown(CrewBoardsCareerBanner, false);
    SetShown(CrewChatMenu, false);
    const bool career = BoardToShow == 1;
    if (career) {
        LastCareerMessage = Crews;
        LastCareerRank = YourCrewRank;
        SetShown(CrewBoardsCareerBanner, true);
        if (CrewBoardsConquestEnds) CrewBoardsConquestEnds->gameObject()->SetActive(false);
    } else {
        LastConquestMessage = Crews;
        LastConquestRank = YourCrewRank;
        SetShown(CrewBoardsWeeklyBanner, true);
        // Writes the time now, so the label doesn't show an old value until the next CrewTick.
        CrewUpdateConquestSecondsRemaining();
        if (CrewBoardsConquestEnds) CrewBoardsConquestEnds->gameObject()->SetActive(true);
        for (int i = 0; i < 4; ++i) {
            if (Text* t = At(CrewBoardsWeeklyPrizeAmounts, i))
                t->text = text::FormatInt(Mathf::RoundToInt(Menus::Tune(kDiamondTunes[i])));
            if (Text* t = At(CrewBoardsWeeklyPrizeAmounts2, i))
                t->text = text::FormatInt(Mathf::RoundToInt(Menus::Tune(kGoldTunes[i])));
        }
    }
    for (auto& icon : CrewBoardsValueIcons)
        if (icon) icon->sprite = career ? CrewIconCareer : CrewIconWeekly;

    const int n = Crews ? static_cast<int>(Crews->size()) : 0;
    const int topCount = career ? LastCareerTopCount : LastConquestTopCount;
    for (int i = 0; i < static_cast<int>(CrewBoardsRows.size()) && i < kBoardRows; ++i) {
        GameObject* row = CrewBoardsRows[static_cast<size_t>(i)].get();
        if (!row) continue;
        int number = 0;
        const int entry = CrewBoardsEntryForRow(i, topCount, n, YourCrewRank, number);
        const Crew* c = entry >= 0 ? &(*Crews)[static_cast<size_t>(entry)] : nullptr;
        // An empty slot ("0") has no name.
        if (!c || c->EmptySlot || c->Name.empty()) {
            row->SetActive(false);
            continue;
        }
        row->SetActive(true);
        if (Text* t = At(CrewBoardsNumbers, i)) t->text = text::FormatInt(number);
        if (Text* t = At(CrewBoardsNames, i)) t->text = CrewDisplayText(c->Name);
        if (Image* box = At(CrewBoardsValueBoxes, i)) box->sprite = career ? CrewBoardsCareerBox : CrewBoardsWeeklyBox;
        if (Text* t = At(CrewBoardsValues, i)) t->text = text::FormatInt(career ? c->Career : c->Weekly);
        if (Text* t = At(CrewBoardsTags, i)) t->text = CrewDisplayText(c->Tag);
        if (Image* icon = At(CrewBoardsIcons, i)) {
            // An index outside CrewIcons switches the image off, since a reused row would
            // otherwise keep the icon of its previous crew.
            const bool known = c->Icon >= 0 && c->Icon < static_cast<int>(CrewIcons.size());
            icon->SetEnabled(known);
            if (known) icon->sprite = CrewIcons[static_cast<size_t>(c->Icon)];
        }
    }
}

void Game::CrewUpdateConquestSecondsRemaining() {
    if (CrewBoardsConquestEnds)
        CrewBoardsConquestEnds->text = ConquestCountdownText(ConquestSecondsRemaining, CrewBoardsConquestEnds->fontSize);
}

// The two board counters are ages in ticks that CrewBoards sets back to 0 with a request. The
// countdown stops at 0, and its label is rewritten whichever board is open.
void Game::CrewTick() {
    CrewCheckCreate();
    ++TimeSinceLastCrewButton;
    ++LastConquestBoardUpdate;
    ++LastCareerBoardUpdate;
    ConquestSecondsRemaining = std::max(0, ConquestSecondsRemaining - 1);
    CrewUpdateConquestSecondsRemaining();
}
