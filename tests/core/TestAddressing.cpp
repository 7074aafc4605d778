/*
 * Checks how TRequest turns its page state and collected request parameters into URLs, query
 * strings, POST bodies and headers. Each test attaches a TFakeWebView that records every
 * navigation and then reads the record back. TFixture sets the base address, language and per-page
 * counts before attaching the view. A test then sets fields such as PageKind, TabId, Page or
 * CategoryScript, or adds parameters, calls Navigate, ShowTab, ShowPage, SubmitForm or GoToPage,
 * and compares the last record. The free function UrlEncode is checked byte by byte, and the GMT
 * value in addresses depends on the TZ variable set before any core is built.
 */
#include "core/Request.h"

#include "FakeWebView.h"

#include <QtTest>

// Addresses, queries and bodies of the page requests, read off the recording web view.
class TestAddressing : public QObject
{
    Q_OBJECT

private:
    // A core on the Moscow zone (bias -180) with the settings the examples use.
    struct TFixture
    {
        TFakeWebView View;
        TRequest Core;
        TFixture()
        {
            Core.BaseUrl = QStringLiteral("http://127.0.0.1:8080/");
            Core.Lang = QStringLiteral("ru");
            Core.AdvertsPerPage = 20;
            Core.ThreadsPerPage = 25;
            Core.AttachBrowser(&View);
        }
        // constLast on an empty list is undefined behaviour, so callers use Last only after a
        // request has been recorded.
        const TFakeWebView::TRecord &Last() const { return View.Requests.constLast(); }
    };

private slots:
    void initTestCase()
    {
        // Set before any TRequest exists, so every address carries GMT=-180.
        qputenv("TZ", "Europe/Moscow");
    }

    void UrlEncodeBytes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // Letters, digits and the punctuation in the next row pass unchanged. A blank becomes +,
        // and every other byte, including the tilde, control bytes and each byte of a multibyte
        // UTF-8 character, becomes % followed by two upper-case hex digits.
        QTest::newRow("letters and digits") << QByteArray("AZaz09") << QByteArray("AZaz09");
        QTest::newRow("kept punctuation") << QByteArray("@!$'()*-._") << QByteArray("@!$'()*-._");
        QTest::newRow("blank") << QByteArray("New York") << QByteArray("New+York");
        QTest::newRow("tilde") << QByteArray("~") << QByteArray("%7E");
        QTest::newRow("other punctuation") << QByteArray("&=+/?%#,;:\"<>") << QByteArray("%26%3D%2B%2F%3F%25%23%2C%3B%3A%22%3C%3E");
        QTest::newRow("control bytes") << QByteArray("\t\r\n\x01\x7f") << QByteArray("%09%0D%0A%01%7F");
        QTest::newRow("cyrillic zhe") << QByteArray("\xD0\x96") << QByteArray("%D0%96");
        QTest::newRow("high byte") << QByteArray("\xFF\x80") << QByteArray("%FF%80");
        // The input holds five bytes, but encoding ends at the zero byte, so only "ab" comes out.
        QTest::newRow("stops at zero byte") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void UrlEncodeBytes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(UrlEncode(input), expected);
    }

    void GmtOffsetFromZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("bias");
        // The bias is the minutes added to local time to reach UTC, so it has the opposite sign to
        // the zone's offset: three hours east gives -180, five hours west gives 300.
        QTest::newRow("Moscow") << QByteArray("Europe/Moscow") << -180;
        QTest::newRow("UTC") << QByteArray("UTC") << 0;
        // Zones with daylight saving give their standard bias whatever the season.
        QTest::newRow("New York") << QByteArray("America/New_York") << 300;
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << -60;
        QTest::newRow("Kolkata, half hour") << QByteArray("Asia/Kolkata") << -330;
    }
    void GmtOffsetFromZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, bias);
        // The zone is changed before the TRequest is built because GmtMinutes is filled at
        // construction. The test then checks it against GmtOffset and restores the shared zone for
        // later tests.
        qputenv("TZ", zone);
        TRequest core;
        QCOMPARE(core.GmtOffset(), bias);
        QCOMPARE(core.GmtMinutes, bias);
        qputenv("TZ", "Europe/Moscow");
    }

    void PageAddresses_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("http://127.0.0.1:8080/");
        // Kind 0 always goes to main.php and ignores tab, page and script. Kinds 1, 2 and 3 use
        // CategoryScript with mode search, arhiv or send and app=AdvertsPerPage (20). Kinds 4, 8
        // and 10 use fixed scripts with app=ThreadsPerPage (25), kinds 8 and 10 putting lng before
        // id_tab. Kind 9 carries only the language.
        QTest::newRow("0 home") << 0 << "cat2.php" << base + "main.php";
        QTest::newRow("1 search") << 1 << "cat2.php" << base + "cat2.php?mode=search&id_tab=12&lng=ru&page=3&app=20&GMT=-180";
        QTest::newRow("1 search cat1") << 1 << "cat1.php" << base + "cat1.php?mode=search&id_tab=12&lng=ru&page=3&app=20&GMT=-180";
        QTest::newRow("2 selected") << 2 << "cat2.php" << base + "cat2.php?mode=arhiv&id_tab=12&lng=ru&page=3&app=20&GMT=-180";
        QTest::newRow("3 own") << 3 << "cat2.php" << base + "cat2.php?mode=send&id_tab=12&lng=ru&page=3&app=20&GMT=-180";
        QTest::newRow("4 threads") << 4 << "cat2.php" << base + "theards.php?lng=ru&page=3&app=25&GMT=-180";
        QTest::newRow("8 added") << 8 << "cat2.php" << base + "add.php?lng=ru&id_tab=12&page=3&app=25&GMT=-180";
        QTest::newRow("9 help") << 9 << "cat2.php" << base + "help/index.php?lng=ru";
        QTest::newRow("10 edited") << 10 << "cat2.php" << base + "edit.php?lng=ru&id_tab=12&page=3&app=25&GMT=-180";
    }
    void PageAddresses()
    {
        QFETCH(int, kind);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        TFixture f;
        f.Core.CategoryScript = script;
        f.Core.TabId = 12;
        f.Core.Page = 3;
        f.Core.PageKind = quint8(kind);
        // Navigate builds the address from the fields just set and sends exactly one GET with an
        // empty body, but still with the form content-type header.
        f.Core.Navigate();
        QCOMPARE(f.View.Requests.size(), 1);
        QCOMPARE(f.Last().Url, expected);
        QCOMPARE(f.Last().Method, QByteArray("GET"));
        QCOMPARE(f.Last().Body, QByteArray());
        QCOMPARE(f.Last().Headers, QByteArray("Content-type: application/x-www-form-urlencoded\n\r"));
    }

    void RequestParams_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body");
        // Kind 0 values are appended to the query as &name=value, encoded from UTF-8 by UrlEncode.
        // Kind 1 values go to the body with < and > first written as &lt; and &gt; and then
        // encoded, so "a<b" becomes "a&lt;b" and then "a%26lt%3Bb". The body always ends with
        // &add=add.
        QTest::newRow("query blank") << QStringList{"city"} << QStringList{"New York"} << QList<int>{0} << "&city=New+York" << QByteArray();
        QTest::newRow("query cyrillic") << QStringList{"q"} << QStringList{QString::fromUtf8("Ж~")} << QList<int>{0} << "&q=%D0%96%7E" << QByteArray();
        QTest::newRow("body angle") << QStringList{"x"} << QStringList{"a<b"} << QList<int>{1} << "" << QByteArray("&x=a%26lt%3Bb&add=add");
        QTest::newRow("body both angles") << QStringList{"x"} << QStringList{"<i>"} << QList<int>{1} << "" << QByteArray("&x=%26lt%3Bi%26gt%3B&add=add");
        // Kind 2 splits the text on CRLF or LF and wraps each line in <p> and </p> after escaping,
        // as the next rows show, then encodes the whole text.
        QTest::newRow("paragraphs crlf") << QStringList{"t"} << QStringList{"a\r\nb"} << QList<int>{2} << ""
                                         << QByteArray("&t=%3Cp%3Ea%3C%2Fp%3E%3Cp%3Eb%3C%2Fp%3E&add=add");
        QTest::newRow("paragraphs lf") << QStringList{"t"} << QStringList{"a\nb"} << QList<int>{2} << ""
                                       << QByteArray("&t=%3Cp%3Ea%3C%2Fp%3E%3Cp%3Eb%3C%2Fp%3E&add=add");
        QTest::newRow("paragraphs escaped first") << QStringList{"t"} << QStringList{"<"} << QList<int>{2} << ""
                                                  << QByteArray("&t=%3Cp%3E%26lt%3B%3C%2Fp%3E&add=add");
        // Kinds other than 0, 1 and 2 are kept in the list but sent nowhere, so with no body the
        // method stays GET.
        QTest::newRow("other kinds not sent") << QStringList{"a", "b"} << QStringList{"1", "2"} << QList<int>{3, 255} << "" << QByteArray();
        QTest::newRow("mixed in list order") << QStringList{"a", "b", "c", "d"} << QStringList{"1", "2", "3", "4"} << QList<int>{0, 1, 0, 1}
                                             << "&a=1&c=3" << QByteArray("&b=2&d=4&add=add");
    }
    void RequestParams()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(QList<int>, kinds);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        TFixture f;
        for (int i = 0; i < names.size(); ++i)
            f.Core.AddRequestParam(names[i], values[i], quint8(kinds[i]));
        // ShowTab(5) opens the search list of tab 5 on page 1 with the parameters added above.
        f.Core.ShowTab(5);
        QCOMPARE(f.Last().Url, "http://127.0.0.1:8080/cat2.php?mode=search&id_tab=5&lng=ru&page=1&app=20&GMT=-180" + query);
        QCOMPARE(f.Last().Body, body);
        // Only a non-empty body makes the request a POST.
        QCOMPARE(f.Last().Method, body.isEmpty() ? QByteArray("GET") : QByteArray("POST"));
        QCOMPARE(f.Last().Headers, QByteArray("Content-type: application/x-www-form-urlencoded\n\r"));
        // A search's parameters are sent again with the next page.
        QCOMPARE(f.Core.RequestParamCount(), names.size());
        // The parameters survive ShowTab, and GoToPage sends the same body again with the new
        // page.
        f.Core.GoToPage(2);
        QCOMPARE(f.Last().Body, body);
    }

    void ParamList()
    {
        TRequest core;
        core.AddRequestParam("a", "1", 0);
        core.AddRequestParam("b", "2", 7);
        QCOMPARE(core.RequestParamCount(), 2);
        // GetRequestParam takes a zero-based index and returns the name, value and kind exactly as
        // added, even kind 7, which no request uses.
        const TFilterParam second = core.GetRequestParam(1);
        QCOMPARE(second.Name, QString("b"));
        QCOMPARE(second.Value, QString("2"));
        QCOMPARE(second.Kind, quint8(7));
        core.ClearRequestParams();
        QCOMPARE(core.RequestParamCount(), 0);
    }

    // After an added or edited advertisement the list shows the member's own ones, unfiltered.
    void SubmittedFormsTurnIntoOwnList_data()
    {
        QTest::addColumn<int>("formKind");
        QTest::addColumn<QString>("script");
        // Form kind 0 posts to add.php and kind 2 to edit.php.
        QTest::newRow("add") << 0 << "add.php";
        QTest::newRow("edit") << 2 << "edit.php";
    }
    void SubmittedFormsTurnIntoOwnList()
    {
        QFETCH(int, formKind);
        QFETCH(QString, script);
        TFixture f;
        f.Core.TabId = 7;
        f.Core.Page = 4;
        f.Core.AddRequestParam("title", "x", 1);
        f.Core.SubmitForm(formKind);
        // The post goes to page 1 with app=25, whatever Page held before.
        QCOMPARE(f.Last().Url, "http://127.0.0.1:8080/" + script + "?lng=ru&id_tab=7&page=1&app=25&GMT=-180");
        QCOMPARE(f.Last().Method, QByteArray("POST"));
        QCOMPARE(f.Last().Body, QByteArray("&title=x&add=add"));
        // After the post, the core switches to kind 3 (the member's own list) and drops the
        // parameters, so the next page is a plain GET of mode=send with app=20.
        QCOMPARE(int(f.Core.PageKind), 3);
        QCOMPARE(f.Core.RequestParamCount(), 0);

        f.Core.GoToPage(2);
        QCOMPARE(f.Last().Url, QString("http://127.0.0.1:8080/cat2.php?mode=send&id_tab=7&lng=ru&page=2&app=20&GMT=-180"));
        QCOMPARE(f.Last().Method, QByteArray("GET"));
    }

    void SearchFormKeepsParams()
    {
        TFixture f;
        f.Core.PageKind = 4;
        f.Core.Page = 3;
        f.Core.AddRequestParam("word", "w", 0);
        // Form kind 1 switches to the search list on page 1 but keeps the parameters, so the query
        // still ends with the word.
        f.Core.SubmitForm(1);
        QCOMPARE(int(f.Core.PageKind), 1);
        QCOMPARE(f.Core.Page, 1);
        QCOMPARE(f.Core.RequestParamCount(), 1);
        QVERIFY(f.Last().Url.endsWith("&word=w"));
    }

    void ShowPageResetsPageOnKindChange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("page");
        // Page goes back to 1 only when the kind changes. Showing the kind already in force, even
        // kind 0, keeps page 3. Every call sends exactly one request.
        QTest::newRow("same kind keeps page") << 4 << 4 << 3;
        QTest::newRow("other kind resets page") << 4 << 1 << 1;
        QTest::newRow("help from list") << 1 << 9 << 1;
        QTest::newRow("home again") << 0 << 0 << 3;
    }
    void ShowPageResetsPageOnKindChange()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, page);
        TFixture f;
        f.Core.PageKind = quint8(from);
        f.Core.Page = 3;
        f.Core.ShowPage(to);
        QCOMPARE(int(f.Core.PageKind), to);
        QCOMPARE(f.Core.Page, page);
        QCOMPARE(f.View.Requests.size(), 1);
    }

    // Log-in, log-out and the profile are the server's own forms: plain requests, page state kept.
    void ShowPageActions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // Kinds 5, 6 and 7 send a bare GET with no headers and no body, so the kind-1 parameter
        // added in the test is not posted. Kinds 8 and 12 send nothing through ShowPage. In every
        // row PageKind and Page keep their values.
        QTest::newRow("5 log in") << 5 << "http://127.0.0.1:8080/login.php?lng=ru";
        QTest::newRow("6 log out") << 6 << "http://127.0.0.1:8080/login.php?lng=ru&logout";
        QTest::newRow("7 profile") << 7 << "http://127.0.0.1:8080/edituser.php?lng=ru";
        QTest::newRow("8 nothing") << 8 << "";
        QTest::newRow("12 nothing") << 12 << "";
    }
    void ShowPageActions()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        TFixture f;
        f.Core.PageKind = 2;
        f.Core.Page = 5;
        f.Core.AddRequestParam("a", "b", 1);
        f.Core.ShowPage(kind);
        QCOMPARE(int(f.Core.PageKind), 2);
        QCOMPARE(f.Core.Page, 5);
        if (expected.isEmpty()) {
            QVERIFY(f.View.Requests.isEmpty());
            return;
        }
        QCOMPARE(f.View.Requests.size(), 1);
        QCOMPARE(f.Last().Url, expected);
        QCOMPARE(f.Last().Method, QByteArray("GET"));
        QCOMPARE(f.Last().Body, QByteArray());
        QCOMPARE(f.Last().Headers, QByteArray());
    }

    void BrowserBusy()
    {
        TRequest core;
        // With no view attached the core reports not busy. Once attached, it reads the view's Busy
        // flag at each call.
        QVERIFY(!core.IsBrowserBusy());
        TFakeWebView view;
        core.AttachBrowser(&view);
        QVERIFY(!core.IsBrowserBusy());
        view.Busy = true;
        QVERIFY(core.IsBrowserBusy());
    }
};

QTEST_GUILESS_MAIN(TestAddressing)
#include "TestAddressing.moc"
