#pragma once
// The one optional argument of a message or of a routine started by name.
#include <string>
#include <variant>

#include "engine/core/Object.h"

namespace engine {

class GameObject;

class MsgArg {
public:
    using Value = std::variant<std::monostate, bool, int, float, std::string, Ref<GameObject>>;

    MsgArg() = default;
    MsgArg(bool v) : value_(v) {}
    MsgArg(int v) : value_(v) {}
    MsgArg(float v) : value_(v) {}
    MsgArg(double v) : value_(static_cast<float>(v)) {}
    MsgArg(const char* v) : value_(std::string(v)) {}
    MsgArg(std::string v) : value_(std::move(v)) {}
    MsgArg(GameObject* v);
    MsgArg(Ref<GameObject> v);

    bool IsNone() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    bool IsInt() const { return std::holds_alternative<int>(value_); }
    bool IsFloat() const { return std::holds_alternative<float>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }
    bool IsObject() const { return std::holds_alternative<Ref<GameObject>>(value_); }

    // Readers give the type's zero when the argument holds something else (ints and floats convert).
    bool AsBool() const;
    int AsInt() const;
    float AsFloat() const;
    const std::string& AsString() const;
    GameObject* AsObject() const;

    const Value& value() const { return value_; }

private:
    Value value_;
};

}  // namespace engine
