/*
 * Builds the main window: a left column with the logo, help, category title, tab panel and scroll
 * buttons, and a right area with the tool bar, login area, caption, mail filters, embedded browser
 * and page bar, plus the menus and the tray icon. The constructor runs CreateLayout, CreateMenus,
 * TNavigation and then PreCreate in that order, because each step uses widgets made by the step
 * before it. Tool buttons carry a "tag" property that ChangeMode passes to the request's ShowPage,
 * and the Handle methods update the widgets when the request logs in, logs out or loads a page.
 * Closing or minimising hides the window to the tray, and only Quit really exits. Printing reads
 * margins, orientation, header and footer from the page-setup settings and injects the header and
 * footer into the page just for the print.
 */
#include "Form1.h"

#include "LinkLabel.h"
#include "ui/common/SkinPanel.h"
#include "ui/common/SkinToolButton.h"
#include "MailNotifier1.h"
#include "Navigation.h"
#include "PageToolBar.h"
#include "UiText.h"
#include "WebBrowser.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/Product.h"
#include "core/Request.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/dialogs/Start.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QBoxLayout>
#include <QBuffer>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace
{
// Set by the constructor and cleared by the destructor; MainForm() returns it.
TForm1 *TheMainForm = nullptr;

// A separator of a skinned tool bar: a one-pixel frame around its bounds.
class TToolSeparator : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    // Draws only the separator's outline in the palette's text colour, instead of any button look.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Page set-up values of the embedded browser; kept in the client's own settings.
QSettings PageSetupSettings()
{
    // The page-setup values are kept in a per-user INI file. WritePrintSetup, ApplyPageSetup,
    // PrintWithHeader and PageSetup all use this same store.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmart"), QStringLiteral("Quillmart"));
}

QBoxLayout *PaddedLayout(QBoxLayout::Direction direction, QWidget *panel)
{
    auto *layout = new QBoxLayout(direction, panel);
    // The panel's own contents margins carry the skin's padding.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
}

TForm1 *MainForm()
{
    return TheMainForm;
}

TForm1 *CreateMainWindows()
{
    new TMailNotifier1;
    Log::Write(QStringLiteral("start: new-mail popup created"));
    auto *form = new TForm1;
    Log::Write(QStringLiteral("start: main window created"));
    return form;
}

TForm1::TForm1()
{
    // Set first so that anything created during construction can already reach the window through
    // MainForm().
    TheMainForm = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quillmart"));
    setMinimumSize(800, 598);
    resize(792, 573);
    QFont formFont(QStringLiteral("Arial Unicode MS"), 8);
    setFont(formFont);
    // The order matters. CreateMenus uses Webbrowser1 from CreateLayout, TNavigation is built once
    // both exist, and the splash comes last.
    CreateLayout();
    CreateMenus();
    Navigation = new TNavigation(*this);
    PreCreate();
}

TForm1::~TForm1()
{
    // Clears the global only if it still points to this window.
    if (TheMainForm == this)
        TheMainForm = nullptr;
}

TSkinPanel *TForm1::MakePanel(const char *name, TAlign align, QWidget *parent)
{
    auto *panel = new TSkinPanel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->Align = align;
    return panel;
}

QToolButton *TForm1::MakeButton(QToolBar *bar, const char *name, const char *section, int imageIndex, int tag, bool checkable)
{
    // A negative image index makes an 8-pixel separator; any other index makes a skinned button
    // that uses that section and image.
    QToolButton *button = imageIndex < 0 ? static_cast<QToolButton *>(new TToolSeparator(bar))
                                         : new TSkinToolButton(QLatin1String(section), imageIndex, bar);
    if (imageIndex < 0)
        button->setFixedWidth(8);
    button->setObjectName(QLatin1String(name));
    // The tag is read at click time by the ChangeMode handlers.
    button->setProperty("tag", tag);
    button->setCheckable(checkable);
    // A tool bar shows and hides its widgets through their actions.
    FBarActions.insert(button, bar->addWidget(button));
    return button;
}

void TForm1::CreateLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Bevel8 = new QFrame(central);
    Bevel8->setObjectName(QStringLiteral("Bevel8"));
    Bevel8->setFrameShape(QFrame::HLine);
    Bevel8->setFixedHeight(2);
    outer->addWidget(Bevel8);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(0);
    outer->addLayout(columns, 1);

    LeftPanel = MakePanel("LeftPanel", TAlign::Left, central);
    LeftPanel->setFixedWidth(16);
    columns->addWidget(LeftPanel);

    // ---- left column
    t = new QWidget(central);
    t->setObjectName(QStringLiteral("t"));
    t->setFixedWidth(227);
    columns->addWidget(t);
    auto *left = new QVBoxLayout(t);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    LogoPanel = MakePanel("LogoPanel", TAlign::Top, t);
    LogoPanel->setFixedHeight(89);
    Image1 = new TLinkLabel(LogoPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setProperty("tag", 0);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    PaddedLayout(QBoxLayout::LeftToRight, LogoPanel)->addWidget(Image1);
    // A click on the logo is the same as mode tag 0.
    connect(static_cast<TLinkLabel *>(Image1), &TLinkLabel::clicked, this, [this] { ChangeMode(0); });
    left->addWidget(LogoPanel);

    HelpPanel = MakePanel("HelpPanel", TAlign::Top, t);
    HelpPanel->setFixedHeight(48);
    HelpToolBar = new QToolBar(HelpPanel);
    HelpToolBar->setObjectName(QStringLiteral("HelpToolBar"));
    ToolButton9 = MakeButton(HelpToolBar, "ToolButton9", "Help", 0, 9);
    // The help button shows its text, which ApplyTexts sets, beside its image.
    static_cast<TSkinToolButton *>(ToolButton9)->DrawText = true;
    PaddedLayout(QBoxLayout::LeftToRight, HelpPanel)->addWidget(HelpToolBar);
    left->addWidget(HelpPanel);

    CategoryPanel = MakePanel("CategoryPanel", TAlign::Top, t);
    CategoryPanel->setFixedHeight(56);
    QFont bold = CategoryPanel->font();
    bold.setBold(true);
    CategoryPanel->setFont(bold);
    left->addWidget(CategoryPanel);

    TabPanel = MakePanel("TabPanel", TAlign::Client, t);
    PaddedLayout(QBoxLayout::TopToBottom, TabPanel);
    left->addWidget(TabPanel, 1);

    ScrollPanel = MakePanel("ScrollPanel", TAlign::Bottom, t);
    ScrollPanel->setFixedHeight(50);
    ScrollToolBar = new QToolBar(ScrollPanel);
    ScrollToolBar->setObjectName(QStringLiteral("ScrollToolBar"));
    ToolButton7 = MakeButton(ScrollToolBar, "ToolButton7", "Scrolls", 0, 0);
    ToolButton8 = MakeButton(ScrollToolBar, "ToolButton8", "Scrolls", 1, 0);
    // Both scroll buttons start disabled until something re-enables them.
    ToolButton7->setEnabled(false);
    ToolButton8->setEnabled(false);
    PaddedLayout(QBoxLayout::LeftToRight, ScrollPanel)->addWidget(ScrollToolBar, 0, Qt::AlignTop | Qt::AlignHCenter);
    left->addWidget(ScrollPanel);

    BottomPanel = MakePanel("BottomPanel", TAlign::Bottom, t);
    BottomPanel->setFixedHeight(70);
    left->addWidget(BottomPanel);

    // ---- right area
    m = new QWidget(central);
    m->setObjectName(QStringLiteral("m"));
    columns->addWidget(m, 1);
    auto *right = new QVBoxLayout(m);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    MainPanel = MakePanel("MainPanel", TAlign::Top, m);
    MainPanel->setFixedHeight(73);
    MainPanel->setFocusPolicy(Qt::StrongFocus);
    auto *mainRow = PaddedLayout(QBoxLayout::LeftToRight, MainPanel);
    MainToolBar = new QToolBar(MainPanel);
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    ToolButton1 = MakeButton(MainToolBar, "ToolButton1", "Icons", 0, 0);
    ToolButton2 = MakeButton(MainToolBar, "ToolButton2", "Icons", 1, 0);
    ToolButton3 = MakeButton(MainToolBar, "ToolButton3", "Icons", -1, 0);
    ToolButton3->setEnabled(false);
    ToolButton4 = MakeButton(MainToolBar, "ToolButton4", "Icons", 2, 1, true);
    ToolButton5 = MakeButton(MainToolBar, "ToolButton5", "Icons", 3, 2, true);
    ToolButton6 = MakeButton(MainToolBar, "ToolButton6", "Icons", 4, 3, true);
    Spl1 = MakeButton(MainToolBar, "Spl1", "Icons", -1, 0);
    Spl1->setEnabled(false);
    Mail = MakeButton(MainToolBar, "Mail", "Icons", 5, 4);
    TntToolButton2 = MakeButton(MainToolBar, "TntToolButton2", "Icons", 6, 0);
    // An exclusive group, so checking one of ToolButton4–6 unchecks the other two. ToolButton4
    // starts checked.
    FModeGroup = new QButtonGroup(this);
    FModeGroup->setExclusive(true);
    FModeGroup->addButton(ToolButton4);
    FModeGroup->addButton(ToolButton5);
    FModeGroup->addButton(ToolButton6);
    ToolButton4->setChecked(true);
    mainRow->addWidget(MainToolBar);
    mainRow->addStretch(1);

    LoginPanel = new QWidget(MainPanel);
    LoginPanel->setObjectName(QStringLiteral("LoginPanel"));
    LoginPanel->setFixedWidth(393);
    auto *loginRow = new QHBoxLayout(LoginPanel);
    loginRow->setContentsMargins(0, 0, 0, 0);
    loginRow->setSpacing(0);
    TntLabel2 = new TLinkLabel(LoginPanel);
    TntLabel2->setObjectName(QStringLiteral("TntLabel2"));
    TntLabel2->setProperty("tag", 7);
    TntLabel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont linkFont(QStringLiteral("Tahoma"));
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    TntLabel2->setFont(linkFont);
    // Stays disabled and empty until HandleLogin puts the user name in it.
    TntLabel2->setEnabled(false);
    connect(TntLabel2, &TLinkLabel::clicked, this, [this] { ChangeMode(7); });
    loginRow->addWidget(TntLabel2, 1);
    Gif = new QLabel(LoginPanel);
    Gif->setObjectName(QStringLiteral("Gif"));
    Gif->setFixedSize(135, 53);
    Gif->setAlignment(Qt::AlignCenter);
    loginRow->addWidget(Gif);
    LoginToolBar = new QToolBar(LoginPanel);
    LoginToolBar->setObjectName(QStringLiteral("LoginToolBar"));
    LoginToolBar->setOrientation(Qt::Vertical);
    LoginToolBar->setFixedWidth(47);
    LogIn = MakeButton(LoginToolBar, "LogIn", "Icons", 7, 5);
    LogOut = MakeButton(LoginToolBar, "LogOut", "Icons", 8, 6);
    // Hidden through its action until a login.
    SetButtonVisible(LogOut, false);
    loginRow->addWidget(LoginToolBar);
    mainRow->addWidget(LoginPanel);
    right->addWidget(MainPanel);

    // Tags passed on click: ToolButton4 is 1, ToolButton5 is 2, ToolButton6 is 3, Mail is 4, LogIn
    // is 5, LogOut is 6 and ToolButton9 is 9. The tag is read when the click happens, not when the
    // handler is connected.
    for (QToolButton *button : {ToolButton4, ToolButton5, ToolButton6, Mail, LogIn, LogOut, ToolButton9}) {
        connect(button, &QToolButton::clicked, this, [this, button] { ChangeMode(button->property("tag").toInt()); });
    }

    CaptionPanel = MakePanel("CaptionPanel", TAlign::Top, m);
    CaptionPanel->setFixedHeight(56);
    CaptionPanel->setFont(QFont(QStringLiteral("Tahoma")));
    auto *captionRow = PaddedLayout(QBoxLayout::LeftToRight, CaptionPanel);
    Caption = new QLabel(CaptionPanel);
    Caption->setObjectName(QStringLiteral("Caption"));
    Caption2 = new QLabel(CaptionPanel);
    Caption2->setObjectName(QStringLiteral("Caption2"));
    FoundLabel = new QLabel(CaptionPanel);
    FoundLabel->setObjectName(QStringLiteral("FoundLabel"));
    // Plain text, so any markup in a caption or count is shown literally.
    for (QLabel *label : {Caption, Caption2, FoundLabel})
        label->setTextFormat(Qt::PlainText);
    QFont captionBold = Caption->font();
    captionBold.setBold(true);
    Caption->setFont(captionBold);
    captionRow->addWidget(Caption);
    captionRow->addSpacing(6);
    captionRow->addWidget(Caption2);
    captionRow->addStretch(1);
    captionRow->addWidget(FoundLabel);
    right->addWidget(CaptionPanel);

    MailPanel = MakePanel("MailPanel", TAlign::Top, m);
    MailPanel->setFixedHeight(50);
    auto *mailRow = PaddedLayout(QBoxLayout::LeftToRight, MailPanel);
    ThCombo = new QComboBox(MailPanel);
    ThCombo->setObjectName(QStringLiteral("ThCombo"));
    TabsCombo = new QComboBox(MailPanel);
    TabsCombo->setObjectName(QStringLiteral("TabsCombo"));
    MailButton = new QPushButton(MailPanel);
    MailButton->setObjectName(QStringLiteral("MailButton"));
    mailRow->addWidget(ThCombo);
    mailRow->addSpacing(6);
    mailRow->addWidget(TabsCombo);
    mailRow->addSpacing(6);
    mailRow->addWidget(MailButton);
    mailRow->addStretch(1);
    // Hidden until HandlePageLoaded decides to show it for the current page.
    MailPanel->setVisible(false);
    right->addWidget(MailPanel);

    WBPanel = MakePanel("WBPanel", TAlign::Client, m);
    Webbrowser1 = new TWebBrowser(WBPanel);
    Webbrowser1->setObjectName(QStringLiteral("Webbrowser1"));
    // The browser starts hidden.
    Webbrowser1->setVisible(false);
    PaddedLayout(QBoxLayout::TopToBottom, WBPanel)->addWidget(Webbrowser1);
    right->addWidget(WBPanel, 1);

    PagePanel = MakePanel("PagePanel", TAlign::Bottom, m);
    PagePanel->setFixedHeight(56);
    // Placed by the bar itself: centred, below the panel's top padding.
    PageToolBar = new TPageToolBar(PagePanel);
    PaddedLayout(QBoxLayout::LeftToRight, PagePanel);
    right->addWidget(PagePanel);

    for (QToolBar *bar : {HelpToolBar, ScrollToolBar, MainToolBar, LoginToolBar, PageToolBar}) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        // The skin's button sizes are the whole bar: no frame, margin or gap of the style.
        bar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
        bar->layout()->setContentsMargins(0, 0, 0, 0);
        bar->layout()->setSpacing(0);
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Only the interval is set here; Timer1 is not started in this file.
    Timer1->setInterval(100);
    // The scroll repeat timers get their intervals from the category list on each press.
    PageDownTimer = new QTimer(this);
    PageDownTimer->setObjectName(QStringLiteral("PageDownTimer"));
    PageUpTimer = new QTimer(this);
    PageUpTimer->setObjectName(QStringLiteral("PageUpTimer"));

    FGifMovie = new QMovie(this);
    Gif->setMovie(FGifMovie);
    // The animation runs from the start of a navigation until the document completes.
    Webbrowser1->Page()->OnBeforeNavigate = [this](const QUrl &) { SetGifPlaying(true); };
    Webbrowser1->OnDocumentComplete = [this] { SetGifPlaying(false); };
}

void TForm1::CreateMenus()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu"));

    TntPopupMenu1 = new QMenu(this);
    TntPopupMenu1->setObjectName(QStringLiteral("TntPopupMenu1"));
    TrayMenuLogoItem = TntPopupMenu1->addAction(QString());
    TrayMenuLogoItem->setObjectName(QStringLiteral("TrayMenuLogoItem"));
    TntPopupMenu1->addSeparator()->setObjectName(QStringLiteral("N3"));
    TrayMenuOptionsItem = TntPopupMenu1->addAction(QString());
    TrayMenuOptionsItem->setObjectName(QStringLiteral("TrayMenuOptionsItem"));
    TntPopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    TrayMenuExitItem = TntPopupMenu1->addAction(QString());
    TrayMenuExitItem->setObjectName(QStringLiteral("TrayMenuExitItem"));
    // One handler serves every tray menu item and tells them apart by the action.
    connect(TntPopupMenu1, &QMenu::triggered, this, &TForm1::TrayMenuItemClick);

    TntPopupMenuWB = new QMenu(this);
    TntPopupMenuWB->setObjectName(QStringLiteral("TntPopupMenuWB"));
    N4 = TntPopupMenuWB->addAction(QString());
    N4->setObjectName(QStringLiteral("N4"));
    N5 = TntPopupMenuWB->addAction(QString());
    N5->setObjectName(QStringLiteral("N5"));
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);
    connect(N5, &QAction::triggered, this, &TForm1::N5Click);
    // Right-clicks in the browser open the copy and select-all menu at the point the browser
    // reports.
    Webbrowser1->OnContextMenu = [this](const QPoint &at) { TntPopupMenuWB->popup(at); };

    CoolTrayIcon1 = new QSystemTrayIcon(this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    CoolTrayIcon1->setToolTip(QStringLiteral("Quillmart"));
    CoolTrayIcon1->setIcon(QIcon(QStringLiteral(":/dialogs/tray.png")));
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Both single and double clicks on the tray icon bring the window forward.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            CoolTrayIcon1Click();
    });
    CoolTrayIcon1->show();
}

void TForm1::PreCreate()
{
    // Created only after the window is complete, since the splash's timer runs the start-up and
    // shows this window.
    new TStart(this);
}

void TForm1::ShowMaximisedOnScreen()
{
    // Without a window manager a maximise request does nothing; take the work area instead.
    if (const QScreen *where = screen())
        setGeometry(where->availableGeometry());
    showMaximized();
}

void TForm1::ShowStarted()
{
    ShowMaximisedOnScreen();
    Log::Write(QStringLiteral("start: main window shown"));
}

void TForm1::ChangeMode(int tag)
{
    Log::Write(QStringLiteral("main window: mode %1").arg(tag));
    if (TRequest *request = Request())
        request->ShowPage(tag);
    // Tag 4 (the Mail button) also resets both mail filter combos to their first entry when they
    // have one.
    if (tag == 4) {
        if (ThCombo->count() > 0)
            ThCombo->setCurrentIndex(0);
        if (TabsCombo->count() > 0)
            TabsCombo->setCurrentIndex(0);
    }
}

void TForm1::SetButtonVisible(QToolButton *button, bool visible)
{
    // Buttons not made by MakeButton have no stored action, so the lookup gives null and nothing
    // changes.
    if (QAction *action = FBarActions.value(button))
        action->setVisible(visible);
}

void TForm1::HandleLogin()
{
    SetButtonVisible(LogIn, false);
    SetButtonVisible(LogOut, true);
    // This assumes a request exists, because Request() is dereferenced without a check.
    TntLabel2->setText(Request()->UserName);
    TntLabel2->setEnabled(true);
    // Navigates only after the login widgets show the user.
    Request()->Navigate();
}

void TForm1::HandleLogout()
{
    LogIn->setVisible(true);
    SetButtonVisible(LogOut, false);
    // Through the exclusive group, this also unchecks ToolButton5 and ToolButton6.
    ToolButton4->setChecked(true);
    TntLabel2->clear();
    TntLabel2->setEnabled(false);
}

void TForm1::HandlePageLoaded()
{
    const TRequest *request = Request();
    // The mail filter panel appears only for page kind 4 with a logged-in user and valid page
    // info.
    const bool threads = request->PageKind == 4;
    const bool mail = threads && !request->UserName.isEmpty() && request->PageInfoValid;
    // The layout keeps MailPanel directly below CaptionPanel.
    MailPanel->setVisible(mail);
    Navigation->UpdatePageBar();
    // The list buttons are enabled only for valid page info on a kind other than 4.
    const bool lists = request->PageInfoValid && !threads;
    for (QToolButton *button : {ToolButton1, ToolButton2, ToolButton4, ToolButton5, ToolButton6})
        button->setEnabled(lists);
    // Kinds 1–3 check the matching mode button; any other kind leaves the current check as it is.
    switch (request->PageKind) {
    case 1: ToolButton4->setChecked(true); break;
    case 2: ToolButton5->setChecked(true); break;
    case 3: ToolButton6->setChecked(true); break;
    default: break;
    }
    Navigation->UpdateFoundLabel();
}

void TForm1::HandleLanguageChange()
{
    CreateMenu();
}

void TForm1::HandleUpdateBegin()
{
    // The callback is optional; nothing happens if it is not set.
    if (OnUpdateWindow)
        OnUpdateWindow();
}

void TForm1::ApplyTexts()
{
    ToolButton1->setToolTip(UiText(QStringLiteral("add")));
    ToolButton2->setToolTip(UiText(QStringLiteral("search")));
    ToolButton4->setToolTip(UiText(QStringLiteral("all")));
    ToolButton5->setToolTip(UiText(QStringLiteral("selected")));
    ToolButton6->setToolTip(UiText(QStringLiteral("sended")));
    Mail->setToolTip(UiText(QStringLiteral("mail")));
    LogIn->setToolTip(UiText(QStringLiteral("iconlogin")));
    LogOut->setToolTip(UiText(QStringLiteral("iconlogout")));
    FindText = UiText(QStringLiteral("find"));
    TntLabel2->setToolTip(UiText(QStringLiteral("edit")));
    TntToolButton2->setToolTip(UiText(QStringLiteral("friend")));
    CategoryPanel->SetCaption(UiText(QStringLiteral("category")));
    MailButton->setText(UiText(QStringLiteral("show")));
    TrayMenuOptionsItem->setText(UiText(QStringLiteral("tray_sets")));
    TrayMenuExitItem->setText(UiText(QStringLiteral("tray_exit")));
    N4->setText(UiText(QStringLiteral("wb_copy")));
    N5->setText(UiText(QStringLiteral("wb_selectall")));
    ToolButton9->setText(UiText(QStringLiteral("help_1")));
    // Tool tips are shown as plain text whatever the table holds.
    for (QWidget *widget : {static_cast<QWidget *>(ToolButton1), static_cast<QWidget *>(ToolButton2),
                            static_cast<QWidget *>(ToolButton4), static_cast<QWidget *>(ToolButton5),
                            static_cast<QWidget *>(ToolButton6), static_cast<QWidget *>(Mail),
                            static_cast<QWidget *>(LogIn), static_cast<QWidget *>(LogOut),
                            static_cast<QWidget *>(TntLabel2), static_cast<QWidget *>(TntToolButton2)}) {
        // Must run after all the setToolTip calls above, because it rewrites each tool tip through
        // ToolTipHtml.
        widget->setToolTip(TWebBrowser::ToolTipHtml(widget->toolTip()));
    }
    // The mail lists are refilled after the texts so that they use the new language.
    Navigation->FillMailLists();
}


void TForm1::CoolTrayIcon1Click()
{
    // Tray clicks do nothing until the window is Ready.
    if (!Ready)
        return;
    // A hidden window is shown maximised again; a visible one is only raised and activated.
    if (isHidden())
        ShowMaximisedOnScreen();
    raise();
    activateWindow();
}

void TForm1::HandleAppMessage()
{
    // A minimised window is restored to normal size; otherwise the window is just shown.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TForm1::Quit()
{
    // Set before anything else, so that closeEvent and changeEvent let the window go instead of
    // hiding it.
    FQuitting = true;
    // Hides the tray icon before the application quits.
    if (CoolTrayIcon1)
        CoolTrayIcon1->hide();
    QApplication::quit();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The title bar's close leaves the program running in the tray.
    if (!FQuitting) {
        event->ignore();
        hide();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only minimising outside of quitting sends the window to the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !FQuitting) {
        // Hiding inside the state change confuses some window managers; do it right after.
        QTimer::singleShot(0, this, [this] {
            // Checks again because the window may have been restored before this deferred call
            // ran.
            if (isMinimized())
                hide();
        });
    }
}

void TForm1::TrayMenuItemClick(QAction *item)
{
    // The logo item opens the vendor site; the options item calls OnShowOptions with 0, if it is
    // set.
    if (item == TrayMenuLogoItem)
        OpenExternal(Product().VendorSite);
    else if (item == TrayMenuOptionsItem) {
        if (OnShowOptions)
            OnShowOptions(0);
    } else if (item == TrayMenuExitItem)
        Quit();
}

void TForm1::N4Click()
{
    Webbrowser1->Page()->triggerAction(QWebEnginePage::Copy);
}

void TForm1::N5Click()
{
    Webbrowser1->Page()->triggerAction(QWebEnginePage::SelectAll);
}

void TForm1::SetGifPlaying(bool playing)
{
    // If no animation is loaded into the movie, this does nothing.
    if (!FGifMovie->isValid())
        return;
    if (playing)
        FGifMovie->start();
    else
        FGifMovie->stop();
}

// ---------------------------------------------------------------- printing

void TForm1::WritePrintSetup()
{
    // Overwrites any earlier page setup with a fixed header, the vendor domain as footer and
    // 0.75-inch margins, all stored as text.
    QSettings settings = PageSetupSettings();
    settings.beginGroup(QStringLiteral("PageSetup"));
    settings.setValue(QStringLiteral("header"), QStringLiteral("Tolvane Network"));
    settings.setValue(QStringLiteral("footer"), Product().VendorDomain);
    for (const char *side : {"margin_left", "margin_right", "margin_top", "margin_bottom"})
        settings.setValue(QLatin1String(side), QStringLiteral("0.750000"));
    settings.endGroup();
    settings.sync();
    // Syncs first so that a write failure shows up in status() and can be reported.
    if (settings.status() != QSettings::NoError)
        QMessageBox::critical(this, QStringLiteral("Quillmart"), QStringLiteral("Error while writing page print values to the registry!"));
}

void TForm1::ApplyPageSetup(QPrinter &printer) const
{
    QSettings settings = PageSetupSettings();
    settings.beginGroup(QStringLiteral("PageSetup"));
    auto inches = [&](const char *key) { return settings.value(QLatin1String(key), QStringLiteral("0.75")).toString().toDouble(); };
    printer.setPageMargins(QMarginsF(inches("margin_left"), inches("margin_top"), inches("margin_right"), inches("margin_bottom")),
                           QPageLayout::Inch);
    // Only the exact value "landscape" changes the orientation; anything else leaves the printer's
    // default.
    const QString orientation = settings.value(QStringLiteral("orientation")).toString();
    if (orientation == QLatin1String("landscape"))
        printer.setPageOrientation(QPageLayout::Landscape);
}

void TForm1::PrintWithHeader(QPrinter *printer, const std::function<void(bool)> &done)
{
    QSettings settings = PageSetupSettings();
    settings.beginGroup(QStringLiteral("PageSetup"));
    // Both are empty if WritePrintSetup has never run; the boxes are still added, just without
    // text.
    const QString header = settings.value(QStringLiteral("header")).toString();
    const QString footer = settings.value(QStringLiteral("footer")).toString();
    // The engine prints no header or footer of its own: fixed boxes that only exist in print
    // repeat on every page. Their texts go in as textContent, never as markup.
    const QString add = QStringLiteral(
        "(function(h,f){var s=document.createElement('style');s.id='qm-print-style';"
        "s.textContent='@media screen{.qm-print{display:none}}@media print{.qm-print{position:fixed;left:0;right:0;"
        "font:9pt sans-serif;color:#000}#qm-print-h{top:0}#qm-print-f{bottom:0;text-align:right}}';"
        "document.documentElement.appendChild(s);"
        "var a=document.createElement('div');a.id='qm-print-h';a.className='qm-print';a.textContent=h;"
        "var b=document.createElement('div');b.id='qm-print-f';b.className='qm-print';b.textContent=f;"
        "document.documentElement.appendChild(a);document.documentElement.appendChild(b);})(%1,%2)")
                            .arg(TWebBrowser::JsString(header), TWebBrowser::JsString(footer));
    // Removes the style and both boxes by id and skips any that are missing.
    const QString remove = QStringLiteral("['qm-print-style','qm-print-h','qm-print-f'].forEach(function(i){"
                                          "var e=document.getElementById(i);if(e)e.remove();})");
    // The order is: inject the boxes, then print, then remove the boxes and report the result. The
    // script runs in the application's isolated world, which shares the page's DOM, so the print
    // sees the boxes.
    Webbrowser1->Page()->runJavaScript(add, QWebEngineScript::ApplicationWorld, [this, printer, done, remove](const QVariant &) {
        // Deferring to the event loop starts the print outside the script callback.
        QTimer::singleShot(0, this, [this, printer, done, remove] {
            Webbrowser1->Print(printer, [this, done, remove](bool ok) {
                // The boxes are removed whether or not the print succeeded.
                Webbrowser1->Page()->runJavaScript(remove, QWebEngineScript::ApplicationWorld);
                if (done)
                    done(ok);
            });
        });
    });
}

void TForm1::PrintPage()
{
    // The done callback captures the shared printer, keeping it alive until the asynchronous print
    // finishes after PrintPage has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    ApplyPageSetup(*printer);
    QPrintDialog dialog(printer.get(), this);
    // Cancelling the dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintWithHeader(printer.get(), [printer](bool) {});
}

void TForm1::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPageSetup(printer);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        // The preview wants the pages drawn before this returns; the engine prints
        // asynchronously, so wait here (this is the dialog's signal, not an engine callback).
        QEventLoop loop;
        // finished covers a done callback that runs before exec, which would otherwise leave the
        // loop waiting forever.
        bool finished = false;
        PrintWithHeader(target, [&](bool) {
            finished = true;
            loop.quit();
        });
        if (!finished)
            loop.exec();
    });
    preview.exec();
}

void TForm1::PageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPageSetup(printer);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Margins are read back in inches and stored with six decimals, the same format
    // WritePrintSetup uses; for example, 0.75 becomes "0.750000".
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Inch);
    QSettings settings = PageSetupSettings();
    settings.beginGroup(QStringLiteral("PageSetup"));
    settings.setValue(QStringLiteral("margin_left"), QString::number(margins.left(), 'f', 6));
    settings.setValue(QStringLiteral("margin_right"), QString::number(margins.right(), 'f', 6));
    settings.setValue(QStringLiteral("margin_top"), QString::number(margins.top(), 'f', 6));
    settings.setValue(QStringLiteral("margin_bottom"), QString::number(margins.bottom(), 'f', 6));
    // Stored as "landscape" or "portrait"; ApplyPageSetup acts only on "landscape".
    settings.setValue(QStringLiteral("orientation"),
                      printer.pageLayout().orientation() == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
}
