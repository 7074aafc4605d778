#pragma once

#include "skin/SkinPanelLook.h"

#include <QMainWindow>
#include <QHash>
#include <QPixmap>

#include <functional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMovie;
class QPrinter;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class TCategoryGrid;
class TLinkLabel;
class TSkinPanel;
class TMenuDataList;
class TNavigation;
class TStart;
class TWebBrowser;

// The client's main window: the left column with the logo, help and the category list; the
// right area with the tool bar, the log-in panel, the caption line, the mail filter bar, the
// web view and the page bar. The server's pages carry the content; the window supplies
// navigation, the log-in state, the tray presence and the look.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // ---- controls, by their names
    QFrame *Bevel8 = nullptr;
    TSkinPanel *LeftPanel = nullptr;
    QWidget *t = nullptr;
    TSkinPanel *LogoPanel = nullptr;
    QLabel *Image1 = nullptr;
    TSkinPanel *HelpPanel = nullptr;
    QToolBar *HelpToolBar = nullptr;
    QToolButton *ToolButton9 = nullptr;
    TSkinPanel *CategoryPanel = nullptr;
    TSkinPanel *TabPanel = nullptr;
    TCategoryGrid *CategoryGrid = nullptr;
    TSkinPanel *ScrollPanel = nullptr;
    QToolBar *ScrollToolBar = nullptr;
    QToolButton *ToolButton7 = nullptr;
    QToolButton *ToolButton8 = nullptr;
    TSkinPanel *BottomPanel = nullptr;
    QWidget *m = nullptr;
    TSkinPanel *MainPanel = nullptr;
    QToolBar *MainToolBar = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton3 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton6 = nullptr;
    QToolButton *Spl1 = nullptr;
    QToolButton *Mail = nullptr;
    QToolButton *TntToolButton2 = nullptr;
    QWidget *LoginPanel = nullptr;
    TLinkLabel *TntLabel2 = nullptr;
    QLabel *Gif = nullptr;
    QToolBar *LoginToolBar = nullptr;
    QToolButton *LogIn = nullptr;
    QToolButton *LogOut = nullptr;
    TSkinPanel *CaptionPanel = nullptr;
    QLabel *Caption = nullptr;
    QLabel *Caption2 = nullptr;
    QLabel *FoundLabel = nullptr;
    TSkinPanel *MailPanel = nullptr;
    QComboBox *ThCombo = nullptr;
    QComboBox *TabsCombo = nullptr;
    QPushButton *MailButton = nullptr;
    TSkinPanel *WBPanel = nullptr;
    TWebBrowser *Webbrowser1 = nullptr;
    TSkinPanel *PagePanel = nullptr;
    QToolBar *PageToolBar = nullptr;

    QMenu *TntPopupMenu1 = nullptr;
    QAction *TrayMenuLogoItem = nullptr;
    QAction *TrayMenuOptionsItem = nullptr;
    QAction *TrayMenuExitItem = nullptr;
    QMenu *TntPopupMenuWB = nullptr;
    QAction *N4 = nullptr;
    QAction *N5 = nullptr;
    QSystemTrayIcon *CoolTrayIcon1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *PageDownTimer = nullptr;
    QTimer *PageUpTimer = nullptr;

    // Category list, page bar, mail filter and the pages' link commands.
    TNavigation *Navigation = nullptr;

    bool Ready = false;
    QPixmap TrayLogo;
    QString SavedClearType;
    QString FindText;

    // ---- start
    void PreCreate();
    void FormCreate();
    // Shows the window maximised at the end of the start (skipped with "tray").
    void ShowStarted();

    // ---- modes and core events
    void ChangeMode(int tag);
    void HandleLogin();
    void HandleLogout();
    void HandlePageLoaded();
    void HandleFontChange();
    void HandleLanguageChange();
    void HandleUpdateBegin();
    void HandleSkinChange();
    void ApplyTexts();
    void HandleTabsChange();

    // ---- menus, tray, printing
    void CreateMenu();
    void BuildMenu(const TMenuDataList &entries, QWidget *parent);
    void MenuItemClick(const QString &command);
    void TrayMenuItemClick(QAction *item);
    void WritePrintSetup();
    void N4Click();
    void N5Click();
    void PrintPage();
    void PrintPreview();
    void PageSetup();

    // ---- tray
    void CoolTrayIcon1Click();
    // A second start of the program: restore, show and raise the window.
    void HandleAppMessage();
    // Ends the program (menu "close", tray exit).
    void Quit();

    // Hook of the update window (update procedure): replaces the default of doing nothing.
    std::function<void()> OnUpdateWindow;
    // Hook of the options dialog: page 0 connection, 2 font.
    std::function<void(int page)> OnShowOptions;
    // Hook of "inet_set" when the options dialog is absent (tests record it).
    std::function<void()> OnInetSettings;

    // The printer with the page set-up applied (margins from the settings).
    void ApplyPageSetup(QPrinter &printer) const;
    // Prints the shown page with the set-up's header and footer; done runs afterwards.
    void PrintWithHeader(QPrinter *printer, const std::function<void(bool)> &done);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void CreateLayout();
    void CreateMenus();
    TSkinPanel *MakePanel(const char *name, TAlign align, QWidget *parent);
    QToolButton *MakeButton(QToolBar *bar, const char *name, const char *section, int imageIndex, int tag,
                            bool checkable = false);
    void LoadLogos();
    void ShowMaximisedOnScreen();
    void SetButtonVisible(QToolButton *button, bool visible);
    void SetGifPlaying(bool playing);

    QButtonGroup *FModeGroup = nullptr;
    QHash<QWidget *, QAction *> FBarActions;
    QMovie *FGifMovie = nullptr;
    QByteArray FGifData;
    class QBuffer *FGifBuffer = nullptr;
    bool FQuitting = false;
};

// Creates the windows in their order: the new-mail popup (hidden), then the main window,
// whose splash drives the rest of the start. Returns the main window.
TForm1 *CreateMainWindows();
TForm1 *MainForm();
