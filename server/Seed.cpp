// Demo data of a new board: the categories of the installation data, two members with known
// logins, adverts with pictures in most categories, and threads between the two members.

#include "Board.h"

#include "Pictures.h"

#include <sodium.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace
{
// Returns an empty string both for a missing file and for an empty one; callers treat the two
// alike.
std::string ReadFile(const std::string &fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Replaces the five named XML entities and decimal or hex numeric references with UTF-8; any other
// ampersand is copied as is and scanning continues after it.
std::string DecodeEntities(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        size_t end = text.find(';', i);
        // A reference whose semicolon lies more than 10 characters past the ampersand, or is
        // missing, is not decoded.
        if (end == std::string::npos || end - i > 10) {
            out.push_back('&');
            continue;
        }
        // For example "&#xE9;" gives name "#xE9", code 0xE9, which is below 0x800 and is written
        // as the two bytes 0xC3 0xA9.
        std::string name = text.substr(i + 1, end - i - 1);
        unsigned long code = 0;
        if (name == "amp") code = '&';
        else if (name == "lt") code = '<';
        else if (name == "gt") code = '>';
        else if (name == "quot") code = '"';
        else if (name == "apos") code = '\'';
        else if (name.size() > 1 && name[0] == '#')
            code = name[1] == 'x' ? std::strtoul(name.c_str() + 2, nullptr, 16) : std::strtoul(name.c_str() + 1, nullptr, 10);
        // Unknown names and unparseable numbers both leave code at 0, since strtoul returns 0
        // then; so "&nbsp;" stays as literal text.
        if (code == 0 || code > 0x10FFFF) {
            out.push_back('&');
            continue;
        }
        // UTF-8 of the code point.
        if (code < 0x80) out.push_back(static_cast<char>(code));
        else if (code < 0x800) { out.push_back(static_cast<char>(0xC0 | (code >> 6))); out.push_back(static_cast<char>(0x80 | (code & 63))); }
        else if (code < 0x10000) { out.push_back(static_cast<char>(0xE0 | (code >> 12))); out.push_back(static_cast<char>(0x80 | ((code >> 6) & 63))); out.push_back(static_cast<char>(0x80 | (code & 63))); }
        else { out.push_back(static_cast<char>(0xF0 | (code >> 18))); out.push_back(static_cast<char>(0x80 | ((code >> 12) & 63))); out.push_back(static_cast<char>(0x80 | ((code >> 6) & 63))); out.push_back(static_cast<char>(0x80 | (code & 63))); }
        // Moving i to the semicolon lets the loop's increment continue with the character after
        // the reference.
        i = end;
    }
    return out;
}

// The category elements of tabs.xml: every child of "tabs" carries id_tab, id_sub_tab, level
// and name_<language> attributes. The file is the product's own data, so a small attribute
// scanner serves; comments and processing instructions are skipped.
std::vector<TBoardTab> ParseTabs(const std::string &xml)
{
    std::vector<TBoardTab> tabs;
    // Comments and processing instructions are removed first so that tags inside them are not
    // taken as categories; the lazy match stops each one at its first closing sequence.
    std::string text = std::regex_replace(xml, std::regex("<!--[\\s\\S]*?-->|<\\?[\\s\\S]*?\\?>"), "");
    size_t root = text.find("<tabs");
    if (root == std::string::npos)
        throw EBoardError("tabs.xml has no <tabs> element");
    // Matching starts after the '>' that closes the <tabs tag, so the root itself is never read as
    // a category.
    size_t start = text.find('>', root);
    // The attribute group must begin with whitespace, so only tags with at least one attribute
    // match; closing tags and bare tags are passed over.
    std::regex element("<([A-Za-z_][\\w.-]*)(\\s[^<>]*?)/?>");
    // Values may use either quote style; group 3 holds a double-quoted value and group 4 a
    // single-quoted one.
    std::regex attribute("([A-Za-z_][\\w.-]*)\\s*=\\s*(\"([^\"]*)\"|'([^']*)')");
    auto begin = std::sregex_iterator(text.begin() + static_cast<long>(start), text.end(), element);
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        std::string attrs = (*it)[2];
        std::map<std::string, std::string> values;
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attribute); a != std::sregex_iterator(); ++a)
            values[(*a)[1]] = DecodeEntities((*a)[3].matched ? (*a)[3].str() : (*a)[4].str());
        // Elements without id_tab are ignored, but one that has it must also carry a valid
        // id_sub_tab and level, or the whole file is rejected.
        if (!values.count("id_tab"))
            continue;
        // A missing attribute reads as an empty string through operator[], which ParseInt refuses,
        // so it ends in the exception below.
        auto id = ParseInt(values["id_tab"], 1, INT32_MAX);
        auto parent = ParseInt(values["id_sub_tab"], 0, INT32_MAX);
        auto level = ParseInt(values["level"], 0, 2);
        if (!id || !parent || !level)
            throw EBoardError("tabs.xml: a category with a missing or bad id_tab, id_sub_tab or level");
        // Missing name attributes become empty names.
        tabs.push_back({*id, *parent, static_cast<int>(*level), values["name_ru"], values["name_en"]});
    }
    return tabs;
}

// The fields follow the order of the users columns bound in Seed.
struct TDemoMember
{
    const char *Login, *Password, *Fio, *Company, *Post, *Country, *Region, *Location, *Phone, *Fax, *Mobile, *Icq, *Skype,
        *Email, *Www;
};

// The order matters: members[0] and members[1] are these two rows, Starter in the thread table
// indexes them, and the advert loop picks owners by serial % 2.
const TDemoMember DemoMembers[] = {
    {"anna", "anna-demo", "Анна Смирнова", "ООО «Северная торговая компания»", "Менеджер по продажам", "Россия",
     "Московская область", "Москва", "+7 495 000-11-22", "+7 495 000-11-23", "+7 900 000-11-22", "123456789", "anna.north",
     "anna@north-trade.example", "http://www.north-trade.example/"},
    {"boris", "boris-demo", "Boris Keller", "Keller Logistics GmbH", "Purchasing manager", "Germany", "Bavaria", "Munich",
     "+49 89 0000 1122", "", "+49 170 0000 112", "", "boris.keller", "boris@keller-logistics.example",
     "keller-logistics.example"},
};

// A Russian text and its English counterpart; the same pair type serves both advert titles and
// advert bodies.
struct TOffer
{
    const char *Ru, *En;
};

const TOffer Offers[] = {
    {"Продаём оптом", "Wholesale offer"},          {"Предлагаем со склада", "Available from stock"},
    {"Ищем поставщика", "Looking for a supplier"}, {"Новая поставка", "New delivery"},
    {"Скидка на партию", "Discount on a batch"},   {"Долгосрочный контракт", "Long-term contract"},
    {"Представительство в регионе", "Regional representation"},
};

const TOffer Bodies[] = {
    {"Работаем с юридическими лицами, отгрузка в течение трёх дней.\nДокументы и сертификаты предоставляем.",
     "We work with companies; shipment within three days.\nDocuments and certificates provided."},
    {"Гибкие условия оплаты для постоянных партнёров.\nДоставка по России и СНГ.",
     "Flexible payment for regular partners.\nDelivery across Europe."},
    {"Интересуют регулярные поставки, объём обсуждается.\nПишите через доску.",
     "Interested in regular deliveries, volume negotiable.\nPlease write through the board."},
};

struct TCity
{
    const char *Name, *Region;
};

// Each language has three cities; Region is posted as id_region and is empty for the English list.
const TCity CitiesRu[] = {{"Москва", "77"}, {"Санкт-Петербург", "78"}, {"Казань", "16"}};
const TCity CitiesEn[] = {{"Munich", ""}, {"Hamburg", ""}, {"Berlin", ""}};
}

// Files are read and parsed before the transaction starts; after that, any exception rolls back
// every insert, since Commit is reached only at the very end.
void TBoard::Seed(const TSeedOptions &seed)
{
    std::string tabsXml = ReadFile(seed.TabsFile);
    if (tabsXml.empty())
        throw EBoardError("cannot read the categories file " + seed.TabsFile + " (give it with --tabs)");
    std::vector<TBoardTab> tabs = ParseTabs(tabsXml);
    // The stamp must be a single non-empty line of at most 64 characters after trimming; a missing
    // file or anything else falls back to "1".
    std::string stamp = Trim(ReadFile(seed.StampFile));
    if (stamp.empty() || stamp.find_first_of("\r\n") != std::string::npos || stamp.size() > 64)
        stamp = "1";

    std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    TTransaction transaction(FDb);
    int pos = 0;
    // pos records the order of the file; with INSERT OR REPLACE a repeated id overwrites the
    // earlier row but keeps the later position.
    for (const TBoardTab &t : tabs)
        FDb.Prepare("INSERT OR REPLACE INTO tabs(id, parent, level, pos, name_ru, name_en) VALUES(?, ?, ?, ?, ?, ?)")
            .Bind(1, t.Id).Bind(2, t.Parent).Bind(3, static_cast<std::int64_t>(t.Level)).Bind(4, static_cast<std::int64_t>(pos++))
            .Bind(5, std::string_view(t.NameRu)).Bind(6, std::string_view(t.NameEn)).Run();

    std::vector<std::int64_t> members;
    for (const TDemoMember &m : DemoMembers) {
        char hash[crypto_pwhash_STRBYTES];
        // libsodium writes a self-describing, NUL-terminated hash string that includes its salt
        // and limits, so string_view(hash) binds exactly that string.
        if (crypto_pwhash_str(hash, m.Password, std::strlen(m.Password), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            throw EBoardError("out of memory while hashing a password");
        FDb.Prepare("INSERT INTO users(login, pwhash, fio, company, post, country, region, location, phone, fax, mobile, icq,"
                    " skype, email, www) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(1, m.Login).Bind(2, std::string_view(hash)).Bind(3, m.Fio).Bind(4, m.Company).Bind(5, m.Post)
            .Bind(6, m.Country).Bind(7, m.Region).Bind(8, m.Location).Bind(9, m.Phone).Bind(10, m.Fax).Bind(11, m.Mobile)
            .Bind(12, m.Icq).Bind(13, m.Skype).Bind(14, m.Email).Bind(15, m.Www).Run();
        members.push_back(FDb.LastInsertId());
    }

    // A handful of distinct pictures, shared by the adverts (each advert has its own set).
    std::vector<std::int64_t> images;
    // Sixteen pictures, each stored as a 480 x 360 JPEG and as a 100 x 75 preview, since
    // ScaleToFit keeps the 4:3 shape inside 100 x 80.
    for (std::uint32_t i = 0; i < 16; ++i) {
        TImage picture = DrawDemoPicture(i * 7919u + 17u, 480, 360);
        FDb.Prepare("INSERT INTO images(jpeg, preview) VALUES(?, ?)")
            .BindBlob(1, EncodeJpeg(picture, 85))
            .BindBlob(2, EncodeJpeg(ScaleToFit(picture, PreviewWidth, PreviewHeight), 85))
            .Run();
        images.push_back(FDb.LastInsertId());
    }

    // Adverts: the first category gets enough for several pages; the others two or three,
    // except every fifth, which stays empty as on a real board.
    int serial = 0;
    for (size_t t = 0; t < tabs.size(); ++t) {
        // The first category gets 45 adverts, every category with t % 5 == 4 none, and the rest
        // alternate: t = 1 gives 3, t = 2 gives 2, t = 3 gives 3, t = 5 gives 3, t = 6 gives 2.
        int count = t == 0 ? 45 : (t % 5 == 4 ? 0 : 2 + static_cast<int>(t % 2));
        // serial counts adverts across all categories and drives every round-robin choice below,
        // so changing any count shifts all later adverts.
        for (int k = 0; k < count; ++k, ++serial) {
            // Even serials are Russian, odd ones English; with two members, serial % 2 also picks
            // the owner, so Russian adverts belong to members[0].
            bool ru = serial % 2 == 0;
            std::int64_t owner = members[static_cast<size_t>(serial) % members.size()];
            const TOffer &offer = Offers[static_cast<size_t>(serial) % std::size(Offers)];
            const TOffer &body = Bodies[static_cast<size_t>(serial) % std::size(Bodies)];
            // An English title falls back to the Russian category name when name_en is empty.
            std::string tabName = ru || tabs[t].NameEn.empty() ? tabs[t].NameRu : tabs[t].NameEn;
            std::string title = std::string(ru ? offer.Ru : offer.En) + ": " + tabName;
            // Adverts are spaced five hours apart going back from one hour ago: serial 0 is 1 hour
            // old, serial 1 is 6 hours old.
            std::int64_t created = now - 3600LL * (serial * 5 + 1);
            FDb.Prepare("INSERT INTO adverts(owner, id_tab, created, updated) VALUES(?, ?, ?, ?)")
                .Bind(1, owner).Bind(2, tabs[t].Id).Bind(3, created).Bind(4, created).Run();
            std::int64_t advert = FDb.LastInsertId();
            // Serials 0, 1, 2, 3, 4 get 1, 2, 3, 0 and 2 pictures.
            int pictures = serial % 4 == 3 ? 0 : 1 + serial % 3;
            std::string set;
            if (pictures > 0) {
                FDb.Prepare("INSERT INTO picture_sets(owner, created) VALUES(?, ?)").Bind(1, owner).Bind(2, created).Run();
                std::int64_t setId = FDb.LastInsertId();
                // Picture n uses image (serial * 3 + n) % 16; at most three consecutive values, so
                // the pictures within one set are distinct.
                for (int n = 1; n <= pictures; ++n)
                    FDb.Prepare("INSERT INTO pictures(set_id, n, image) VALUES(?, ?, ?)")
                        .Bind(1, setId).Bind(2, static_cast<std::int64_t>(n))
                        .Bind(3, images[static_cast<size_t>(serial * 3 + n) % images.size()]).Run();
                FDb.Prepare("UPDATE adverts SET picture_set = ? WHERE id = ?").Bind(1, setId).Bind(2, advert).Run();
                set = std::to_string(setId);
            }
            // serial / 2 steps once per pair, so each language cycles through its three cities in
            // turn.
            const TCity &city = (ru ? CitiesRu : CitiesEn)[static_cast<size_t>(serial / 2) % 3];
            // The names the installation data's advert forms post.
            TFormFields fields = {{"title", title},
                                  {"id_deal", serial % 3 == 2 ? "2" : "1"},
                                  {"id_country", ru ? "643" : "276"},
                                  {"id_region", city.Region},
                                  {"location", city.Name},
                                  {"price", std::to_string(1000 + (serial * 7919) % 90000)},
                                  {"id_currency", ru ? "RUB" : "EUR"},
                                  {"negotiable", serial % 2 ? "Y" : "N"},
                                  {"phone", ru ? "+7 495 000-11-22" : "+49 89 0000 1122"},
                                  {"text", ru ? body.Ru : body.En}};
            // The images field, carrying the set id as text, is posted only for adverts that have
            // pictures.
            if (!set.empty())
                fields.emplace_back("images", set);
            StoreAdvert(advert, fields);
            // Writes created into updated once more after StoreAdvert, so both dates end up equal
            // to the staggered creation time.
            FDb.Prepare("UPDATE adverts SET updated = ? WHERE id = ?").Bind(1, created).Bind(2, advert).Run();
        }
    }

    // Threads between the two demo members, some messages still unread.
    struct TDemoThread
    {
        const char *Subject;
        // Index into members of the member who opens the thread; the other member is 1 - Starter.
        int Starter;
        std::vector<const char *> Messages;
        // How many of the last messages remain unread.
        int Unread;
    };
    const TDemoThread threads[] = {
        {"Поставка оборудования", 1,
         {"Добрый день! Интересует ваше объявление, возможна ли поставка в Мюнхен?", "Здравствуйте, Борис. Да, доставляем в Германию.",
          "Отлично. Пришлите, пожалуйста, прайс-лист.", "Прайс отправила на e-mail.\nСрок поставки — две недели."},
         1},
        {"Partnership proposal", 0,
         {"Hello Boris, we are looking for a logistics partner for regular shipments.", "Hello Anna, glad to hear. What volumes?",
          "About ten pallets a month.\nStarting in spring."},
         1},
        {"Счёт на оплату", 1, {"Анна, счёт получили, оплатим до пятницы.", "Спасибо!"}, 0},
    };
    // Every thread is attached to the first category, or to id 0 when tabs.xml had none.
    std::int64_t tab0 = tabs.empty() ? 0 : tabs[0].Id;
    int offset = 0;
    for (const TDemoThread &th : threads) {
        std::int64_t starter = members[static_cast<size_t>(th.Starter)], recipient = members[static_cast<size_t>(1 - th.Starter)];
        // The three threads start three, two and one day ago, in table order.
        std::int64_t started = now - 86400LL * (3 - offset);
        FDb.Prepare("INSERT INTO theards(subject, id_tab, starter, recipient, created) VALUES(?, ?, ?, ?, ?)")
            .Bind(1, th.Subject).Bind(2, tab0).Bind(3, starter).Bind(4, recipient).Bind(5, started).Run();
        std::int64_t theard = FDb.LastInsertId();
        for (size_t i = 0; i < th.Messages.size(); ++i) {
            // Authors alternate, beginning with the starter.
            std::int64_t author = i % 2 == 0 ? starter : recipient;
            // The last Unread messages are unread: with four messages and Unread 1, only i = 3
            // meets 3 + 1 >= 4.
            bool unread = i + static_cast<size_t>(th.Unread) >= th.Messages.size();
            // Messages within a thread are 30 minutes apart.
            FDb.Prepare("INSERT INTO messages(theard, author, text, created, is_read) VALUES(?, ?, ?, ?, ?)")
                .Bind(1, theard).Bind(2, author).Bind(3, th.Messages[i]).Bind(4, started + 1800LL * static_cast<std::int64_t>(i))
                .Bind(5, static_cast<std::int64_t>(unread ? 0 : 1)).Run();
        }
        ++offset;
    }

    // The settings are written inside the same transaction, so "seeded" is stored only together
    // with all the demo data.
    FDb.SetSetting("stamp_user", stamp);
    FDb.SetSetting("stamp_test", stamp);
    FDb.SetSetting("check_mode", "self");
    FDb.SetSetting("seeded", "1");
    transaction.Commit();
}
