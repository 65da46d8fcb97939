#pragma once
// Built-in constant tables: player handles, named block designs, chapter names, and boss and
// minion names in four language slots. All 14 are built together on the first read of any of
// them and never change after; nothing in the game's flow reads them.
#include <string>
#include <vector>

#include "engine/core/Component.h"

class Initial : public engine::Behaviour {
public:
    // One group of names; keeps the very array it is given.
    struct MonsterNames {
        explicit MonsterNames(std::vector<std::string> T) : Names(std::move(T)) {}
        std::vector<std::string> Names;
    };

    // Player handles joined by ",".
    static const std::string& PlayerNames();
    // Named block designs: records joined by "~", each a name, ",,,", then blocks of 8 integers
    // joined by ",," (read them with ReadMonsterData; they are not creation strings).
    static const std::string& MonsterData();
    static const std::vector<std::string>& ChapterNamesEnglish();
    static const std::vector<std::string>& ChapterNamesSpanish();
    static const std::vector<std::string>& ChapterNamesFrench();
    static const std::vector<std::string>& ChapterNamesChinese();
    static const std::vector<MonsterNames>& BossNamesEnglish();
    static const std::vector<MonsterNames>& BossNamesSpanish();
    static const std::vector<MonsterNames>& BossNamesFrench();
    static const std::vector<MonsterNames>& BossNamesChinese();
    static const std::vector<MonsterNames>& MinionNamesEnglish();
    static const std::vector<MonsterNames>& MinionNamesSpanish();
    static const std::vector<MonsterNames>& MinionNamesFrench();
    static const std::vector<MonsterNames>& MinionNamesChinese();

    // Whether a read has built the tables yet (reading this builds nothing).
    static bool IsBuilt();

    // One block of a design: cell, rotation about x, y and z in degrees, kind and variant.
    struct MonsterBlock {
        int x = 0, y = 0, z = 0;
        int rotX = 0, rotY = 0, rotZ = 0;
        int kind = 0, variant = 0;
    };
    struct MonsterDesign {
        std::string name;
        std::vector<MonsterBlock> blocks;
    };
    // Reads text in the MonsterData format, checking every record (name, blocks of exactly 8
    // plain decimal integers in the format's ranges, 6 to 90 blocks, no two on one cell). On a
    // fault: false, `designs` empty and `why` naming the first fault.
    static bool ReadMonsterData(const std::string& text, std::vector<MonsterDesign>& designs, std::string& why);

private:
    struct Tables;
    static const Tables& Get();
    static inline bool built_ = false;
};
