// Server tunables: registration with defaults and saved values, the server's values by position,
// refusal of values outside a tunable's range, and the registration routine.
#include <clocale>
#include <iostream>
#include <locale>

#include "ServicesFixture.h"
#include "engine/core/Text.h"

using namespace engine;

namespace {

// Each test fills the tunables table through the registration routine, then feeds it a list of
// text values and checks both the value in memory and the saved copy. Register starts the routine,
// the fixture's probe answers its "InitializeTune" message by adding one tunable per table row,
// and the order of those additions fixes which server value belongs to which tunable. Values then
// arrive either by a direct call to ParseServerTunes or by setting Remotes::TuneData and stepping
// frames, so registration has to come first.
class TunesTest : public ServicesTest {
protected:
    // One run's registration, as the framework's start-up does it.
    void Register() { runner->StartCoroutine(Menus::InitializeTunes()); }
    // Values for every tunable: the defaults with some replaced.
    static std::vector<std::string> ServerValues(std::map<int, std::string> replaced = {}, int count = 17) {
        // Doubling shows whether a value was applied: a default of 1 arrives as "2". Positions
        // past the table's 17 rows get "7", which keeps the table index in range when a test asks
        // for 18 values.
        std::vector<std::string> values;
        for (int i = 0; i < count; ++i) {
            if (auto it = replaced.find(i); it != replaced.end())
                values.push_back(it->second);
            else
                values.push_back(text::FormatGeneral(i < 17 ? ServerTunables[i].Default * 2 : 7.0f));
        }
        return values;
    }
};

TEST_F(TunesTest, FirstRunUsesAndStoresTheDefaults) {
    Register();
    EXPECT_EQ(probe->Count("InitializeTune"), 1);
    ASSERT_EQ(Menus::TunesList.size(), 17u);
    // The name check at each index pins the registration order to the table order, which matching
    // by position depends on.
    for (size_t i = 0; i < ServerTunables.size(); ++i) {
        SCOPED_TRACE(ServerTunables[i].Name);
        std::string name(ServerTunables[i].Name);
        EXPECT_EQ(Menus::TunesList[i], name);
        EXPECT_FLOAT_EQ(Menus::Tune(name), ServerTunables[i].Default);
        EXPECT_FALSE(Saver::Get(name).empty());
        EXPECT_FLOAT_EQ(Saver::GetFloat(name), ServerTunables[i].Default);
    }
    EXPECT_FLOAT_EQ(Menus::Tune("ScaleActualDamageDiscrepancy"), 0.5f);
    EXPECT_FLOAT_EQ(Menus::Tune("TuneWorldRank"), 0.1f);
    // The flag in memory tells whether an earlier run had saved values, so it stays false here,
    // while the saved flag is already true for the next run.
    EXPECT_FALSE(Menus::RefreshedTunes);
    EXPECT_TRUE(Saver::GetBoolean("RefreshedTunes"));
}

TEST_F(TunesTest, LaterRunsStartFromTheSavedValues) {
    Saver::Set("RefreshedTunes", true);
    Saver::SetFloat("TuneDiamondPayout", 2.5f);
    // The zero is refused during registration: the tunable falls back to its default of 1, an
    // error names it, and the saved zero is overwritten.
    Saver::SetFloat("PlayerHandicap", 0);  // a zero factor, from some older build or a hand edit
    LogCapture log;
    Register();
    EXPECT_TRUE(Menus::RefreshedTunes);
    EXPECT_FLOAT_EQ(Menus::Tune("TuneDiamondPayout"), 2.5f);
    EXPECT_FLOAT_EQ(Menus::Tune("PlayerHandicap"), 1.0f);
    EXPECT_TRUE(log.Contains(LogType::Error, "PlayerHandicap"));
    EXPECT_FLOAT_EQ(Saver::GetFloat("PlayerHandicap"), 1.0f);
    // A tunable new to this installation starts from its default.
    EXPECT_FLOAT_EQ(Menus::Tune("TuneXPPayout"), 1.0f);
}

// Without the saved flag, the stored 2.5 is not read; registration replaces it with the default of
// 1 in memory and in the store.
TEST_F(TunesTest, SavedValuesAreIgnoredUntilTheFirstRegistration) {
    Saver::SetFloat("TuneDiamondPayout", 2.5f);  // no "RefreshedTunes" yet
    Register();
    EXPECT_FLOAT_EQ(Menus::Tune("TuneDiamondPayout"), 1.0f);
    EXPECT_FLOAT_EQ(Saver::GetFloat("TuneDiamondPayout"), 1.0f);
}

TEST_F(TunesTest, ServerValuesApplyOnlyWhenAllArrive) {
    struct Case {
        int count;
        bool applied;
        std::string mismatch;  // the error naming both counts, or "" for none
        bool extraLogged;
    };
    // One value short leaves the whole table at its defaults. One value too many still applies the
    // first 17, then logs both the mismatch and the surplus "7".
    for (const Case& c : {Case{16, false, "defined 17 tunes, but we received 16", false}, Case{17, true, "", false},
                          Case{18, true, "defined 17 tunes, but we received 18", true}}) {
        SCOPED_TRACE(c.count);
        // Emptying the store also drops the saved "RefreshedTunes" flag; otherwise the next
        // registration would start from the doubled values of the previous case.
        Saver::myData.clear();
        Register();
        LogCapture log;
        // Four leading fields stand before the tunables, so offset 4 makes parts[4] the value of
        // tunable 0.
        std::vector<std::string> parts = {"3", "ABC123", "tok", "1767225600"};
        for (auto& v : ServerValues({}, c.count)) parts.push_back(v);
        Menus::ParseServerTunes(parts, 4);
        for (size_t i = 0; i < ServerTunables.size(); ++i) {
            std::string name(ServerTunables[i].Name);
            float expected = ServerTunables[i].Default * (c.applied ? 2 : 1);
            EXPECT_FLOAT_EQ(Menus::Tune(name), expected) << name;
            EXPECT_FLOAT_EQ(Saver::GetFloat(name), expected) << name;
        }
        // The shorter text matches a mismatch error with any counts, so the case with 17 values
        // also proves that none was logged.
        EXPECT_EQ(log.Contains(LogType::Error, "but we received"), !c.mismatch.empty());
        if (!c.mismatch.empty()) {
            EXPECT_TRUE(log.Contains(LogType::Error, c.mismatch));
        }
        EXPECT_EQ(log.Contains(LogType::Log, "More server tunes than expected. Value: 7"), c.extraLogged);
    }
}

// One bad value costs only its own tunable: the other 16 still take their doubled values. Zero
// shows that the limits differ by tunable, being accepted at position 0 but refused at 5 and 14.
TEST_F(TunesTest, UnusableValuesKeepTheirTunable) {
    struct Case {
        int position;
        std::string value;
        bool accepted;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {5, "abc", false, "Tuning variable named TuneDiamondPayout is a number according to Game.InitializeTune()"},
        {5, "NaN", false, "TuneDiamondPayout"},
        {5, "Infinity", false, "TuneDiamondPayout"},
        {5, "-1", false, "TuneDiamondPayout"},
        {5, "0", false, "TuneDiamondPayout"},
        {14, "0", false, "PlayerHandicap"},
        {15, "1e30", false, "ScaleLateGameGrind"},
        {0, "0", true, ""},
        {5, "0.25", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + " at " + std::to_string(c.position));
        Saver::myData.clear();
        Register();
        // Capturing starts after registration, so the error count below covers the parsing alone.
        LogCapture log;
        Menus::ParseServerTunes(ServerValues({{c.position, c.value}}), 0);
        for (size_t i = 0; i < ServerTunables.size(); ++i) {
            std::string name(ServerTunables[i].Name);
            float expected = ServerTunables[i].Default * 2;
            // At position 5, an accepted "0.25" gives 0.25, while a refused "abc" leaves the
            // default of 1 instead of the doubled 2.
            if (static_cast<int>(i) == c.position)
                expected = c.accepted ? text::ParseFloatOr(c.value, -1) : ServerTunables[i].Default;
            EXPECT_FLOAT_EQ(Menus::Tune(name), expected) << name;
        }
        EXPECT_EQ(log.Count(LogType::Error), c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_TRUE(log.Contains(LogType::Error, c.logged));
        }
    }
}

// Swaps the decimal point for a comma in C and C++ number formatting while alive.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : previous_(std::locale()) {
        struct Comma : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
        };
        // The new locale owns the facet and deletes it with its last reference. A locale built
        // this way has no name, so the C library's number formatting is switched separately below.
        std::locale::global(std::locale(std::locale::classic(), new Comma));
        // setlocale returns null for a locale that is not installed, so the loop stops at the
        // first one available. If none is, cLocale_ stays false and just the C++ side uses the
        // comma.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) {
                cLocale_ = true;
                break;
            }
    }
    ~CommaDecimalLocale() {
        // The C++ locale goes back first, because restoring a named locale also sets the C locale;
        // the call after it then leaves numeric formatting at "C" in either case.
        std::locale::global(previous_);
        std::setlocale(LC_NUMERIC, "C");
    }
    bool cLocale() const { return cLocale_; }

private:
    std::locale previous_;
    bool cLocale_ = false;
};

TEST_F(TunesTest, DecimalPointIsAFullStopWhateverTheDeviceLanguage) {
    // The comma is in force before registration, so saving the defaults, formatting the server
    // values and parsing them all happen under it.
    CommaDecimalLocale comma;
    if (!comma.cLocale()) std::cout << "[ note ] no comma-decimal C locale installed; C++ locale only\n";
    Register();
    Menus::ParseServerTunes(ServerValues({{5, "0.25"}, {6, "1,5"}}), 0);
    EXPECT_FLOAT_EQ(Menus::Tune("TuneDiamondPayout"), 0.25f);
    EXPECT_FLOAT_EQ(Menus::Tune("TuneXPPayout"), 1.0f);  // "1,5" is not a number here
    // Reading the saved value back checks the store's own writing and parsing under the comma
    // locale as well.
    EXPECT_FLOAT_EQ(Saver::GetFloat("TuneDiamondPayout"), 0.25f);
}

TEST_F(TunesTest, UnknownNamesReadAsZeroWithAnError) {
    Register();
    LogCapture log;
    EXPECT_EQ(Menus::Tune("Unknown"), 0.0f);
    EXPECT_TRUE(log.Contains(LogType::Error, "Tune key Unknown not present in Tunes dictionary"));
    EXPECT_EQ(Menus::TuneString("Unknown"), "");
    EXPECT_TRUE(log.Contains(LogType::Error, "Tune key Unknown not present in TunesStrings dictionary"));
}

TEST_F(TunesTest, TextTunablesTakeTheServerTextByPosition) {
    // With the probe adding nothing, the two tunables below are the whole list: the text one takes
    // position 0 and the number position 1, counted together across both kinds.
    probe->registerTunes = false;
    Register();
    Menus::TuneAdd("Motd", std::string("hello"));
    Menus::TuneAdd("Factor", 1.0f);
    Menus::ParseServerTunes({"welcome back", "3"}, 0);
    EXPECT_EQ(Menus::TuneString("Motd"), "welcome back");
    EXPECT_EQ(Saver::Get("Motd"), "welcome back");
    EXPECT_FLOAT_EQ(Menus::Tune("Factor"), 3.0f);
}

TEST_F(TunesTest, RoutineAppliesTheFirstRegistrationReplyOnce) {
    Register();
    // The routine stays waiting across these frames because no reply has been set.
    Frames(5);
    EXPECT_FLOAT_EQ(Menus::Tune("TuneDiamondPayout"), 1.0f);  // nothing arrived yet

    std::vector<std::string> reply = {"1", "ABC123", "tok"};
    for (auto& v : ServerValues({{5, "3"}})) reply.push_back(v);
    Remotes::TuneData = reply;
    // The offset skips the three leading fields, so the "3" for tunable 5 sits at reply[8]. Reply
    // and offset are both set before the next frame, when the routine picks them up.
    Remotes::TuneOffset = 3;
    Frames(1);
    EXPECT_FLOAT_EQ(Menus::Tune("TuneDiamondPayout"), 3.0f);

    // A later check in the same run updates the reply but is not applied again.
    reply[3 + 5] = "4";
    Remotes::TuneData = reply;
    Frames(5);
    EXPECT_FLOAT_EQ(Menus::Tune("TuneDiamondPayout"), 3.0f);
    // The routine has ended after applying the first reply, which is why the later "4" has no
    // effect.
    EXPECT_EQ(runner->RunningRoutines(), 0);
}

TEST_F(TunesTest, NothingRegisteredEndsAtOnce) {
    probe->registerTunes = false;
    Register();
    // No frame is stepped here: the routine runs as soon as it is started and finishes at once
    // when the list is empty.
    EXPECT_EQ(runner->RunningRoutines(), 0);
    EXPECT_TRUE(Menus::TunesList.empty());
}

}  // namespace
