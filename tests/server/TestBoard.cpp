// The reference board as the client meets it: every script answered over HTTP, in the forms
// the client reads, with owners, participants and hostile input checked.

#include "UpdateSignature.h"

#include <httplib.h>

#include <QBuffer>
#include <QDomDocument>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Directory with the tabs.xml and STAMP files the server is started with.
const QString Fixture = QStringLiteral(QM_SERVER_FIXTURE);
const std::string Boundary = "---------------------------7d81d413f0c66";

// "&amp;" is replaced last. Otherwise "&amp;lt;" would turn into "<" instead of the literal
// "&lt;".
QString HtmlUnescape(QString text)
{
    text.replace("&quot;", "\"").replace("&#39;", "'").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    return text;
}

// The Meta block as the client reads it: name and content of each meta element.
QMap<QString, QString> Meta(const std::string &html)
{
    QMap<QString, QString> meta;
    // Only meta elements with name before content, in double quotes, match. A later element with
    // the same name overwrites an earlier one.
    static const QRegularExpression re(R"re(<meta name="([^"]*)" content="([^"]*)">)re");
    auto it = re.globalMatch(QString::fromStdString(html));
    while (it.hasNext()) {
        auto m = it.next();
        meta.insert(HtmlUnescape(m.captured(1)), HtmlUnescape(m.captured(2)));
    }
    return meta;
}

// The search resumes one character after each hit, so overlapping pieces count: "aa" occurs 3
// times in "aaaa". An empty piece counts text.size() + 1 times.
int CountOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1))
        ++n;
    return n;
}

// Returns a null element when parsing fails. Chained attribute reads then yield empty strings, and
// the comparison fails with a readable value instead of a crash.
QDomElement XmlRoot(const std::string &xml)
{
    QDomDocument doc;
    if (!doc.setContent(QByteArray::fromStdString(xml)))
        return {};
    return doc.documentElement();
}

// Solid colour at quality 90. The returned bytes are later compared byte for byte with what the
// server serves back.
std::string Jpeg(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes.toStdString();
}

// The upload body exactly as the client's picture box builds it.
std::string UploadBody(const std::vector<std::string> &pictures)
{
    std::string body = "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"images_count\"\r\n\r\n"
        + std::to_string(pictures.size()) + "\r\n";
    for (size_t i = 0; i < pictures.size(); ++i) {
        std::string n = std::to_string(i + 1);
        body += "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"uploadedfile" + n + "\"; filename=\"image" + n
            + ".jpg\"\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n" + pictures[i] + "\r\n";
    }
    return body + "--" + Boundary + "--\r\n";
}
}

class TestBoard : public QObject
{
    Q_OBJECT

private:
    // Holds the database and the update keys, and is removed when the test object is destroyed.
    QTemporaryDir FDir;
    // One server process serves every case. Cases run in declaration order and see each other's
    // data: adverts, threads, stamps and check mode.
    QProcess FServer;
    int FPort = 0;
    QString FBase;
    QString FDb;

    // Creates a fresh client for every request, with a 20-second read limit.
    std::unique_ptr<httplib::Client> Client()
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", FPort);
        client->set_read_timeout(20, 0);
        // Addresses are sent exactly as written, as the client builds them.
        client->set_url_encode(false);
        return client;
    }
    httplib::Result Get(const std::string &path, const std::string &cookie = {})
    {
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        return Client()->Get(path, headers);
    }
    // A form post as the client's web view sends it.
    httplib::Result Post(const std::string &path, const std::string &body, const std::string &cookie = {})
    {
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        return Client()->Post(path, headers, body, "application/x-www-form-urlencoded");
    }
    // Returns only the "name=value" part of Set-Cookie, before the first ";". An empty result
    // means the login failed, and passing it on sends the request anonymously.
    std::string Login(const std::string &login, const std::string &password)
    {
        auto r = Post("/login.php?lng=ru", "login=" + login + "&password=" + password);
        if (!r || r->status != 200)
            return {};
        std::string cookie = r->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }
    // Runs the board binary with a control command, writing the input to its stdin, for example a
    // new member's password. Returns the exit code, or -1 if the process did not exit normally.
    // Standard error is printed whenever the code is not 0.
    int Control(const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.start(QStringLiteral(QMBOARD_PATH), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        if (p.exitCode() != 0)
            qWarning() << p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The id is taken from the first "edit:" link in the answer. Because the list is newest first,
    // that is the advert just added. Returns 0 on a failed request or when no such link appears.
    std::int64_t AddAdvert(const std::string &cookie, int tab, const std::string &body)
    {
        auto r = Post("/add.php?lng=en&id_tab=" + std::to_string(tab) + "&page=1&app=50&GMT=0&id_advert=0", body, cookie);
        if (!r || r->status != 200)
            return 0;
        static const QRegularExpression re("edit:(\\d+)");
        // The answer lists the member's adverts, newest first.
        auto m = re.match(QString::fromStdString(r->body));
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FDb = FDir.filePath("board.sqlite");
        FServer.setProcessChannelMode(QProcess::SeparateChannels);
        FServer.start(QStringLiteral(QMBOARD_PATH),
                      {"serve", "--db", FDb, "--listen", "127.0.0.1:0", "--tabs", Fixture + "/tabs.xml", "--stamp", Fixture + "/STAMP"});
        QVERIFY(FServer.waitForStarted());
        QByteArray out;
        // Reading stops at the first newline or after 30 seconds without output. A missing line
        // then fails the match below, and the output is shown.
        while (!out.contains('\n') && FServer.waitForReadyRead(30000))
            out += FServer.readAllStandardOutput();
        static const QRegularExpression re("listening on (http://127\\.0\\.0\\.1:(\\d+)/)");
        auto m = re.match(QString::fromUtf8(out));
        QVERIFY2(m.hasMatch(), out.constData());
        FBase = m.captured(1);
        FPort = m.captured(2).toInt();
        QVERIFY(FPort > 0);
        // Adds a third member, with the password on stdin, who takes part in no thread.
        // threadsAndNotifier uses this member as the outsider.
        QCOMPARE(Control({"add-member", "--db", FDb, "--login", "carol", "--fio", "Carol Outsider"}, "carol-pass\n"), 0);
    }

    // terminate asks the server to stop. Any exit other than a normal one with code 0 fails the
    // run.
    void cleanupTestCase()
    {
        FServer.terminate();
        QVERIFY(FServer.waitForFinished(10000));
        QCOMPARE(FServer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(FServer.exitCode(), 0);
    }

    // Each row gives a path, whether to send it logged in, and whether the three paging meta
    // entries must appear.
    void pageShapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("paging");
        QTest::newRow("main") << "/main.php" << false << false;
        QTest::newRow("cat2 search") << "/cat2.php?mode=search&id_tab=1&lng=ru&page=1&app=20&GMT=-180" << false << true;
        QTest::newRow("cat1 search") << "/cat1.php?mode=search&id_tab=2&lng=en&page=1&app=20&GMT=0" << false << true;
        QTest::newRow("cat2 own") << "/cat2.php?mode=send&id_tab=0&lng=ru&page=1&app=20&GMT=0" << true << true;
        QTest::newRow("cat2 selected") << "/cat2.php?mode=arhiv&id_tab=0&lng=ru&page=1&app=20&GMT=0" << true << true;
        QTest::newRow("threads") << "/theards.php?lng=ru&page=1&app=10&GMT=0&th_type=all&id_tab=all" << true << true;
        QTest::newRow("help") << "/help/index.php?lng=en" << false << false;
        QTest::newRow("login form") << "/login.php?lng=ru" << false << false;
        QTest::newRow("profile") << "/edituser.php?lng=ru" << true << false;
        QTest::newRow("offer") << "/oferta.php?lng=ru" << false << false;
    }
    void pageShapes()
    {
        QFETCH(QString, path);
        QFETCH(bool, logged);
        QFETCH(bool, paging);
        std::string cookie = logged ? Login("anna", "anna-demo") : std::string();
        auto r = Get(path.toStdString(), cookie);
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QVERIFY(r->get_header_value("Content-Type").find("text/html") == 0);
        auto meta = Meta(r->body);
        // Both stamps still hold the start-up value here. updateSignatures later changes them, so
        // it must stay declared after this case.
        QCOMPARE(meta.value("user"), QStringLiteral("20261201"));
        QCOMPARE(meta.value("test"), QStringLiteral("20261201"));
        QCOMPARE(meta.value("css"), QStringLiteral("board"));
        QVERIFY(meta.contains("caption"));
        QVERIFY(meta.contains("caption2"));
        QCOMPARE(meta.contains("current_page"), paging);
        QCOMPARE(meta.contains("rows_count"), paging);
        QCOMPARE(meta.contains("pages_count"), paging);
        // Only log-in and log-out answers report the user.
        QVERIFY(!meta.contains("username"));
        // Every page shape carries at least one "oferta:" link.
        QVERIFY(r->body.find("oferta:") != std::string::npos);
    }

    void loginAndLogout()
    {
        auto wrong = Post("/login.php?lng=ru", "login=anna&password=nope");
        QVERIFY(wrong);
        // A wrong password gets 403, no username entry and no cookie.
        QCOMPARE(wrong->status, 403);
        QVERIFY(!Meta(wrong->body).contains("username"));
        QVERIFY(!wrong->has_header("Set-Cookie"));

        auto r = Post("/login.php?lng=ru", "login=anna&password=anna-demo");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        auto meta = Meta(r->body);
        QCOMPARE(meta.value("username"), QStringLiteral("anna"));
        QCOMPARE(meta.value("fio"), QStringLiteral("Анна Смирнова"));
        QCOMPARE(meta.value("user_company"), QStringLiteral("ООО «Северная торговая компания»"));
        std::string setCookie = r->get_header_value("Set-Cookie");
        QVERIFY(setCookie.find("HttpOnly") != std::string::npos);
        std::string cookie = setCookie.substr(0, setCookie.find(';'));

        auto notifier = XmlRoot(Get("/notifier.php?t=0", cookie)->body);
        QCOMPARE(notifier.tagName(), QStringLiteral("items"));
        QCOMPARE(notifier.firstChildElement().attribute("logged"), QStringLiteral("true"));

        // Logging out reports an empty username, and the cookie is expired with Max-Age=0.
        auto out = Get("/login.php?lng=ru&logout", cookie);
        QVERIFY(out);
        auto outMeta = Meta(out->body);
        QVERIFY(outMeta.contains("username"));
        QCOMPARE(outMeta.value("username"), QString());
        QVERIFY(out->get_header_value("Set-Cookie").find("Max-Age=0") != std::string::npos);
        // The old cookie opens nothing any more.
        QCOMPARE(XmlRoot(Get("/notifier.php?t=0", cookie)->body).firstChildElement().attribute("logged"), QStringLiteral("false"));
        // An arbitrary session value of the right length is not accepted either.
        QCOMPARE(XmlRoot(Get("/notifier.php?t=0", "qmsession=" + std::string(64, 'a'))->body).firstChildElement().attribute("logged"),
                 QStringLiteral("false"));
    }

    // Each row gives a tab and a page size. Tab 0 searches everything.
    void paging_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("size");
        QTest::newRow("branch of 1, 20 a page") << 1 << 20;
        QTest::newRow("branch of 1, 7 a page") << 1 << 7;
        QTest::newRow("all, 100 a page") << 0 << 100;
        QTest::newRow("leaf 21") << 21 << 20;
    }
    void paging()
    {
        QFETCH(int, tab);
        QFETCH(int, size);
        auto url = [&](int page) {
            return "/cat2.php?mode=search&id_tab=" + std::to_string(tab) + "&lng=ru&page=" + std::to_string(page)
                + "&app=" + std::to_string(size) + "&GMT=0";
        };
        auto first = Meta(Get(url(1))->body);
        int rows = first.value("rows_count").toInt(), pages = first.value("pages_count").toInt();
        QVERIFY(rows > 0);
        // Pages round up. For example, 23 rows at 7 a page give (23 + 6) / 7 = 4 pages.
        QCOMPARE(pages, (rows + size - 1) / size);
        int seen = 0;
        for (int p = 1; p <= pages; ++p) {
            auto r = Get(url(p));
            auto meta = Meta(r->body);
            QCOMPARE(meta.value("current_page").toInt(), p);
            QCOMPARE(meta.value("rows_count").toInt(), rows);
            int cards = CountOf(r->body, "<div class=\"ad\">");
            // Every page but the last is full. The last holds the rest: with 23 rows at 7 a page,
            // page 4 has 23 - 21 = 2 cards.
            QCOMPARE(cards, p < pages ? size : rows - size * (pages - 1));
            seen += cards;
        }
        QCOMPARE(seen, rows);
        // A page past the end shows the last one and says so.
        QCOMPARE(Meta(Get(url(pages + 5))->body).value("current_page").toInt(), pages);
    }

    void advertAddEditAndOwner()
    {
        std::string anna = Login("anna", "anna-demo"), boris = Login("boris", "boris-demo");
        // Body as the client builds it: entities for < and >, a memo as paragraphs.
        std::string body = "&title=Pipes+a%26lt%3Bb&text=%3Cp%3Eline1%3C%2Fp%3E%3Cp%3Eline+%26lt%3Bscript%26gt%3B%3C%2Fp%3E"
                           "&price=12.50&city=%27+OR+%271%27%3D%271&add=add";
        std::int64_t id = AddAdvert(anna, 12, body);
        QVERIFY(id > 0);

        auto load = Get("/edit_load.php?id_advert=" + std::to_string(id) + "&id_tab=12", anna);
        QCOMPARE(load->status, 200);
        QDomElement fields = XmlRoot(load->body).firstChildElement("fields");
        QVERIFY(!fields.isNull());
        QMap<QString, QString> values;
        QStringList order;
        for (QDomElement f = fields.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
            order << f.attribute("name");
            values.insert(f.attribute("name"), f.attribute("value"));
        }
        // The field list starts with id_advert, and the loop keeps the served order.
        QCOMPARE(order.value(0), QStringLiteral("id_advert"));
        QCOMPARE(values.value("id_advert").toLongLong(), id);
        QCOMPARE(values.value("title"), QStringLiteral("Pipes a<b"));
        // Entities are decoded when loaded for editing, and paragraphs come back joined by "[|]".
        QCOMPARE(values.value("text"), QStringLiteral("line1[|]line <script>"));
        QCOMPARE(values.value("city"), QStringLiteral("' OR '1'='1"));

        // Shown escaped, never as markup.
        auto list = Get("/cat2.php?mode=search&id_tab=12&lng=ru&page=1&app=50&GMT=0");
        QVERIFY(list->body.find("Pipes a&lt;b") != std::string::npos);
        // In listings, paragraphs become "<br>" and the text stays escaped.
        QVERIFY(list->body.find("line1<br>line &lt;script&gt;") != std::string::npos);
        QVERIFY(list->body.find("<script>") == std::string::npos);
        // The owner sees the edit link, others do not.
        QVERIFY(Get("/cat2.php?mode=search&id_tab=12&lng=ru&page=1&app=50&GMT=0", anna)->body.find("edit:" + std::to_string(id)) != std::string::npos);
        QVERIFY(list->body.find("edit:" + std::to_string(id)) == std::string::npos);

        std::string editPath = "/edit.php?lng=ru&id_tab=12&page=1&app=10&GMT=0&id_advert=" + std::to_string(id);
        // Another member and an anonymous visitor both get 403 when loading or editing, and an
        // anonymous add is refused as well.
        QCOMPARE(Get("/edit_load.php?id_advert=" + std::to_string(id) + "&id_tab=12", boris)->status, 403);
        QCOMPARE(Get("/edit_load.php?id_advert=" + std::to_string(id) + "&id_tab=12")->status, 403);
        QCOMPARE(Post(editPath, "&title=Stolen&add=add", boris)->status, 403);
        QCOMPARE(Post(editPath, "&title=Stolen&add=add")->status, 403);
        QCOMPARE(Post("/add.php?lng=ru&id_tab=12&page=1&app=10&GMT=0&id_advert=0", "&title=Anon&add=add")->status, 403);
        auto edited = Post(editPath, "&title=Pipes+2&add=add", anna);
        QCOMPARE(edited->status, 200);
        QVERIFY(Meta(edited->body).contains("rows_count"));
        auto again = XmlRoot(Get("/edit_load.php?id_advert=" + std::to_string(id) + "&id_tab=12", anna)->body);
        // The second field is the title, so the owner's edit took effect.
        QCOMPARE(again.firstChildElement("fields").firstChildElement().nextSiblingElement().attribute("value"), QStringLiteral("Pipes 2"));
        // The refused edits left no trace in the listing.
        QVERIFY(Get("/cat2.php?mode=search&id_tab=12&lng=ru&page=1&app=50&GMT=0")->body.find("Stolen") == std::string::npos);

        // An SQL fragment in a search value is only a text to look for.
        auto search = Meta(Get("/cat2.php?mode=search&id_tab=0&lng=ru&page=1&app=20&GMT=0&city=%27+OR+%271%27%3D%271")->body);
        // Zero rows, not every advert.
        QCOMPARE(search.value("rows_count"), QStringLiteral("0"));
        auto byCity = Meta(Get("/cat2.php?mode=search&id_tab=0&lng=ru&page=1&app=20&GMT=0&location=Munich")->body);
        QVERIFY(byCity.value("rows_count").toInt() > 0);
    }

    void searchFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        // The base query finds the three "Zq mark" adverts added on the first row. The keyword
        // match ignores case.
        QTest::newRow("keywords only") << "" << 3;
        QTest::newRow("keywords in another case") << "&keywords=zQ+MARK" << 3;
        QTest::newRow("deal request") << "&id_deal=2" << 1;
        QTest::newRow("deal any") << "&id_deal=0" << 3;
        // Region 7 matches only the first advert, not the two in region 77.
        QTest::newRow("region exact, not a prefix") << "&id_region=7" << 1;
        QTest::newRow("price from") << "&price_from=200" << 1;
        QTest::newRow("price to") << "&price_to=200" << 1;
        // The range 100 to 250.5 covers the prices 100 and 250,5. The advert with an empty price
        // is in no price result.
        QTest::newRow("price range, decimal comma") << "&price_from=100&price_to=250,5" << 2;
        QTest::newRow("ticked") << "&delivery=Y" << 1;
        // "N" does not filter, so all three remain.
        QTest::newRow("not ticked") << "&delivery=N" << 3;
        QTest::newRow("with photo") << "&with_photo=Y" << 0;
        QTest::newRow("date from the past") << "&date_from=2000:01:01" << 3;
        QTest::newRow("date from the future") << "&date_from=2999.01.01" << 0;
        QTest::newRow("text field contains") << "&location=ris" << 1;
    }
    void searchFilters()
    {
        QFETCH(QString, filter);
        QFETCH(int, rows);
        // The three adverts are added only once, on the first row, and every row searches them.
        // searchFilters must run before other cases add "Zq mark" adverts to tab 3.
        static bool added = false;
        if (!added) {
            std::string boris = Login("boris", "boris-demo");
            QVERIFY(AddAdvert(boris, 3, "&title=Zq+mark+one&id_deal=1&price=100&id_region=7&location=Paris&add=add"));
            QVERIFY(AddAdvert(boris, 3, "&title=Zq+mark+two&id_deal=2&price=250%2C5&id_region=77&add=add"));
            QVERIFY(AddAdvert(boris, 3, "&title=Zq+mark+three&id_deal=1&price=&id_region=77&delivery=Y&add=add"));
            added = true;
        }
        std::string query = "/cat2.php?mode=search&id_tab=3&lng=ru&page=1&app=20&GMT=0&id_advert=0&keywords=Zq+mark"
            + filter.toStdString();
        auto found = Get(query);
        // On a mismatch, the first 3000 characters of the page are shown.
        QVERIFY2(Meta(found->body).value("rows_count").toInt() == rows, found->body.substr(0, 3000).c_str());
    }

    void uploadRoundTrip()
    {
        std::string anna = Login("anna", "anna-demo"), boris = Login("boris", "boris-demo");
        std::vector<std::string> pictures = {Jpeg(640, 480, Qt::red), Jpeg(300, 200, Qt::blue)};
        httplib::Headers headers{{"Cookie", anna}};
        auto r = Client()->Post("/uploadimage.php", headers, UploadBody(pictures), ("multipart/form-data; boundary=" + Boundary).c_str());
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        bool ok = false;
        // The upload answers with the number of the new picture set alone.
        qint64 set = QString::fromStdString(r->body).toLongLong(&ok);
        QVERIFY2(ok && set > 0, r->body.c_str());

        // Another member cannot attach that picture set.
        std::int64_t foreign = AddAdvert(boris, 3, "&title=Foreign&foto=" + std::to_string(set) + "&add=add");
        QVERIFY(foreign > 0);
        // The other member's advert is created, but the pictures stay detached, so its first
        // picture is 404.
        QCOMPARE(Get("/ui/" + std::to_string(foreign) + "_1.jpg")->status, 404);

        std::int64_t advert = AddAdvert(anna, 3, "&title=With+pictures&foto=" + std::to_string(set) + "&add=add");
        QVERIFY(advert > 0);
        auto big = Get("/ui/" + std::to_string(advert) + "_1.jpg");
        QCOMPARE(big->status, 200);
        QCOMPARE(big->get_header_value("Content-Type"), std::string("image/jpeg"));
        // The owner's pictures come back byte for byte as uploaded, with the JPEG content type.
        QVERIFY(big->body == pictures[0]);
        QVERIFY(Get("/ui/" + std::to_string(advert) + "_2.jpg")->body == pictures[1]);
        QImage preview = QImage::fromData(QByteArray::fromStdString(Get("/ui/pre" + std::to_string(advert) + "_2.jpg")->body), "JPG");
        QVERIFY(!preview.isNull());
        // The preview under the "pre" prefix fits within 100 by 80 pixels.
        QVERIFY(preview.width() <= 100 && preview.height() <= 80);
        // Only two pictures were sent, so a third is 404.
        QCOMPARE(Get("/ui/" + std::to_string(advert) + "_3.jpg")->status, 404);
        QVERIFY(Get("/cat2.php?mode=search&id_tab=3&lng=ru&page=1&app=50&GMT=0")->body.find(
                    "img:" + std::to_string(advert) + ":1:2:") != std::string::npos);

        // An anonymous upload gets 403, and a non-JPEG part gets some error status. Both answer
        // with "0".
        auto anonymous = Client()->Post("/uploadimage.php", UploadBody(pictures), ("multipart/form-data; boundary=" + Boundary).c_str());
        QCOMPARE(anonymous->status, 403);
        QCOMPARE(anonymous->body, std::string("0"));
        auto notJpeg = Client()->Post("/uploadimage.php", headers, UploadBody({"<?php system('x'); ?>"}),
                                      ("multipart/form-data; boundary=" + Boundary).c_str());
        QVERIFY(notJpeg->status >= 400);
        QCOMPARE(notJpeg->body, std::string("0"));
    }

    void threadsAndNotifier()
    {
        std::string anna = Login("anna", "anna-demo"), boris = Login("boris", "boris-demo"), carol = Login("carol", "carol-pass");
        QVERIFY(!carol.empty());
        // Boris starts a thread with Anna (user 1) in the exact form of the new-thread dialog.
        auto started = Post("/newtheard.php", "subject=%D0%A2%D0%B5%D1%81%D1%82&text=x%25%7C%25y&id_tab=11&to_id_user=1&", boris);
        QCOMPARE(started->status, 200);

        auto list = Get("/theards.php?lng=ru&page=1&app=50&GMT=0&th_type=in&id_tab=all", anna);
        // The received thread is listed as a "theard:" link that opens in a new window.
        static const QRegularExpression re("theard:(\\d+)\" target=\"_blank\">Тест<");
        auto m = re.match(QString::fromStdString(list->body));
        QVERIFY(m.hasMatch());
        std::string theard = m.captured(1).toStdString();
        // Anna's "out" listing does not show a thread she received.
        QVERIFY(Get("/theards.php?lng=ru&page=1&app=50&GMT=0&th_type=out&id_tab=all", anna)->body.find("theard:" + theard + "\"") == std::string::npos);

        // The notifier sees the new message before Anna has read it.
        auto note = XmlRoot(Get("/notifier.php?t=0", anna)->body).firstChildElement();
        QCOMPARE(note.attribute("logged"), QStringLiteral("true"));
        QVERIFY(note.attribute("pc").toInt() > 0);
        QVERIFY(note.attribute("nc").toInt() >= 1);
        QVERIFY(note.attribute("ac").toInt() >= note.attribute("nc").toInt());
        QVERIFY(note.attribute("timeout").toInt() > 0);
        // Asking again with the returned time as the mark counts no new messages.
        qint64 mark = note.attribute("time").toLongLong();
        QCOMPARE(XmlRoot(Get("/notifier.php?t=" + std::to_string(mark), anna)->body).firstChildElement().attribute("nc"), QStringLiteral("0"));

        auto doc = XmlRoot(Get("/mail.php?id_theard=" + theard + "&GMT=-120", anna)->body);
        QCOMPARE(doc.tagName(), QStringLiteral("theard"));
        QCOMPARE(doc.attribute("subject"), QStringLiteral("Тест"));
        QCOMPARE(doc.attribute("id_theard"), QString::fromStdString(theard));
        QCOMPARE(doc.attribute("id_user"), QStringLiteral("2"));
        QCOMPARE(doc.attribute("fio"), QStringLiteral("Boris Keller"));
        QDomElement message = doc.firstChildElement("messages").firstChildElement();
        QCOMPARE(message.attribute("type"), QStringLiteral("in"));
        QCOMPARE(message.attribute("text"), QStringLiteral("x\ny"));
        // Message times are served as two-digit day and month, four-digit year, then hours and
        // minutes.
        QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$").match(message.attribute("time")).hasMatch());
        std::string last = message.attribute("id_message").toStdString();

        // A reply in the chat window's form; later loads return only what is new.
        QCOMPARE(Post("/newmail.php", "text=a%25%7C%25b&id_theard=" + theard + "&", anna)->status, 200);
        // Passing the last seen message id returns only later messages, here exactly the reply.
        auto later = XmlRoot(Get("/mail.php?id_theard=" + theard + "&id_message=" + last + "&GMT=0", anna)->body);
        QDomElement reply = later.firstChildElement("messages").firstChildElement();
        QCOMPARE(reply.attribute("type"), QStringLiteral("out"));
        QCOMPARE(reply.attribute("text"), QStringLiteral("a\nb"));
        QVERIFY(reply.nextSiblingElement().isNull());
        std::string newest = reply.attribute("id_message").toStdString();
        QCOMPARE(XmlRoot(Get("/mail.php?id_theard=" + theard + "&id_message=" + newest + "&GMT=0", anna)->body)
                     .firstChildElement("messages").childNodes().count(), 0);

        // Only the two participants read or write.
        QCOMPARE(Get("/mail.php?id_theard=" + theard + "&GMT=0", carol)->status, 403);
        QCOMPARE(Get("/mail.php?id_theard=" + theard + "&GMT=0")->status, 403);
        QCOMPARE(Post("/newmail.php", "text=intruder&id_theard=" + theard + "&", carol)->status, 403);
        QVERIFY(Get("/mail.php?id_theard=" + theard + "&GMT=0", boris)->body.find("intruder") == std::string::npos);

        // The control command posts as a member; the other one's notifier counts it.
        QCOMPARE(Control({"post-message", "--db", FDb, "--login", "boris", "--thread", QString::fromStdString(theard), "--text", "ping"}), 0);
        auto after = XmlRoot(Get("/notifier.php?t=" + newest, anna)->body).firstChildElement();
        QCOMPARE(after.attribute("nc"), QStringLiteral("1"));
        QCOMPARE(XmlRoot(Get("/message_time.php?time=" + after.attribute("time").toStdString(), anna)->body).firstChildElement().attribute("logged"),
                 QStringLiteral("true"));
        // After message_time with the notifier's time, the count from t=0 drops to 0, where it was
        // at least 1 before. These calls must keep this order.
        QCOMPARE(XmlRoot(Get("/notifier.php?t=0", anna)->body).firstChildElement().attribute("nc"), QStringLiteral("0"));
        // The outsider cannot post through the control command either.
        QVERIFY(Control({"post-message", "--db", FDb, "--login", "carol", "--thread", QString::fromStdString(theard), "--text", "x"}) != 0);
    }

    void userCardFriendAndAbuse()
    {
        auto card = XmlRoot(Get("/user_info.php?info_id_user=1")->body);
        QCOMPARE(card.tagName(), QStringLiteral("data"));
        QStringList names;
        for (QDomElement d = card.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
            names << d.attribute("name");
            QVERIFY(d.hasAttribute("caption"));
            QVERIFY(d.hasAttribute("value"));
        }
        // The card holds exactly these thirteen fields in this order, each with a caption and a
        // value.
        QCOMPARE(names, QStringList({"company", "post", "fio", "country", "region", "location", "phone", "fax", "mobile", "icq",
                                     "skype", "email", "www"}));
        QCOMPARE(Get("/user_info.php?info_id_user=999")->status, 404);

        // The recommend dialog's body, ending with "&".
        auto sent = Post("/sendfriend/send.php", "email=friend%40example.org&name=&text=Hello%0D%0A&lng=ru&");
        QCOMPARE(sent->status, 200);
        QCOMPARE(sent->body, std::string("OK"));
        QVERIFY(Post("/sendfriend/send.php", "email=not-an-address&name=x&text=y&lng=ru&")->body != "OK");

        QCOMPARE(Get("/abuse.php?id_advert=1&num=3")->status, 200);
        // An existing advert accepts the report, while an unknown advert id gets 400.
        QCOMPARE(Get("/abuse.php?id_advert=999999&num=3")->status, 400);
    }

    void updateSignatures()
    {
        QString secret = FDir.filePath("update.key"), pub = FDir.filePath("update.pub");
        // Creates a key pair whose public half is stored as hex. Two packages are then published
        // to the user channel with two languages.
        QCOMPARE(Control({"keygen", "--secret", secret, "--public", pub}), 0);
        QFile a(FDir.filePath("data1.zip")), b(FDir.filePath("skins.zip"));
        QVERIFY(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
        a.write("PK-first-package");
        b.write(QByteArray(5000, 'z'));
        a.close();
        b.close();
        QCOMPARE(Control({"publish-update", "--db", FDb, "--channel", "user", "--stamp", "20261215", "--key", secret, "--language", "ru",
                          "--language", "en", a.fileName(), b.fileName()}),
                 0);
        QFile pubFile(pub);
        QVERIFY(pubFile.open(QIODevice::ReadOnly));
        std::string publicKey = UpdateSignature::FromHex(pubFile.readAll().trimmed().toStdString());
        QCOMPARE(publicKey.size(), UpdateSignature::PublicKeySize);

        // Publishing moved only the user stamp. The test channel kept its value.
        QCOMPARE(Meta(Get("/main.php")->body).value("user"), QStringLiteral("20261215"));
        QCOMPARE(Meta(Get("/main.php")->body).value("test"), QStringLiteral("20261201"));
        // A client on the older stamp gets the new stamp, the packages in publish order, and the
        // languages in the order given.
        auto listing = XmlRoot(Get("/update.php?update=20261201&type=user")->body);
        QCOMPARE(listing.tagName(), QStringLiteral("all"));
        QDomElement update = listing.firstChildElement("update");
        QCOMPARE(update.attribute("update"), QStringLiteral("20261215"));
        QStringList packages, languages;
        for (QDomElement p = update.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
            packages << p.attribute("name");
        for (QDomElement l = listing.firstChildElement("languages").firstChildElement(); !l.isNull(); l = l.nextSiblingElement())
            languages << l.attribute("name");
        QCOMPARE(packages, QStringList({"data1.zip", "skins.zip"}));
        QCOMPARE(languages, QStringList({"ru", "en"}));

        for (const QString &name : packages) {
            std::string data = Get("/update/user/" + name.toStdString())->body;
            std::string signature = Get("/update/user/" + name.toStdString() + ".sig")->body;
            QCOMPARE(signature.size(), UpdateSignature::SignatureSize);
            QVERIFY(UpdateSignature::Verify(publicKey, "user", "20261215", name.toStdString(), data, signature));
            std::string changed = data;
            // Flipping one bit in the middle of the data breaks the signature. Changing the stamp,
            // the channel or the file name breaks it as well, so all four are bound into it.
            changed[changed.size() / 2] ^= 1;
            QVERIFY(!UpdateSignature::Verify(publicKey, "user", "20261215", name.toStdString(), changed, signature));
            QVERIFY(!UpdateSignature::Verify(publicKey, "user", "20261216", name.toStdString(), data, signature));
            QVERIFY(!UpdateSignature::Verify(publicKey, "test", "20261215", name.toStdString(), data, signature));
            QVERIFY(!UpdateSignature::Verify(publicKey, "user", "20261215", "other.zip", data, signature));
        }
        // Up to date: nothing listed. Unknown channel and names: refused.
        QVERIFY(XmlRoot(Get("/update.php?update=20261215&type=user")->body).firstChildElement("update").firstChildElement().isNull());
        QCOMPARE(Get("/update.php?update=1&type=../user")->status, 400);
        QCOMPARE(Get("/update/test/data1.zip")->status, 404);
        QCOMPARE(Get("/update/user/..%2F..%2Fboard.sqlite")->status, 404);

        QCOMPARE(Control({"set-stamp", "--db", FDb, "--channel", "test", "--stamp", "20261220"}), 0);
        QCOMPARE(Meta(Get("/main.php")->body).value("test"), QStringLiteral("20261220"));
        // The stamp of the test channel can be set, but an unknown channel name is refused.
        QVERIFY(Control({"set-stamp", "--db", FDb, "--channel", "nightly", "--stamp", "1"}) != 0);
    }

    void checkServer_data()
    {
        // Each row gives the check-mode arguments, the expected status, and the expected "server"
        // meta value, where empty means no such entry.
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("server"); // "self" stands for the server's own address
        QTest::newRow("self") << QStringList{"self"} << 200 << "self";
        QTest::newRow("other") << QStringList{"other", "http://127.0.0.1:1/"} << 200 << "http://127.0.0.1:1/";
        QTest::newRow("no meta") << QStringList{"nometa"} << 200 << QString();
        QTest::newRow("fail") << QStringList{"fail"} << 503 << QString();
    }
    void checkServer()
    {
        QFETCH(QStringList, mode);
        QFETCH(int, status);
        QFETCH(QString, server);
        // Switches how check_server answers. The mode is set back to self at the end so that later
        // cases see the default.
        QCOMPARE(Control(QStringList{"check-mode", "--db", FDb} + mode), 0);
        auto r = Get("/check_server.php");
        QCOMPARE(r->status, status);
        auto meta = Meta(r->body);
        QCOMPARE(meta.value("server"), server == "self" ? FBase : server);
        QCOMPARE(meta.contains("server"), !server.isEmpty());
        QCOMPARE(Control({"check-mode", "--db", FDb, "self"}), 0);
    }

    void hostileInput_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // Path escapes, plain or encoded, find nothing, and a malformed thread id is rejected with
        // 400.
        QTest::newRow("picture path escape") << "/ui/../board.sqlite" << 404;
        QTest::newRow("encoded path escape") << "/ui/..%2F..%2Fetc%2Fpasswd" << 404;
        QTest::newRow("thread id with SQL") << "/mail.php?id_theard=1%20OR%201%3D1&GMT=0" << 400;
        // An id too large for an integer gets 400, while a quoted user id is simply not found.
        QTest::newRow("huge advert id") << "/edit_load.php?id_advert=999999999999999999999999&id_tab=1" << 400;
        QTest::newRow("user id with quote") << "/user_info.php?info_id_user=1%27" << 404;
        // Oversized page, page-size and time-zone values still produce a page.
        QTest::newRow("huge page and size") << "/cat2.php?mode=search&id_tab=1&lng=ru&page=99999999999999999999&app=100000&GMT=9999" << 200;
        QTest::newRow("unknown script") << "/../../etc/passwd" << 404;
    }
    void hostileInput()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        auto r = Get(path.toStdString());
        QVERIFY(r);
        QCOMPARE(r->status, status);
        // No answer may contain text from a system password file.
        QVERIFY(r->body.find("root:") == std::string::npos);
    }

    void oversizedInput()
    {
        std::string anna = Login("anna", "anna-demo");
        // A 30,000-character title is refused with 400, while a 15,000-character memo is accepted.
        QCOMPARE(Post("/add.php?lng=ru&id_tab=3&page=1&app=10&GMT=0&id_advert=0", "&title=" + std::string(30000, 'x') + "&add=add", anna)->status, 400);
        // A long memo is fine: form bodies are not cut at a small library limit.
        QCOMPARE(Post("/add.php?lng=ru&id_tab=3&page=1&app=10&GMT=0&id_advert=0", "&text=" + std::string(15000, 'x') + "&add=add", anna)->status, 200);
        // A field name with a quote and a title that is not valid UTF-8 are both refused, as is an
        // unknown tab.
        QCOMPARE(Post("/add.php?lng=ru&id_tab=3&page=1&app=10&GMT=0&id_advert=0", "&ti%22tle=x&add=add", anna)->status, 400);
        QCOMPARE(Post("/add.php?lng=ru&id_tab=3&page=1&app=10&GMT=0&id_advert=0", "&title=%FF%FEbroken&add=add", anna)->status, 400);
        QCOMPARE(Post("/add.php?lng=ru&id_tab=999&page=1&app=10&GMT=0&id_advert=0", "&title=x&add=add", anna)->status, 400);
        // The body is 17 << 20 = 17,825,792 bytes. The server may drop the connection, giving no
        // result, or answer 413.
        auto huge = Post("/newmail.php", "text=" + std::string(17u << 20, 'y') + "&id_theard=1&", anna);
        QVERIFY(!huge || huge->status == 413);
        // The server is still there.
        QCOMPARE(Get("/main.php")->status, 200);
    }
};

QTEST_GUILESS_MAIN(TestBoard)
#include "TestBoard.moc"
