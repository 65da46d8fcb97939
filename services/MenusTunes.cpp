// Server tunables: registration with defaults, reading by name, and the server's values by
// position from the unlock check's reply.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "services/Remotes.h"
#include "services/ServerTunables.h"

using namespace engine;

namespace {

// Lines for values beyond the registered ones; a longer list is summed up in one line.
constexpr int kExtraValuesLogged = 5;

// The finite test comes first because NaN compares false against both bounds and would otherwise
// pass as in range. A name without a ServerTunable entry accepts any finite value, and why is
// written only on failure.
bool InRange(const std::string& name, float value, std::string& why) {
    if (!std::isfinite(value)) {
        why = "not a finite number";
        return false;
    }
    if (const ServerTunable* t = FindServerTunable(name); t && (value < t->Min || value > t->Max)) {
        why = "outside " + text::FormatGeneral(t->Min) + " .. " + text::FormatGeneral(t->Max);
        return false;
    }
    return true;
}

// TunesList holds numeric and text tunes alike, so a name can be registered once across both
// kinds. Both TuneAdd overloads ask this before they push anything: a refused duplicate takes no
// position, and later tunes stay lined up with the server's values.
bool AlreadyRegistered(const std::string& name) {
    for (const std::string& n : Menus::TunesList)
        if (n == name) {
            Log::Error("Tune key " + name + " is registered twice; the second registration is ignored");
            return true;
        }
    return false;
}

}  // namespace

Routine Menus::InitializeTunes() {
    Tunes.clear();
    TunesStrings.clear();
    TunesList.clear();
    // Rebuilt with the names, so positions stay paired if the registration runs again.
    TuningVariableIsString.clear();
    // Read before the flag is set below. While it is false, each TuneAdd overwrites the stored
    // value with its default; once true, stored values win.
    RefreshedTunes = Saver::GetBoolean("RefreshedTunes");

    // The game controller lives a layer up: it answers this message with its TuneAdd calls.
    if (Menu && Menu->gameObject())
        Menu->gameObject()->SendMessage("InitializeTune", {}, true);
    else
        Log::Error("InitializeTunes: no framework object to register the tunables on");

    Saver::Set("RefreshedTunes", true);
    // With nothing registered there is nothing to match by position, so the routine does not wait
    // for a reply.
    if (TunesList.empty()) co_return;

    while (!Remotes::TuneData) co_await NextFrame();
    // The wait above ends when HandleUnlocks accepts a registration reply. It sets TuneData and
    // TuneOffset in one call without yielding, so the two belong together here.
    ParseServerTunes(*Remotes::TuneData, Remotes::TuneOffset);
}

void Menus::TuneAdd(const std::string& SaverVar, float Var) {
    if (AlreadyRegistered(SaverVar)) return;
    TuningVariableIsString.push_back(false);
    ReceivedTuneVariable = true;

    float value = Var;
    if (Saver::Get(SaverVar).empty() || !RefreshedTunes) {
        Saver::SetFloat(SaverVar, Var);
    } else {
        float stored = Saver::GetFloat(SaverVar);
        std::string why;
        if (InRange(SaverVar, stored, why)) {
            value = stored;
        } else {
            Log::Error("Saved tune " + SaverVar + " is " + why + "; using its default " + text::FormatGeneral(Var));
            // Replaces the rejected value in the store, so the next start reads the default
            // instead.
            Saver::SetFloat(SaverVar, Var);
        }
    }
    Tunes[SaverVar] = value;
    TunesList.push_back(SaverVar);
}

void Menus::TuneAdd(const std::string& SaverVar, const std::string& Var) {
    if (AlreadyRegistered(SaverVar)) return;
    TuningVariableIsString.push_back(true);
    ReceivedTuneVariable = true;

    std::string value = Var;
    std::string stored = Saver::Get(SaverVar);
    // An empty stored text counts as missing, so the default is saved over it.
    if (stored.empty() || !RefreshedTunes)
        Saver::Set(SaverVar, Var);
    else
        value = stored;
    TunesStrings[SaverVar] = value;
    TunesList.push_back(SaverVar);
}

// Looks up with find because operator[] would insert an unknown name with the value 0. Text tunes
// live in TunesStrings and are not found here.
float Menus::Tune(const std::string& Name) {
    auto it = Tunes.find(Name);
    if (it == Tunes.end()) {
        Log::Error("Tune key " + Name + " not present in Tunes dictionary");
        return 0;
    }
    return it->second;
}

std::string Menus::TuneString(const std::string& Name) {
    auto it = TunesStrings.find(Name);
    if (it == TunesStrings.end()) {
        Log::Error("Tune key " + Name + " not present in TunesStrings dictionary");
        return {};
    }
    return it->second;
}

// Pairs values with tunes by position alone: parts[start + i] belongs to TunesList[i], so
// registration order must match the server's order. With offset 4, three tunes and seven parts, m
// is 3 and parts 4 to 6 are used.
void Menus::ParseServerTunes(const std::vector<std::string>& parts, int offset) {
    const size_t k = TunesList.size();
    const size_t start = offset < 0 ? 0 : static_cast<size_t>(offset);
    // An offset past the end gives 0 here; a bare unsigned subtraction would wrap to a huge count.
    const size_t m = start < parts.size() ? parts.size() - start : 0;
    if (m == 0) {
        Log::Error("Game.InitializeTune() defined tune variables, but we didn't receive any back from server");
        return;
    }

    // A list shorter than the registration is not applied at all, so every tune keeps its default
    // or saved value and only the mismatch is logged at the end.
    if (m >= k) {
        for (size_t i = 0; i < m; ++i) {
            const std::string& value = parts[start + i];
            if (i >= k) {
                // With k = 10 and m = 18, values 10 to 14 are logged one by one, and at i = 15 one
                // line reports the remaining 3.
                size_t extra = i - k;
                if (extra < kExtraValuesLogged)
                    Log::Info("More server tunes than expected. Value: " + value);
                else if (extra == kExtraValuesLogged)
                    Log::Info("More server tunes than expected: " + std::to_string(m - i) + " further values ignored");
                continue;
            }
            const std::string& name = TunesList[i];
            if (i < TuningVariableIsString.size() && TuningVariableIsString[i]) {
                TunesStrings[name] = value;
                Saver::Set(name, value);
                continue;
            }
            float number = 0;
            if (!text::TryParseFloat(value, number)) {
                Log::Error(
                    "Tuning variable named " + name +
                    " is a number according to Game.InitializeTune(), but the server variable couldn't be parsed");
                continue;
            }
            std::string why;
            if (!InRange(name, number, why)) {
                Log::Error("Tuning variable named " + name + " from the server is " + why + "; keeping " +
                           text::FormatGeneral(Tunes[name]));
                continue;
            }
            Tunes[name] = number;
            // Saving makes the server's value the stored one that TuneAdd picks up on a later
            // start.
            Saver::SetFloat(name, number);
        }
    }

    if (m != k)
        Log::Error("Game.InitializeTune() defined " + std::to_string(k) + " tunes, but we received " +
                   std::to_string(m) + " from server");
}
