#pragma once

#include "core/Errors.h"

#include <QColor>
#include <QFlags>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QPainter;
class TSkinIni;

// A lookup of a section name that no item carries: a programming error of the caller.
class EInvalidFormSection : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};
class EInvalidPanelSection : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};
class EInvalidIconSection : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};
// A skin that cannot be loaded (bad name, unreadable picture, absurd numbers).
class ESkinError : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};

// skin.ini colours carry red in the lowest byte, then green, then blue.
inline QColor SkinColor(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The drawing-state flags of a tool button, as a tool strip's custom drawing reports them.
enum class TDrawState {
    Selected = 0x001, // pressed
    Grayed = 0x002,
    Disabled = 0x004,
    Checked = 0x008,
    Focused = 0x010,
    Default = 0x020,
    Hot = 0x040, // under the mouse
    Marked = 0x080,
    Indeterminate = 0x100,
};
Q_DECLARE_FLAGS(TDrawStates, TDrawState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDrawStates)

// Anything that takes a panel section of the skin (the main window's skinned panels).
class ISkinPanel
{
public:
    virtual ~ISkinPanel() = default;
    virtual void ApplyPanelSkin(int innerWidth, int innerHeight, int borderLeft, int borderTop, int borderRight,
                                int borderBottom, const QImage &piece, qint32 color, int fontSize,
                                qint32 fontColor) = 0;
};

// Colours of the borderless windows ("Form", "AdvForm", "OptForm").
struct TFormParam
{
    QString Section;
    qint32 FontColor = 0;
    qint32 Color = 0;
    qint32 HeaderFontColor = 0;
    qint32 HeaderColor = 0;
    qint32 ActiveFontColor = 0;
    qint32 ActiveColor = 0;
    qint32 DisabledFontColor = 0;
    qint32 DisabledColor = 0;
    qint32 LineColor = 0;
};

class TFormParams
{
public:
    TFormParams();
    // Exact, case-sensitive; throws EInvalidFormSection for an unknown name.
    const TFormParam &Find(const QString &name) const;
    void Load(const TSkinIni &ini);
    QList<TFormParam> Items;
};

// Frame piece, borders, colours and size of one skinned panel of the main window.
struct TPanelParam
{
    QString Section;
    QImage Piece; // (pl + 10 + pr) by (pt + 10 + pb)
    qint32 CenterX = 0;
    qint32 CenterY = 0;
    qint32 BorderTop = 0;
    qint32 BorderRight = 0;
    qint32 BorderBottom = 0;
    qint32 BorderLeft = 0;
    qint32 InnerHeight = 0;
    qint32 InnerWidth = 0;
    qint32 Color = 0;
    qint32 FontColor = 0;
    qint32 FontSize = 0;

    void ApplyTo(ISkinPanel &panel) const;
};

class TPanelParams
{
public:
    TPanelParams();
    // Throws EInvalidPanelSection for an unknown name.
    const TPanelParam &Find(const QString &name) const;
    void Load(const TSkinIni &ini, const QImage &picture);
    QList<TPanelParam> Items;
};

// One tool strip: a grid of button pieces, one column per icon, one row per state
// (0 normal, 1 under the mouse, 2 pressed or checked, 3 disabled).
struct TIconParam
{
    QString Section;
    std::vector<std::array<QImage, 4>> Pieces; // IconCount entries after a load
    qint32 X = 0;
    qint32 Y = 0;
    qint32 IconCount = 0;
    std::array<qint32, 4> FontColors{};
    qint32 IconWidth = 0;
    qint32 IconHeight = 0;

    // Which of the four pieces a button with these flags shows.
    static int StateOf(TDrawStates flags);
    // Draws button imageIndex at topLeft of canvas, with text centred in canvas's font.
    // An index without a piece draws nothing.
    void DrawButton(int imageIndex, QPoint topLeft, TDrawStates flags, QPainter &canvas, const QString &text) const;
};

class TIconParams
{
public:
    TIconParams();
    // Throws EInvalidIconSection for an unknown name.
    const TIconParam &Find(const QString &name) const;
    void Load(const TSkinIni &ini, const QImage &picture);
    QList<TIconParam> Items;
};

// The rows of one category level: four pieces stacked vertically, one per row state
// (0 normal, 1 under the pointer, 2 focused current row, 3 selected).
struct TTabParam
{
    QString Section;
    qint32 X = 0;
    qint32 Y = 0;
    qint32 Height = 0;
    qint32 TextIndent = 0;
    std::array<qint32, 4> FontColors{};
    std::array<QImage, 4> Pieces;
};

class TTabParams
{
public:
    TTabParams();
    void Load(const TSkinIni &ini, const QImage &picture);
    // Renders one category row into image: the piece of the state, the text in fontName at 9 pt,
    // bold on level 0, underlined under the pointer. A level outside 0..2 gives an empty image.
    void DrawTab(int level, int state, QImage &image, const QString &fontName, const QString &text) const;
    int TabHeight(int level) const;

    qint32 RowWidth = 0;
    std::array<TTabParam, 3> Levels;
};

// The loaded skin and the list of installed skins. One instance, owned by the core object.
class TSkin
{
public:
    TSkin() = default;
    TSkin(const TSkin &) = delete;
    TSkin &operator=(const TSkin &) = delete;

    // folder: the program folder with its trailing separator.
    void SetBaseDir(const QString &folder);
    void ScanSkins();
    int SkinCount();
    QString SkinNameAt(int index) const;
    // Loads skins/<name>/skin.bmp and skin.ini, then raises OnChange. A failure throws and
    // keeps the previous skin in force.
    void Load(const QString &name);
    void SetOnChange(std::function<void()> handler) { OnChange = std::move(handler); }
    // The folder of the named skin, with a trailing separator (style sheets live there).
    QString SkinFolder(const QString &name) const;

    int Count = 0;
    QStringList Names;
    QString SkinsDir;
    std::function<void()> OnChange;

    TTabParams TabParams;
    TFormParams FormParams;
    TPanelParams PanelParams;
    TIconParams IconParams;
};

// Copies the source rectangle of picture one to one; parts outside the picture come out
// transparent, and a size of 0 or less gives an empty image.
QImage CutPiece(const QImage &picture, int left, int top, int width, int height);
