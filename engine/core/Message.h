#pragma once
// The one optional argument of a message or of a routine started by name.
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;

// Base of the records a message may carry (read back with MsgArg::AsRecord<T>).
struct MsgRecord {
    virtual ~MsgRecord() = default;
};

class MsgArg {
public:
    using Value = std::variant<std::monostate, bool, int, float, std::string, Ref<GameObject>, Vector3,
                               std::shared_ptr<const MsgRecord>>;

    MsgArg() = default;
    MsgArg(bool v) : value_(v) {}
    MsgArg(int v) : value_(v) {}
    MsgArg(float v) : value_(v) {}
    MsgArg(double v) : value_(static_cast<float>(v)) {}
    MsgArg(const char* v) : value_(std::string(v)) {}
    MsgArg(std::string v) : value_(std::move(v)) {}
    MsgArg(GameObject* v);
    MsgArg(Ref<GameObject> v);
    MsgArg(Vector3 v) : value_(v) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<MsgRecord, T>>>
    MsgArg(std::shared_ptr<T> v) : value_(std::shared_ptr<const MsgRecord>(std::move(v))) {}

    bool IsNone() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    bool IsInt() const { return std::holds_alternative<int>(value_); }
    bool IsFloat() const { return std::holds_alternative<float>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }
    bool IsObject() const { return std::holds_alternative<Ref<GameObject>>(value_); }
    bool IsVector3() const { return std::holds_alternative<Vector3>(value_); }
    bool IsRecord() const { return std::holds_alternative<std::shared_ptr<const MsgRecord>>(value_); }

    // Readers give the type's zero when the argument holds something else (ints and floats convert).
    bool AsBool() const;
    int AsInt() const;
    float AsFloat() const;
    const std::string& AsString() const;
    GameObject* AsObject() const;
    Vector3 AsVector3() const;
    // The record when it is a T, else null.
    template <class T>
    const T* AsRecord() const {
        auto* r = std::get_if<std::shared_ptr<const MsgRecord>>(&value_);
        return r ? dynamic_cast<const T*>(r->get()) : nullptr;
    }

    const Value& value() const { return value_; }

private:
    Value value_;
};

}  // namespace engine
