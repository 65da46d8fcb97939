// The join tab: the crews the service proposes, the invite-code search, the listing format they
// share with the boards, and the marquee of the rows' header lines.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "crews/Marquee.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/CustomExtensions.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "protocol/Wire.h"

using namespace engine;

namespace {

// Turns a listing reply into rows of joinable crews and keeps the search box and the header
// marquee in step with them. The proposal request and the invite-code search both pass their reply
// through ParseUnfilled, which fills ParsedUnfilledCrew, and then hand that list to
// ListJoinableCrews. There it becomes ListedCrews, whose index is the row index, and for proposals
// also UnfilledCrews, the list shown again after a search finds nothing or is cancelled. Filling
// the rows restarts the marquee, which reads ListedCrews one frame later.
constexpr size_t kListingFields = 9;
// Gap between the two copies of a header line.
constexpr float kGap = 60;

// Numbers are checked before the texts are copied, so a refused entry has at most its ID written.
// The caller must drop the crew when this returns false.
bool ReadListEntry(const std::string& entry, int iconCount, Game::Crew& c) {
    const std::vector<std::string> f = wire::Split(entry, wire::kFieldSep);
    // Index 8 is the last one read, so nine fields are enough and further ones are ignored.
    if (f.size() < kListingFields) return false;
    int32_t count = 0, icon = 0;
    // A negative member count refuses the entry, while an odd icon number only goes through
    // ClampCrewIcon below.
    if (!wire::ParseInt32(f[2], count) || count < 0 || !wire::ParseInt32(f[3], icon) ||
        !wire::ParseInt32(f[6], c.ID))
        return false;
    const std::vector<std::string> totals = wire::Split(f[8], wire::kItemSep);
    int32_t weekly = 0, career = 0;
    if (totals.size() < 2 || !wire::ParseInt32(totals[0], weekly) || !wire::ParseInt32(totals[1], career))
        return false;
    c.AdminName = Menus::NUnEscapeURL(f[0]);
    c.Name = Menus::NUnEscapeURL(f[1]);
    c.MemberCount = count;
    c.Icon = Game::ClampCrewIcon(icon, iconCount);
    c.Tag = Menus::NUnEscapeURL(f[4]);
    c.Motto = Menus::NUnEscapeURL(f[5]);
    c.IsPrivate = f[7] == "1";
    // Negative totals are shown as 0 instead of refusing the entry: a weekly value of -5 becomes
    // 0.
    c.Weekly = std::max(0, weekly);
    c.Career = std::max(0, career);
    return true;
}

void SetInteractable(const Ref<Button>& b, bool on) {
    if (b) b->SetInteractable(on);
}

void SetText(const Ref<Text>& t, const std::string& value) {
    if (t) t->text = value;
}

RectTransform* RectOf(const Ref<Text>& t) { return t ? dynamic_cast<RectTransform*>(t->transform()) : nullptr; }

}  // namespace

// One unreadable entry refuses the whole listing with null. Empty slots stay in the list to hold
// their place: a crew, an empty slot and a crew give three elements, so row 2 still means index 2.
std::shared_ptr<std::vector<Game::Crew>> Game::ReadCrewListing(const std::string& Data, int iconCount) {
    auto list = std::make_shared<std::vector<Crew>>();
    for (const std::string& entry : wire::Split(Data, wire::kRecordSep)) {
        Crew c;
        if (entry == wire::kEmptySlot) {
            c.EmptySlot = true;
        } else if (!ReadListEntry(entry, iconCount, c)) {
            return nullptr;
        }
        list->push_back(std::move(c));
    }
    return list;
}

// A refused listing leaves ParsedUnfilledCrew as it was. A good one replaces the pointer, not the
// contents, so UnfilledCrews and ListedCrews keep the lists they already hold.
bool Game::ParseUnfilled(const std::string& Data) {
    auto list = ReadCrewListing(Data, static_cast<int>(CrewIcons.size()));
    if (!list) {
        Log::Warning("Crew listing refused: " + Data.substr(0, 200));
        return false;
    }
    ParsedUnfilledCrew = std::move(list);
    return true;
}

// Tag ABC, lord word Lord, leader Max and motto Go give (ABC) Lord Max - "Go"; without a motto the
// line ends after the leader's name.
std::string Game::CrewHeaderLine(const Crew& crew, const std::string& lord) {
    std::string line = "(" + crew.Tag + ") " + lord + " " + crew.AdminName;
    if (!crew.Motto.empty()) line += " - \"" + crew.Motto + "\"";
    return line;
}

namespace {

void ResetSearchBox(Game& g) {
    SetInteractable(g.CrewJoinSearchButton, false);
    SetInteractable(g.CrewJoinSearchCancelButton, false);
    if (g.CrewJoinSearchInput) g.CrewJoinSearchInput->SetText("");
}

}  // namespace

Routine Game::CrewUnfilled() {
    HttpForm form;
    form.AddField("Num", "6");
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewUnfilled", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        CrewConnectionError();
        co_return;
    }
    // An empty body counts as a valid answer with no crews on offer, so it must be caught before
    // parsing and gets a popup, not the format error.
    if (reply->text.empty()) {
        if (Menu) Menu->Popup("No available clans. Create your own!");
        ResetSearchBox(*this);
        if (CrewLoadingWheel) CrewLoadingWheel->SetActive(false);
        if (CrewOutMenu) CrewOutMenu->SetActive(true);
        ChangeNotInCrewCategory(1);
        for (auto& row : JoinCrewRows)
            if (row) row->SetActive(false);
    } else if (ParseUnfilled(reply->text)) {
        ResetSearchBox(*this);
        ListJoinableCrews(ParsedUnfilledCrew, false);
    } else {
        CrewFormatError("0");
    }
}

void Game::ListJoinableCrews(CrewList Crews, bool IsSearchResult) {
    if (CrewLoadingWheel) CrewLoadingWheel->SetActive(false);
    if (CrewOutMenu) CrewOutMenu->SetActive(true);
    // A null or empty list only brings the menu back; the rows, ListedCrews and the search flag
    // stay as they were.
    if (!Crews || Crews->empty()) return;
    ListedCrews = Crews;
    ViewingSearchResults = IsSearchResult;
    // Search results do not replace the proposals, so SearchCrewCancel can go back to them without
    // a new request.
    if (!IsSearchResult) UnfilledCrews = Crews;

    const std::string lord = Loc::L("Lord");
    // Walks the rows, not the crews, so that rows beyond the end of a short list are hidden. The
    // widget lists below are read at the row's index and need an entry for each row in use.
    for (size_t i = 0; i < JoinCrewRows.size(); ++i) {
        GameObject* row = JoinCrewRows[i].get();
        if (!row) continue;
        // An empty slot has nothing to show or join.
        const bool shown = i < Crews->size() && !(*Crews)[i].EmptySlot;
        row->SetActive(shown);
        if (!shown) continue;
        const Crew& c = (*Crews)[i];
        const std::string header = CrewDisplayText(CrewHeaderLine(c, lord));
        SetText(JoinCrewTops[i], header);
        SetText(JoinCrewTops2[i], header);
        SetText(JoinCrewNames[i], CrewDisplayText(c.Name));
        SetText(JoinCrewCareer[i], text::FormatInt(c.Career));
        SetText(JoinCrewWeekly[i], text::FormatInt(c.Weekly));
        SetText(JoinCrewMembers[i], text::FormatInt(c.MemberCount) + "/" + text::FormatInt(CrewMembersLimit));
        if (Image* icon = JoinCrewIcons[i].get()) {
            // With no icons loaded this is false even for icon 0, and the image is switched off
            // instead of reading past the end of CrewIcons.
            const bool known = c.Icon >= 0 && static_cast<size_t>(c.Icon) < CrewIcons.size();
            icon->SetEnabled(known);
            if (known) icon->sprite = CrewIcons[static_cast<size_t>(c.Icon)];
        }
        SetText(JoinCrewTags[i], CrewDisplayText(c.Tag));
    }
    // The old loop has to stop first, or two of them would move the same headers and double their
    // speed.
    StopCoroutine("ScrollCrewJoinMottos");
    StartCoroutine("ScrollCrewJoinMottos");
}

Routine Game::ScrollCrewJoinMottos() {
    // The new header texts have their widths after one layout pass.
    co_await NextFrame();
    auto sizeX = [](const RectTransform* r) { return r ? r->sizeDelta().x : 0.0f; };
    RectTransform* rowRect = CrewJoinRow ? dynamic_cast<RectTransform*>(CrewJoinRow->transform()) : nullptr;
    // A missing rect counts as 0. Widths may be negative: 600, -40 and -10 give a lane of 550.
    const float L = sizeX(rowRect) + sizeX(CrewJoinPurchaseCenter.get()) + sizeX(CrewJoinPurchaseCenterMessageMask.get());

    struct Lane {
        Ref<RectTransform> a, b;
    };
    std::vector<Lane> lanes;
    const CrewList listed = ListedCrews;
    const size_t rows = std::min(JoinCrewRows.size(), listed ? listed->size() : size_t{0});
    for (size_t i = 0; i < rows && i < JoinCrewTops.size() && i < JoinCrewTops2.size(); ++i) {
        RectTransform* a = RectOf(JoinCrewTops[i]);
        RectTransform* b = RectOf(JoinCrewTops2[i]);
        if (!a || !b || (*listed)[i].EmptySlot) continue;
        // Only headers for which MarqueePlace returns true get a lane; if none do, the coroutine
        // ends instead of idling each frame.
        if (crews::MarqueePlace(a, b, L, kGap)) lanes.push_back({a, b});
    }
    if (lanes.empty()) co_return;
    while (true) {
        // The canvas scale is read again each frame, so a change of scale takes effect while the
        // headers are moving.
        const float s = Menus::MainCanvas ? Menus::MainCanvas->scaleFactor() : 1.0f;
        const float step = Time::deltaTime * crews::kMarqueeSpeed * s;
        for (Lane& lane : lanes) crews::MarqueeMove(lane.a.get(), lane.b.get(), L, kGap, step);
        co_await NextFrame();
    }
}

void Game::CrewCheckSearchCode() {
    InputField* input = CrewJoinSearchInput.get();
    if (!input) return;
    const std::string filtered = Menus::KeyboardLetNum(input->text());
    // Putting the text back runs this check again on it; carry on from what the field holds.
    if (filtered != input->text()) input->SetText(filtered);
    const std::string& code = input->text();
    // With results on screen, cancel stays on even when the box is empty, because it is the way
    // back to the proposals.
    SetInteractable(CrewJoinSearchCancelButton, !code.empty() || ViewingSearchResults);
    // Search needs exactly the full code length; a longer text turns the button off just as a
    // shorter one does.
    SetInteractable(CrewJoinSearchButton, text::Utf16Length(code) == wire::kInviteCodeLength);
}

Routine Game::SearchCrew() {
    if (CrewOutMenu) CrewOutMenu->SetActive(false);
    if (CrewLoadingWheel) CrewLoadingWheel->SetActive(true);
    SetInteractable(CrewJoinSearchButton, false);
    HttpForm form;
    form.AddField("InviteCode", CrewJoinSearchInput ? CrewJoinSearchInput->text() : std::string());
    auto reply = std::make_shared<CrewReply>();
    Routine post = CrewPost("CrewSearch", std::move(form), reply);
    co_await post;
    if (!reply->ok) {
        CrewConnectionError();
        co_return;
    }
    // This has to come before ParseUnfilled, which would accept the bare marker as a listing of
    // one empty slot and leave the page without rows.
    if (reply->text == wire::kEmptySlot) {
        if (Menu) Menu->Popup(Loc::L("NoCode"));
        SetInteractable(CrewJoinSearchButton, false);
        ListJoinableCrews(UnfilledCrews, false);
    } else if (ParseUnfilled(reply->text)) {
        SetInteractable(CrewJoinSearchButton, false);
        ListJoinableCrews(ParsedUnfilledCrew, true);
    } else {
        CrewFormatError("2");
    }
}

void Game::SearchCrewCancel() {
    SetInteractable(CrewJoinSearchButton, false);
    SetInteractable(CrewJoinSearchCancelButton, false);
    if (CrewJoinSearchInput) CrewJoinSearchInput->SetText("");
    ListJoinableCrews(UnfilledCrews, false);
}
