#pragma once

// Text helpers of the board: escaping for HTML and XML, the form-encoded bodies the client
// builds, strict number parsing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using TFormFields = std::vector<std::pair<std::string, std::string>>;

std::string HtmlEscape(std::string_view text);
// Multi-line member text for HTML: escaped, line breaks as <br>.
std::string HtmlText(std::string_view text);
// For XML attribute values: line breaks and tabs as character references, so that an XML
// parser's attribute normalisation keeps them.
std::string XmlAttr(std::string_view text);

// Percent-decoding with "+" as blank; malformed escapes are kept literally.
std::string UrlDecode(std::string_view text);
std::string UrlEncode(std::string_view text);

// "a=1&b=2&flag" in order; empty pieces (leading or trailing "&") are skipped.
TFormFields ParseForm(std::string_view text);
// The query part of a request target ("/x.php?a=1" gives "a=1").
std::string QueryOf(std::string_view target);
std::optional<std::string> FindField(const TFormFields &fields, std::string_view name);
bool HasField(const TFormFields &fields, std::string_view name);

// A posted advertisement value as the client encodes it: "<" and ">" as HTML entities,
// memos as "<p>line</p><p>line</p>". Gives the member's plain text with "\n" line breaks.
std::string DecodeAdvertValue(std::string_view value);

// "%|%" (the chat's line break) to "\n"; carriage returns dropped.
std::string DecodeChatText(std::string_view text);

// Strict decimal: optional minus, digits only, within range.
std::optional<std::int64_t> ParseInt(std::string_view text, std::int64_t min, std::int64_t max);

std::string ToLower(std::string_view text);
std::string Trim(std::string_view text);
bool IsValidUtf8(std::string_view text);

// "dd.mm.yyyy hh:mm" of a UTC time shifted by the client's bias (minutes to add to local time
// to get UTC, as the client sends it in GMT).
std::string FormatTime(std::int64_t unixSeconds, int gmtMinutes);
