// The main window driven by object name on the offscreen platform: the start behind the
// splash, mode controls, log-in state, page kinds, tray hiding, menus with their ticks after a
// language and a skin switch, the skin on panels and tool bars, texts after a reload, and the
// smaller windows (About, wait).
#include "HttpFixture.h"
#include "TempAppDir.h"
#include "config/Data.h"
#include "core/Archive.h"
#include "core/Engine.h"
#include "core/Globals.h"
#include "core/Product.h"
#include "core/Request.h"
#include "dialogs/FormAbout.h"
#include "dialogs/FormProgress.h"
#include "dialogs/Start.h"
#include "main/Form1.h"
#include "main/MailNotifier1.h"
#include "main/WebBrowser.h"
#include "main/LinkLabel.h"
#include "common/SkinPanel.h"
#include "AppHost.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QWebEngineScript>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace
{
// A menu of our own, so the ticks and titles do not depend on the shipped one.
const char FixtureMenu[] = R"(<?xml version="1.0" encoding="utf-8"?>
<cmenu><menu>
  <item name_ru="Файл" name_en="File" command="file">
    <item name_ru="Печать" name_en="Print" command="print"/>
    <item name_ru="-" name_en="-" command="sep1"/>
    <item name_ru="Выход" name_en="Exit" command="close"/>
  </item>
  <item name_ru="Вид" name_en="View" command="view">
    <item name_ru="Язык" name_en="Language" command="lang">
      <item name_ru="Русский" name_en="Russian" command="setlang_ru"/>
      <item name_ru="Английский" name_en="English" command="setlang_en"/>
    </item>
    <item name_ru="Оформление" name_en="Skin" command="skin_set"/>
  </item>
  <item name_ru="Справка" name_en="Help" command="helpmenu">
    <item name_ru="О программе" name_en="About" command="about1"/>
  </item>
</menu></cmenu>
)";

// Copies every file under from into the same relative place under to, making folders as needed; to
// is joined to the relative path with no separator of its own, so it must end in a slash, as every
// caller's does. A copy whose target already exists is not overwritten, and its failure is not
// reported.
void CopyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// The default skin with a tool bar section whose width and height differ.
void WriteFixtureSkin(const QString &appDir)
{
    // Builds skins/fixture from the default skin: the same bitmap, and an ini that differs only in
    // three keys of the [Icons] section.
    QDir().mkpath(appDir + QStringLiteral("skins/fixture"));
    QFile::copy(appDir + QStringLiteral("skins/default/skin.bmp"), appDir + QStringLiteral("skins/fixture/skin.bmp"));
    QFile in(appDir + QStringLiteral("skins/default/skin.ini"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    QString section;
    // Tracks the last section header seen, so keys of the same name in other sections stay as they
    // are; only the Icons keys iw, ih and ph are rewritten, to 40, 44 and 61, the numbers that
    // skinOnPanelsAndToolBars checks.
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')))
            section = trimmed;
        else if (section == QLatin1String("[Icons]") && trimmed.startsWith(QLatin1String("iw=")))
            line = QStringLiteral("iw=40");
        else if (section == QLatin1String("[Icons]") && trimmed.startsWith(QLatin1String("ih=")))
            line = QStringLiteral("ih=44");
        else if (section == QLatin1String("[Icons]") && trimmed.startsWith(QLatin1String("ph=")))
            line = QStringLiteral("ph=61");
    }
    QFile out(appDir + QStringLiteral("skins/fixture/skin.ini"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
}

// Finds the menu action for a command: the object name must equal the command, and the command
// property must match too; the first such action wins, and nullptr is returned when none exists.
QAction *MenuItem(QWidget *form, const QString &command)
{
    for (QAction *action : form->findChildren<QAction *>(command))
        if (action->property("command").toString() == command)
            return action;
    return nullptr;
}

// Gathers the command of each checked action whose command starts with prefix, in findChildren
// order; callers compare the result with a one-item list, so two ticks or none both fail.
QStringList CheckedCommands(QWidget *form, const QString &prefix)
{
    QStringList checked;
    for (QAction *action : form->findChildren<QAction *>())
        if (action->property("command").toString().startsWith(prefix) && action->isChecked())
            checked.append(action->property("command").toString());
    return checked;
}

// Looks up key in the hints table of the current data, so the result follows the language that is
// loaded at the time of the call.
QString Hint(const QString &key)
{
    return Request()->Data->Hints.Translate(key);
}
}

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startRunsBehindTheSplash();
    void modeControls_data();
    void modeControls();
    void logInAndOut();
    void pageKinds_data();
    void pageKinds();
    void trayHidingAndShowing();
    void menuTicksAfterLanguageAndSkin();
    void skinOnPanelsAndToolBars();
    void fontFollowsTheSetting();
    void separatorsRunNothing();
    void printsWithHeaderAndFooter();
    void aboutVersion_data();
    void aboutVersion();
    void waitWindowClosesWithTheForm();
    void cleanupTestCase();

private:
    TTempAppDir FDir;
    THttpFixture FServer;
    QString FLog;
    // A QPointer turns null if the window is deleted, so the QVERIFY(FForm) at the top of each
    // test fails cleanly instead of touching a dead object.
    QPointer<TForm1> FForm;
};

void TestMainWindow::initTestCase()
{
    // Settings and the web profile go to the test locations, not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // The trace file named through QUILLMART_LOG is read back in startRunsBehindTheSplash to check
    // the order of the start steps.
    FLog = FDir.FilePath(QStringLiteral("trace.log"));
    qputenv("QUILLMART_LOG", FLog.toLocal8Bit());
    // The build directory is joined directly to file names, so it ends in a slash; without both
    // the database and the default skin bitmap, the whole case is skipped.
    const QString built = QStringLiteral(QM_APPDIR_BUILD);
    if (!QFile::exists(built + QStringLiteral("main.db")) || !QFile::exists(built + QStringLiteral("skins/default/skin.bmp")))
        QSKIP("the installation data is not built (targets qm_data and qm_skins)");
    for (const char *part : {"main.db"})
        QVERIFY(QFile::copy(built + QLatin1String(part), FDir.FilePath(QLatin1String(part))));
    CopyTree(built + QStringLiteral("languages/"), FDir.FilePath(QStringLiteral("languages/")));
    CopyTree(built + QStringLiteral("skins/"), FDir.FilePath(QStringLiteral("skins/")));
    WriteFixtureSkin(FDir.Path());
    // Writes an archive at languages/<code>.db for both languages, holding only the fixture menu
    // under <code>_menu.xml, packed with the product's archive password.
    for (const char *code : {"ru", "en"}) {
        TArchiveWriter writer(FDir.FilePath(QStringLiteral("languages/%1.db").arg(QLatin1String(code))),
                              Product().ArchivePassword, TCompression::Fast);
        writer.Add(QStringLiteral("%1_menu.xml").arg(QLatin1String(code)), QByteArray(FixtureMenu));
        writer.Commit();
    }
    // The program folder is switched to the temporary copy before any window is created, so skins,
    // languages and the logo all come from there.
    AppDir = FDir.Path();

    FServer.Route("/check_server.php", [](const THttpFixture::TRequestSeen &) -> QByteArray {
        return "<html><head><meta name=\"server\" content=\"ok\"></head><body>ok</body></html>";
    });
    const THttpFixture::THandler page = [](const THttpFixture::TRequestSeen &) -> QByteArray {
        return "<html><head></head><body>page</body></html>";
    };
    // Every page the window may open returns the same plain page, so a test can wait for a request
    // to a path without caring about the content.
    for (const char *script : {"/index.php", "/cat2.php", "/mail.php", "/login.php", "/logout.php", "/profile.php",
                               "/help/index.php", "/"})
        FServer.Route(script, page);
    Product().DefaultServer = FServer.BaseUrl();
    // All three server candidates point at the fixture, so whichever one the start picks, the
    // check request reaches it.
    Product().ServerCandidates = QStringList{FServer.BaseUrl(), FServer.BaseUrl(), FServer.BaseUrl()};
    // Small start waits let the splash sequence finish well inside the 60000 ms wait below.
    StartWaits().Splash = 10;
    StartWaits().Pause = 10;
}

void TestMainWindow::startRunsBehindTheSplash()
{
    FForm = CreateMainWindows();
    QVERIFY(MailNotifier1());
    QVERIFY(!MailNotifier1()->isVisible());
    // The splash is found among the top-level widgets by object name; a QPointer is used because
    // the splash deletes itself, and its turning null is the signal that the start has ended.
    QPointer<QWidget> splash;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("Start"))
            splash = widget;
    QVERIFY(splash && splash->isVisible());
    QVERIFY(!FForm->isVisible());
    QVERIFY(!FForm->Ready);
    QVERIFY(QTest::qWaitFor([&] { return splash.isNull(); }, 60000));
    QVERIFY(FForm->Ready);
    QVERIFY(FForm->isVisible());
    QVERIFY(FForm->windowState() & Qt::WindowMaximized);
    QVERIFY(FForm->Webbrowser1->isVisible());
    QVERIFY(!MailNotifier1()->isVisible());
    // The server check may come after the splash closes, so it is awaited separately, for up to 20
    // s.
    QVERIFY(QTest::qWaitFor([&] {
        for (const auto &seen : FServer.Seen)
            if (seen.Path == "/check_server.php")
                return true;
        return false;
    }, 20000));

    QFile log(FLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(log.readAll());
    const QStringList order{QStringLiteral("start: new-mail popup created"), QStringLiteral("start: main window created"),
                            QStringLiteral("start: main window initialised"), QStringLiteral("main window: language data reloaded"),
                            QStringLiteral("start: main window shown"), QStringLiteral("start: server check"),
                            QStringLiteral("start: splash closes")};
    qsizetype at = 0;
    // Each step is searched from the position of the one before, so a step logged earlier than its
    // predecessor is not found; for example, if "main window shown" came before "language data
    // reloaded", the search starting at the reload line fails with that step's name.
    for (const QString &step : order) {
        const qsizetype found = trace.indexOf(step, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing or out of order: ") + step));
        at = found;
    }
    // The animated logo plays from memory: nothing is left in the program folder.
    QVERIFY(!QFile::exists(AppDir + QStringLiteral("l.gif")));
    QVERIFY(FForm->Gif->movie() && FForm->Gif->movie()->isValid());
    QVERIFY(!FForm->Image1->pixmap().isNull());
    // The page set-up values are the client's own settings.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmart"), QStringLiteral("Quillmart"));
    // The margin is stored as text with six decimals; printsWithHeaderAndFooter later expects the
    // printer's left margin to be 0.75 inch from these same settings.
    QCOMPARE(settings.value(QStringLiteral("PageSetup/header")).toString(), QStringLiteral("Tolvane Network"));
    QCOMPARE(settings.value(QStringLiteral("PageSetup/margin_top")).toString(), QStringLiteral("0.750000"));
}

void TestMainWindow::modeControls_data()
{
    // Each row gives a button's object name, the tag it must carry, and the script the click must
    // request; an empty script means no request is awaited.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("all adverts") << QStringLiteral("ToolButton4") << 1 << QByteArray("/cat2.php");
    QTest::newRow("selected") << QStringLiteral("ToolButton5") << 2 << QByteArray("/cat2.php");
    QTest::newRow("own") << QStringLiteral("ToolButton6") << 3 << QByteArray();
    QTest::newRow("threads") << QStringLiteral("Mail") << 4 << QByteArray();
    QTest::newRow("log in") << QStringLiteral("LogIn") << 5 << QByteArray("/login.php");
    QTest::newRow("help") << QStringLiteral("ToolButton9") << 9 << QByteArray("/help/index.php");
}

void TestMainWindow::modeControls()
{
    QFETCH(QString, control);
    QFETCH(int, tag);
    QFETCH(QByteArray, script);
    QVERIFY(FForm);
    // Requests from earlier tests are dropped, so only one caused by this click can satisfy the
    // wait.
    FServer.Seen.clear();
    auto *button = FForm->findChild<QToolButton *>(control);
    QVERIFY(button);
    QCOMPARE(button->property("tag").toInt(), tag);
    // The thread filter is moved to its last entry first, so that the reset to entry 0 after
    // clicking "Mail" (tag 4) is an observable change.
    FForm->ThCombo->setCurrentIndex(FForm->ThCombo->count() - 1);
    // A disabled button ignores click(), and an earlier page state may have disabled it.
    button->setEnabled(true);
    button->click();
    // Log-in and log-out are pages of their own; the others are page kinds.
    if (tag != 5)
        QCOMPARE(int(Request()->PageKind), tag);
    if (!script.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] {
            for (const auto &seen : FServer.Seen)
                if (seen.Path == script)
                    return true;
            return false;
        }, 20000));
    }
    if (tag == 4)
        QCOMPARE(FForm->ThCombo->currentIndex(), 0);
}

// Logs in with a name that contains markup, then logs out while "own adverts" is pressed.
void TestMainWindow::logInAndOut()
{
    QVERIFY(FForm);
    Request()->SetUserName(QStringLiteral("Ivan <b>Petrov</b>"));
    // The tool bar lays its buttons out (and hides them) on its next layout pass.
    QVERIFY(FForm->isVisible());
    QTRY_VERIFY(!FForm->LogIn->isVisible() && FForm->LogOut->isVisible());
    // The label must show the tags as literal text, which is why its format is checked as plain
    // rather than rich text.
    QCOMPARE(FForm->TntLabel2->text(), QStringLiteral("Ivan <b>Petrov</b>"));
    QCOMPARE(FForm->TntLabel2->textFormat(), Qt::PlainText);
    QVERIFY(FForm->TntLabel2->isEnabled());

    // Logging out must move the press from "own adverts" (ToolButton6) to "all adverts"
    // (ToolButton4), which is checked below.
    FForm->ToolButton6->setChecked(true);
    Request()->SetUserName(QString());
    QTRY_VERIFY(FForm->LogIn->isVisible() && !FForm->LogOut->isVisible());
    QVERIFY(FForm->ToolButton4->isChecked());
    QVERIFY(FForm->TntLabel2->text().isEmpty());
    QVERIFY(!FForm->TntLabel2->isEnabled());
}

void TestMainWindow::pageKinds_data()
{
    // Columns: page kind, user name, whether the page info is valid, whether the mail bar is
    // expected, whether the list buttons are enabled, and which button should end up pressed.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("mailBar");
    QTest::addColumn<bool>("listButtons");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("threads, logged in") << 4 << "ivan" << true << true << false << "";
    QTest::newRow("threads, logged out") << 4 << "" << true << false << false << "";
    QTest::newRow("threads, no page info") << 4 << "ivan" << false << false << false << "";
    QTest::newRow("selected adverts") << 2 << "ivan" << true << false << true << "ToolButton5";
    QTest::newRow("own adverts") << 3 << "ivan" << true << false << true << "ToolButton6";
    QTest::newRow("category list") << 1 << "" << true << false << true << "ToolButton4";
    QTest::newRow("no page info") << 1 << "" << false << false << false << "ToolButton4";
}

void TestMainWindow::pageKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, user);
    QFETCH(bool, valid);
    QFETCH(bool, mailBar);
    QFETCH(bool, listButtons);
    QFETCH(QString, pressed);
    QVERIFY(FForm);
    // ToolButton5 is pressed first, so in the rows that expect ToolButton4 or ToolButton6 the
    // check shows that HandlePageLoaded moved the press.
    FForm->ToolButton5->setChecked(true);
    // The request fields are written directly, not through setters, so that only HandlePageLoaded
    // reacts to them.
    Request()->PageKind = quint8(kind);
    Request()->UserName = user;
    Request()->PageInfoValid = valid;
    FForm->HandlePageLoaded();
    QCOMPARE(FForm->MailPanel->isVisibleTo(FForm), mailBar);
    if (mailBar)
        QCOMPARE(FForm->MailPanel->geometry().top(), FForm->CaptionPanel->geometry().bottom() + 1);
    for (QToolButton *button : {FForm->ToolButton1, FForm->ToolButton2, FForm->ToolButton4, FForm->ToolButton5, FForm->ToolButton6})
        QCOMPARE(button->isEnabled(), listButtons);
    if (!pressed.isEmpty())
        QVERIFY(FForm->findChild<QToolButton *>(pressed)->isChecked());
    // Cleared so that the tests after this one start logged out.
    Request()->UserName.clear();
}

void TestMainWindow::trayHidingAndShowing()
{
    QVERIFY(FForm);
    QVERIFY(FForm->CoolTrayIcon1);
    // Closing only hides the window, and the window stays reachable through the tray icon and its
    // menu.
    QCOMPARE(FForm->CoolTrayIcon1->contextMenu(), FForm->TntPopupMenu1);
    FForm->close();
    QVERIFY(!FForm->isVisible());
    QVERIFY(FForm); // closing hides; the window and the program stay

    // A tray click before the start has finished (Ready false) must not show the window; once
    // Ready is true, it shows it maximized.
    FForm->Ready = false;
    FForm->CoolTrayIcon1Click();
    QVERIFY(!FForm->isVisible());
    FForm->Ready = true;
    FForm->CoolTrayIcon1Click();
    QVERIFY(FForm->isVisible());
    QVERIFY(FForm->windowState() & Qt::WindowMaximized);

    FForm->showMinimized();
    // Minimizing hides the window, which may take an event-loop turn, hence the wait of up to 5 s.
    QVERIFY(QTest::qWaitFor([&] { return !FForm->isVisible(); }, 5000));
    // A second start of the program brings it back.
    AppHost::DispatchWake();
    QVERIFY(FForm->isVisible());
    // Maximized again so that the later tests see the same window state as before.
    FForm->showMaximized();
}

void TestMainWindow::menuTicksAfterLanguageAndSkin()
{
    QVERIFY(FForm);
    // Whatever language the start chose, the test switches to the other one, so it works from
    // either.
    const QString first = Request()->Lang;
    const QString other = first == QLatin1String("en") ? QStringLiteral("ru") : QStringLiteral("en");
    QCOMPARE(CheckedCommands(FForm, QStringLiteral("setlang_")), QStringList{QStringLiteral("setlang_") + first});
    QCOMPARE(CheckedCommands(FForm, QStringLiteral("skin_set_")), QStringList{QStringLiteral("skin_set_") + Request()->SkinName});
    // The installed skins are listed under "skin_set".
    QVERIFY(MenuItem(FForm, QStringLiteral("skin_set_fixture")));
    QVERIFY(MenuItem(FForm, QStringLiteral("skin_set_default")));

    // Switching language must move the single tick, reload the menu titles from that language's
    // fixture menu, and apply the hints again.
    FForm->MenuItemClick(QStringLiteral("setlang_") + other);
    QCOMPARE(Request()->Lang, other);
    QCOMPARE(CheckedCommands(FForm, QStringLiteral("setlang_")), QStringList{QStringLiteral("setlang_") + other});
    QCOMPARE(MenuItem(FForm, QStringLiteral("about1"))->text(),
             other == QLatin1String("en") ? QStringLiteral("About") : QStringLiteral("О программе"));
    // Texts were applied again from the new language's table.
    QCOMPARE(FForm->CategoryPanel->Caption(), Hint(QStringLiteral("category")));
    QCOMPARE(FForm->TrayMenuExitItem->text(), Hint(QStringLiteral("tray_exit")));
    // The tool tip holds the hint escaped as HTML, so the escaped form is what is looked for.
    QVERIFY(FForm->ToolButton1->toolTip().contains(Hint(QStringLiteral("add")).toHtmlEscaped()));
    QCOMPARE(FForm->ThCombo->itemText(0), Hint(QStringLiteral("alltheards")));

    FForm->MenuItemClick(QStringLiteral("skin_set_fixture"));
    QCOMPARE(Request()->SkinName, QStringLiteral("fixture"));
    QCOMPARE(CheckedCommands(FForm, QStringLiteral("skin_set_")), QStringList{QStringLiteral("skin_set_fixture")});
    // A skin switch must leave the language tick as it was and write no logo file into the program
    // folder.
    QCOMPARE(CheckedCommands(FForm, QStringLiteral("setlang_")), QStringList{QStringLiteral("setlang_") + other});
    QVERIFY(!QFile::exists(AppDir + QStringLiteral("l.gif")));
}

void TestMainWindow::skinOnPanelsAndToolBars()
{
    QVERIFY(FForm);
    // Switches to the fixture skin when it is not already active, so this test also runs on its
    // own.
    if (Request()->SkinName != QLatin1String("fixture"))
        FForm->MenuItemClick(QStringLiteral("skin_set_fixture"));
    // "Icons": iw 40, ih 44; the main and log-in bars take the width from ih, the height from iw.
    QCOMPARE(FForm->ToolButton1->size(), QSize(44, 40));
    QCOMPARE(FForm->LogIn->size(), QSize(44, 40));
    QCOMPARE(FForm->LoginToolBar->width(), 40);
    const TPanelParam &icons = Request()->Skin->PanelParams.Find(QStringLiteral("Icons"));
    // ph is 61 in the fixture skin, so with borders of 2 and 3, for example, the main panel would
    // be 66 high.
    QCOMPARE(FForm->MainPanel->height(), icons.BorderTop + 61 + icons.BorderBottom);
    const TPanelParam &tabs = Request()->Skin->PanelParams.Find(QStringLiteral("Tabs"));
    QCOMPARE(FForm->t->width(), tabs.BorderLeft + Request()->Skin->TabParams.RowWidth + tabs.BorderRight);
    const TIconParam &help = Request()->Skin->IconParams.Find(QStringLiteral("Help"));
    QCOMPARE(FForm->ToolButton9->size(), QSize(help.IconWidth, help.IconHeight));
    const TIconParam &scrolls = Request()->Skin->IconParams.Find(QStringLiteral("Scrolls"));
    // The scroll bar stacks two scroll icons, so it is twice the icon height.
    QCOMPARE(FForm->ScrollToolBar->height(), 2 * scrolls.IconHeight);
    QCOMPARE(FForm->MainToolBar->palette().color(QPalette::Window), SkinColor(icons.Color));
    const TPanelParam &pages = Request()->Skin->PanelParams.Find(QStringLiteral("Pages"));
    QCOMPARE(FForm->PageToolBar->palette().color(QPalette::Window), SkinColor(pages.Color));

    // Back on the default skin, the buttons take that skin's Icons sizes with the same swap of
    // height into width.
    FForm->MenuItemClick(QStringLiteral("skin_set_default"));
    QCOMPARE(CheckedCommands(FForm, QStringLiteral("skin_set_")), QStringList{QStringLiteral("skin_set_default")});
    const TIconParam &defaultIcons = Request()->Skin->IconParams.Find(QStringLiteral("Icons"));
    QCOMPARE(FForm->ToolButton1->size(), QSize(defaultIcons.IconHeight, defaultIcons.IconWidth));
}

void TestMainWindow::fontFollowsTheSetting()
{
    QVERIFY(FForm);
    const QString previous = Request()->FontName;
    // SetFont must reach the window itself and each listed child, the tool tip font and the menu,
    // which is rebuilt.
    Request()->SetFont(QStringLiteral("DejaVu Serif"));
    for (QWidget *widget : {static_cast<QWidget *>(FForm), static_cast<QWidget *>(FForm->TntLabel2),
                            static_cast<QWidget *>(FForm->TabsCombo), static_cast<QWidget *>(FForm->FoundLabel),
                            static_cast<QWidget *>(FForm->Caption), static_cast<QWidget *>(FForm->MainToolBar)})
        QCOMPARE(widget->font().family(), QStringLiteral("DejaVu Serif"));
    // The user name link keeps its own look; only the face changes.
    QVERIFY(FForm->TntLabel2->font().bold() && FForm->TntLabel2->font().underline());
    QCOMPARE(QToolTip::font().family(), QStringLiteral("DejaVu Serif"));
    // Only the face of the tool tip font is set by the setting; its point size is checked as 9.
    QCOMPARE(QToolTip::font().pointSize(), 9);
    // The menu was rebuilt: its items are there again.
    QVERIFY(MenuItem(FForm, QStringLiteral("about1")));
    // The earlier font is restored so that the later tests see the same look.
    Request()->SetFont(previous);
}

void TestMainWindow::separatorsRunNothing()
{
    QVERIFY(FForm);
    // "sep1" lies between Print and Exit in the fixture menu; the window still being visible after
    // the trigger shows that nothing, such as the neighbouring close, ran.
    QAction *separator = MenuItem(FForm, QStringLiteral("sep1"));
    QVERIFY(separator);
    QVERIFY(separator->isSeparator());
    QVERIFY(FForm->isVisible());
    separator->trigger();
    QVERIFY(FForm->isVisible());
}

void TestMainWindow::printsWithHeaderAndFooter()
{
    QVERIFY(FForm);
    // The PDF goes to the temporary folder and is checked only for a size above 1000 bytes.
    const QString pdf = FDir.FilePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Takes the margins saved in PageSetup, checked earlier as 0.75 inch.
    FForm->ApplyPageSetup(printer);
    QCOMPARE(printer.pageLayout().margins(QPageLayout::Inch).left(), 0.75);
    bool finished = false;
    bool ok = false;
    // Printing ends asynchronously; the callback reports completion and success, and the test
    // waits up to 60 s for it.
    FForm->PrintWithHeader(&printer, [&](bool success) {
        finished = true;
        ok = success;
    });
    QVERIFY(QTest::qWaitFor([&] { return finished; }, 60000));
    QVERIFY(ok);
    QVERIFY(QFileInfo(pdf).size() > 1000);
    // The boxes that carry the header and footer leave the page once printed.
    bool gone = false;
    // The check runs in the application world; the document is shared with the page, so the
    // removal of the header box is visible there.
    FForm->Webbrowser1->Page()->runJavaScript(QStringLiteral("document.getElementById('qm-print-h')===null"),
                                              QWebEngineScript::ApplicationWorld, [&](const QVariant &v) { gone = v.toBool(); });
    QVERIFY(QTest::qWaitFor([&] { return gone; }, 10000));
}

void TestMainWindow::aboutVersion_data()
{
    // A three-part version gets a fourth part of 0, while an empty version or one that is not all
    // numbers gives an empty line.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("line");
    QTest::newRow("four parts") << "1.2.3.4" << "Version 1.2.3.4";
    QTest::newRow("three parts") << "0.1.0" << "Version 0.1.0.0";
    QTest::newRow("none") << "" << "";
    QTest::newRow("not numbers") << "1.x" << "";
}

void TestMainWindow::aboutVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, line);
    QCOMPARE(TFormAbout::VersionLine(QStringLiteral("Version"), version), line);
    // The dialog itself must build its version line from the translated hint and the build's
    // version text.
    TFormAbout about(FForm);
    QCOMPARE(about.TntLabelVersion->text(), TFormAbout::VersionLine(Hint(QStringLiteral("about_version")), QStringLiteral(QM_VERSION_TEXT)));
    QCOMPARE(about.TntLabel1->text(), Hint(QStringLiteral("about_1")));
}

void TestMainWindow::waitWindowClosesWithTheForm()
{
    QDialog form;
    form.show();
    int runs = 0;
    // A successful submission runs the callback once, accepts the form and hides it.
    ShowWaitAndSubmit(&form, [&] { ++runs; });
    QCOMPARE(runs, 1);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());

    // A failed submission keeps the form open with what was typed; the failure is reported.
    QDialog kept;
    kept.show();
    QStringList reported;
    // The handler catches the exception that ShowWaitAndSubmit reports, and is cleared at the end
    // so that it no longer writes into this function's local list.
    AppHost::SetErrorHandler([&](const std::exception &error) { reported.append(QString::fromUtf8(error.what())); });
    ShowWaitAndSubmit(&kept, [] { throw std::runtime_error("server gone"); });
    QCOMPARE(reported, QStringList{QStringLiteral("server gone")});
    QVERIFY(kept.isVisible());
    AppHost::SetErrorHandler({});
}

void TestMainWindow::cleanupTestCase()
{
    // Quit runs first while the window is alive; deleting a null QPointer does nothing.
    if (FForm)
        FForm->Quit();
    delete FForm;
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
