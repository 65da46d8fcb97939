// The crew progress report: leaving the results screen hands the match's crew gains (and at
// build-grid milestones the car) to the framework component, whose routine outlives the switch
// back to the menus that stops every routine of the game controller.
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "protocol/Wire.h"

using namespace engine;

void Game::AddGameOverClanRewards() {
    CrewReport(GameOverWeeklyEarned + LevelUpWeeklyRewards, GameOverCareerEarned + LevelUpCareerRewards,
               GameOverReportCar);
    GameOverCareerEarned = 0;
    GameOverWeeklyEarned = 0;
    LevelUpWeeklyRewards = 0;
    LevelUpCareerRewards = 0;
}

void Game::CrewReport(int WeeklyEarned, int CareerEarned, bool ReportCar) {
    if (WeeklyEarned == 0 && CareerEarned == 0 && !ReportCar) return;
    const std::string escName = Menus::NEscapeURL(Menus::PlayerName);
    const std::string secret = Saver::Get("Secret");
    const std::string car = ReportCar ? Saver::Get("SlotData" + std::to_string(SelectedSaveSlot)) : std::string("NO");
    const std::string buildTable = text::FormatInt(HighestGrid(Level()));
    const std::string prestige = text::FormatInt(Saver::GetInt("Prestige"));
    HttpForm form;
    form.AddField("DeviceID", Settings::DeviceID);
    form.AddField("PlayerName", escName);
    form.AddField("Progress", WeeklyEarned);
    form.AddField("Progress2", CareerEarned);
    form.AddField("Secret", secret);
    form.AddField("CarData", car);
    form.AddField("BuildTable", buildTable);
    form.AddField("Prestige", prestige);
    form.AddField("scra", wire::CrewAdvanceSignature(Settings::DeviceID, car, buildTable, prestige, escName,
                                                     WeeklyEarned, CareerEarned, secret));
    if (!Menu) {
        Log::Warning("CrewReport: no framework component to send it");
        return;
    }
    Menus::PendingCrewAdvance.push_back(std::move(form));
    Menu->gameObject()->SendMessage("CrewAdvance", {}, true);
}

Routine Menus::CrewAdvance(HttpForm form) {
    auto ok = std::make_shared<bool>(false);
    auto body = std::make_shared<std::string>();
    // No retry: the server keeps no record of reports, so a repeat could count twice.
    Routine post = PostScript(
        GameScriptPath("CrewAdvance.php"), std::move(form),
        [ok, body](const std::string& text) {
            *ok = true;
            *body = text;
        },
        {});
    co_await post;
    GameObject* self = gameObject();
    if (!*ok) {
        self->SendMessage("CrewAdvanceFailed", std::string(), false);
        co_return;
    }
    const ReplyParts parts = ColonReply(*body);
    if (parts.size() < 2) {
        self->SendMessage("CrewAdvanceFailed", std::string(), false);
        co_return;
    }
    Saver::Set("Secret", parts[1]);
    Saver::Save();
    self->SendMessage(parts[0] == "-1" ? "CrewAdvanceFailed" : "CrewAdvanceSucceeded", std::string(), false);
}

namespace {

Routine NothingQueued() {
    Log::Warning("CrewAdvance: no report queued");
    co_return;
}

void RegisterCrewReport(Menus& menus) {
    menus.OnRoutine("CrewAdvance", [&menus]() -> Routine {
        // One message per form, sent right after the form was queued.
        if (Menus::PendingCrewAdvance.empty()) return NothingQueued();
        HttpForm form = std::move(Menus::PendingCrewAdvance.front());
        Menus::PendingCrewAdvance.erase(Menus::PendingCrewAdvance.begin());
        return menus.CrewAdvance(std::move(form));
    });
}

const bool installed = [] {
    Menus::ExtraStartupSteps.push_back(RegisterCrewReport);
    return true;
}();

}  // namespace
