// Typed text: every content type and validation of the input field, and the keyboard filters
// the game's text entry applies, on any text (the first line picks nothing; all run).
#include <memory>

#include "ClientSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputField.h"
#include "framework/Menus.h"

using engine::InputField;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    engine::Clock::Set(std::make_shared<engine::ManualClock>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::Bytes(data, size);
    engine::Engine::Reset();
    auto* field = engine::GameObject::Create("Field")->AddComponent<InputField>();
    // Both loops count enum values up from 0, so an enumerator placed after Custom or EmailAddress
    // would not be reached until the bound is moved.
    for (int type = 0; type <= static_cast<int>(InputField::ContentType::Custom); ++type) {
        field->contentType = static_cast<InputField::ContentType>(type);
        for (int v = 0; v <= static_cast<int>(InputField::CharacterValidation::EmailAddress); ++v) {
            // The validation is varied for Custom alone; the other content types run once, with v
            // = 0.
            if (field->contentType != InputField::ContentType::Custom && v > 0) break;
            field->characterValidation = static_cast<InputField::CharacterValidation>(v);
            // The limit follows the input's length and stays within 0 to 16: 40 bytes give 40 % 17
            // = 6.
            field->characterLimit = static_cast<int>(size % 17);
            // One field serves every combination, so each SetText starts from the state the
            // previous one left.
            field->SetText(in);
        }
    }
    for (auto filter : {&Menus::KeyboardLet, &Menus::KeyboardLetNum, &Menus::KeyboardLetNumSpace, &Menus::KeyboardLetNumUnd,
                        &Menus::KeyboardEmail, &Menus::KeyboardAnything, &Menus::KeyboardName, &Menus::KeyboardNameNoSpaces,
                        &Menus::KeyboardNameNoCapRules})
        (void)filter(in);
    (void)Menus::Profanity(in);
    engine::Engine::Reset();
    return 0;
}
