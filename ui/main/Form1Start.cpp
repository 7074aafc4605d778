// The main window's start-up, its reaction to skin, font and language, and its menus.
#include "Form1.h"

#include "CategoryGrid.h"
#include "Navigation.h"

#include "ui/common/SkinPanel.h"
#include "ui/common/SkinToolButton.h"
#include "UiText.h"
#include "WebBrowser.h"
#include "config/Data.h"
#include "config/MenuData.h"
#include "config/Tabs.h"
#include "core/Engine.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/Network.h"
#include "core/Product.h"
#include "core/Request.h"
#include "skin/Skin.h"
#include "ui/AppHost.h"
#include "ui/dialogs/FormAbout.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QSystemTrayIcon>
#include "LinkLabel.h"
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

namespace
{
// Hint windows take the font setting at 9 points, no style.
void ApplyHintFont(const QString &name)
{
    // An empty font setting falls back to the application font's family, and the size stays 9
    // points whatever size the setting carries.
    QFont font(name.isEmpty() ? QApplication::font().family() : name, 9);
    QToolTip::setFont(font);
}

// Only direct children that are TSkinToolButton get a fixed size; other buttons, and buttons
// nested deeper, keep their own size and only follow the icon size.
void SetButtonsSize(QToolBar *bar, int width, int height)
{
    bar->setIconSize(QSize(width, height));
    for (QToolButton *button : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<TSkinToolButton *>(button))
            button->setFixedSize(width, height);
}

// Both the Window and Button roles take the colour, and auto-fill makes the bar paint it instead
// of showing its parent through.
void SetBarColour(QWidget *bar, const QColor &colour)
{
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    bar->setPalette(palette);
    bar->setAutoFillBackground(true);
}

// Drawing held back while the window changes as a whole (language, skin).
class TDrawingSuspended
{
public:
    // Updates stay off for the object's whole scope, and the destructor turns them on and
    // schedules one repaint, so the object must outlive every change made under it.
    explicit TDrawingSuspended(QWidget *window) : FWindow(window) { FWindow->setUpdatesEnabled(false); }
    ~TDrawingSuspended()
    {
        FWindow->setUpdatesEnabled(true);
        FWindow->update();
    }

private:
    QWidget *FWindow;
};
}

// The order matters: the engine and request are registered first, then every hook is set before
// Start runs, so events raised during the start already reach this window. Ready stays false until
// Start returns, and the command line is applied only once everything is wired.
void TForm1::FormCreate()
{
    Ready = false;
    WritePrintSetup();
    // The ClearType value of the system browser has no counterpart here (Chromium follows the
    // desktop's font settings), so nothing is read or kept.
    SavedClearType.clear();
    // A second start of the program reaches this window through HandleAppMessage.
    AppHost::SetWakeHandler([this] { HandleAppMessage(); });
    // Run leaves AppDir empty; a test may have set its own program folder first.
    if (AppDir.isEmpty())
        AppDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // Without product.ini in the program folder, the product settings keep whatever they already
    // hold.
    if (QFile::exists(AppDir + QStringLiteral("product.ini")))
        Product() = TProductSettings::Load(AppDir);

    // CategoryGrid was put into TabPanel with the rest of the navigation (TNavigation).

    auto *engine = new TEngine;
    // After registration, Engine() and Request() in the handlers below return this engine and its
    // request.
    SetEngine(engine);
    SetRequest(engine->Request);
    TRequest *request = engine->Request;
    request->UpdateChannel = QStringLiteral("user");
    request->OnLogin = [this] { HandleLogin(); };
    request->OnLogout = [this] { HandleLogout(); };
    request->OnPageLoaded = [this] { HandlePageLoaded(); };
    request->OnUpdateBegin = [this] { HandleUpdateBegin(); };
    request->OnFontChange = [this] { HandleFontChange(); };
    request->OnLanguageChange = [this] { HandleLanguageChange(); };
    // Label 2 writes to Caption2, and any other number writes to Caption; for example OnCaption(1,
    // "Inbox") sets Caption.
    request->OnCaption = [this](int label, const QString &text) { (label == 2 ? Caption2 : Caption)->setText(text); };
    // Once a server is chosen, the category grid checks its page against it and the window
    // repaints.
    request->OnServerResolved = [this] {
        Log::Write(QStringLiteral("main window: server chosen %1").arg(Request()->BaseUrl));
        CategoryGrid->PageCheck();
        update();
    };
    request->QuitApplication = [this] { Quit(); };
    request->BaseUrl = DefaultServer();
    // Skin changes, loaded hints and tab changes are each routed to the matching handler of this
    // window.
    request->Skin->SetOnChange([this] { HandleSkinChange(); });
    request->Data->Hints.SetOnLoad([this] { ApplyTexts(); });
    request->Tabs->OnChange = [this] { HandleTabsChange(); };
    // Downloads run in the same session as the pages.
    Webbrowser1->ShareCookiesWith(&TNetwork::Instance());
    // The browser is attached before Start, so the pages loaded during the start already go
    // through the request.
    request->AttachBrowser(Webbrowser1);
    ApplyHintFont(request->FontName);
    request->Start(this);
    Ready = true;
    // The tray menu is attached only after the start has finished.
    CoolTrayIcon1->setContextMenu(TntPopupMenu1);
    // A window of its own on the task bar: a top-level window without a tool flag.
    setWindowFlag(Qt::Tool, false);
    request->ApplyCommandLine(QCoreApplication::arguments());
    Log::Write(QStringLiteral("start: main window initialised"));
}

// ---------------------------------------------------------------- skin, font, language

void TForm1::HandleSkinChange()
{
    TSkin &skin = *Request()->Skin;
    const TIconParam &icons = skin.IconParams.Find(QStringLiteral("Icons"));
    // The main and log-in bars take their width from "ih" and their height from "iw".
    SetButtonsSize(MainToolBar, icons.IconHeight, icons.IconWidth);
    SetButtonsSize(LoginToolBar, icons.IconHeight, icons.IconWidth);
    LoginToolBar->setFixedWidth(icons.IconWidth);
    SetBarColour(MainToolBar, SkinColor(skin.PanelParams.Find(QStringLiteral("Icons")).Color));
    const TIconParam &scrolls = skin.IconParams.Find(QStringLiteral("Scrolls"));
    // The scroll bar holds two buttons stacked; for example an IconHeight of 16 gives a 32-pixel
    // bar.
    ScrollToolBar->setFixedHeight(2 * scrolls.IconHeight);
    SetButtonsSize(ScrollToolBar, scrolls.IconWidth, scrolls.IconHeight);
    const TIconParam &pages = skin.IconParams.Find(QStringLiteral("Pages"));
    SetButtonsSize(PageToolBar, pages.IconWidth, pages.IconHeight);
    // The page bar is wide enough for 17 icons plus 24 pixels; an IconWidth of 20 gives 17·20+24 =
    // 364 pixels.
    PageToolBar->setFixedSize(17 * pages.IconWidth + 24, pages.IconHeight);
    Navigation->HandleSkinChange();
    const TIconParam &help = skin.IconParams.Find(QStringLiteral("Help"));
    SetButtonsSize(HelpToolBar, help.IconWidth, help.IconHeight);
    HelpToolBar->setFixedHeight(help.IconHeight);
    const TPanelParam &tabs = skin.PanelParams.Find(QStringLiteral("Tabs"));
    // The tab column is the skin's row width plus the Tabs panel's borders, for example 4 + 150 +
    // 4 = 158 pixels.
    t->setFixedWidth(tabs.BorderLeft + skin.TabParams.RowWidth + tabs.BorderRight);

    // Each panel takes the parameters of its named skin section; the fonts and colours read below
    // come from the panels after this step.
    const std::pair<const char *, TSkinPanel *> panels[] = {
        {"Left", LeftPanel},     {"Help", HelpPanel},       {"Logo", LogoPanel},       {"Tabs category", CategoryPanel},
        {"Scrolls", ScrollPanel}, {"Bottom", BottomPanel},  {"Icons", MainPanel},      {"Caption", CaptionPanel},
        {"Mail", MailPanel},     {"Pages", PagePanel},      {"Tabs", TabPanel},        {"WB", WBPanel}};
    for (const auto &[section, panel] : panels)
        skin.PanelParams.Find(QLatin1String(section)).ApplyTo(*panel);
    // The layout keeps BottomPanel lowest in the left column.
    const QFont captionFont = CaptionPanel->font();
    for (QLabel *label : {Caption, Caption2, FoundLabel})
        label->setFont(captionFont);
    QFont bold = captionFont;
    bold.setBold(true);
    Caption->setFont(bold);
    QFont categoryFont = CategoryPanel->font();
    categoryFont.setBold(true);
    CategoryPanel->setFont(categoryFont);
    // Bar colours are read back from their panels, so each bar matches the colour its panel just
    // took from the skin.
    auto colourOf = [](TSkinPanel *panel) { return panel->Color(); };
    // One column as wide as the list: the rows are drawn across its whole width.
    SetBarColour(CategoryGrid, colourOf(TabPanel));
    SetBarColour(HelpToolBar, colourOf(HelpPanel));
    for (QWidget *bar : {static_cast<QWidget *>(MainToolBar), LoginPanel, static_cast<QWidget *>(LoginToolBar)})
        SetBarColour(bar, colourOf(MainPanel));
    SetBarColour(PageToolBar, colourOf(PagePanel));
    SetBarColour(ScrollToolBar, colourOf(ScrollPanel));
    for (QToolBar *bar : {HelpToolBar, PageToolBar, MainToolBar, LoginToolBar, ScrollToolBar})
        bar->update();
    // Tab images are rendered again for the new skin, and the menu is rebuilt, which also reloads
    // the texts and logos.
    Request()->Tabs->RenderImages();
    CreateMenu();
}

void TForm1::HandleFontChange()
{
    const QString name = Request()->FontName;
    QFont menuFont = menuBar()->font();
    if (!name.isEmpty())
        menuFont.setFamily(name);
    menuBar()->setFont(menuFont);
    // Setting the font for the QMenu class makes popup menus built later take the same family.
    QApplication::setFont(menuFont, "QMenu");
    for (QWidget *widget : {static_cast<QWidget *>(TntLabel2), static_cast<QWidget *>(MailPanel), static_cast<QWidget *>(TabsCombo)})
        SetFontName(widget, name);
    // Tab images are rendered only when tabs exist, and the menu is rebuilt only if it was already
    // built, so a font change before the first CreateMenu builds nothing early.
    if (Request()->Tabs->Count() > 0)
        Request()->Tabs->RenderImages();
    if (!menuBar()->actions().isEmpty())
        CreateMenu();
    SetFontName(this, name);
    SetFontName(MainToolBar, name);
    ApplyHintFont(name);
    SetFontName(FoundLabel, name);
    SetFontName(Caption, name);
}

// ---------------------------------------------------------------- menus

void TForm1::CreateMenu()
{
    // The tabs, hints, captions and menu data are loaded first; the menu, both combo boxes and the
    // logos below are all built from them.
    TEngine *engine = Engine();
    TRequest *request = Request();
    engine->LoadTabs();
    engine->LoadHints();
    engine->LoadCaptions();
    engine->LoadMenu();

    menuBar()->clear();
    // clear() drops only the actions; the submenus BuildMenu parented to the menu bar are deleted
    // here so repeated rebuilds do not pile up. Nested submenus go with their parent menus.
    qDeleteAll(menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    BuildMenu(request->Data->Menu.Items, menuBar());

    TabsCombo->clear();
    // Entry 0 stands for all tabs with data 0; each tab then follows with its IdTab as data.
    TabsCombo->addItem(UiText(QStringLiteral("alltabs")), 0);
    QFont comboFont = TabsCombo->font();
    if (!request->FontName.isEmpty())
        comboFont.setFamily(request->FontName);
    comboFont.setBold(true);
    const QFontMetrics metrics(comboFont);
    int widest = 0;
    for (int i = 0; i < request->Tabs->Count(); ++i) {
        const TTab *tab = request->Tabs->Item(i);
        TabsCombo->addItem(tab->Name, tab->IdTab);
        // The drop-down needs room for the indent, the bold name and a margin; a tab at level 2
        // with an 80-pixel name needs 40 + 80 + 30 = 150 pixels.
        widest = qMax(widest, tab->Level * 20 + metrics.horizontalAdvance(tab->Name) + 30);
    }
    TabsCombo->view()->setMinimumWidth(widest);
    TabsCombo->setCurrentIndex(0);

    ThCombo->clear();
    // Index 0 is the all-threads entry and is selected after each rebuild.
    for (const char *key : {"alltheards", "in", "out"})
        ThCombo->addItem(UiText(QLatin1String(key)));
    ThCombo->setCurrentIndex(0);

    LoadLogos();
    Log::Write(QStringLiteral("main window: language data reloaded"));
}

void TForm1::LoadLogos()
{
    TRequest *request = Request();
    // The animated logo plays from memory; no file is written for it.
    FGifMovie->stop();
    Gif->setMovie(nullptr);
    delete FGifMovie;
    delete FGifBuffer;
    // The buffer reads FGifData in place, so FGifData is kept as a member and must stay unchanged
    // while the movie plays.
    FGifData = request->ReadMainEntry(QStringLiteral("logo.gif"));
    FGifBuffer = new QBuffer(&FGifData, this);
    FGifBuffer->open(QIODevice::ReadOnly);
    FGifMovie = new QMovie(FGifBuffer, QByteArray("gif"), this);
    FGifMovie->setCacheMode(QMovie::CacheAll);
    // Data that does not decode, an empty entry for instance, leaves Gif without a movie and with
    // its previous width.
    if (FGifMovie->isValid()) {
        FGifMovie->jumpToFrame(0);
        Gif->setMovie(FGifMovie);
        // The label is fixed to the width of the first frame.
        Gif->setFixedWidth(FGifMovie->currentImage().width());
    }

    QPixmap logo;
    // Data that does not load leaves a null pixmap, and the label then shows nothing.
    logo.loadFromData(request->ReadMainEntry(QStringLiteral("logo.png")));
    Image1->setPixmap(logo);

    TrayLogo.loadFromData(request->ReadMainEntry(QStringLiteral("logo.bmp")));
    TrayMenuLogoItem->setIcon(QIcon(TrayLogo));
    TrayMenuLogoItem->setIconVisibleInMenu(true);
    // The menu item takes the tray logo even when it is null, but the tray icon is replaced only
    // when the logo actually loaded.
    if (!TrayLogo.isNull())
        CoolTrayIcon1->setIcon(QIcon(TrayLogo));
}

void TForm1::BuildMenu(const TMenuDataList &entries, QWidget *parent)
{
    const TRequest *request = Request();
    // The item whose command equals the current language or skin command gets a check mark; a
    // language "en" gives "setlang_en".
    const QString language = QStringLiteral("setlang_") + request->Lang;
    const QString skin = QStringLiteral("skin_set_") + request->SkinName;
    for (int i = 0; i < entries.Count(); ++i) {
        const TMenuDataItem *entry = entries.Item(i);
        QAction *item = nullptr;
        // A title of "-" becomes a separator; the command properties are still set on it.
        if (entry->Title == QLatin1String("-")) {
            item = new QAction(parent);
            item->setSeparator(true);
        } else if (entry->SubCount() > 0) {
            // An entry with sub-items becomes a submenu built recursively, and its menu action is
            // what gets added to the parent.
            auto *menu = new QMenu(entry->Title, parent);
            menu->setObjectName(entry->Command);
            BuildMenu(*entry->SubItems, menu);
            item = menu->menuAction();
        } else {
            item = new QAction(entry->Title, parent);
            const QString command = entry->Command;
            // The command is captured by value, so the handler does not depend on the entry list
            // outliving the menu.
            connect(item, &QAction::triggered, this, [this, command] { MenuItemClick(command); });
        }
        item->setObjectName(entry->Command);
        item->setProperty("command", entry->Command);
        // An empty command is never checked, even when the language or skin name is empty.
        if (!entry->Command.isEmpty() && (entry->Command == language || entry->Command == skin)) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        parent->addAction(item);
    }
}

void TForm1::MenuItemClick(const QString &command)
{
    Log::Write(QStringLiteral("main window: menu command %1").arg(command));
    // The match is on contains, not on the prefix. mid(8, 2) takes the two characters after the
    // eight of "setlang_", so "setlang_de" gives "de".
    if (command.contains(QLatin1String("setlang"))) {
        TDrawingSuspended suspended(this);
        Request()->SetLanguage(command.mid(8, 2));
        // Queued work runs while drawing is still held back, and user input is kept out; the
        // single repaint comes when the block ends.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else if (command.contains(QLatin1String("skin_set_"))) {
        TDrawingSuspended suspended(this);
        TRequest *request = Request();
        // mid(9) drops the nine characters of "skin_set_", so "skin_set_Blue" gives "Blue".
        request->SetSkin(command.mid(9));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else if (command == QLatin1String("close"))
        Quit();
    else if (command == QLatin1String("connect")) {
        // Without the options hook, these commands do nothing.
        if (OnShowOptions)
            OnShowOptions(0);
    } else if (command == QLatin1String("font")) {
        if (OnShowOptions)
            OnShowOptions(2);
    } else if (command == QLatin1String("print"))
        PrintPage();
    else if (command == QLatin1String("print_pre"))
        PrintPreview();
    else if (command == QLatin1String("print_set"))
        PageSetup();
    else if (command == QLatin1String("inet_set")) {
        // The connection settings: the options dialog's connection page where it exists,
        // otherwise the desktop's network settings tool where one is installed.
        if (OnShowOptions)
            OnShowOptions(0);
        else if (OnInetSettings)
            OnInetSettings();
        else {
            // The first tool that is found wins, and only gnome-control-center gets the "network"
            // argument; if none is installed, nothing opens.
            for (const char *tool : {"gnome-control-center", "nm-connection-editor", "systemsettings"}) {
                const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
                if (program.isEmpty())
                    continue;
                QStringList arguments;
                if (QLatin1String(tool) == QLatin1String("gnome-control-center"))
                    arguments << QStringLiteral("network");
                QProcess::startDetached(program, arguments);
                break;
            }
        }
    } else if (command == QLatin1String("site"))
        OpenExternal(Product().VendorSite);
    else if (command == QLatin1String("about1"))
        ShowAbout(this);
    else if (command == QLatin1String("help"))
        OpenExternal(Product().HelpUrl);
}

void TForm1::HandleTabsChange()
{
    Navigation->HandleTabsChange();
}
