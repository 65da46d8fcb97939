#pragma once
// Reading request fields the way the client sends them: a raw GET query or a form body, each value
// URL-decoded once, every listed field exactly once and nothing else.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbserver {

struct Field {
    std::string name;
    std::string value;
};

// Standard decoding of one value: "+" -> blank, "%hh" -> byte. A "%" without two hex digits is malformed.
std::optional<std::string> UrlDecode(std::string_view text);

// "a=1&b=2" -> fields in order. Empty text gives no fields; a piece without "=" or with a bad escape
// is malformed, and so is more than maxFields pieces.
std::optional<std::vector<Field>> ParseUrlEncoded(std::string_view text, size_t maxFields);

class Fields {
public:
    // Takes exactly the listed names. Strict mode also requires the listed order.
    static std::optional<Fields> Take(const std::vector<Field>& fields, std::initializer_list<std::string_view> names,
                                      bool strict, std::string* why);

    const std::string& Get(std::string_view name) const;

private:
    std::vector<Field> fields_;
};

// Invariant int32 decimal: optional "-", one or more digits, nothing else.
std::optional<int32_t> ParseInt32(std::string_view text);

// Device ids: [A-Za-z0-9._]{1,64}.
bool IsValidDeviceId(std::string_view id);

// Shortened id for log lines.
std::string ShortId(std::string_view id);

}  // namespace bbserver
