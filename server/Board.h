/*
 * Declares the board server object: TBoard owns one TDatabase connection, the base address and an
 * in-memory copy of the tab list, and wires its page and service member functions into an httplib
 * server through Register. Its public control operations are called directly by the program's
 * subcommands. Handlers and control operations share FDb, FTabs and FBaseUrl, with FLock guarding
 * the single connection. The public constants hold the size limits, count limits and notifier
 * timeout.
 */
#pragma once

// The reference board: its database, its pages and services, and the control operations used
// by the demo and the tests.

#include "Database.h"
#include "Text.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace httplib
{
class Server;
struct Request;
struct Response;
}

// Paths handed to the constructor, which passes them on to Seed; no TBoard member keeps them, so
// they matter only during construction.
struct TSeedOptions
{
    std::string TabsFile;  // the installation data's tabs.xml
    std::string StampFile; // the installation data's STAMP
};

// One entry of FTabs, the list LoadTabs fills. The id lookups TabName, TabPath and
// TabWithDescendants are const, so they cannot call the non-const TDatabase queries and work from
// this list alone.
struct TBoardTab
{
    std::int64_t Id = 0;
    std::int64_t Parent = 0;
    int Level = 0;
    std::string NameRu;
    std::string NameEn;
};

// Returned wrapped in std::optional by SessionUser and MemberById, so a caller must check for an
// empty result before reading Id, Login, Fio or Company.
struct TMember
{
    std::int64_t Id = 0;
    std::string Login;
    std::string Fio;
    std::string Company;
};

// Inherits runtime_error's constructors, so it takes just a message and is caught by any handler
// for std::runtime_error or std::exception.
class EBoardError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TBoard
{
public:
    // Opens the database and, when it is new, creates the tables and the demo data.
    TBoard(const std::string &dbFile, const TSeedOptions &seed);

    // The address the board states as its own (with the trailing "/").
    void SetBaseUrl(std::string url) { FBaseUrl = std::move(url); }
    // Hooks the page and service handlers into the given server; forward declarations of the
    // httplib types are enough here, which keeps the library header out of this one.
    void Register(httplib::Server &server);

    // Control operations (also the subcommands of the program).
    std::int64_t PostMessage(const std::string &login, std::int64_t theard, const std::string &text);
    void SetStamp(const std::string &channel, const std::string &stamp);
    std::string Stamp(const std::string &channel);
    void PublishUpdate(const std::string &channel, const std::string &stamp, const std::string &secretKey,
                       const std::vector<std::string> &languages,
                       const std::vector<std::pair<std::string, std::string>> &packages);
    void SetCheckMode(const std::string &mode, const std::string &url);
    std::int64_t AddMember(const std::string &login, const std::string &password, const std::string &fio,
                           const std::string &company);

    // Static, so the checks need neither a TBoard instance nor an open database.
    static bool IsValidChannel(const std::string &channel);
    static bool IsValidPackageName(const std::string &name);

    // 16u << 20 is 16 MiB, that is 16,777,216 bytes.
    static constexpr size_t MaxBodyBytes = 16u << 20;
    // 3u << 20 is 3 MiB, that is 3,145,728 bytes.
    static constexpr size_t MaxPictureBytes = 3u << 20;
    // A byte limit, unlike MaxFields and MaxPictures below, which are counts of 80 and 5.
    static constexpr size_t MaxFieldBytes = 20000;
    static constexpr size_t MaxFields = 80;
    static constexpr int MaxPictures = 5;
    // 30000 ms is 30 seconds.
    static constexpr int NotifierTimeoutMs = 30000;

private:
    // Defined only in the source file. It passes between ReadPage, AdvertList, AdvertCard and
    // RenderPage, and only AdvertList takes it by non-const reference, so only AdvertList may
    // change it.
    struct TPageRequest;

    void CreateSchema();
    void Seed(const TSeedOptions &seed);
    void LoadTabs();

    std::optional<TMember> SessionUser(const httplib::Request &request);
    std::optional<TMember> MemberById(std::int64_t id);
    std::string NewSession(std::int64_t userId);

    // Pages.
    void CheckServer(const httplib::Request &request, httplib::Response &response);
    void MainPage(const httplib::Request &request, httplib::Response &response);
    void CategoryPage(const httplib::Request &request, httplib::Response &response);
    void TheardsPage(const httplib::Request &request, httplib::Response &response);
    void HelpPage(const httplib::Request &request, httplib::Response &response);
    void LoginPage(const httplib::Request &request, httplib::Response &response);
    void EditUserPage(const httplib::Request &request, httplib::Response &response);
    void AddOrEditAdvert(const httplib::Request &request, httplib::Response &response, bool edit);
    // AddAdvert and EditAdvert share the body of AddOrEditAdvert; the edit flag is their only
    // difference.
    void AddAdvert(const httplib::Request &request, httplib::Response &response) { AddOrEditAdvert(request, response, false); }
    void EditAdvert(const httplib::Request &request, httplib::Response &response) { AddOrEditAdvert(request, response, true); }
    void OfferPage(const httplib::Request &request, httplib::Response &response);
    void SelectAdvert(const httplib::Request &request, httplib::Response &response);

    // Services.
    void Notifier(const httplib::Request &request, httplib::Response &response);
    void MessageTime(const httplib::Request &request, httplib::Response &response);
    void UpdateListing(const httplib::Request &request, httplib::Response &response);
    void UpdatePackage(const httplib::Request &request, httplib::Response &response);
    void EditLoad(const httplib::Request &request, httplib::Response &response);
    void UploadImage(const httplib::Request &request, httplib::Response &response);
    void Mail(const httplib::Request &request, httplib::Response &response);
    void NewMail(const httplib::Request &request, httplib::Response &response);
    void NewTheard(const httplib::Request &request, httplib::Response &response);
    void UserInfo(const httplib::Request &request, httplib::Response &response);
    void SendFriend(const httplib::Request &request, httplib::Response &response);
    void Abuse(const httplib::Request &request, httplib::Response &response);
    void Picture(const httplib::Request &request, httplib::Response &response);

    // Building blocks of pages.
    TPageRequest ReadPage(const httplib::Request &request);
    std::string RenderPage(const TPageRequest &page, const std::string &title, const std::string &caption2,
                           const std::string &body, const std::map<std::string, std::string> &extraMeta);
    // meta and caption2 are non-const references, so building the list may set page metadata and a
    // second caption besides returning the list markup.
    std::string AdvertList(TPageRequest &page, const std::string &mode, std::map<std::string, std::string> &meta,
                           std::string &caption2);
    std::string AdvertCard(const TPageRequest &page, std::int64_t advertId);
    std::string TabName(std::int64_t id, const std::string &lng) const;
    std::string TabPath(std::int64_t id, const std::string &lng) const;
    std::set<std::int64_t> TabWithDescendants(std::int64_t id) const;
    // names is an initializer_list of C strings, so callers pass a braced list of field names
    // inline.
    std::string FirstValue(std::int64_t advertId, std::initializer_list<const char *> names);
    std::int64_t AttachPictures(std::int64_t owner, const TFormFields &fields);
    void StoreAdvert(std::int64_t advertId, const TFormFields &fields);

    // Declared first, so it is constructed before the other members and destroyed after them.
    TDatabase FDb;
    std::mutex FLock; // one connection, one request at a time
    std::string FBaseUrl;
    // Kept in memory so the const tab lookups can answer without touching the database.
    std::vector<TBoardTab> FTabs;
};
