#pragma once

#include "ProxySettings.h"

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IWebView;
class QTimer;
class QObject;
class TArchiveReader;
class TData;
class TProgress;
class TSkin;
class TTabs;

// One request parameter of the list sent with the page requests (and read back by the forms).
struct TFilterParam
{
    QString Name;
    QString Value;
    quint8 Kind = 0; // 0 query, 1 body, 2 body as HTML paragraphs, other: kept, not sent
};

using TNotifyEvent = std::function<void()>;
using TProgressEvent = std::function<void(int phasePercent, int totalPercent, const QString &status)>;

// The client core: settings, the open language archive, page addressing and page state,
// log-in state, notifier and update. Exactly one exists; it lives until the process ends.
class TRequest
{
public:
    TRequest();
    ~TRequest();
    TRequest(const TRequest &) = delete;
    TRequest &operator=(const TRequest &) = delete;

    // ---- owned objects
    TProgress *Progress = nullptr;
    TData *Data = nullptr;
    TTabs *Tabs = nullptr;
    TSkin *Skin = nullptr;
    TProxySettings Proxy;
    QTimer *NotifierTimer = nullptr;
    std::shared_ptr<TArchiveReader> LanguageArchive; // shared_ptr: its holder may be destroyed where the type is incomplete

    // ---- settings (params.xml)
    QString Lang;
    int AdvertsPerPage = 0;
    int ThreadsPerPage = 0;
    QString FontName;
    QString UpdateStamp;
    bool ProxyUse = false;
    bool ProxyAuth = false;
    QString CountryId;
    QString RegionId;
    QString Location;
    QString CurrencyId;
    QString SkinName;

    // ---- addressing and page state
    QString BaseUrl;
    QString CategoryScript = QStringLiteral("cat2.php");
    quint8 PageKind = 0;
    int TabId = 0;
    int Page = 0;
    int RowsCount = 0;
    int PagesCount = 0;
    bool PageInfoValid = false;
    int GmtMinutes = 0;
    QList<TFilterParam> RequestParams;
    IWebView *Browser = nullptr;

    // ---- log-in state
    QString UserName;
    QString UserFullName;
    QString UserCompany;

    // ---- update
    QString UpdateChannel = QStringLiteral("user");
    int ProgressTotal = 0;
    int ProgressDone = 0;

    // ---- events: one handler each; installing replaces the previous one
    TNotifyEvent OnFontChange;
    TNotifyEvent OnLogin;
    TNotifyEvent OnLogout;
    TNotifyEvent OnPageLoaded;
    TNotifyEvent OnLanguageChange;
    TNotifyEvent OnUpdateBegin;
    TProgressEvent OnUpdateProgress;
    TNotifyEvent OnUpdateEnd;

    // ---- start
    // timerOwner: the main window, which owns the notifier timer.
    void Start(QObject *timerOwner = nullptr);
    void AttachBrowser(IWebView *browser);
    // Hands Lang to the web view and the downloads as the language of the pages.
    void ApplyPageLanguage();
    // The command-line words "test2", "cat1", "tray" (exact, any order; other arguments ignored).
    void ApplyCommandLine(const QStringList &arguments);

    // ---- data archive store
    void OpenLanguageArchive();
    void SetLanguage(const QString &code);
    QDomDocument LoadLanguageXml(const QString &name);
    QByteArray ReadMainEntry(const QString &name);
    QDomDocument LoadMainXml(const QString &name);
    void WriteMainEntry(const QString &name, const QByteArray &content);
    void DownloadToCache(const QString &relativeAddress, const QString &fileName, bool keepExisting);
    QDomDocument FetchXml(const QString &relativeAddress, bool keepExisting);

    // ---- settings
    void LoadParams();
    void SaveParam(const QString &key, const QString &value);
    void ApplyProxy(bool use, bool auth);
    void SetFont(const QString &name);
    void SetSkin(const QString &name);
    void SetPageSize(int count);
    int PageSizeChoice(int choice) const;
    int CurrentPageSize() const;
    void SetCountry(const QString &value);
    void SetRegion(const QString &value);
    void SetCurrency(const QString &value);
    void SetLocation(const QString &value);

    // ---- addressing
    void Navigate();
    void ShowPage(int kind);
    void ShowTab(int tabId);
    void GoToPage(int number);
    void SubmitForm(int formKind);
    void ClearRequestParams();
    void AddRequestParam(const QString &name, const QString &value, quint8 kind);
    TFilterParam GetRequestParam(int index) const;
    int RequestParamCount() const;
    int GmtOffset();
    bool IsBrowserBusy() const;

    // ---- page meta, log-in state, server selection
    void ReadPageMeta();
    void SetUserName(const QString &name);
    void TryNextServer();
    // First step of the server selection: candidate ServerIndex is asked for check_server.php.
    void BeginServerSelection();

    // ---- seams: what the main window and the later procedures plug in
    // Caption label 1 or 2 of the main window takes this text (cleared with "" for every page).
    std::function<void(int label, const QString &text)> OnCaption;
    // The server selection has ended; the main window runs PageCheck and repaints.
    TNotifyEvent OnServerResolved;
    // Shows the update offer (OK and Cancel); true for OK. Unset: the offer is only logged.
    std::function<bool(const QString &header, const QString &text)> OnUpdateOffer;
    // Runs the update procedure once the member accepted the offer.
    TNotifyEvent RunUpdateHook;
    // The notifier timer's tick.
    TNotifyEvent PollNotifierHook;
    // Tells the application to terminate (the update offer declined). Unset: QCoreApplication::quit.
    TNotifyEvent QuitApplication;
    // Navigates and waits for the page while events keep running; false when the time ran out.
    std::function<bool(IWebView &view, const QString &url, int timeoutMs)> WaitForPage;
    static constexpr int ServerWaitMs = 10000;

    // ---- notifier
    void PollNotifier();
    void AcknowledgeMessages();

    // ---- update
    void RunUpdate();
    void ReportDownloadProgress(quint32 received, quint32 expected);
    void ReportUnpackProgress(double percent);
    void ReportPackProgress(double percent);

private:
    bool FOwnsNotifierTimer = false; // only when Start was given no owner (tests)
    // page meta and server selection
    QString HintText(const QString &key) const;
    void AddSkinStyleSheet(const QString &name);
    void WaitForServerCheck();
};

// The one core object, set at start and never freed before the process ends.
TRequest *Request();
void SetRequest(TRequest *request);

// Percent-encoding of the bytes up to the first zero byte; blank as "+".
QByteArray UrlEncode(const QByteArray &bytes);
