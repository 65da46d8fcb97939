/*
 * Turns a raw query or form body into named values and checks single values. ParseUrlEncoded
 * splits the text and decodes each half of a pair with UrlDecode, Fields::Take then holds the
 * result against the names a request must have, and Get reads from the accepted set. Malformed
 * input yields an empty optional, not a partial result.
 */
#include "server/Fields.h"

#include "protocol/Wire.h"

namespace bbserver {

std::optional<std::string> UrlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Two more characters must exist after the "%", so "%4" at the end of the text is
            // refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            int hi = wire::HexDigitValue(text[i + 1]);
            int lo = wire::HexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The index then skips the two digits, and
            // the loop steps past them.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::vector<Field>> ParseUrlEncoded(std::string_view text, size_t maxFields)
{
    std::vector<Field> fields;
    if (text.empty())
        return fields;
    size_t start = 0;
    for (;;) {
        if (fields.size() >= maxFields)
            return std::nullopt;
        size_t end = text.find('&', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its value. Only
        // the first "=" divides: "a=b=c" has the value "b=c". A trailing "&" leaves an empty
        // piece, which is refused.
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        auto name = UrlDecode(piece.substr(0, eq));
        auto value = UrlDecode(piece.substr(eq + 1));
        if (!name || !value || name->empty())
            return std::nullopt;
        fields.push_back({std::move(*name), std::move(*value)});
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

std::optional<Fields> Fields::Take(const std::vector<Field>& fields, std::initializer_list<std::string_view> names,
                                   bool strict, std::string* why)
{
    auto fail = [&](std::string text) -> std::optional<Fields> {
        if (why)
            *why = std::move(text);
        return std::nullopt;
    };
    Fields out;
    // The first pass refuses unlisted and repeated names, so what remains is a subset of the list
    // without duplicates.
    for (const Field& f : fields) {
        bool listed = false;
        for (std::string_view n : names)
            listed = listed || n == f.name;
        if (!listed)
            return fail("unknown field " + f.name);
        for (const Field& seen : out.fields_)
            if (seen.name == f.name)
                return fail("duplicate field " + f.name);
        out.fields_.push_back(f);
    }
    size_t i = 0;
    for (std::string_view n : names) {
        bool found = false;
        for (const Field& f : out.fields_)
            found = found || f.name == n;
        if (!found)
            return fail("missing field " + std::string(n));
        // The index stays in range because each earlier name, and this one, has already been found
        // as a separate field; this relies on the list naming no field twice.
        if (strict && out.fields_[i].name != n)
            return fail("field out of order: " + out.fields_[i].name);
        ++i;
    }
    return out;
}

// The reference points into this object and must not outlive it. A name that wasn't taken gives an
// empty string, the same as a field sent empty.
const std::string& Fields::Get(std::string_view name) const
{
    for (const Field& f : fields_)
        if (f.name == name)
            return f.value;
    static const std::string kNone;
    return kNone;
}

std::optional<int32_t> ParseInt32(std::string_view text)
{
    int32_t value = 0;
    if (!wire::ParseInt32(text, value))
        return std::nullopt;
    return value;
}

bool IsValidDeviceId(std::string_view id)
{
    if (id.empty() || id.size() > static_cast<size_t>(wire::kDeviceIdMaxLength))
        return false;
    for (char c : id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Works on ids that haven't been validated: other characters become "?", so a line break in an id
// can't split a log line.
std::string ShortId(std::string_view id)
{
    std::string out;
    for (char c : id.substr(0, 8)) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        out.push_back(ok ? c : '?');
    }
    return out;
}

}  // namespace bbserver
