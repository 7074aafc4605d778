/*
 * Text helpers for the server: escaping for HTML and XML attributes, URL form decoding and
 * encoding, unpacking of advert and chat values, and small parsing and formatting utilities. The
 * form helpers form one path: QueryOf cuts the query out of a request target, ParseForm splits it
 * into an ordered list of name and value pairs decoded by UrlDecode, and FindField or HasField
 * look names up in that list. Every function works on bytes without shared state; only IsValidUtf8
 * checks UTF-8 structure.
 */
#include "Text.h"

#include "UpdateSignature.h"

#include <charconv>
#include <ctime>

// Both quote characters are escaped, so the output fits element text and attribute values quoted
// either way.
std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Escaping comes first so the inserted <br> tags stay markup; carriage returns are dropped, so
// "\r\n" yields one <br>.
std::string HtmlText(std::string_view text)
{
    std::string out;
    for (char c : HtmlEscape(text)) {
        if (c == '\n')
            out += "<br>";
        else if (c != '\r')
            out.push_back(c);
    }
    return out;
}

// Newline, carriage return and tab become character references because XML attribute-value
// normalisation would otherwise turn literal ones into spaces.
std::string XmlAttr(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default:
            // Other control characters are not allowed in XML 1.0 at all.
            if (static_cast<unsigned char>(c) >= 0x20)
                out.push_back(c);
        }
    }
    return out;
}

// A '+' becomes a space and %XX is decoded only when both following characters are hex digits;
// otherwise the '%' is kept as is, so "a%2Bb+c" gives "a+b c".
std::string UrlDecode(std::string_view text)
{
    using UpdateSignature::HexDigit;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Letters, digits and "-._*@" pass through, a space becomes '+', and every other byte, including
// each UTF-8 byte, becomes %XX in upper case: "a b/c" gives "a+b%2Fc".
std::string UrlEncode(std::string_view text)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '*' || c == '@') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(Digits[c >> 4]);
            out.push_back(Digits[c & 15]);
        }
    }
    return out;
}

TFormFields ParseForm(std::string_view text)
{
    TFormFields fields;
    size_t pos = 0;
    // Looping while pos <= size handles the piece after the last '&'; empty pieces from "&&" or a
    // trailing '&' are skipped, and "a=1&&b" gives ("a", "1") and ("b", "").
    while (pos <= text.size()) {
        size_t end = text.find('&', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(pos, end - pos);
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            if (eq == std::string_view::npos)
                fields.emplace_back(UrlDecode(piece), std::string());
            else
                fields.emplace_back(UrlDecode(piece.substr(0, eq)), UrlDecode(piece.substr(eq + 1)));
        }
        // Duplicate names are all kept, in order.
        pos = end + 1;
    }
    return fields;
}

// Returns the text between the first '?' and a following '#', or to the end when there is no '#';
// with no '?' the result is empty.
std::string QueryOf(std::string_view target)
{
    size_t q = target.find('?');
    if (q == std::string_view::npos)
        return {};
    std::string_view query = target.substr(q + 1);
    size_t hash = query.find('#');
    return std::string(query.substr(0, hash));
}

std::optional<std::string> FindField(const TFormFields &fields, std::string_view name)
{
    // The first pair with that name wins; later duplicates are never seen.
    for (const auto &[key, value] : fields)
        if (key == name)
            return value;
    return std::nullopt;
}

bool HasField(const TFormFields &fields, std::string_view name)
{
    return FindField(fields, name).has_value();
}

namespace
{
void ReplaceAll(std::string &text, std::string_view from, std::string_view to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // The search resumes after the inserted text, so a replacement that contains the searched
        // text is not replaced again.
        pos += to.size();
    }
}
}

std::string DecodeAdvertValue(std::string_view value)
{
    std::string text(value);
    // Memo form: the whole value enclosed in one paragraph pair, lines split by "</p><p>".
    // The member's own "<" and ">" arrive as entities, so real tags here are the client's.
    if (text.size() >= 7 && text.compare(0, 3, "<p>") == 0 && text.compare(text.size() - 4, 4, "</p>") == 0) {
        text = text.substr(3, text.size() - 7);
        ReplaceAll(text, "</p><p>", "\n");
    }
    // Entities are turned back only after the paragraph split, so a member's own "&lt;/p&gt;"
    // cannot be mistaken for a line break; "&amp;" is left alone.
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "\r\n", "\n");
    return text;
}

std::string DecodeChatText(std::string_view value)
{
    std::string text(value);
    // "%|%" marks line breaks in chat text; carriage returns are removed.
    ReplaceAll(text, "%|%", "\n");
    ReplaceAll(text, "\r", "");
    return text;
}

std::optional<std::int64_t> ParseInt(std::string_view text, std::int64_t min, std::int64_t max)
{
    // Twenty characters is enough for any int64 with its sign; from_chars then refuses leading
    // spaces or '+', text left unconsumed such as "12a", and values outside int64.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

std::string ToLower(std::string_view text)
{
    std::string out(text);
    // ASCII letters only; other bytes, including UTF-8, are unchanged.
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Trim(std::string_view text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    // Empty or all-whitespace text gives an empty string.
    if (b == std::string_view::npos)
        return {};
    size_t e = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(b, e - b + 1));
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte fixes how many continuation bytes follow: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two, 11110xxx three; a stray continuation byte or 0xF8 and above gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For a multibyte sequence all its continuation bytes must lie within the text, so a lone
        // "\xC3" at the end fails; for a single byte the test never fails.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::string FormatTime(std::int64_t unixSeconds, int gmtMinutes)
{
    // gmtMinutes is subtracted, so -180 moves the time three hours forward; the shifted value is
    // then formatted as UTC, giving local wall-clock time as "dd.mm.yyyy HH:MM".
    std::time_t local = static_cast<std::time_t>(unixSeconds - static_cast<std::int64_t>(gmtMinutes) * 60);
    std::tm tm{};
    gmtime_r(&local, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M", &tm);
    return buffer;
}
