// Creation strings: the text form of a car (records of 11 integers joined by ",", records
// joined by ",,"), its validator, reader and writer, the all-star variant, and the save slots
// that keep designs.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/DateTime.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Text.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "garage/NDraw.h"

using namespace engine;

namespace {

// The layout is purely positional, so this count, BlockRecord, the push in ReadBlockRecords and
// the values array in DataDictionaryToString must change together.
constexpr int kFields = 11;

// Splits one record at "," and reads its fields; false (with the reason) unless it is exactly
// 11 32-bit integers.
bool ParseRecord(std::string_view rec, int32_t (&out)[kFields], std::string& why) {
    // Counts the fields stored so far and is also the next index into out. The record "0,0,-1"
    // leaves it at 3 and is refused after the loop, with those three values already written to
    // out.
    int field = 0;
    size_t pos = 0;
    while (true) {
        const size_t comma = rec.find(',', pos);
        const std::string_view part = rec.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        // Tested before the parse, because a twelfth field would be written past the end of out.
        if (field >= kFields) {
            why = "a record has more than 11 fields";
            return false;
        }
        if (!text::TryParseInt(part, out[field])) {
            why = "field '" + std::string(part.substr(0, 16)) + "' is not a whole number";
            return false;
        }
        ++field;
        if (comma == std::string_view::npos) break;
        // After a trailing comma this equals rec.size(), which substr accepts, so the loop sees
        // one more, empty field.
        pos = comma + 1;
    }
    if (field != kFields) {
        why = "a record has " + std::to_string(field) + " fields";
        return false;
    }
    return true;
}

}  // namespace

// Records are split at ",," left to right. The walk stops at the first fault, so the work is
// bounded by the record limit whatever the text's length.
bool Game::ReadBlockRecords(const std::string& Dat, std::vector<BlockRecord>* out, std::string& why) {
    // The list is emptied at the start but not on failure: after false it still holds the records
    // before the fault, so callers must test the result first.
    if (out) out->clear();
    const std::string_view dat(Dat);
    // Empty text counts as well formed with no records, so a caller that needs a real design has
    // to test for emptiness itself, as ShowSlots does.
    if (dat.empty()) return true;
    int count = 0;
    size_t pos = 0;
    while (true) {
        const size_t sep = dat.find(",,", pos);
        const std::string_view rec = dat.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
        // Counted before parsing, so record 100 is still read and record 101 ends the walk
        // unparsed.
        if (++count > MaxCreationRecords) {
            why = "more than " + std::to_string(MaxCreationRecords) + " records";
            return false;
        }
        int32_t f[kFields];
        if (!ParseRecord(rec, f, why)) return false;
        // Only the cell is range-checked here, -10 to 10 inclusive on each axis. Type, piece and
        // colour pass with whatever integer they hold and are settled in DataStringToDictionary.
        for (int axis = 0; axis < 3; ++axis) {
            if (f[axis] < -MaxCreationCell || f[axis] > MaxCreationCell) {
                why = "cell (" + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]) +
                      ") lies outside the build area";
                return false;
            }
        }
        if (out) out->push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]});
        if (sep == std::string_view::npos) break;
        // If the text ends in ",,", pos lands on its end and an empty record is parsed next, which
        // refuses the whole text.
        pos = sep + 2;
    }
    return true;
}

bool Game::DataStringFormattedProperly(const std::string& Dat) {
    std::string why;
    return DataStringFormattedProperly(Dat, why);
}

bool Game::DataStringFormattedProperly(const std::string& Dat, std::string& why) {
    // The validator is the reader with nowhere to store records, so the two cannot disagree about
    // what is well formed.
    return ReadBlockRecords(Dat, nullptr, why);
}

// A fault of form anywhere gives an empty map, never a partial car. Faults of content cost less: a
// bad colour is replaced, and a repeated cell or an unknown type loses only that block.
CarModel::BlockMap Game::DataStringToDictionary(const std::string& Dat) const {
    BlockMap dictionary;
    std::vector<BlockRecord> records;
    std::string why;
    if (!ReadBlockRecords(Dat, &records, why)) {
        Log::Warning("Creation string refused (" + why + "); reading no blocks");
        return dictionary;
    }
    const int paletteSize = static_cast<int>(NDraw::kColors.size());
    int badColours = 0;
    int duplicates = 0;
    for (const BlockRecord& r : records) {
        const Vec3 cell(r.X, r.Y, r.Z);
        int colour = r.Color;
        if (colour < 0 || colour >= paletteSize) {
            colour = 0;
            ++badColours;
        }
        // The constructor takes the colour before the two indices, while the text keeps it last.
        // All are integers, so a swapped pair would still compile.
        auto block = std::make_shared<ABlock>(
            nullptr, r.Type, r.Piece, colour, r.BlockIndex, r.ConnectedBlockIndex,
            Vector3(static_cast<float>(r.RotX), static_cast<float>(r.RotY), static_cast<float>(r.RotZ)), cell);
        // The first record for a cell wins, as it does when the car is built.
        if (!dictionary.TryAdd(cell, std::move(block))) ++duplicates;
    }
    if (badColours > 0)
        Log::Warning("Creation string: " + std::to_string(badColours) + " colour(s) outside the palette read as 0");
    if (duplicates > 0)
        Log::Warning("Creation string: " + std::to_string(duplicates) + " record(s) on an occupied cell skipped");
    // Runs after repeated cells are settled: if the first record for a cell has an unknown type,
    // the cell ends up empty even when a later record named it too.
    return HandleFutureBlocks(dictionary);
}

bool Game::KnownPiece(int Type, int& Piece) const {
    if (Type < 0 || Type >= static_cast<int>(CraftTypes.size()) || CraftTypes[static_cast<size_t>(Type)].Pieces.empty())
        return false;
    const int pieces = static_cast<int>(CraftTypes[static_cast<size_t>(Type)].Pieces.size());
    // Piece is changed in the caller's variable. With 5 pieces, 9 becomes 4 and -1 becomes 0;
    // types without pieces have already returned, so the upper bound is at least 0.
    Piece = Mathf::Clamp(Piece, 0, pieces - 1);
    return true;
}

CarModel::BlockMap& Game::HandleFutureBlocks(BlockMap& dictionary) const {
    std::vector<Vec3> unknown;
    // Besides collecting unknown types, this clamps each known block's Piece in place, since
    // KnownPiece takes it by reference. Removal waits for a second loop so that the map does not
    // change while it is being walked.
    for (const auto& [cell, block] : dictionary)
        if (!KnownPiece(block->Type, block->Piece)) unknown.push_back(cell);
    for (const Vec3& cell : unknown) dictionary.Remove(cell);
    return dictionary;
}

std::string Game::DataDictionaryToString(const BlockMap& dictionary) {
    std::string out;
    for (const auto& [cell, block] : dictionary) {
        // The separator goes before each record but the first, because a trailing ",," would make
        // the reader refuse the text. An empty map gives empty text, which reads back as no
        // blocks.
        if (!out.empty()) out += ",,";
        // Angles are whole degrees in the text; rounding saturates, so the text always reads back.
        const int values[kFields] = {cell.x,
                                     cell.y,
                                     cell.z,
                                     Mathf::RoundToInt(block->Norm.x),
                                     Mathf::RoundToInt(block->Norm.y),
                                     Mathf::RoundToInt(block->Norm.z),
                                     block->Type,
                                     block->Piece,
                                     block->BlockIndex,
                                     block->ConnectedBlockIndex,
                                     block->Color};
        for (int i = 0; i < kFields; ++i) {
            if (i > 0) out += ',';
            out += text::FormatInt(values[i]);
        }
    }
    return out;
}

std::string Game::MakeAllStar(const std::string& Data) const {
    BlockMap dictionary = DataStringToDictionary(Data);
    // Covers both an empty design and a refused one; the caller gets empty text for either.
    if (dictionary.Empty()) return {};
    for (const auto& [cell, block] : dictionary) {
        const CraftType& type = CraftTypes[static_cast<size_t>(block->Type)];
        // Staggered types jump to their last piece, for example index 4 of 5, and other types keep
        // theirs. The lookup needs no range check because DataStringToDictionary has dropped types
        // outside the catalogue or without pieces.
        if (type.StaggeredUnlocks) block->Piece = static_cast<int>(type.Pieces.size()) - 1;
    }
    return DataDictionaryToString(dictionary);
}

CarModel::ABlockPtr Game::ConnectedBlockOf(const BlockMap& dictionary, const ABlock& block) {
    // -1 is the floor; a block that names itself hangs on nothing.
    if (block.ConnectedBlockIndex < 0 || block.ConnectedBlockIndex == block.BlockIndex) return nullptr;
    // Indices are not checked for uniqueness when a text is read; if several blocks share the
    // wanted one, the first in the map's order is returned.
    for (const auto& [cell, other] : dictionary)
        if (other->BlockIndex == block.ConnectedBlockIndex && other.get() != &block) return other;
    return nullptr;
}

// ---- Save slots

void Game::SaveGunData() {
    // Returning before any write leaves the slot's stored design and date as they were.
    if (CData.empty() || !CData[0]) {
        Log::Error("SaveGunData: there is no player car to save");
        return;
    }
    const std::string n = std::to_string(SelectedSaveSlot);
    // Slot 2 uses the keys "SlotData2" and "SlotDate2". SlotButtonDisplay and ShowSlots build the
    // same keys, so the prefixes must stay in step.
    Saver::Set("SlotData" + n, DataDictionaryToString(CData[0]->BlockDictionary));
    Saver::Set("SlotDate" + n, DateTime::Now());
    Saver::Save();
}

Game::SlotDisplay Game::SlotButtonDisplay(int i, SlotsStates state) const {
    SlotDisplay d;
    if (i >= 0 && i < static_cast<int>(SlotsCosts.size()))
        d.PriceText = "-" + text::FormatInt(SlotsCosts[static_cast<size_t>(i)]);
    // Slot 0 is always open, whatever a damaged store says.
    const int unlocked = Mathf::Max(0, Saver::GetInt("SlotsUnlocked"));
    // With "SlotsUnlocked" at 1, slots 0 and 1 are open, slot 2 can be bought in the build state,
    // and slot 3 onwards is inert.
    if (i > unlocked) {
        // Only the next slot can be bought, and only from the build menu.
        const bool buyable = i == unlocked + 1 && state == SlotsStates::Build;
        d.Interactable = buyable;
        d.PriceShown = buyable;
        d.DateShown = false;
        return d;
    }
    d.Interactable = true;
    d.PriceShown = false;
    d.DateShown = true;
    const std::string n = std::to_string(i);
    // An open slot that holds no design keeps an empty date text, although its date field is still
    // shown.
    if (!Saver::Get("SlotData" + n).empty()) d.DateText = Saver::GetDate("SlotDate" + n).ToString("MM/dd/yyyy");
    return d;
}

void Game::ShowSlots(SlotsStates NewSlotsState) {
    CurrentSlotsState = NewSlotsState;
    if (SlotsMenu) SlotsMenu->SetActive(true);
    // Every box is hidden first, since the loop below only ever turns boxes on and one from an
    // earlier state would otherwise stay visible.
    for (const auto& box : SlotsChallengeBoxes)
        if (box) box->SetActive(false);
    for (int i = 0; i < static_cast<int>(SlotsButtons.size()); ++i) {
        const SlotDisplay d = SlotButtonDisplay(i, NewSlotsState);
        const size_t at = static_cast<size_t>(i);
        if (SlotsButtons[at]) SlotsButtons[at]->SetInteractable(d.Interactable);
        if (at < SlotsButtonCosts.size() && SlotsButtonCosts[at]) {
            SlotsButtonCosts[at]->text = d.PriceText;
            SlotsButtonCosts[at]->gameObject()->SetActive(d.PriceShown);
        }
        if (at < SlotsButtonDates.size() && SlotsButtonDates[at]) {
            SlotsButtonDates[at]->text = d.DateText;
            SlotsButtonDates[at]->gameObject()->SetActive(d.DateShown);
        }
        // Open slots (those showing a date) outside the share state show the build challenge and whether they meet it.
        if (d.DateShown && NewSlotsState != SlotsStates::Share && ChallengeShown()) {
            if (at < SlotsChallengeBoxes.size() && SlotsChallengeBoxes[at]) SlotsChallengeBoxes[at]->SetActive(true);
            if (at < SlotsChallengeCheckmarks.size() && SlotsChallengeCheckmarks[at]) {
                const std::string data = Saver::Get("SlotData" + std::to_string(i));
                // Checking the form first means a damaged slot yields an empty car without the
                // warning DataStringToDictionary would log.
                const BlockMap car = DataStringFormattedProperly(data) ? DataStringToDictionary(data) : BlockMap();
                // Empty text passes the form check, so it is excluded here and an unused slot
                // never shows the tick.
                SlotsChallengeCheckmarks[at]->SetActive(!data.empty() && ChallengeCriteriaMet(&car));
            }
        }
    }
}
