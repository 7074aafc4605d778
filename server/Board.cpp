/*
 * Serves the business board over HTTP: Register binds each path to a TBoard handler, wraps it in
 * the FLock mutex and turns exceptions into 500 answers. Page handlers start with ReadPage, build
 * HTML bodies from AdvertCard and AdvertList, and pass them to RenderPage, which adds the shared
 * frame and the meta tags the client reads. Service handlers answer XML or plain text to the
 * client's own calls, and the control operations (stamps, members, messages, releases) take the
 * same lock. Sessions are random tokens held in a cookie, with only their hash stored, and the
 * category tree is cached in FTabs by LoadTabs.
 */
#include "Board.h"

#include "Pictures.h"
#include "UpdateSignature.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

namespace
{
// Whole seconds since the Unix epoch. Every created and updated column and every session row uses
// this unit, which FormatTime and the date_from filter rely on.
std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Name of the cookie that carries the 64-character session token. SessionUser and the logout
// branch read it through CookieValue, and LoginPage sets and clears it.
const char *const SessionCookie = "qmsession";

// Every text of the board's own pages, in the two languages of the demo installation.
struct TText
{
    const char *Key;
    const char *Ru;
    const char *En;
};

// L scans this table in order, so the first entry wins if a key appears twice. Profile column
// names and common advert field names are also keys, which lets L caption profile details and
// advert fields.
const TText Texts[] = {
    {"board", "Деловая доска Quillmart", "Quillmart business board"},
    {"home", "Главная", "Home"},
    {"latest", "Новые объявления", "Latest adverts"},
    {"categories", "Разделы", "Categories"},
    {"all_adverts", "Все объявления", "All adverts"},
    {"found", "Найдено объявлений: ", "Adverts found: "},
    {"selected", "Избранные объявления", "Selected adverts"},
    {"own", "Мои объявления", "My adverts"},
    {"nothing", "Здесь пока ничего нет.", "Nothing here yet."},
    {"login_needed", "Эта страница доступна после входа.", "Please log in to see this page."},
    {"login", "Вход", "Log in"},
    {"logout", "Выход", "Log out"},
    {"login_name", "Логин", "Login"},
    {"password", "Пароль", "Password"},
    {"login_failed", "Неверный логин или пароль.", "Wrong login or password."},
    {"welcome", "Добро пожаловать, ", "Welcome, "},
    {"logged_in_as", "Вы вошли как ", "Logged in as "},
    {"logged_out", "Вы вышли. До встречи!", "You have logged out. See you soon!"},
    {"write", "Написать автору", "Write to the author"},
    {"abuse", "Пожаловаться", "Report"},
    {"edit", "Изменить", "Edit"},
    {"select", "В избранное", "Select"},
    {"unselect", "Убрать из избранного", "Unselect"},
    {"price", "Цена", "Price"},
    {"negotiable", "(торг)", "(negotiable)"},
    {"deal_offer", "Предложение", "Offer"},
    {"deal_request", "Спрос", "Request"},
    {"price_hint", "Цена указана без учёта доставки", "The price does not include delivery"},
    {"photos", "Фото", "Photos"},
    {"threads", "Сообщения", "Messages"},
    {"subject", "Тема", "Subject"},
    {"with", "Собеседник", "With"},
    {"category", "Раздел", "Category"},
    {"count", "Сообщений", "Messages"},
    {"unread", "Новых", "New"},
    {"last", "Последнее", "Last"},
    {"threads_count", "Переписок: ", "Threads: "},
    {"added", "Объявление добавлено.", "The advert has been added."},
    {"edited", "Объявление сохранено.", "The advert has been saved."},
    {"no_category", "Выберите раздел для объявления.", "Choose a category for the advert."},
    {"not_owner", "Это объявление принадлежит другому участнику.", "This advert belongs to another member."},
    {"bad_request", "Запрос не может быть выполнен.", "The request cannot be carried out."},
    {"too_large", "Слишком большое значение.", "A value is too large."},
    {"profile", "Профиль", "Profile"},
    {"save", "Сохранить", "Save"},
    {"saved", "Профиль сохранён.", "The profile has been saved."},
    {"help", "Помощь", "Help"},
    {"offer", "Договор оферты", "Terms of offer"},
    {"support", "Поддержка", "Support"},
    {"page", "Страница", "Page"},
    {"thanks_abuse", "Спасибо, жалоба принята.", "Thank you, the report has been received."},
    {"sent", "Отправлено.", "Sent."},
    {"check", "Сервер доски", "Board server"},
    {"company", "Компания", "Company"},
    {"post", "Должность", "Position"},
    {"fio", "Имя", "Name"},
    {"country", "Страна", "Country"},
    {"region", "Регион", "Region"},
    {"location", "Город", "Town"},
    {"phone", "Телефон", "Phone"},
    {"fax", "Факс", "Fax"},
    {"mobile", "Мобильный", "Mobile"},
    {"icq", "ICQ", "ICQ"},
    {"skype", "Skype", "Skype"},
    {"email", "E-mail", "E-mail"},
    {"www", "Сайт", "Web site"},
    {"valid_till", "Действует до", "Valid till"},
    {"brand", "Марка", "Brand"},
    {"year", "Год выпуска", "Year"},
    {"mileage", "Пробег", "Mileage"},
    {"volume", "Объём", "Volume"},
    {"min_lot", "Минимальная партия", "Minimum lot"},
    {"delivery", "Доставка", "Delivery"},
    {"capacity", "Грузоподъёмность", "Capacity"},
    {"route", "Маршрут", "Route"},
    {"area", "Площадь", "Area"},
    {"address", "Адрес", "Address"},
    {"site", "Сайт", "Web site"},
    {"staff", "Сотрудники", "Staff"},
    {"payback", "Окупаемость", "Payback"},
};

// Looks up the key by linear scan. Exactly "ru" selects the Russian text and any other language
// selects the English one. An unknown key comes back unchanged, so L("en", "volume") gives
// "Volume" while L("en", "colour") gives "colour".
std::string L(const std::string &lng, const char *key)
{
    for (const TText &t : Texts)
        if (std::string_view(t.Key) == key)
            return lng == "ru" ? t.Ru : t.En;
    return key;
}

// Member profile details in the order of the user card.
const char *const ProfileFields[] = {"company", "post", "fio", "country", "region", "location", "phone",
                                     "fax", "mobile", "icq", "skype", "email", "www"};

// Inlined into the <style> of every page by RenderPage. The classes it defines (ad, pic, nopic,
// deal d1/d2, cats l1/l2, pages, list, new, notice, error) are the ones the HTML builders below
// emit.
const char *const Style = R"CSS(
body{margin:0;font:13px/1.45 "DejaVu Sans",Tahoma,Arial,sans-serif;color:#1d2733;background:#eef2f6}
a{color:#1a5fb4;text-decoration:none}a:hover{text-decoration:underline}
.top{background:linear-gradient(#2c5d8f,#1f4a75);color:#fff;padding:10px 18px;display:flex;align-items:center;justify-content:space-between}
.top .logo{font-size:18px;font-weight:bold;letter-spacing:.5px}.top a{color:#dbe9ff;margin-left:14px}
.wrap{padding:14px 18px}
h1{font-size:18px;margin:4px 0 12px;color:#223a55}h2{font-size:15px;margin:18px 0 8px;color:#223a55}
.notice{background:#e6f4e6;border:1px solid #9ccf9c;padding:8px 12px;border-radius:4px;margin-bottom:12px}
.error{background:#fbe9e9;border:1px solid #e0a3a3;padding:8px 12px;border-radius:4px;margin-bottom:12px}
.ad{display:flex;gap:14px;background:#fff;border:1px solid #d5dde6;border-radius:6px;padding:10px;margin-bottom:10px;box-shadow:0 1px 2px rgba(0,0,0,.05)}
.ad .pic img{width:100px;height:80px;object-fit:cover;border-radius:4px;border:1px solid #ccd}
.ad .nopic{width:100px;height:80px;background:#e3e8ee;border-radius:4px;color:#8795a5;display:flex;align-items:center;justify-content:center;font-size:11px}
.ad h3{margin:0 0 3px;font-size:14px}.ad .meta{color:#6b7a8a;font-size:11px;margin-bottom:5px}
.ad .price{font-weight:bold;color:#b4481a}
.deal{font-size:10px;font-weight:normal;padding:1px 5px;border-radius:3px;color:#fff;background:#3f8f4f;vertical-align:middle}.deal.d2{background:#b07a1a}.ad .text{margin:4px 0}
.ad table.fields{font-size:11px;color:#445}.ad table.fields td{padding:0 8px 0 0}
.ad .actions a{margin-right:12px;font-size:12px}
.cats{columns:2;background:#fff;border:1px solid #d5dde6;border-radius:6px;padding:10px 18px}
.cats div{break-inside:avoid;margin:2px 0}.cats .l1{padding-left:16px}.cats .l2{padding-left:32px;font-size:12px}
table.list{width:100%;border-collapse:collapse;background:#fff;border:1px solid #d5dde6}
table.list th{background:#dfe7f0;text-align:left;padding:6px 8px;font-size:12px}
table.list td{padding:6px 8px;border-top:1px solid #e5eaf0}table.list tr.new td{font-weight:bold}
.pages{margin:10px 0}.pages a,.pages b{display:inline-block;min-width:20px;text-align:center;padding:2px 5px;margin-right:3px;border:1px solid #c9d3de;border-radius:3px;background:#fff}
.pages b{background:#2c5d8f;color:#fff}
form.box{background:#fff;border:1px solid #d5dde6;border-radius:6px;padding:14px;max-width:460px}
form.box label{display:block;margin:6px 0 2px;color:#445}form.box input[type=text],form.box input[type=password]{width:100%;box-sizing:border-box;padding:5px}
form.box button{margin-top:12px;padding:5px 16px}
.foot{color:#6b7a8a;font-size:11px;padding:10px 18px;border-top:1px solid #d5dde6}.foot a{margin-right:12px}
)CSS";

// Result of MakePaging. Page is 1-based and lies in 1..Pages, and Pages is at least 1 even when
// there are no rows.
struct TPaging
{
    int Page = 1;
    int PageSize = 20;
    std::int64_t Rows = 0;
    int Pages = 1;
};

// Works out the page count by ceiling division and clamps the requested page into range. With 45
// rows and size 20, (45 + 19) / 20 gives 3 pages, and a request for page 7 becomes page 3. Zero
// rows still gives 1 page. pageSize must be positive; callers pass values that ReadPage has
// clamped to 1..100.
TPaging MakePaging(std::int64_t rows, int requestedPage, int pageSize)
{
    TPaging p;
    p.Rows = rows;
    p.PageSize = pageSize;
    p.Pages = static_cast<int>(std::max<std::int64_t>(1, (rows + pageSize - 1) / pageSize));
    p.Page = std::clamp(requestedPage, 1, p.Pages);
    return p;
}

// Adds three entries that RenderPage emits as meta tags. Error pages call it with MakePaging(0, 1,
// size), so the client still gets 0 rows, 1 page and page 1.
void AddPagingMeta(std::map<std::string, std::string> &meta, const TPaging &p)
{
    meta["rows_count"] = std::to_string(p.Rows);
    meta["pages_count"] = std::to_string(p.Pages);
    meta["current_page"] = std::to_string(p.Page);
}

// Puts the UTF-8 XML declaration in front of the body, so callers pass bare elements. The status
// defaults to 200.
void SendXml(httplib::Response &response, const std::string &xml, int status = 200)
{
    response.status = status;
    response.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml, "text/xml; charset=utf-8");
}

// Plain-text answers for the client's calls, such as "OK", "0", a picture set id or an "ERROR:
// ..." line.
void SendText(httplib::Response &response, const std::string &text, int status = 200)
{
    response.status = status;
    response.set_content(text, "text/plain; charset=utf-8");
}

// Accepts 1 to 64 bytes of printable ASCII with no space, quote, angle bracket or ampersand. Any
// byte of 127 or above is refused, so non-ASCII names fail. The names later become advert_fields
// names, keys for L, search filter names and XmlAttr output in EditLoad.
bool ValidFieldName(const std::string &name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 127 || c == '"' || c == '<' || c == '>' || c == '&')
            return false;
    return true;
}

// Reads one column of one member's row. A missing member gives an empty string, not an error.
std::string ProfileValue(TDatabase &db, std::int64_t userId, const std::string &field)
{
    // Field names come from the fixed list above, never from a request.
    TStatement st = db.Prepare("SELECT " + field + " FROM users WHERE id = ?");
    st.Bind(1, userId);
    return st.Step() ? st.Text(0) : std::string();
}
}

// Per-request state that ReadPage fills and the HTML builders read. AdvertCreation and
// SelectAdvert rewrite it to render a follow-up list.
struct TBoard::TPageRequest
{
    // Only "ru" or "en" after ReadPage.
    std::string Lng = "ru";
    // Client time-zone offset in minutes, limited to -1440..1440 and passed to FormatTime.
    int Gmt = 0;
    // Requested 1-based page, before MakePaging clamps it to the real page count.
    int Page = 1;
    // Adverts per page, limited to 1..100.
    int PageSize = 20;
    // Category filter. 0 means all categories, and a non-zero id also covers its descendants.
    std::int64_t TabId = 0;
    // Request path without its leading slash, used as the target of page links.
    std::string Script;
    TFormFields Query;
    TFormFields Body;
    // Empty when the cookie names no live session.
    std::optional<TMember> User;
};

// Order matters here. sodium_init comes before any random token or password hash, the schema
// exists before the "seeded" setting is read, and LoadTabs runs last so that the cache holds tabs
// inserted by Seed.
TBoard::TBoard(const std::string &dbFile, const TSeedOptions &seed) : FDb(dbFile)
{
    if (sodium_init() < 0)
        throw EBoardError("libsodium could not be initialised");
    CreateSchema();
    // Seed runs only while the "seeded" setting is empty.
    if (FDb.Setting("seeded").empty())
        Seed(seed);
    LoadTabs();
}

// Every statement is IF NOT EXISTS, so restarts keep the data. A column added later to a CREATE
// TABLE here does not reach a table that already exists. users.ack_mark holds the notifier
// acknowledgement, sessions is keyed by token hash, pictures are numbered per set from 1,
// advert_fields keeps form order in pos, and releases with packages hold the signed update files.
void TBoard::CreateSchema()
{
    FDb.Exec(R"SQL(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, login TEXT UNIQUE NOT NULL, pwhash TEXT NOT NULL,
  fio TEXT NOT NULL DEFAULT '', company TEXT NOT NULL DEFAULT '', post TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '', region TEXT NOT NULL DEFAULT '', location TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '', fax TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '',
  icq TEXT NOT NULL DEFAULT '', skype TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
  www TEXT NOT NULL DEFAULT '', ack_mark INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions(token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tabs(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, level INTEGER NOT NULL,
  pos INTEGER NOT NULL, name_ru TEXT NOT NULL, name_en TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS images(id INTEGER PRIMARY KEY, jpeg BLOB NOT NULL, preview BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS picture_sets(id INTEGER PRIMARY KEY, owner INTEGER NOT NULL REFERENCES users(id),
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS pictures(set_id INTEGER NOT NULL REFERENCES picture_sets(id), n INTEGER NOT NULL,
  image INTEGER NOT NULL REFERENCES images(id), PRIMARY KEY(set_id, n));
CREATE TABLE IF NOT EXISTS adverts(id INTEGER PRIMARY KEY, owner INTEGER NOT NULL REFERENCES users(id),
  id_tab INTEGER NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL, picture_set INTEGER,
  title TEXT NOT NULL DEFAULT '', text TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS adverts_tab ON adverts(id_tab);
CREATE TABLE IF NOT EXISTS advert_fields(advert INTEGER NOT NULL REFERENCES adverts(id), pos INTEGER NOT NULL,
  name TEXT NOT NULL, value TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS advert_fields_advert ON advert_fields(advert);
CREATE TABLE IF NOT EXISTS favourites(user_id INTEGER NOT NULL, advert INTEGER NOT NULL, PRIMARY KEY(user_id, advert));
CREATE TABLE IF NOT EXISTS theards(id INTEGER PRIMARY KEY, subject TEXT NOT NULL, id_tab INTEGER NOT NULL,
  starter INTEGER NOT NULL REFERENCES users(id), recipient INTEGER NOT NULL REFERENCES users(id),
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY, theard INTEGER NOT NULL REFERENCES theards(id),
  author INTEGER NOT NULL REFERENCES users(id), text TEXT NOT NULL, created INTEGER NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_theard ON messages(theard);
CREATE TABLE IF NOT EXISTS invitations(id INTEGER PRIMARY KEY, sender INTEGER, email TEXT NOT NULL,
  name TEXT NOT NULL, text TEXT NOT NULL, lng TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS abuse_reports(id INTEGER PRIMARY KEY, advert INTEGER NOT NULL, reporter INTEGER,
  reason INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS releases(id INTEGER PRIMARY KEY, channel TEXT NOT NULL, stamp TEXT NOT NULL,
  languages TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS packages(release INTEGER NOT NULL REFERENCES releases(id), pos INTEGER NOT NULL,
  name TEXT NOT NULL, data BLOB NOT NULL, signature BLOB NOT NULL);
)SQL");
}

// Replaces the in-memory tree with the tabs table in pos order. MainPage lists categories in this
// order. Rows changed in the table later are not seen until LoadTabs runs again.
void TBoard::LoadTabs()
{
    FTabs.clear();
    TStatement st = FDb.Prepare("SELECT id, parent, level, name_ru, name_en FROM tabs ORDER BY pos");
    while (st.Step())
        FTabs.push_back({st.Int(0), st.Int(1), static_cast<int>(st.Int(2)), st.Text(3), st.Text(4)});
}

// Uses the Russian name for "ru" and also when the English name is empty. An id not in the cache
// gives an empty string.
std::string TBoard::TabName(std::int64_t id, const std::string &lng) const
{
    for (const TBoardTab &t : FTabs)
        if (t.Id == id)
            return lng == "ru" || t.NameEn.empty() ? t.NameRu : t.NameEn;
    return {};
}

// Walks from the tab up through its parents to root id 0, putting each name in front. Tab 12
// "Trucks" under tab 3 "Transport" under 0 gives "Transport / Trucks". An id missing from the
// cache stops the walk and keeps the partial path.
std::string TBoard::TabPath(std::int64_t id, const std::string &lng) const
{
    std::string path;
    std::set<std::int64_t> seen;
    // The seen set ends the walk if parents form a cycle, because a repeated id fails the insert.
    while (id != 0 && seen.insert(id).second) {
        auto it = std::find_if(FTabs.begin(), FTabs.end(), [id](const TBoardTab &t) { return t.Id == id; });
        if (it == FTabs.end())
            break;
        path = path.empty() ? TabName(id, lng) : TabName(id, lng) + " / " + path;
        id = it->Parent;
    }
    return path;
}

std::set<std::int64_t> TBoard::TabWithDescendants(std::int64_t id) const
{
    // Starting with the id itself means an unknown id still gives a one-element set, so filters
    // then match only adverts filed directly under it. Each pass adds children of ids already
    // found, whatever order FTabs is in.
    std::set<std::int64_t> ids{id};
    // The tree is at most three levels deep; a few passes close it even for unordered files.
    for (int pass = 0; pass < 4; ++pass)
        for (const TBoardTab &t : FTabs)
            if (ids.count(t.Parent))
                ids.insert(t.Id);
    return ids;
}

// ---- Sessions ----

namespace
{
// Unkeyed 32-byte BLAKE2b (crypto_generichash) of the token, written as 64 hex characters.
// NewSession stores this form, and SessionUser and logout look it up, so all three must hash the
// same way.
std::string TokenHash(const std::string &token)
{
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(token.data()), token.size(), nullptr, 0);
    return UpdateSignature::ToHex(std::string_view(reinterpret_cast<const char *>(hash), sizeof hash));
}

// Splits the Cookie header on ';', trims each piece and returns the value of the first piece whose
// name matches exactly. "a=1; qmsession=abc" gives "abc". The value is not URL-decoded, and a
// missing cookie gives an empty string.
std::string CookieValue(const httplib::Request &request, const std::string &name)
{
    std::string cookies = request.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        std::string piece = Trim(std::string_view(cookies).substr(pos, end - pos));
        size_t eq = piece.find('=');
        if (eq != std::string::npos && piece.substr(0, eq) == name)
            return piece.substr(eq + 1);
        // Steps past the semicolon. After the last piece pos goes beyond the size and the loop
        // ends.
        pos = end + 1;
    }
    return {};
}
}

// Only a 64-character token, the hex length NewSession produces, reaches the database. Any other
// length is treated as no session without a lookup.
std::optional<TMember> TBoard::SessionUser(const httplib::Request &request)
{
    std::string token = CookieValue(request, SessionCookie);
    if (token.size() != 64)
        return std::nullopt;
    auto id = FDb.QueryInt("SELECT user_id FROM sessions WHERE token_hash = ?", {TokenHash(token)});
    if (!id)
        return std::nullopt;
    // A session whose member row is gone still yields no member.
    return MemberById(*id);
}

// Loads the four member columns into TMember in the order id, login, fio, company. An unknown id
// gives nullopt.
std::optional<TMember> TBoard::MemberById(std::int64_t id)
{
    TStatement st = FDb.Prepare("SELECT id, login, fio, company FROM users WHERE id = ?");
    st.Bind(1, id);
    if (!st.Step())
        return std::nullopt;
    return TMember{st.Int(0), st.Text(1), st.Text(2), st.Text(3)};
}

// 32 random bytes become a 64-character hex token, which matches the length SessionUser demands.
// Only the caller gets the raw token, which goes into the cookie.
std::string TBoard::NewSession(std::int64_t userId)
{
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    std::string token = UpdateSignature::ToHex(std::string_view(reinterpret_cast<const char *>(raw), sizeof raw));
    // Only a hash of the token is kept, so the database alone opens no session.
    FDb.Prepare("INSERT INTO sessions(token_hash, user_id, created) VALUES(?, ?, ?)")
        .Bind(1, std::string_view(TokenHash(token)))
        .Bind(2, userId)
        .Bind(3, Now())
        .Run();
    return token;
}

// ---- Page frame ----

TBoard::TPageRequest TBoard::ReadPage(const httplib::Request &request)
{
    // Fills the request view every page handler starts from: query fields, the form body,
    // language, offset, paging, tab, script and session member. Missing or unparsable values keep
    // the defaults in TPageRequest.
    TPageRequest page;
    page.Query = ParseForm(QueryOf(request.target));
    std::string type = ToLower(request.get_header_value("Content-Type"));
    // The body is parsed as a form only on POST. Multipart bodies are skipped, so uploaded file
    // parts are never read as form fields.
    if (request.method == "POST" && type.find("multipart/") == std::string::npos)
        page.Body = ParseForm(request.body);
    // Scripts the client calls without lng follow the web view's language.
    std::string lng = FindField(page.Query, "lng").value_or(ToLower(request.get_header_value("Accept-Language")).substr(0, 2));
    // Any language other than "en" becomes "ru". An Accept-Language of "en-GB,en" gives "en", and
    // "de" gives "ru".
    page.Lng = lng == "en" ? "en" : "ru";
    if (auto gmt = FindField(page.Query, "GMT"))
        page.Gmt = static_cast<int>(ParseInt(*gmt, -24 * 60, 24 * 60).value_or(0));
    if (auto p = FindField(page.Query, "page"))
        page.Page = static_cast<int>(ParseInt(*p, 1, 1000000).value_or(1));
    if (auto app = FindField(page.Query, "app"))
        page.PageSize = static_cast<int>(std::clamp<std::int64_t>(ParseInt(*app, 1, 1000000).value_or(20), 1, 100));
    if (auto tab = FindField(page.Query, "id_tab"))
        page.TabId = ParseInt(*tab, 0, INT32_MAX).value_or(0);
    page.Script = request.path;
    // "/cat2.php" becomes "cat2.php" so the script can appear in relative links.
    if (!page.Script.empty() && page.Script[0] == '/')
        page.Script.erase(0, 1);
    // Each request looks up its session again; nothing about the member is kept between requests.
    page.User = SessionUser(request);
    return page;
}

// Wraps a body in the shared frame. The body is inserted as it is, so callers must escape it.
// Every other text here goes through HtmlEscape.
std::string TBoard::RenderPage(const TPageRequest &page, const std::string &title, const std::string &caption2,
                               const std::string &body, const std::map<std::string, std::string> &extraMeta)
{
    const std::string &lng = page.Lng;
    // extraMeta comes first, so the five fixed keys below overwrite any entry of the same name.
    // Because std::map is sorted, the meta tags come out in name order.
    std::map<std::string, std::string> meta = extraMeta;
    // The current stamps of both update channels go to the client on every page.
    meta["user"] = Stamp("user");
    meta["test"] = Stamp("test");
    meta["css"] = "board";
    meta["caption"] = title;
    meta["caption2"] = caption2;

    // With an empty title the tab shows only the board name. Otherwise it shows the title, a dash
    // and the board name.
    std::string html = "<!DOCTYPE html>\n<html lang=\"" + lng + "\"><head><meta charset=\"utf-8\">\n<title>"
        + HtmlEscape(title.empty() ? L(lng, "board") : title + " — " + L(lng, "board")) + "</title>\n";
    for (const auto &[name, content] : meta)
        html += "<meta name=\"" + HtmlEscape(name) + "\" content=\"" + HtmlEscape(content) + "\">\n";
    html += "<style>" + std::string(Style) + "</style></head><body>\n";
    html += "<div class=\"top\"><span class=\"logo\">" + HtmlEscape(L(lng, "board")) + "</span><span>";
    html += "<a href=\"main.php?lng=" + lng + "\">" + HtmlEscape(L(lng, "home")) + "</a>";
    html += "<a href=\"cat2.php?mode=search&amp;id_tab=0&amp;lng=" + lng + "\">" + HtmlEscape(L(lng, "all_adverts")) + "</a>";
    // Logged-in members see links to messages, profile and log-out. Everyone else sees the log-in
    // link.
    if (page.User) {
        html += "<a href=\"theards.php?lng=" + lng + "\">" + HtmlEscape(L(lng, "threads")) + "</a>";
        // The profile link shows the member's name, or the login when the name is empty.
        html += "<a href=\"edituser.php?lng=" + lng + "\">" + HtmlEscape(page.User->Fio.empty() ? page.User->Login : page.User->Fio) + "</a>";
        html += "<a href=\"login.php?lng=" + lng + "&amp;logout\">" + HtmlEscape(L(lng, "logout")) + "</a>";
    } else {
        html += "<a href=\"login.php?lng=" + lng + "\">" + HtmlEscape(L(lng, "login")) + "</a>";
    }
    html += "</span></div>\n<div class=\"wrap\">\n";
    if (!title.empty())
        html += "<h1>" + HtmlEscape(title) + "</h1>\n";
    html += body;
    html += "</div>\n<div class=\"foot\"><a href=\"oferta:\" target=\"_blank\">" + HtmlEscape(L(lng, "offer")) + "</a>";
    html += "<a href=\"help/index.php?lng=" + lng + "\">" + HtmlEscape(L(lng, "help")) + "</a>";
    html += "<a href=\"mailto:support@quillmart.example\" target=\"_blank\">" + HtmlEscape(L(lng, "support")) + "</a>";
    html += "<a href=\"http://quillmart.example/\" target=\"_blank\">quillmart.example</a></div>\n</body></html>\n";
    return html;
}

namespace
{
// no-store stops the pages, which depend on the session cookie, from being reused from a cache.
void SendHtml(httplib::Response &response, const std::string &html, int status = 200)
{
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(html, "text/html; charset=utf-8");
}
}

// ---- Adverts ----

std::string TBoard::FirstValue(std::int64_t advertId, std::initializer_list<const char *> names)
{
    // Tries the names in order. For each name it takes the non-empty value with the lowest pos,
    // and the first name that has one wins. With {"price", "cost"}, an empty price and cost "100"
    // give "100". It runs one query per name tried and gives an empty string if none match.
    for (const char *name : names) {
        TStatement st = FDb.Prepare("SELECT value FROM advert_fields WHERE advert = ? AND name = ? AND value <> '' ORDER BY pos LIMIT 1");
        st.Bind(1, advertId).Bind(2, std::string_view(name));
        if (st.Step())
            return st.Text(0);
    }
    return {};
}

// Builds one advert block. An unknown id gives an empty string, so lists skip a vanished advert
// without an error.
std::string TBoard::AdvertCard(const TPageRequest &page, std::int64_t advertId)
{
    const std::string &lng = page.Lng;
    TStatement st = FDb.Prepare("SELECT a.owner, a.id_tab, a.created, a.title, a.text, a.picture_set, u.fio, u.company, u.www,"
                                " (SELECT count(*) FROM pictures p WHERE p.set_id = a.picture_set)"
                                " FROM adverts a JOIN users u ON u.id = a.owner WHERE a.id = ?");
    st.Bind(1, advertId);
    if (!st.Step())
        return {};
    // The picture count is 0 when picture_set is NULL, because no pictures row matches it.
    std::int64_t owner = st.Int(0), tab = st.Int(1), created = st.Int(2), pictures = st.Int(9);
    std::string title = st.Text(3), text = st.Text(4), fio = st.Text(6), company = st.Text(7), www = st.Text(8);
    std::string id = std::to_string(advertId), ownerId = std::to_string(owner);

    std::string html = "<div class=\"ad\">";
    // The preview src "ui/pre<id>_1.jpg" matches the Picture route with n = 1.
    if (pictures > 0)
        html += "<a class=\"pic\" href=\"img:" + id + ":1:" + std::to_string(pictures) + ":" + ownerId
            + "\" target=\"_blank\"><img src=\"ui/pre" + id + "_1.jpg\" alt=\"\"></a>";
    else
        html += "<div class=\"nopic\">" + HtmlEscape(L(lng, "photos")) + ": 0</div>";
    std::string deal = FirstValue(advertId, {"id_deal"});
    // Only id_deal "1" (offer) and "2" (request) get a badge. The digit also chooses the d1 or d2
    // style class.
    std::string badge = deal == "1" ? L(lng, "deal_offer") : deal == "2" ? L(lng, "deal_request") : std::string();
    html += "<div class=\"body\"><h3>" + (badge.empty() ? std::string() : "<span class=\"deal d" + deal + "\">" + HtmlEscape(badge) + "</span> ")
        + HtmlEscape(title) + "</h3>";
    std::string location = FirstValue(advertId, {"location", "city"});
    // The line is category path, town if any, time in the client's offset, and the owner. The
    // owner shows as "company (name)" when a company is set, otherwise just the name.
    html += "<div class=\"meta\">" + HtmlEscape(TabPath(tab, lng)) + " · " + (location.empty() ? std::string() : HtmlEscape(location) + " · ")
        + FormatTime(created, page.Gmt) + " · <a href=\"info:"
        + ownerId + "\" target=\"_blank\">" + HtmlEscape(company.empty() ? fio : company + " (" + fio + ")") + "</a>";
    if (www.rfind("http://", 0) == 0)
        html += " · <a href=\"" + HtmlEscape(www) + "\" target=\"_blank\">" + HtmlEscape(www.substr(7)) + "</a>";
    html += "</div>";
    std::string price = FirstValue(advertId, {"price", "cost"});
    if (!price.empty()) {
        std::string currency = FirstValue(advertId, {"id_currency", "currency"});
        // Only the exact value "Y" marks the price as negotiable.
        bool negotiable = FirstValue(advertId, {"negotiable"}) == "Y";
        html += "<div><span class=\"price\">" + HtmlEscape(L(lng, "price")) + ": " + HtmlEscape(price)
            + (currency.empty() ? "" : " " + HtmlEscape(currency)) + "</span>"
            + (negotiable ? " " + HtmlEscape(L(lng, "negotiable")) : std::string()) + " <a href=\"hint:"
            + HtmlEscape(L(lng, "price_hint")) + "\" target=\"_blank\">(?)</a></div>";
    }
    html += "<div class=\"text\">" + HtmlText(text) + "</div>";

    // Other fields the form sent, shown as they are.
    TStatement fields = FDb.Prepare("SELECT name, value FROM advert_fields WHERE advert = ? AND value <> ''"
                                    " AND name NOT IN ('title','name','caption','subject','header','text','description',"
                                    "'descr','body','content','price','cost','currency','id_currency','negotiable','location','city')"
                                    " AND value <> 'N' ORDER BY pos");
    fields.Bind(1, advertId);
    std::string rows;
    // The SQL has already dropped empty and "N" values and the fields shown above, so each
    // remaining row only has to pass the name test below.
    while (fields.Step()) {
        std::string name = fields.Text(0);
        // The lower-cased name is used only for matching. The caption uses the original name, so a
        // key known to L is translated and any other name shows as sent.
        std::string lowered = ToLower(name);
        // Ids mean something only with the client's lists; pictures show as pictures.
        if (lowered.rfind("id_", 0) == 0 || lowered.find("foto") != std::string::npos || lowered.find("photo") != std::string::npos
            || lowered.find("image") != std::string::npos)
            continue;
        std::string value = fields.Text(1);
        // A "Y" tick shows as a check mark, and any other value goes through HtmlText.
        rows += "<tr><td>" + HtmlEscape(L(lng, name.c_str())) + "</td><td>" + (value == "Y" ? std::string("✓") : HtmlText(value)) + "</td></tr>";
    }
    if (!rows.empty())
        html += "<table class=\"fields\">" + rows + "</table>";

    html += "<div class=\"actions\">";
    // The owner gets an edit link, and everyone else gets write and report links. A visitor with
    // no session counts as not the owner.
    if (page.User && page.User->Id == owner) {
        html += "<a href=\"edit:" + id + "\" target=\"_blank\">" + HtmlEscape(L(lng, "edit")) + "</a>";
    } else {
        html += "<a href=\"newtheard:" + std::to_string(tab) + ":" + ownerId + "\" target=\"_blank\">" + HtmlEscape(L(lng, "write")) + "</a>";
        html += "<a href=\"abuse:" + id + "\" target=\"_blank\">" + HtmlEscape(L(lng, "abuse")) + "</a>";
    }
    if (page.User) {
        // The favourite row decides whether the label offers select or unselect. select.php
        // toggles the row either way.
        bool selected = FDb.QueryInt("SELECT 1 FROM favourites WHERE user_id = ? AND advert = ?",
                                     {std::to_string(page.User->Id), id})
                            .has_value();
        html += "<a href=\"select.php?lng=" + lng + "&amp;id_advert=" + id + "\">"
            + HtmlEscape(L(lng, selected ? "unselect" : "select")) + "</a>";
    }
    html += "</div></div></div>\n";
    return html;
}

// Builds one WHERE clause with a matching argument list, then runs it twice: once to count and
// once for the page. Arguments are bound by position, so every clause must push exactly one
// argument per '?' in the order they appear.
std::string TBoard::AdvertList(TPageRequest &page, const std::string &mode, std::map<std::string, std::string> &meta,
                               std::string &caption2)
{
    const std::string &lng = page.Lng;
    std::string where = " WHERE 1 = 1";
    std::vector<std::string> args;
    // A category also covers its descendants, with one placeholder per id.
    if (page.TabId != 0) {
        std::set<std::int64_t> ids = TabWithDescendants(page.TabId);
        where += " AND a.id_tab IN (";
        bool first = true;
        for (std::int64_t id : ids) {
            where += first ? "?" : ", ?";
            first = false;
            args.push_back(std::to_string(id));
        }
        where += ")";
    }
    // 0 stands in for a member when there is no session. CategoryPage only calls this with send or
    // arhiv when there is a member.
    std::int64_t userId = page.User ? page.User->Id : 0;
    // "send" limits the list to the member's own adverts, and "arhiv" to the member's favourites.
    // Any other mode adds no clause.
    if (mode == "send") {
        where += " AND a.owner = ?";
        args.push_back(std::to_string(userId));
    } else if (mode == "arhiv") {
        where += " AND a.id IN (SELECT advert FROM favourites WHERE user_id = ?)";
        args.push_back(std::to_string(userId));
    }
    // Filters of the search form (they travel in the address). Empty values, "0" and "N"
    // select nothing; "keywords" looks in title and text; "with_photo" wants pictures;
    // "date_from" a date on or after; "<field>_from", "<field>_to" and "<field>_max" bound a
    // number; "id_..." fields and "Y" ticks match exactly; any other field contains the value.
    static const std::set<std::string> Reserved = {"mode", "id_tab", "lng", "page", "app", "GMT", "id_advert", "add",
                                                   "th_type", "logout"};
    // Any of these names searches title and text instead of a stored field.
    static const std::set<std::string> TextKeys = {"q", "query", "search", "keyword", "keywords"};
    // Requires the name to be longer than the tail, so a field called just "_to" is not taken as a
    // bound.
    auto endsWith = [](const std::string &text, const char *tail) {
        size_t n = std::strlen(tail);
        return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
    };
    // Left open on purpose: the comparison and its placeholder are appended per filter. Commas
    // become dots, so a stored "1,5" compares as 1.5.
    const std::string numericField = " AND EXISTS (SELECT 1 FROM advert_fields f WHERE f.advert = a.id AND f.name = ?"
                                     " AND f.value <> '' AND CAST(replace(f.value, ',', '.') AS REAL) ";
    // At most 20 filters count, in query order. A filter that is counted and then dropped, such as
    // a bad number, still uses up one of the 20.
    int filters = 0;
    for (const auto &[name, value] : page.Query) {
        if (Reserved.count(name) || value.empty() || value == "N" || value == "0" || filters >= 20)
            continue;
        ++filters;
        // The same value is pushed twice because the clause has two placeholders.
        if (TextKeys.count(name)) {
            where += " AND (instr(lower(a.title), lower(?)) > 0 OR instr(lower(a.text), lower(?)) > 0)";
            args.push_back(value);
            args.push_back(value);
        } else if (name == "with_photo") {
            where += " AND EXISTS (SELECT 1 FROM pictures p WHERE p.set_id = a.picture_set)";
        } else if (name == "date_from") {
            // "yyyy:mm:dd" with whatever separator the client's system uses.
            auto y = ParseInt(value.substr(0, 4), 1900, 9999);
            // Month and day are read at fixed positions 5 and 8, so any one-character separator
            // works: yyyy.mm.dd becomes yyyy-mm-dd. A short or out-of-range value drops the filter
            // silently.
            auto m = value.size() >= 7 ? ParseInt(value.substr(5, 2), 1, 12) : std::nullopt;
            auto d = value.size() >= 10 ? ParseInt(value.substr(8, 2), 1, 31) : std::nullopt;
            if (y && m && d) {
                char date[16];
                std::snprintf(date, sizeof date, "%04d-%02d-%02d", static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d));
                where += " AND a.created >= CAST(strftime('%s', ?) AS INTEGER)";
                args.push_back(date);
            }
        } else if (endsWith(name, "_from") || endsWith(name, "_to") || endsWith(name, "_max")) {
            // The field name is everything before the last underscore: "price_from" filters
            // "price" and "year_max" filters "year".
            size_t cut = name.rfind('_');
            std::string number = value;
            std::replace(number.begin(), number.end(), ',', '.');
            char *end = nullptr;
            double bound = std::strtod(number.c_str(), &end);
            // The whole value must parse as a number. "12abc" or an empty remainder drops this
            // filter.
            if (end == number.c_str() || *end != '\0')
                continue;
            where += numericField + (endsWith(name, "_from") ? ">= CAST(? AS REAL))" : "<= CAST(? AS REAL))");
            args.push_back(name.substr(0, cut));
            // std::to_string writes six decimals, and SQL casts that text back to REAL.
            args.push_back(std::to_string(bound));
        } else if (name.rfind("id_", 0) == 0 || value == "Y") {
            where += " AND EXISTS (SELECT 1 FROM advert_fields f WHERE f.advert = a.id AND f.name = ? AND f.value = ?)";
            args.push_back(name);
            args.push_back(value);
        } else {
            where += " AND EXISTS (SELECT 1 FROM advert_fields f WHERE f.advert = a.id AND f.name = ?"
                     " AND instr(lower(f.value), lower(?)) > 0)";
            args.push_back(name);
            args.push_back(value);
        }
    }
    // The total counts every match, not just this page, and feeds both the paging meta and
    // caption2.
    std::int64_t rows = FDb.QueryInt("SELECT count(*) FROM adverts a" + where, args).value_or(0);
    TPaging paging = MakePaging(rows, page.Page, page.PageSize);
    AddPagingMeta(meta, paging);
    caption2 = L(lng, "found") + std::to_string(rows);

    std::string html;
    // Newest update first, with id as a tie-break so that page boundaries stay stable between
    // requests.
    TStatement st = FDb.Prepare("SELECT a.id FROM adverts a" + where + " ORDER BY a.updated DESC, a.id DESC LIMIT ? OFFSET ?");
    // Placeholders are numbered from 1: the filter arguments first, then LIMIT, then OFFSET. Page
    // 3 with size 20 gives LIMIT 20 OFFSET 40.
    int index = 1;
    for (const std::string &arg : args)
        st.Bind(index++, std::string_view(arg));
    st.Bind(index++, static_cast<std::int64_t>(paging.PageSize));
    st.Bind(index, static_cast<std::int64_t>(paging.Page - 1) * paging.PageSize);
    std::vector<std::int64_t> ids;
    while (st.Step())
        ids.push_back(st.Int(0));
    for (std::int64_t id : ids)
        html += AdvertCard(page, id);
    if (ids.empty())
        html += "<p>" + HtmlEscape(L(lng, "nothing")) + "</p>";

    // Links are written only when there is more than one page. Each link repeats mode, tab,
    // language, page size and offset, so the next page keeps the same view settings.
    if (paging.Pages > 1) {
        // Plain page links for a reader outside the client; the client has its own page bar.
        html += "<div class=\"pages\">" + HtmlEscape(L(lng, "page")) + ": ";
        for (int p = 1; p <= paging.Pages; ++p) {
            if (p == paging.Page)
                html += "<b>" + std::to_string(p) + "</b>";
            else
                html += "<a href=\"" + page.Script + "?mode=" + mode + "&amp;id_tab=" + std::to_string(page.TabId)
                    + "&amp;lng=" + lng + "&amp;page=" + std::to_string(p) + "&amp;app=" + std::to_string(paging.PageSize)
                    + "&amp;GMT=" + std::to_string(page.Gmt) + "\">" + std::to_string(p) + "</a>";
        }
        html += "</div>";
    }
    return html;
}

// ---- Pages ----

void TBoard::CheckServer(const httplib::Request &request, httplib::Response &response)
{
    // Answers the client's server check. The check_mode setting, "self" by default, decides how.
    TPageRequest page = ReadPage(request);
    std::string mode = FDb.Setting("check_mode", "self");
    // "fail" answers 503 with an empty body and no page.
    if (mode == "fail") {
        response.status = 503;
        response.set_content("", "text/plain");
        return;
    }
    std::map<std::string, std::string> meta;
    // "self" names this server's base address in the server meta and "other" names the stored
    // address. "nometa" adds no server entry and sends only the OK page.
    if (mode == "self")
        meta["server"] = FBaseUrl;
    else if (mode == "other")
        meta["server"] = FDb.Setting("check_url");
    SendHtml(response, RenderPage(page, L(page.Lng, "check"), {}, "<p>OK</p>", meta));
}

void TBoard::MainPage(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    const std::string &lng = page.Lng;
    std::string body = "<h2>" + HtmlEscape(L(lng, "latest")) + "</h2>\n";
    std::vector<std::int64_t> ids;
    // The six most recently updated adverts, ordered as in AdvertList.
    TStatement st = FDb.Prepare("SELECT id FROM adverts ORDER BY updated DESC, id DESC LIMIT 6");
    while (st.Step())
        ids.push_back(st.Int(0));
    for (std::int64_t id : ids)
        body += AdvertCard(page, id);
    body += "<h2>" + HtmlEscape(L(lng, "categories")) + "</h2>\n<div class=\"cats\">";
    // Each category's count includes its descendants. This runs one count query per tab in FTabs
    // order.
    for (const TBoardTab &t : FTabs) {
        std::vector<std::string> args;
        std::string in;
        for (std::int64_t id : TabWithDescendants(t.Id)) {
            in += in.empty() ? "?" : ", ?";
            args.push_back(std::to_string(id));
        }
        std::int64_t count = FDb.QueryInt("SELECT count(*) FROM adverts WHERE id_tab IN (" + in + ")", args).value_or(0);
        // The level is clamped to 0..2 to pick the indent class. Style defines l1 and l2, so
        // top-level tabs get no indent.
        body += "<div class=\"l" + std::to_string(std::clamp(t.Level, 0, 2)) + "\"><a href=\"cat2.php?mode=search&amp;id_tab="
            + std::to_string(t.Id) + "&amp;lng=" + lng + "\">" + HtmlEscape(TabName(t.Id, lng)) + "</a> (" + std::to_string(count)
            + ")</div>";
    }
    body += "</div>\n";
    std::string caption2 = page.User ? L(lng, "logged_in_as") + (page.User->Fio.empty() ? page.User->Login : page.User->Fio) : "";
    SendHtml(response, RenderPage(page, L(lng, "board"), caption2, body, {}));
}

void TBoard::CategoryPage(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    const std::string &lng = page.Lng;
    // Any mode other than "arhiv" or "send" is treated as "search".
    std::string mode = FindField(page.Query, "mode").value_or("search");
    if (mode != "arhiv" && mode != "send")
        mode = "search";
    std::map<std::string, std::string> meta;
    std::string caption2, body;
    // "send" with tab 5 gives "My adverts: Transport / Trucks". "search" with tab 0 gives "All
    // adverts".
    std::string title = mode == "send" ? L(lng, "own") : mode == "arhiv" ? L(lng, "selected") : "";
    std::string tabTitle = page.TabId != 0 ? TabPath(page.TabId, lng) : L(lng, "all_adverts");
    title = title.empty() ? tabTitle : title + (page.TabId != 0 ? ": " + tabTitle : "");
    // Own and selected lists need a member. Without one the page shows a log-in prompt with empty
    // paging meta.
    if (mode != "search" && !page.User) {
        AddPagingMeta(meta, MakePaging(0, 1, page.PageSize));
        body = "<div class=\"error\">" + HtmlEscape(L(lng, "login_needed")) + " <a href=\"login.php?lng=" + lng + "\">"
            + HtmlEscape(L(lng, "login")) + "</a></div>";
    } else {
        body = AdvertList(page, mode, meta, caption2);
    }
    SendHtml(response, RenderPage(page, title, caption2, body, meta));
}

void TBoard::TheardsPage(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    const std::string &lng = page.Lng;
    std::map<std::string, std::string> meta;
    // Without a member the page shows a log-in prompt with empty paging meta, so the client's page
    // bar still gets values.
    if (!page.User) {
        AddPagingMeta(meta, MakePaging(0, 1, page.PageSize));
        SendHtml(response, RenderPage(page, L(lng, "threads"), {},
                                      "<div class=\"error\">" + HtmlEscape(L(lng, "login_needed")) + " <a href=\"login.php?lng="
                                          + lng + "\">" + HtmlEscape(L(lng, "login")) + "</a></div>",
                                      meta));
        return;
    }
    std::string me = std::to_string(page.User->Id);
    // The member's threads in both directions. "in" keeps only threads the member received and
    // "out" keeps only those the member started.
    std::string where = " WHERE (t.starter = ? OR t.recipient = ?)";
    std::vector<std::string> args{me, me};
    std::string type = FindField(page.Query, "th_type").value_or("all");
    if (type == "in") {
        where += " AND t.recipient = ?";
        args.push_back(me);
    } else if (type == "out") {
        where += " AND t.starter = ?";
        args.push_back(me);
    }
    // The mail filter sends id_tab "all" or a category; a category takes its branch.
    std::string tabText = FindField(page.Query, "id_tab").value_or("all");
    // "all", "0" or anything non-numeric fails ParseInt with a minimum of 1, so no category filter
    // is added.
    if (auto tab = ParseInt(tabText, 1, INT32_MAX)) {
        std::string in;
        for (std::int64_t id : TabWithDescendants(*tab)) {
            in += in.empty() ? "?" : ", ?";
            args.push_back(std::to_string(id));
        }
        where += " AND t.id_tab IN (" + in + ")";
    }
    std::int64_t rows = FDb.QueryInt("SELECT count(*) FROM theards t" + where, args).value_or(0);
    TPaging paging = MakePaging(rows, page.Page, page.PageSize);
    AddPagingMeta(meta, paging);

    std::string body = "<table class=\"list\"><tr><th>" + HtmlEscape(L(lng, "subject")) + "</th><th>" + HtmlEscape(L(lng, "with"))
        + "</th><th>" + HtmlEscape(L(lng, "category")) + "</th><th>" + HtmlEscape(L(lng, "count")) + "</th><th>"
        + HtmlEscape(L(lng, "unread")) + "</th><th>" + HtmlEscape(L(lng, "last")) + "</th></tr>\n";
    // Placeholders run in order: two in the SELECT list, then the WHERE arguments, then LIMIT and
    // OFFSET. The binding below follows that order.
    TStatement st = FDb.Prepare(
        "SELECT t.id, t.subject, t.id_tab, CASE WHEN t.starter = ? THEN t.recipient ELSE t.starter END,"
        " (SELECT count(*) FROM messages m WHERE m.theard = t.id),"
        " (SELECT count(*) FROM messages m WHERE m.theard = t.id AND m.author <> ? AND m.is_read = 0),"
        " coalesce((SELECT max(created) FROM messages m WHERE m.theard = t.id), t.created) AS last"
        " FROM theards t" + where + " ORDER BY last DESC, t.id DESC LIMIT ? OFFSET ?");
    // The two SELECT-list placeholders take the member id: to pick the other party, and to leave
    // the member's own messages out of the unread count.
    st.Bind(1, page.User->Id);
    st.Bind(2, page.User->Id);
    int index = 3;
    for (const std::string &arg : args)
        st.Bind(index++, std::string_view(arg));
    st.Bind(index++, static_cast<std::int64_t>(paging.PageSize));
    st.Bind(index, static_cast<std::int64_t>(paging.Page - 1) * paging.PageSize);
    // The push_back below fills the fields in declaration order, so column 1 (subject) goes last.
    struct TRow { std::int64_t Id, Tab, Other, Count, Unread, Last; std::string Subject; };
    std::vector<TRow> list;
    while (st.Step())
        list.push_back({st.Int(0), st.Int(2), st.Int(3), st.Int(4), st.Int(5), st.Int(6), st.Text(1)});
    for (const TRow &r : list) {
        // A vanished member still gives a row, showing "?" as the name.
        auto other = MemberById(r.Other);
        // Threads with unread messages get the "new" class, which Style shows in bold.
        body += std::string(r.Unread > 0 ? "<tr class=\"new\">" : "<tr>") + "<td><a href=\"theard:" + std::to_string(r.Id)
            + "\" target=\"_blank\">" + HtmlEscape(r.Subject) + "</a></td><td><a href=\"info:" + std::to_string(r.Other)
            + "\" target=\"_blank\">" + HtmlEscape(other ? other->Fio : "?") + "</a></td><td>" + HtmlEscape(TabPath(r.Tab, lng))
            + "</td><td>" + std::to_string(r.Count) + "</td><td>" + std::to_string(r.Unread) + "</td><td>"
            + FormatTime(r.Last, page.Gmt) + "</td></tr>\n";
    }
    body += "</table>";
    if (list.empty())
        body += "<p>" + HtmlEscape(L(lng, "nothing")) + "</p>";
    SendHtml(response, RenderPage(page, L(lng, "threads"), L(lng, "threads_count") + std::to_string(rows), body, meta));
}

void TBoard::HelpPage(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    bool ru = page.Lng == "ru";
    // Fixed text in the two languages. Its links use schemes the client handles, as the card links
    // do.
    std::string body = ru
        ? "<p>Объявления разложены по разделам слева. Выберите раздел, чтобы увидеть его объявления; "
          "кнопки над страницей добавляют объявление, ищут и показывают ваши и избранные объявления.</p>"
          "<p>Ссылка <b>Написать автору</b> под объявлением начинает переписку; новые сообщения приходят во всплывающем окне. "
          "<a href=\"hint:Сообщения проверяются раз в минуту\" target=\"_blank\">(?)</a></p>"
          "<p>Демонстрационные входы: <b>anna</b> / <b>anna-demo</b> и <b>boris</b> / <b>boris-demo</b>.</p>"
          "<p>Вопросы: <a href=\"mailto:support@quillmart.example\" target=\"_blank\">support@quillmart.example</a></p>"
        : "<p>Adverts are filed under the categories on the left. Choose one to see its adverts; the buttons above the page "
          "add an advert, search, and show your own and your selected adverts.</p>"
          "<p>The <b>Write to the author</b> link under an advert starts a conversation; new messages arrive in a popup. "
          "<a href=\"hint:Messages are checked once a minute\" target=\"_blank\">(?)</a></p>"
          "<p>Demo logins: <b>anna</b> / <b>anna-demo</b> and <b>boris</b> / <b>boris-demo</b>.</p>"
          "<p>Questions: <a href=\"mailto:support@quillmart.example\" target=\"_blank\">support@quillmart.example</a></p>";
    // The page lives one folder down; its links to the board go up again.
    std::string html = RenderPage(page, L(page.Lng, "help"), {}, body, {});
    // The page is served from /help/, and the base element makes the frame's relative links such
    // as main.php resolve one folder up.
    size_t head = html.find("</head>");
    html.insert(head, "<base href=\"../\">");
    SendHtml(response, html);
}

void TBoard::OfferPage(const httplib::Request &request, httplib::Response &response)
{
    // A static page of terms in the request's language, shown inside the normal frame.
    TPageRequest page = ReadPage(request);
    bool ru = page.Lng == "ru";
    std::string body = ru
        ? "<ol><li>Доска предоставляет участникам место для деловых объявлений и переписки.</li>"
          "<li>Участник отвечает за достоверность своих объявлений.</li>"
          "<li>Размещение объявлений в демонстрационной версии бесплатно.</li>"
          "<li>Жалобы на объявления рассматриваются в течение трёх рабочих дней.</li></ol>"
        : "<ol><li>The board gives its members a place for business adverts and correspondence.</li>"
          "<li>A member answers for the accuracy of his adverts.</li>"
          "<li>Adverts are free of charge in the demo version.</li>"
          "<li>Reports about adverts are handled within three working days.</li></ol>";
    SendHtml(response, RenderPage(page, L(page.Lng, "offer"), {}, body, {}));
}

void TBoard::LoginPage(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    const std::string &lng = page.Lng;
    std::map<std::string, std::string> meta;
    // Fills the three meta entries the client reads to learn who is logged in.
    auto answerLogin = [&](const TMember &m) {
        meta["username"] = m.Login;
        meta["fio"] = m.Fio;
        meta["user_company"] = m.Company;
    };
    // Log-out deletes the session row by its hash and clears the cookie with Max-Age=0. It empties
    // the three meta entries so the client drops its member, and resets page.User so the frame
    // shows the log-in link.
    if (HasField(page.Query, "logout")) {
        std::string token = CookieValue(request, SessionCookie);
        if (!token.empty())
            FDb.Prepare("DELETE FROM sessions WHERE token_hash = ?").Bind(1, std::string_view(TokenHash(token))).Run();
        response.set_header("Set-Cookie", std::string(SessionCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
        meta["username"] = "";
        meta["fio"] = "";
        meta["user_company"] = "";
        page.User.reset();
        SendHtml(response, RenderPage(page, L(lng, "logout"), {}, "<div class=\"notice\">" + HtmlEscape(L(lng, "logged_out")) + "</div>", meta));
        return;
    }
    std::string error;
    if (request.method == "POST") {
        std::string login = FindField(page.Body, "login").value_or("");
        std::string password = FindField(page.Body, "password").value_or("");
        TStatement st = FDb.Prepare("SELECT id, pwhash FROM users WHERE login = ?");
        st.Bind(1, std::string_view(login));
        bool ok = false;
        std::int64_t id = 0;
        // Over-long input and unknown logins skip the costly hash check and leave ok false, so all
        // of them get the same failure answer.
        if (login.size() <= 100 && password.size() <= 1000 && st.Step()) {
            id = st.Int(0);
            std::string hash = st.Text(1);
            // crypto_pwhash_str_verify returns 0 only when the password matches the stored hash
            // string.
            ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
        }
        if (ok) {
            // A fresh token per log-in. The cookie is HttpOnly, SameSite=Lax and scoped to the
            // whole site.
            std::string token = NewSession(id);
            response.set_header("Set-Cookie", std::string(SessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax");
            page.User = MemberById(id);
            answerLogin(*page.User);
            SendHtml(response, RenderPage(page, L(lng, "login"), L(lng, "logged_in_as") + page.User->Fio,
                                          "<div class=\"notice\">" + HtmlEscape(L(lng, "welcome") + page.User->Fio) + "</div>", meta));
            return;
        }
        // A failed log-in shows the form again with this message and status 403.
        error = "<div class=\"error\">" + HtmlEscape(L(lng, "login_failed")) + "</div>";
    } else if (page.User) {
        // Already logged in: the page answers the log-in state.
        answerLogin(*page.User);
        SendHtml(response, RenderPage(page, L(lng, "login"), L(lng, "logged_in_as") + page.User->Fio,
                                      "<div class=\"notice\">" + HtmlEscape(L(lng, "logged_in_as") + page.User->Fio) + " (" + HtmlEscape(page.User->Login)
                                          + "). <a href=\"login.php?lng=" + lng + "&amp;logout\">" + HtmlEscape(L(lng, "logout")) + "</a></div>",
                                      meta));
        return;
    }
    std::string body = error + "<form class=\"box\" method=\"post\" action=\"login.php?lng=" + lng + "\"><label>"
        + HtmlEscape(L(lng, "login_name")) + "</label><input type=\"text\" name=\"login\" autofocus><label>"
        + HtmlEscape(L(lng, "password")) + "</label><input type=\"password\" name=\"password\"><button type=\"submit\">"
        + HtmlEscape(L(lng, "login")) + "</button></form>";
    // The status is 200 for a plain GET of the form and 403 after a failed attempt.
    SendHtml(response, RenderPage(page, L(lng, "login"), {}, body, meta), error.empty() ? 200 : 403);
}

void TBoard::EditUserPage(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    const std::string &lng = page.Lng;
    // The profile needs a member, so without one the page answers 403.
    if (!page.User) {
        SendHtml(response, RenderPage(page, L(lng, "profile"), {},
                                      "<div class=\"error\">" + HtmlEscape(L(lng, "login_needed")) + " <a href=\"login.php?lng=" + lng
                                          + "\">" + HtmlEscape(L(lng, "login")) + "</a></div>",
                                      {}),
                 403);
        return;
    }
    std::map<std::string, std::string> meta;
    std::string notice;
    if (request.method == "POST") {
        // Only fields present in the body are written, so a field left out of the post keeps its
        // stored value.
        for (const char *field : ProfileFields) {
            auto value = FindField(page.Body, field);
            if (!value)
                continue;
            std::string text = Trim(*value);
            // The limit is 300 bytes after trimming, in valid UTF-8. The first field that fails
            // ends the request with 400.
            if (text.size() > 300 || !IsValidUtf8(text)) {
                SendHtml(response, RenderPage(page, L(lng, "profile"), {}, "<div class=\"error\">" + HtmlEscape(L(lng, "too_large")) + "</div>", {}), 400);
                return;
            }
            // The column name comes from ProfileFields, and the value is bound.
            FDb.Prepare("UPDATE users SET " + std::string(field) + " = ? WHERE id = ?").Bind(1, std::string_view(text)).Bind(2, page.User->Id).Run();
        }
        // The member is read again so that the frame and meta show the new name and company.
        page.User = MemberById(page.User->Id);
        meta["fio"] = page.User->Fio;
        meta["user_company"] = page.User->Company;
        notice = "<div class=\"notice\">" + HtmlEscape(L(lng, "saved")) + "</div>";
    }
    std::string body = notice + "<form class=\"box\" method=\"post\" action=\"edituser.php?lng=" + lng + "\">";
    // The form is refilled from the stored values after any save.
    for (const char *field : ProfileFields)
        body += "<label>" + HtmlEscape(L(lng, field)) + "</label><input type=\"text\" name=\"" + field + "\" value=\""
            + HtmlEscape(ProfileValue(FDb, page.User->Id, field)) + "\">";
    body += "<button type=\"submit\">" + HtmlEscape(L(lng, "save")) + "</button></form>";
    SendHtml(response, RenderPage(page, L(lng, "profile"), page.User->Login, body, meta));
}

std::int64_t TBoard::AttachPictures(std::int64_t owner, const TFormFields &fields)
{
    // The first field that passes both tests wins. Its name must contain foto, photo, image or
    // picture, and its value must be a set this member owns. A field "photos" = "17" with set 17
    // owned by the member gives 17. No match gives 0.
    for (const auto &[name, value] : fields) {
        std::string lowered = ToLower(name);
        if (lowered.find("foto") == std::string::npos && lowered.find("photo") == std::string::npos
            && lowered.find("image") == std::string::npos && lowered.find("picture") == std::string::npos)
            continue;
        auto set = ParseInt(value, 1, INT64_MAX);
        if (set && FDb.QueryInt("SELECT 1 FROM picture_sets WHERE id = ? AND owner = ?", {std::to_string(*set), std::to_string(owner)}))
            return *set;
    }
    return 0;
}

void TBoard::StoreAdvert(std::int64_t advertId, const TFormFields &fields)
{
    // Replaces all stored fields. pos keeps the form order that FirstValue and EditLoad read back.
    FDb.Prepare("DELETE FROM advert_fields WHERE advert = ?").Bind(1, advertId).Run();
    int pos = 0;
    for (const auto &[name, value] : fields)
        FDb.Prepare("INSERT INTO advert_fields(advert, pos, name, value) VALUES(?, ?, ?, ?)")
            .Bind(1, advertId)
            .Bind(2, static_cast<std::int64_t>(pos++))
            .Bind(3, std::string_view(name))
            .Bind(4, std::string_view(value))
            .Run();
    // The title and text come from the first of these field names that has a non-empty value.
    std::string title = FirstValue(advertId, {"title", "name", "caption", "subject", "header"});
    std::string text = FirstValue(advertId, {"text", "description", "descr", "body", "content"});
    // Without a title field the title is the first 80 bytes of the text.
    if (title.empty())
        title = text.substr(0, std::min<size_t>(text.size(), 80));
    // Bumping updated moves an edited advert to the top of lists ordered by update time.
    FDb.Prepare("UPDATE adverts SET title = ?, text = ?, updated = ? WHERE id = ?")
        .Bind(1, std::string_view(title))
        .Bind(2, std::string_view(text))
        .Bind(3, Now())
        .Bind(4, advertId)
        .Run();
}

void TBoard::AddOrEditAdvert(const httplib::Request &request, httplib::Response &response, bool edit)
{
    TPageRequest page = ReadPage(request);
    const std::string &lng = page.Lng;
    // Every refusal renders the member's list frame with the error, empty paging meta and the
    // given status.
    auto fail = [&](const char *key, int status) {
        std::map<std::string, std::string> meta;
        AddPagingMeta(meta, MakePaging(0, 1, page.PageSize));
        SendHtml(response, RenderPage(page, L(lng, "own"), {}, "<div class=\"error\">" + HtmlEscape(L(lng, key)) + "</div>", meta), status);
    };
    if (!page.User)
        return fail("login_needed", 403);

    // The fields of the form, decoded from the client's entity and paragraph forms.
    TFormFields fields;
    for (const auto &[name, value] : page.Body) {
        // These two are control fields, not advert content, so they are not stored.
        if (name == "add" || name == "id_advert")
            continue;
        // Each stored field needs a valid name, at most MaxFieldBytes of valid UTF-8. The first
        // bad field refuses the whole post.
        if (!ValidFieldName(name) || value.size() > MaxFieldBytes || !IsValidUtf8(value))
            return fail("too_large", 400);
        fields.emplace_back(name, DecodeAdvertValue(value));
    }
    // The field count is checked after all fields pass, against MaxFields.
    if (fields.size() > MaxFields)
        return fail("too_large", 400);

    std::int64_t advertId = 0;
    const char *notice = "added";
    {
        // The ownership check, insert, picture link and field store share one transaction, which
        // is committed only at the end of this block.
        TTransaction transaction(FDb);
        if (edit) {
            // Edits take the advert id from the address, not the body.
            auto id = ParseInt(FindField(page.Query, "id_advert").value_or(""), 1, INT64_MAX);
            if (!id)
                return fail("bad_request", 400);
            auto owner = FDb.QueryInt("SELECT owner FROM adverts WHERE id = ?", {std::to_string(*id)});
            if (!owner || *owner != page.User->Id)
                return fail("not_owner", 403);
            advertId = *id;
            notice = "edited";
        } else {
            // A new advert needs an id_tab that names a loaded category. 0 or an unknown id is
            // refused.
            bool known = std::any_of(FTabs.begin(), FTabs.end(), [&page](const TBoardTab &t) { return t.Id == page.TabId; });
            if (!known)
                return fail("no_category", 400);
            FDb.Prepare("INSERT INTO adverts(owner, id_tab, created, updated) VALUES(?, ?, ?, ?)")
                .Bind(1, page.User->Id)
                .Bind(2, page.TabId)
                .Bind(3, Now())
                .Bind(4, Now())
                .Run();
            advertId = FDb.LastInsertId();
        }
        // A set is linked only when one is found. An edit without a picture field keeps the
        // advert's current set.
        if (std::int64_t set = AttachPictures(page.User->Id, fields))
            FDb.Prepare("UPDATE adverts SET picture_set = ? WHERE id = ?").Bind(1, set).Bind(2, advertId).Run();
        StoreAdvert(advertId, fields);
        transaction.Commit();
    }
    // The answer is the member's own list, as the client shows next.
    page.Query.clear();
    page.TabId = 0;
    page.Page = 1;
    page.Script = "cat2.php";
    std::map<std::string, std::string> meta;
    std::string caption2;
    std::string body = "<div class=\"notice\">" + HtmlEscape(L(lng, notice)) + "</div>" + AdvertList(page, "send", meta, caption2);
    SendHtml(response, RenderPage(page, L(lng, "own"), caption2, body, meta));
}

void TBoard::SelectAdvert(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    auto id = ParseInt(FindField(page.Query, "id_advert").value_or(""), 1, INT64_MAX);
    // Needs a member, a valid id and an existing advert. Anything else gets 400.
    if (!page.User || !id || !FDb.QueryInt("SELECT 1 FROM adverts WHERE id = ?", {std::to_string(*id)})) {
        SendHtml(response, RenderPage(page, L(page.Lng, "selected"), {}, "<div class=\"error\">" + HtmlEscape(L(page.Lng, "bad_request")) + "</div>", {}), 400);
        return;
    }
    std::string user = std::to_string(page.User->Id), advert = std::to_string(*id);
    // Toggles: an existing favourite is removed, and a missing one is added.
    if (FDb.QueryInt("SELECT 1 FROM favourites WHERE user_id = ? AND advert = ?", {user, advert}))
        FDb.Prepare("DELETE FROM favourites WHERE user_id = ? AND advert = ?").Bind(1, page.User->Id).Bind(2, *id).Run();
    else
        FDb.Prepare("INSERT INTO favourites(user_id, advert) VALUES(?, ?)").Bind(1, page.User->Id).Bind(2, *id).Run();
    // The query is replaced so that no field of this request acts as a list filter.
    page.Query = {{"mode", "arhiv"}};
    page.TabId = 0;
    page.Script = "cat2.php";
    std::map<std::string, std::string> meta;
    std::string caption2;
    std::string body = AdvertList(page, "arhiv", meta, caption2);
    SendHtml(response, RenderPage(page, L(page.Lng, "selected"), caption2, body, meta));
}

// ---- Services ----

void TBoard::Notifier(const httplib::Request &request, httplib::Response &response)
{
    // A missing session is answered as not logged in rather than as an error.
    auto user = SessionUser(request);
    if (!user) {
        SendXml(response, "<items><item logged=\"false\"/></items>\n");
        return;
    }
    // The time mark is the id of the newest message to the member: it only grows and needs no
    // clock agreement between client and server.
    std::int64_t t = ParseInt(FindField(ParseForm(QueryOf(request.target)), "t").value_or("0"), INT64_MIN, INT64_MAX).value_or(0);
    std::string me = std::to_string(user->Id);
    std::int64_t ack = FDb.QueryInt("SELECT ack_mark FROM users WHERE id = ?", {me}).value_or(0);
    // Messages in the member's threads written by the other party. The numbered ?1 reuses the
    // first argument three times, and ?2 is the second argument in the last query.
    const std::string toMe = " FROM messages m JOIN theards t ON t.id = m.theard WHERE (t.starter = ?1 OR t.recipient = ?1) AND m.author <> ?1";
    // The highest message id to the member, or 0 when there are none.
    std::int64_t newest = FDb.QueryInt("SELECT max(m.id)" + toMe, {me}).value_or(0);
    // All unread messages to the member, whatever the time mark.
    std::int64_t unread = FDb.QueryInt("SELECT count(*)" + toMe + " AND m.is_read = 0", {me}).value_or(0);
    // Unread messages newer than both the client's mark and the stored acknowledgement. With t =
    // 40, ack_mark = 55 and unread ids 50 and 60, only 60 counts, giving nc = 1 and pc = 1.
    std::int64_t fresh = FDb.QueryInt("SELECT count(*)" + toMe + " AND m.is_read = 0 AND m.id > ?2", {me, std::to_string(std::max(t, ack))}).value_or(0);
    // time is the larger of the newest id and the client's mark, so the mark the client sends back
    // never moves down.
    SendXml(response, "<items><item logged=\"true\" time=\"" + std::to_string(std::max(newest, t)) + "\" pc=\"" + std::to_string(fresh > 0 ? 1 : 0)
                          + "\" nc=\"" + std::to_string(fresh) + "\" ac=\"" + std::to_string(unread) + "\" timeout=\""
                          + std::to_string(NotifierTimeoutMs) + "\"/></items>\n");
}

void TBoard::MessageTime(const httplib::Request &request, httplib::Response &response)
{
    auto user = SessionUser(request);
    // The mark must be a non-negative number.
    auto time = ParseInt(FindField(ParseForm(QueryOf(request.target)), "time").value_or(""), 0, INT64_MAX);
    if (!user || !time) {
        // A logged-in member with a bad mark gets 400. No session gets 200 with logged="false", as
        // in the notifier.
        SendXml(response, "<items><item logged=\"" + std::string(user ? "true" : "false") + "\"/></items>\n", user ? 400 : 200);
        return;
    }
    // max() keeps the acknowledgement from going back: with ack_mark 55, a time of 40 leaves 55.
    FDb.Prepare("UPDATE users SET ack_mark = max(ack_mark, ?) WHERE id = ?").Bind(1, *time).Bind(2, user->Id).Run();
    SendXml(response, "<items><item logged=\"true\" time=\"" + std::to_string(*time) + "\"/></items>\n");
}

void TBoard::UpdateListing(const httplib::Request &request, httplib::Response &response)
{
    TFormFields query = ParseForm(QueryOf(request.target));
    // "type" names the channel and "update" is the stamp the client already has. A missing stamp
    // is empty, so any release is newer.
    std::string channel = FindField(query, "type").value_or("");
    std::string clientStamp = FindField(query, "update").value_or("");
    if (!IsValidChannel(channel)) {
        SendXml(response, "<error>unknown channel</error>\n", 400);
        return;
    }
    std::string stamp = Stamp(channel);
    std::string packages, languages;
    // Only the release published under the channel's current stamp is offered: its packages are
    // signed for exactly that stamp. A stamp moved on without a release lists nothing.
    TStatement release = FDb.Prepare("SELECT id, languages FROM releases WHERE channel = ? AND stamp = ? ORDER BY id DESC LIMIT 1");
    release.Bind(1, std::string_view(channel)).Bind(2, std::string_view(stamp));
    // The stamps are compared as strings, so "9" counts as newer than "10". Packages and languages
    // are listed only when the stored stamp sorts above the client's and a release exists under
    // it.
    if (stamp > clientStamp && release.Step()) {
        std::int64_t id = release.Int(0);
        std::stringstream list(release.Text(1));
        std::string code;
        // The stored list is comma-separated, and empty entries are skipped.
        while (std::getline(list, code, ','))
            if (!code.empty())
                languages += "<language name=\"" + XmlAttr(code) + "\"/>";
        TStatement st = FDb.Prepare("SELECT name FROM packages WHERE release = ? ORDER BY pos");
        st.Bind(1, id);
        while (st.Step())
            packages += "<package name=\"" + XmlAttr(st.Text(0)) + "\"/>";
    }
    // The answer carries the current stamp even when the lists are empty.
    SendXml(response, "<all><update update=\"" + XmlAttr(stamp) + "\">" + packages + "</update><languages>" + languages + "</languages></all>\n");
}

void TBoard::UpdatePackage(const httplib::Request &request, httplib::Response &response)
{
    // Channel and file name come from the route's two capture groups.
    std::string channel = request.matches[1];
    std::string name = request.matches[2];
    // A ".sig" suffix asks for the signature of the package of the remaining name.
    bool signature = name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0;
    if (signature)
        name.resize(name.size() - 4);
    // IsValidPackageName refuses names ending in ".sig", so "a.sig.sig" strips to "a.sig" and gets
    // 404.
    if (!IsValidChannel(channel) || !IsValidPackageName(name)) {
        SendText(response, "not found\n", 404);
        return;
    }
    // The newest release of the channel that carries a package of that name.
    TStatement st = FDb.Prepare("SELECT p.data, p.signature FROM packages p JOIN releases r ON r.id = p.release"
                                " WHERE r.channel = ? AND p.name = ? ORDER BY r.id DESC LIMIT 1");
    st.Bind(1, std::string_view(channel)).Bind(2, std::string_view(name));
    if (!st.Step()) {
        SendText(response, "not found\n", 404);
        return;
    }
    response.set_content(signature ? st.Text(1) : st.Text(0), "application/octet-stream");
}

void TBoard::EditLoad(const httplib::Request &request, httplib::Response &response)
{
    auto user = SessionUser(request);
    TFormFields query = ParseForm(QueryOf(request.target));
    auto id = ParseInt(FindField(query, "id_advert").value_or(""), 1, INT64_MAX);
    // The order of checks decides the status: a bad id gives 400, a missing advert 404, and
    // someone other than the owner 403.
    if (!id) {
        SendXml(response, "<error>bad advert id</error>\n", 400);
        return;
    }
    auto owner = FDb.QueryInt("SELECT owner FROM adverts WHERE id = ?", {std::to_string(*id)});
    if (!owner) {
        SendXml(response, "<error>no such advert</error>\n", 404);
        return;
    }
    if (!user || user->Id != *owner) {
        SendXml(response, "<error>not the owner</error>\n", 403);
        return;
    }
    // The first field names the advert: the edit form submits it as id_advert.
    std::string xml = "<advert><fields><field name=\"id_advert\" value=\"" + std::to_string(*id) + "\"/>";
    TStatement st = FDb.Prepare("SELECT name, value FROM advert_fields WHERE advert = ? ORDER BY pos");
    st.Bind(1, *id);
    while (st.Step()) {
        std::string value = st.Text(1);
        // Line breaks travel as "[|]" in this answer.
        std::string encoded;
        // "\r\n" and "\n" both become "[|]", and a lone "\r" is dropped.
        for (char c : value) {
            if (c == '\n')
                encoded += "[|]";
            else if (c != '\r')
                encoded.push_back(c);
        }
        xml += "<field name=\"" + XmlAttr(st.Text(0)) + "\" value=\"" + XmlAttr(encoded) + "\"/>";
    }
    xml += "</fields></advert>\n";
    SendXml(response, xml);
}

void TBoard::UploadImage(const httplib::Request &request, httplib::Response &response)
{
    auto user = SessionUser(request);
    // Answers "0" on every failure, with the status telling the cause, and the set id on success.
    if (!user) {
        SendText(response, "0", 403);
        return;
    }
    // Files are read only from multipart bodies; the route leaves the body to the library.
    if (!request.is_multipart_form_data()) {
        SendText(response, "0", 400);
        return;
    }
    auto countText = request.get_file_value("images_count").content;
    // images_count must lie between 1 and MaxPictures.
    auto count = ParseInt(Trim(countText), 1, MaxPictures);
    if (!count) {
        SendText(response, "0", 400);
        return;
    }
    std::vector<std::pair<std::string, std::string>> images; // jpeg, preview
    // Parts uploadedfile1 to uploadedfileN must all be there. A part over MaxPictureBytes gives
    // 413 and one that does not decode as JPEG gives 415. All parts are checked before anything is
    // written.
    for (int n = 1; n <= *count; ++n) {
        std::string key = "uploadedfile" + std::to_string(n);
        if (!request.has_file(key)) {
            SendText(response, "0", 400);
            return;
        }
        const std::string &bytes = request.get_file_value(key).content;
        if (bytes.size() > MaxPictureBytes) {
            SendText(response, "0", 413);
            return;
        }
        auto image = DecodeJpeg(bytes);
        if (!image) {
            SendText(response, "0", 415);
            return;
        }
        // The picture is kept byte for byte; only the preview is made here.
        images.emplace_back(bytes, EncodeJpeg(ScaleToFit(*image, PreviewWidth, PreviewHeight), 85));
    }
    // The set, its images and their numbering are written in one transaction.
    TTransaction transaction(FDb);
    FDb.Prepare("INSERT INTO picture_sets(owner, created) VALUES(?, ?)").Bind(1, user->Id).Bind(2, Now()).Run();
    std::int64_t set = FDb.LastInsertId();
    int n = 1;
    for (const auto &[jpeg, preview] : images) {
        FDb.Prepare("INSERT INTO images(jpeg, preview) VALUES(?, ?)").BindBlob(1, jpeg).BindBlob(2, preview).Run();
        std::int64_t image = FDb.LastInsertId();
        // Pictures are numbered from 1, which is the n the Picture route and AdvertCard's first
        // preview use.
        FDb.Prepare("INSERT INTO pictures(set_id, n, image) VALUES(?, ?, ?)").Bind(1, set).Bind(2, static_cast<std::int64_t>(n++)).Bind(3, image).Run();
    }
    transaction.Commit();
    // The set id answered here is what AttachPictures accepts from a form field whose name
    // mentions a picture.
    SendText(response, std::to_string(set));
}

void TBoard::Mail(const httplib::Request &request, httplib::Response &response)
{
    auto user = SessionUser(request);
    TFormFields query = ParseForm(QueryOf(request.target));
    auto id = ParseInt(FindField(query, "id_theard").value_or(""), 1, INT64_MAX);
    // Only messages with ids above id_message are sent. A missing or bad value gives 0, which
    // sends the whole thread.
    std::int64_t after = ParseInt(FindField(query, "id_message").value_or("0"), INT64_MIN, INT64_MAX).value_or(0);
    int gmt = static_cast<int>(ParseInt(FindField(query, "GMT").value_or("0"), -24 * 60, 24 * 60).value_or(0));
    if (!id) {
        SendXml(response, "<error>bad thread id</error>\n", 400);
        return;
    }
    TStatement t = FDb.Prepare("SELECT subject, starter, recipient FROM theards WHERE id = ?");
    t.Bind(1, *id);
    if (!t.Step()) {
        SendXml(response, "<error>no such thread</error>\n", 404);
        return;
    }
    std::string subject = t.Text(0);
    std::int64_t starter = t.Int(1), recipient = t.Int(2);
    // Only the starter and recipient may read a thread. No session also gets 403.
    if (!user || (user->Id != starter && user->Id != recipient)) {
        SendXml(response, "<error>not a participant</error>\n", 403);
        return;
    }
    // The other party's id and name head the answer, or 0 and an empty name if that member is
    // gone.
    auto other = MemberById(user->Id == starter ? recipient : starter);
    std::string xml = "<theard subject=\"" + XmlAttr(subject) + "\" id_theard=\"" + std::to_string(*id) + "\" id_user=\""
        + std::to_string(other ? other->Id : 0) + "\" fio=\"" + XmlAttr(other ? other->Fio : "") + "\"><messages>";
    TStatement st = FDb.Prepare("SELECT id, author, text, created FROM messages WHERE theard = ? AND id > ? ORDER BY id");
    st.Bind(1, *id).Bind(2, after);
    while (st.Step()) {
        // Messages by the member are "out" and the other party's are "in". The time uses the GMT
        // offset from the request.
        xml += "<message id_message=\"" + std::to_string(st.Int(0)) + "\" type=\"" + (st.Int(1) == user->Id ? "out" : "in")
            + "\" text=\"" + XmlAttr(st.Text(2)) + "\" time=\"" + FormatTime(st.Int(3), gmt) + "\"/>";
    }
    xml += "</messages></theard>\n";
    // What the member has now been given counts as read.
    FDb.Prepare("UPDATE messages SET is_read = 1 WHERE theard = ? AND id > ? AND author <> ?").Bind(1, *id).Bind(2, after).Bind(3, user->Id).Run();
    SendXml(response, xml);
}

void TBoard::NewMail(const httplib::Request &request, httplib::Response &response)
{
    auto user = SessionUser(request);
    TFormFields body = ParseForm(request.body);
    auto id = ParseInt(FindField(body, "id_theard").value_or(""), 1, INT64_MAX);
    // The text is decoded before the checks, so the limits apply to the decoded text.
    std::string text = DecodeChatText(FindField(body, "text").value_or(""));
    if (!user) {
        SendText(response, "ERROR: not logged in", 403);
        return;
    }
    // A message needs a thread id and non-blank valid UTF-8 text of at most MaxFieldBytes.
    if (!id || Trim(text).empty() || text.size() > MaxFieldBytes || !IsValidUtf8(text)) {
        SendText(response, "ERROR: bad message", 400);
        return;
    }
    // Only a thread's starter or recipient may post to it.
    auto participant = FDb.QueryInt("SELECT 1 FROM theards WHERE id = ? AND (starter = ? OR recipient = ?)",
                                    {std::to_string(*id), std::to_string(user->Id), std::to_string(user->Id)});
    if (!participant) {
        SendText(response, "ERROR: not a participant", 403);
        return;
    }
    FDb.Prepare("INSERT INTO messages(theard, author, text, created) VALUES(?, ?, ?, ?)")
        .Bind(1, *id).Bind(2, user->Id).Bind(3, std::string_view(text)).Bind(4, Now()).Run();
    SendText(response, "OK");
}

void TBoard::NewTheard(const httplib::Request &request, httplib::Response &response)
{
    auto user = SessionUser(request);
    TFormFields body = ParseForm(request.body);
    std::string subject = Trim(FindField(body, "subject").value_or(""));
    std::string text = DecodeChatText(FindField(body, "text").value_or(""));
    // id_tab may be 0, and it is stored as sent without a check against FTabs.
    auto tab = ParseInt(FindField(body, "id_tab").value_or(""), 0, INT32_MAX);
    auto to = ParseInt(FindField(body, "to_id_user").value_or(""), 1, INT64_MAX);
    if (!user) {
        SendText(response, "ERROR: not logged in", 403);
        return;
    }
    if (subject.empty() || Trim(text).empty() || !tab || !to || subject.size() > 600 || text.size() > MaxFieldBytes
        || !IsValidUtf8(subject) || !IsValidUtf8(text)) {
        SendText(response, "ERROR: bad thread", 400);
        return;
    }
    // A member cannot start a thread with himself or with an unknown id.
    if (*to == user->Id || !MemberById(*to)) {
        SendText(response, "ERROR: no such addressee", 400);
        return;
    }
    // The thread and its first message are created together in one transaction.
    TTransaction transaction(FDb);
    FDb.Prepare("INSERT INTO theards(subject, id_tab, starter, recipient, created) VALUES(?, ?, ?, ?, ?)")
        .Bind(1, std::string_view(subject)).Bind(2, *tab).Bind(3, user->Id).Bind(4, *to).Bind(5, Now()).Run();
    std::int64_t theard = FDb.LastInsertId();
    FDb.Prepare("INSERT INTO messages(theard, author, text, created) VALUES(?, ?, ?, ?)")
        .Bind(1, theard).Bind(2, user->Id).Bind(3, std::string_view(text)).Bind(4, Now()).Run();
    transaction.Commit();
    SendText(response, "OK");
}

void TBoard::UserInfo(const httplib::Request &request, httplib::Response &response)
{
    TFormFields query = ParseForm(QueryOf(request.target));
    auto id = ParseInt(FindField(query, "info_id_user").value_or(""), 1, INT64_MAX);
    // Like ReadPage: an explicit lng wins, otherwise the first two letters of Accept-Language.
    // Only "en" gives English.
    std::string lng = FindField(query, "lng").value_or(ToLower(request.get_header_value("Accept-Language")).substr(0, 2)) == "en" ? "en" : "ru";
    // A bad or unknown member id gives an empty data element with 404.
    if (!id || !MemberById(*id)) {
        SendXml(response, "<data/>\n", 404);
        return;
    }
    std::string xml = "<data>";
    // One detail per profile field in card order, with its caption in the chosen language.
    for (const char *field : ProfileFields)
        xml += "<detail name=\"" + std::string(field) + "\" caption=\"" + XmlAttr(L(lng, field)) + "\" value=\""
            + XmlAttr(ProfileValue(FDb, *id, field)) + "\"/>";
    xml += "</data>\n";
    SendXml(response, xml);
}

void TBoard::SendFriend(const httplib::Request &request, httplib::Response &response)
{
    auto user = SessionUser(request);
    TFormFields body = ParseForm(request.body);
    std::string email = Trim(FindField(body, "email").value_or(""));
    std::string name = Trim(FindField(body, "name").value_or(""));
    std::string text = FindField(body, "text").value_or("");
    std::string lng = FindField(body, "lng").value_or("");
    // The invitation is stored for the board's staff, not mailed.
    bool ok = email.size() >= 3 && email.size() <= 200 && email.find('@') != std::string::npos
        && email.find_first_of(" \r\n<>\"") == std::string::npos && name.size() <= 200 && text.size() <= MaxFieldBytes
        && lng.size() <= 5 && IsValidUtf8(name) && IsValidUtf8(text) && IsValidUtf8(email);
    if (!ok) {
        SendText(response, "ERROR", 400);
        return;
    }
    // Without a session the sender is stored as 0.
    FDb.Prepare("INSERT INTO invitations(sender, email, name, text, lng, created) VALUES(?, ?, ?, ?, ?, ?)")
        .Bind(1, user ? user->Id : 0).Bind(2, std::string_view(email)).Bind(3, std::string_view(name))
        .Bind(4, std::string_view(text)).Bind(5, std::string_view(lng)).Bind(6, Now()).Run();
    SendText(response, "OK");
}

void TBoard::Abuse(const httplib::Request &request, httplib::Response &response)
{
    TPageRequest page = ReadPage(request);
    auto id = ParseInt(FindField(page.Query, "id_advert").value_or(""), 1, INT64_MAX);
    // A missing num is read as "0" and passes. Only a non-numeric or out-of-range num makes the
    // report fail.
    auto num = ParseInt(FindField(page.Query, "num").value_or("0"), INT32_MIN, INT32_MAX);
    if (!id || !num || !FDb.QueryInt("SELECT 1 FROM adverts WHERE id = ?", {std::to_string(*id)})) {
        SendHtml(response, RenderPage(page, L(page.Lng, "abuse"), {}, "<div class=\"error\">" + HtmlEscape(L(page.Lng, "bad_request")) + "</div>", {}), 400);
        return;
    }
    TStatement st = FDb.Prepare("INSERT INTO abuse_reports(advert, reporter, reason, created) VALUES(?, ?, ?, ?)");
    st.Bind(1, *id);
    // Anonymous reports store NULL as the reporter.
    if (page.User)
        st.Bind(2, page.User->Id);
    else
        st.BindNull(2);
    st.Bind(3, *num).Bind(4, Now()).Run();
    SendHtml(response, RenderPage(page, L(page.Lng, "abuse"), {}, "<div class=\"notice\">" + HtmlEscape(L(page.Lng, "thanks_abuse")) + "</div>", {}));
}

void TBoard::Picture(const httplib::Request &request, httplib::Response &response)
{
    // The optional "pre" group chooses the preview over the full picture.
    bool preview = !std::string(request.matches[1]).empty();
    auto advert = ParseInt(std::string(request.matches[2]), 1, INT64_MAX);
    // Picture numbers lie in 1..99, matching the two digits the route allows.
    auto n = ParseInt(std::string(request.matches[3]), 1, 99);
    if (!advert || !n) {
        SendText(response, "not found\n", 404);
        return;
    }
    // The column is one of two fixed names chosen by preview, and the values are bound.
    TStatement st = FDb.Prepare(std::string("SELECT i.") + (preview ? "preview" : "jpeg")
                                + " FROM adverts a JOIN pictures p ON p.set_id = a.picture_set JOIN images i ON i.id = p.image"
                                  " WHERE a.id = ? AND p.n = ?");
    st.Bind(1, *advert).Bind(2, *n);
    if (!st.Step()) {
        SendText(response, "not found\n", 404);
        return;
    }
    // Pictures may be cached for 300 seconds.
    response.set_header("Cache-Control", "max-age=300");
    response.set_content(st.Text(0), "image/jpeg");
}

// ---- Routes ----

void TBoard::Register(httplib::Server &server)
{
    using THandler = void (TBoard::*)(const httplib::Request &, httplib::Response &);
    // Each handler runs under FLock, so requests are served one at a time, alongside the control
    // operations. An exception becomes a 500 answer and a line on stderr.
    auto wrap = [this](THandler handler) {
        return [this, handler](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard<std::mutex> lock(FLock);
            try {
                (this->*handler)(request, response);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "qmboard: %s %s failed: %s\n", request.method.c_str(), request.path.c_str(), e.what());
                response.status = 500;
                response.set_content("internal error\n", "text/plain");
            }
        };
    };
    // Form posts are read through a content reader: the library's own reading refuses
    // form-encoded bodies above 8 KB, shorter than a long advert or message.
    auto post = [this, wrap](THandler handler) {
        // The body is read in chunks and reading stops once it would pass MaxBodyBytes, which
        // answers 413 before the handler runs. Reading happens before the lock is taken.
        return [handler, wrap](const httplib::Request &request, httplib::Response &response, const httplib::ContentReader &reader) {
            std::string body;
            bool fits = reader([&body](const char *data, size_t length) {
                if (body.size() + length > MaxBodyBytes)
                    return false;
                body.append(data, length);
                return true;
            });
            if (!fits) {
                response.status = 413;
                response.set_content("request too large\n", "text/plain");
                return;
            }
            // The request is const, so the collected body goes into a copy.
            httplib::Request copy = request;
            copy.body = std::move(body);
            wrap(handler)(copy, response);
        };
    };
    // Registers the same handler for GET and for POST on one path.
    auto both = [&](const char *path, THandler handler) {
        server.Get(path, wrap(handler));
        server.Post(path, post(handler));
    };
    both("/check_server.php", &TBoard::CheckServer);
    both("/main.php", &TBoard::MainPage);
    // The bare root also serves the main page.
    both("/", &TBoard::MainPage);
    both("/cat1.php", &TBoard::CategoryPage);
    both("/cat2.php", &TBoard::CategoryPage);
    both("/theards.php", &TBoard::TheardsPage);
    both("/help/index.php", &TBoard::HelpPage);
    both("/login.php", &TBoard::LoginPage);
    both("/edituser.php", &TBoard::EditUserPage);
    both("/oferta.php", &TBoard::OfferPage);
    both("/select.php", &TBoard::SelectAdvert);
    both("/add.php", &TBoard::AddAdvert);
    both("/edit.php", &TBoard::EditAdvert);
    both("/notifier.php", &TBoard::Notifier);
    both("/message_time.php", &TBoard::MessageTime);
    both("/update.php", &TBoard::UpdateListing);
    // The channel is 1 to 32 letters, digits, '_' or '-', and the name is 1 to 200 characters
    // without a slash. The handler checks both further.
    server.Get(R"(/update/([A-Za-z0-9_-]{1,32})/([^/]{1,200}))", wrap(&TBoard::UpdatePackage));
    both("/edit_load.php", &TBoard::EditLoad);
    // Uploads use the plain wrapper, so httplib itself parses the multipart body.
    server.Post("/uploadimage.php", wrap(&TBoard::UploadImage));
    both("/mail.php", &TBoard::Mail);
    server.Post("/newmail.php", post(&TBoard::NewMail));
    server.Post("/newtheard.php", post(&TBoard::NewTheard));
    both("/user_info.php", &TBoard::UserInfo);
    server.Post("/sendfriend/send.php", post(&TBoard::SendFriend));
    both("/abuse.php", &TBoard::Abuse);
    // Matches ui/<advert>_<n>.jpg and ui/pre<advert>_<n>.jpg, with at most 18 digits for the
    // advert and 2 for the number.
    server.Get(R"(/ui/(pre)?([0-9]{1,18})_([0-9]{1,2})\.jpg)", wrap(&TBoard::Picture));
}

// ---- Control operations ----

bool TBoard::IsValidChannel(const std::string &channel)
{
    // Only two channels exist. Their stamps are the user and test entries that RenderPage puts in
    // every page's meta.
    return channel == "user" || channel == "test";
}

bool TBoard::IsValidPackageName(const std::string &name)
{
    // A name has 1 to 100 characters and cannot start with a dot, which also rules out "." and
    // "..".
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    // The ".sig" suffix is kept for signature downloads, so no package may carry it.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

std::string TBoard::Stamp(const std::string &channel)
{
    // A channel with no stored stamp reads as "1".
    return FDb.Setting("stamp_" + channel, "1");
}

void TBoard::SetStamp(const std::string &channel, const std::string &stamp)
{
    if (!IsValidChannel(channel))
        throw EBoardError("unknown channel: " + channel + " (user or test)");
    // A stamp is one line of 1 to 64 characters. The lock is taken only after validation.
    if (stamp.empty() || stamp.size() > 64 || stamp.find_first_of("\r\n") != std::string::npos)
        throw EBoardError("a stamp is one line of at most 64 characters");
    std::lock_guard<std::mutex> lock(FLock);
    FDb.SetSetting("stamp_" + channel, stamp);
}

void TBoard::SetCheckMode(const std::string &mode, const std::string &url)
{
    if (mode != "self" && mode != "other" && mode != "nometa" && mode != "fail")
        throw EBoardError("check mode is one of self, other URL, nometa, fail");
    // An empty url fails the prefix test first, so back() is never reached on an empty string.
    if (mode == "other" && (url.rfind("http://", 0) != 0 || url.back() != '/'))
        throw EBoardError("the other address is an http:// base address ending with /");
    std::lock_guard<std::mutex> lock(FLock);
    FDb.SetSetting("check_mode", mode);
    // Modes other than "other" clear the stored address.
    FDb.SetSetting("check_url", mode == "other" ? url : "");
}

std::int64_t TBoard::AddMember(const std::string &login, const std::string &password, const std::string &fio,
                              const std::string &company)
{
    // Logins are 1 to 40 characters of lower-case letters, digits, '_', '.' or '-'.
    if (login.empty() || login.size() > 40 || login.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_.-") != std::string::npos)
        throw EBoardError("a login is 1 to 40 of a-z, 0-9, _ . -");
    if (password.size() < 6 || password.size() > 1000)
        throw EBoardError("a password has 6 to 1000 bytes");
    if (!IsValidUtf8(fio) || !IsValidUtf8(company) || fio.size() > 300 || company.size() > 300)
        throw EBoardError("the name and company are UTF-8 texts of at most 300 bytes");
    // The password is hashed before the lock is taken, so the slow hash does not hold up request
    // handlers.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw EBoardError("out of memory while hashing the password");
    std::lock_guard<std::mutex> lock(FLock);
    // The duplicate check and the insert run under the same lock, so two calls cannot both take
    // one login.
    if (FDb.QueryInt("SELECT 1 FROM users WHERE login = ?", {login}))
        throw EBoardError("the login " + login + " is taken");
    FDb.Prepare("INSERT INTO users(login, pwhash, fio, company) VALUES(?, ?, ?, ?)")
        .Bind(1, std::string_view(login)).Bind(2, std::string_view(hash)).Bind(3, std::string_view(fio)).Bind(4, std::string_view(company)).Run();
    return FDb.LastInsertId();
}

std::int64_t TBoard::PostMessage(const std::string &login, std::int64_t theard, const std::string &text)
{
    // Posts as any member by login, with the same participant check as NewMail. It returns the new
    // message id, which the notifier then reports to the other party.
    std::lock_guard<std::mutex> lock(FLock);
    auto user = FDb.QueryInt("SELECT id FROM users WHERE login = ?", {login});
    if (!user)
        throw EBoardError("no member with login " + login);
    if (!FDb.QueryInt("SELECT 1 FROM theards WHERE id = ? AND (starter = ? OR recipient = ?)",
                      {std::to_string(theard), std::to_string(*user), std::to_string(*user)}))
        throw EBoardError("member " + login + " takes no part in thread " + std::to_string(theard));
    if (Trim(text).empty() || !IsValidUtf8(text))
        throw EBoardError("the message text is empty or not UTF-8");
    FDb.Prepare("INSERT INTO messages(theard, author, text, created) VALUES(?, ?, ?, ?)")
        .Bind(1, theard).Bind(2, *user).Bind(3, std::string_view(text)).Bind(4, Now()).Run();
    return FDb.LastInsertId();
}

void TBoard::PublishUpdate(const std::string &channel, const std::string &stamp, const std::string &secretKey,
                           const std::vector<std::string> &languages,
                           const std::vector<std::pair<std::string, std::string>> &packages)
{
    if (!IsValidChannel(channel))
        throw EBoardError("unknown channel: " + channel + " (user or test)");
    // Every input is checked and every package signed before the lock is taken, so a bad package
    // leaves nothing written.
    if (stamp.empty() || stamp.size() > 64 || stamp.find_first_of("\r\n") != std::string::npos)
        throw EBoardError("a stamp is one line of at most 64 characters");
    for (const std::string &code : languages)
        if (code.empty() || code.size() > 8 || code.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
            throw EBoardError("a language is a lower-case code such as ru: " + code);
    std::vector<std::string> signatures;
    for (const auto &[name, data] : packages) {
        if (!IsValidPackageName(name))
            throw EBoardError("unfit package name: " + name);
        // Each signature covers channel, stamp, name and data together, so a package is signed for
        // this exact stamp.
        std::string signature = UpdateSignature::Sign(secretKey, channel, stamp, name, data);
        if (signature.empty())
            throw EBoardError("cannot sign (is the key a 64-byte Ed25519 secret key?)");
        signatures.push_back(signature);
    }
    std::string list;
    for (const std::string &code : languages)
        list += (list.empty() ? "" : ",") + code;
    std::lock_guard<std::mutex> lock(FLock);
    // The release, its packages and the moved stamp are written in one transaction. UpdateListing
    // therefore never sees the new stamp without its release.
    TTransaction transaction(FDb);
    FDb.Prepare("INSERT INTO releases(channel, stamp, languages) VALUES(?, ?, ?)")
        .Bind(1, std::string_view(channel)).Bind(2, std::string_view(stamp)).Bind(3, std::string_view(list)).Run();
    std::int64_t release = FDb.LastInsertId();
    // pos keeps the given package order, which UpdateListing lists back.
    for (size_t i = 0; i < packages.size(); ++i)
        FDb.Prepare("INSERT INTO packages(release, pos, name, data, signature) VALUES(?, ?, ?, ?, ?)")
            .Bind(1, release).Bind(2, static_cast<std::int64_t>(i)).Bind(3, std::string_view(packages[i].first))
            .BindBlob(4, packages[i].second).BindBlob(5, signatures[i]).Run();
    // Moving the stamp here is what makes UpdateListing offer this release to clients with an
    // older stamp.
    FDb.SetSetting("stamp_" + channel, stamp);
    transaction.Commit();
}
