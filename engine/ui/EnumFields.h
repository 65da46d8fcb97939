#pragma once
// Interface enums in scene files: read from their number or their name ("Sliced"), written by
// name. Enum values must run 0, 1, 2... in the order of the names.
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Fields.h"

namespace engine {

template <class E>
struct EnumNames;

template <class E>
struct EnumFieldTraits {
    static void Write(nlohmann::json& j, const E& v) {
        const auto& names = EnumNames<E>::names;
        auto i = static_cast<size_t>(v);
        if (i < names.size())
            j = names[i];
        else
            j = static_cast<int>(v);
    }
    static bool Read(const nlohmann::json& j, E& v) {
        const auto& names = EnumNames<E>::names;
        if (j.is_number_integer()) {
            auto i = j.get<long long>();
            if (i < 0 || i >= static_cast<long long>(names.size())) return false;
            v = static_cast<E>(i);
            return true;
        }
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            for (size_t i = 0; i < names.size(); ++i)
                if (s == names[i]) {
                    v = static_cast<E>(i);
                    return true;
                }
        }
        return false;
    }
};

}  // namespace engine

// In namespace engine: BLOCKBOUT_ENUM_FIELD(ImageType, "Simple", "Sliced", ...);
#define BLOCKBOUT_ENUM_FIELD(E, ...)                                    \
    template <>                                                         \
    struct EnumNames<E> {                                               \
        static constexpr std::array names{__VA_ARGS__};                 \
    };                                                                  \
    template <>                                                         \
    struct FieldTraits<E> : EnumFieldTraits<E> {}
