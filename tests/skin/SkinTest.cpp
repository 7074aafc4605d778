/*
 * Tests for skin loading and drawing. A skin is a folder holding a picture and an ini file, and
 * these tests check how it is read and used. Fixtures write a picture whose pixels encode their
 * own coordinates, so any cut piece can be checked against the exact source pixel. The tests cover
 * the ini reader's integer rules, how `TSkin::Load` cuts panel, icon and tab pieces, and how a
 * failed load leaves the previous skin in place. They also cover the drawing helpers: buttons, tab
 * rows, nine-slice panels, the window frame, hit testing and the alpha-text routines. Colour
 * integers from the ini use the low byte for red, so `0x0000FF` is red and `0xFF0000` is blue.
 */
#include "skin/Alpha.h"
#include "skin/Skin.h"
#include "skin/SkinFrame.h"
#include "skin/SkinIni.h"
#include "skin/SkinPanelLook.h"

#include "TempAppDir.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

// These registrations let QtTest data columns and `QFETCH` carry the custom flag, hit-area and
// alignment types.
Q_DECLARE_METATYPE(TDrawStates)
Q_DECLARE_METATYPE(THitArea)
Q_DECLARE_METATYPE(TAlign)

namespace
{
// A picture whose every pixel tells where it came from: red = x, green = y, blue = 7.
QImage CoordinatePicture(int width, int height)
{
    // Each channel holds one coordinate, so pixels are unique only while both sides stay at most
    // 256. The fixtures use 200.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, 7));
    // The blue value of 7 marks a pixel as taken from the picture. Transparent or filled pixels
    // cannot be mistaken for one.
    return image;
}

// This is the expected colour of the source pixel at (x, y), for comparison with pixels of cut
// pieces.
QRgb From(int x, int y)
{
    // It must stay in step with the formula in `CoordinatePicture`.
    return qRgb(x, y, 7);
}

void WriteFile(const QString &path, const QByteArray &content)
{
    // Parent folders are created first, so callers can write deep paths such as
    // "skins/junk/skin.bmp" into a fresh temporary folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // `QVERIFY` only returns from this helper when it fails. The calling test carries on, but the
    // failure is still recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A skins folder with one skin "s": a coordinate picture of 200 by 200 in the given format.
struct TSkinFixture
{
    // `App` is declared before `Skin`, so `Skin` is destroyed first while the temporary folder
    // still exists.
    TTempAppDir App;
    TSkin Skin;

    // The format parameter lets a test save the same coordinate picture at a different colour
    // depth. The default stores it as 24-bit RGB.
    explicit TSkinFixture(const QByteArray &ini, QImage::Format format = QImage::Format_RGB888)
    {
        const QString folder = App.FilePath(QStringLiteral("skins/s/"));
        QDir().mkpath(folder);
        // Converting to RGB888 or RGB32 keeps every value under 256, so pixel colours survive the
        // BMP round trip unchanged.
        CoordinatePicture(200, 200).convertToFormat(format).save(folder + QStringLiteral("skin.bmp"), "BMP");
        WriteFile(folder + QStringLiteral("skin.ini"), ini);
        // The base folder is the app folder, not the skins folder. `TSkin` itself appends
        // "skins/", as `ScanSkinsListsFoldersAndFiles` checks.
        Skin.SetBaseDir(App.Path());
    }
};

// Section names come in mixed case to exercise case-insensitive lookup. There is no section for
// tab level 1, so its height reads as 0. `ifc3` is given although `icount=3`, because font colours
// go per state and there are four states, not one per icon.
const QByteArray SampleIni = R"(
[Form]
ffbg=$00FFEEDD
flc=255
[Left]
px=20
py=30
pl=3
pt=4
pr=5
pb=6
ph=7
pw=8
pbg=$0000FF00
pfc=16711680
pfs=9
[Icons]
ix=100
iy=10
iw=12
ih=11
icount=3
ifc0=1
ifc1=2
ifc2=3
ifc3=4
[tabs]
TW=40
[TABS LEVEL0]
tx=10
ty=100
th=9
ti=4
[Tabs level2]
tx=190
ty=195
th=5
)";
} // namespace

// QtTest runs each private slot as a test. A slot ending in `_data` supplies the rows for the slot
// of the same name without the suffix.
class TSkinTest : public QObject
{
    Q_OBJECT

private slots:
    void IniReadsIntegers_data();
    void IniReadsIntegers();
    void IniMissingFileReadsAsZero();

    void LoadCutsPieces();
    void LoadReadsAnyColourDepth_data();
    void LoadReadsAnyColourDepth();
    void PiecesOutsideThePictureAreTransparent();
    void EmptyIniLoadsDefaults();
    void FailedLoadKeepsSkin_data();
    void FailedLoadKeepsSkin();
    void ScanSkinsListsFoldersAndFiles();
    void FindRaisesWithMessage_data();
    void FindRaisesWithMessage();

    void ButtonStateFromFlags_data();
    void ButtonStateFromFlags();
    void DrawButtonPlacesPieceAndText();
    void DrawTabTextPlacementAndStyle_data();
    void DrawTabTextPlacementAndStyle();
    void DrawTabCutsTextAt400();

    void FrameSlicesPaint();
    void NarrowPanelDoesNotBreak();
    void PanelSizeFollowsAlignment_data();
    void PanelSizeFollowsAlignment();
    void SkinFramePaint();
    void HitAreas_data();
    void HitAreas();

    void BitmapResources();
    void MalformedBitmapIsRejected_data();
    void MalformedBitmapIsRejected();
    void DrawAlphaTextTouchesOnlyItsRect();
    void DrawAlphaTextEmptyMakesOpaque();
};

// ---- skin.ini reader

void TSkinTest::IniReadsIntegers_data()
{
    // Each row gives ini text, the section and key to look up, and the integer that `ReadInteger`
    // must return.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");
    // The rows pin down the accepted syntax. Decimal values may be signed. A `$` prefix marks
    // hexadecimal. Names match regardless of case, and surrounding spaces are trimmed.
    QTest::newRow("decimal") << "[A]\nk=42" << "A" << "k" << 42;
    QTest::newRow("negative") << "[A]\nk=-17" << "A" << "k" << -17;
    QTest::newRow("section and key in other case") << "[tabs LEVEL0]\nTH=30" << "Tabs level0" << "th" << 30;
    QTest::newRow("hexadecimal") << "[A]\nk=$00FF8000" << "A" << "k" << 0xFF8000;
    QTest::newRow("hexadecimal lower case") << "[A]\nk=$ff" << "A" << "k" << 255;
    // `$FFFFFFFF` fits in 32 bits and is read as the signed int -1. `$100000000` needs 33 bits and
    // so reads as 0.
    QTest::newRow("hexadecimal wraps to 32 bits") << "[A]\nk=$FFFFFFFF" << "A" << "k" << -1;
    QTest::newRow("spaces around") << "[ A ]\n  k  =  12  " << "A" << "k" << 12;
    // Any value that does not parse completely gives the default 0, never a partial number. So
    // "12px" does not become 12.
    QTest::newRow("junk") << "[A]\nk=12px" << "A" << "k" << 0;
    QTest::newRow("empty value") << "[A]\nk=" << "A" << "k" << 0;
    QTest::newRow("bare dollar") << "[A]\nk=$" << "A" << "k" << 0;
    QTest::newRow("hex junk") << "[A]\nk=$12G" << "A" << "k" << 0;
    QTest::newRow("0x is not hexadecimal") << "[A]\nk=0x10" << "A" << "k" << 0;
    QTest::newRow("too large") << "[A]\nk=4294967296" << "A" << "k" << 0;
    QTest::newRow("too many hex digits") << "[A]\nk=$100000000" << "A" << "k" << 0;
    // A missing key, a missing section, or a key placed before any section header all fall back to
    // the default.
    QTest::newRow("missing key") << "[A]\nk=1" << "A" << "j" << 0;
    QTest::newRow("missing section") << "[A]\nk=1" << "B" << "k" << 0;
    QTest::newRow("key before any section") << "k=1\n[A]" << "A" << "k" << 0;
    // The first of two keys that match regardless of case wins. A section that appears again
    // carries on the same section, so its later keys are still found.
    QTest::newRow("first of repeated keys") << "[A]\nk=1\nK=2" << "A" << "k" << 1;
    QTest::newRow("repeated section continues") << "[A]\nk=1\n[B]\n[a]\nj=5" << "A" << "j" << 5;
    // Lines starting with `;` are comments. Carriage returns from Windows line ends are stripped
    // before parsing.
    QTest::newRow("comment") << "[A]\n;k=3\nk=4" << "A" << "k" << 4;
    QTest::newRow("windows line ends") << "[A]\r\nk=8\r\n" << "A" << "k" << 8;
}

void TSkinTest::IniReadsIntegers()
{
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, expected);
    // `FromText` parses in memory, so the reader is tested without touching files.
    QCOMPARE(TSkinIni::FromText(text).ReadInteger(section, key), expected);
}

void TSkinTest::IniMissingFileReadsAsZero()
{
    // A file that cannot be opened gives an empty ini rather than an error.
    const TSkinIni ini = TSkinIni::FromFile(QStringLiteral("/nonexistent/skin.ini"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("ffbg")), 0);
    // The optional third argument replaces 0 as the value returned for absent keys.
    QCOMPARE(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("ffbg"), 5), 5);
}

// ---- loading and cutting

void TSkinTest::LoadCutsPieces()
{
    // This step loads the sample skin.
    TSkinFixture f(SampleIni);
    int changes = 0;
    // The callback counts notifications. A successful load fires it exactly once.
    f.Skin.SetOnChange([&] { ++changes; });
    f.Skin.Load(QStringLiteral("s"));
    QCOMPARE(changes, 1);

    const TFormParam &form = f.Skin.FormParams.Find(QStringLiteral("Form"));
    QCOMPARE(form.Color, 0xFFEEDD);
    QCOMPARE(form.LineColor, 255);
    // `SkinColor` treats the low byte as red, so 255 gives pure red.
    QCOMPARE(SkinColor(form.LineColor), QColor(255, 0, 0));

    // Panel piece: (pl + 10 + pr) by (pt + 10 + pb) from (px - pl, py - pt).
    const TPanelParam &left = f.Skin.PanelParams.Find(QStringLiteral("Left"));
    // With pl=3 and pr=5 the width is 3+10+5 = 18. With pt=4 and pb=6 the height is 4+10+6 = 20.
    QCOMPARE(left.Piece.size(), QSize(18, 20));
    // The origin is (px - pl, py - pt) = (20 - 3, 30 - 4) = (17, 26). The last pixel is 17 + 17 =
    // 34 across and 26 + 19 = 45 down.
    QCOMPARE(left.Piece.pixel(0, 0), From(17, 26));
    QCOMPARE(left.Piece.pixel(17, 19), From(34, 45));
    // `InnerWidth` is stored from `pw` as read. It is not derived from the piece size.
    QCOMPARE(left.InnerWidth, 8);
    QCOMPARE(left.FontSize, 9);

    // Icon i, state s from (ix + i*iw, iy + s*ih).
    const TIconParam &icons = f.Skin.IconParams.Find(QStringLiteral("Icons"));
    // There is one entry per icon, and each holds four state pieces.
    QCOMPARE(int(icons.Pieces.size()), 3);
    QCOMPARE(icons.Pieces[2][3].size(), QSize(12, 11));
    // Icon 2 in state 3 starts at (100 + 2*12, 10 + 3*11) = (124, 43).
    QCOMPARE(icons.Pieces[2][3].pixel(0, 0), From(124, 43));
    // Icon 0 in state 1 starts at (100, 21), so its last pixel is (100 + 11, 21 + 10) = (111, 31).
    QCOMPARE(icons.Pieces[0][1].pixel(11, 10), From(111, 31));
    QCOMPARE(icons.FontColors[3], 4);

    // Row level L, state s from (tx, ty + s*th), tw wide.
    const TTabParam &level0 = f.Skin.TabParams.Levels[0];
    // The row width comes from `TW` in the `[tabs]` section and is shared by every level.
    QCOMPARE(f.Skin.TabParams.RowWidth, 40);
    QCOMPARE(level0.Pieces[2].size(), QSize(40, 9));
    // Level 0 in state 2 starts at (10, 100 + 2*9) = (10, 118). Level 0 in state 3 starts at (10,
    // 127), so its last pixel is (10 + 39, 127 + 8) = (49, 135).
    QCOMPARE(level0.Pieces[2].pixel(0, 0), From(10, 118));
    QCOMPARE(level0.Pieces[3].pixel(39, 8), From(49, 135));
    QCOMPARE(f.Skin.TabParams.TabHeight(0), 9);
    // A level whose height is 0 gets null pieces instead of zero-height images.
    QVERIFY(f.Skin.TabParams.Levels[1].Pieces[0].isNull()); // th = 0: an empty row
    QCOMPARE(f.Skin.TabParams.TabHeight(1), 0);
}

void TSkinTest::LoadReadsAnyColourDepth_data()
{
    // The format is passed as an int because `QImage::Format` is not a registered metatype. It is
    // cast back when the picture is saved.
    QTest::addColumn<int>("format");
    QTest::newRow("24 bits") << int(QImage::Format_RGB888);
    QTest::newRow("32 bits") << int(QImage::Format_RGB32);
    QTest::newRow("8 bits indexed") << int(QImage::Format_Indexed8);
}

void TSkinTest::LoadReadsAnyColourDepth()
{
    QFETCH(int, format);
    // A picture of few colours survives an indexed palette unchanged.
    TTempAppDir app;
    // Only two colours are used, so the 8-bit indexed conversion keeps both exactly.
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    picture.setPixel(12, 13, qRgb(200, 100, 50));
    QDir().mkpath(app.FilePath(QStringLiteral("skins/p")));
    QVERIFY(picture.convertToFormat(QImage::Format(format)).save(app.FilePath(QStringLiteral("skins/p/skin.bmp")), "BMP"));
    // With no border keys the piece is 0+10+0 pixels square and starts at (px, py) = (12, 13).
    // That puts the one odd pixel at the piece's (0, 0).
    WriteFile(app.FilePath(QStringLiteral("skins/p/skin.ini")), "[Logo]\npx=12\npy=13\n");
    TSkin skin;
    skin.SetBaseDir(app.Path());
    skin.Load(QStringLiteral("p"));
    const QImage &piece = skin.PanelParams.Find(QStringLiteral("Logo")).Piece;
    QCOMPARE(piece.size(), QSize(10, 10));
    QCOMPARE(piece.pixel(0, 0), qRgb(200, 100, 50));
    QCOMPARE(piece.pixel(1, 1), qRgb(10, 20, 30));
}

void TSkinTest::PiecesOutsideThePictureAreTransparent()
{
    // Level 2 starts at (190, 195), 40 by 5: the part right of x = 200 lies outside.
    TSkinFixture f(SampleIni + "[Pages]\nix=500\niy=500\niw=4\nih=4\nicount=2\n[WB]\npx=-5\npy=0\n");
    f.Skin.Load(QStringLiteral("s"));
    const QImage &row = f.Skin.TabParams.Levels[2].Pieces[0];
    QCOMPARE(row.size(), QSize(40, 5));
    // Piece pixel (9, 4) maps to picture pixel (190+9, 195+4) = (199, 199), the last one inside.
    QCOMPARE(row.pixel(9, 4), From(199, 199));
    // Piece x = 10 maps to picture x = 200, which is past the edge. Such pixels become fully
    // transparent instead of making the cut fail.
    QCOMPARE(qAlpha(row.pixel(10, 0)), 0);
    // State 3 of level 2 starts at y = 195 + 3*5 = 210, below the picture.
    QCOMPARE(qAlpha(f.Skin.TabParams.Levels[2].Pieces[3].pixel(0, 0)), 0); // wholly outside
    const TIconParam &pages = f.Skin.IconParams.Find(QStringLiteral("Pages"));
    // Outside pieces keep their full requested size.
    QCOMPARE(pages.Pieces[1][3].size(), QSize(4, 4));
    QCOMPARE(qAlpha(pages.Pieces[1][3].pixel(3, 3)), 0);
    const QImage &wb = f.Skin.PanelParams.Find(QStringLiteral("WB")).Piece;
    // Piece x = 4 maps to picture x = -1, which is outside. Piece x = 5 maps to x = 0, the first
    // real pixel.
    QCOMPARE(qAlpha(wb.pixel(4, 0)), 0);
    QCOMPARE(wb.pixel(5, 0), From(0, 0));
    // A negative width yields a null image.
    QVERIFY(CutPiece(CoordinatePicture(4, 4), 0, 0, -3, 5).isNull());
}

void TSkinTest::EmptyIniLoadsDefaults()
{
    // An empty ini makes every key read as 0.
    TSkinFixture f("");
    f.Skin.Load(QStringLiteral("s"));
    for (const TFormParam &form : f.Skin.FormParams.Items)
        QCOMPARE(form.LineColor, 0);
    for (const TPanelParam &panel : f.Skin.PanelParams.Items) {
        QCOMPARE(panel.Piece.size(), QSize(10, 10));
        QCOMPARE(panel.Piece.pixel(9, 9), From(9, 9));
    }
    for (const TIconParam &strip : f.Skin.IconParams.Items)
        QVERIFY(strip.Pieces.empty());
    for (const TTabParam &level : f.Skin.TabParams.Levels)
        QVERIFY(level.Pieces[0].isNull());
    // A button of a strip without icons draws nothing.
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Index 4 lies beyond an empty strip, so `DrawButton` must draw nothing, not index past the
    // end.
    f.Skin.IconParams.Find(QStringLiteral("Icons")).DrawButton(4, QPoint(0, 0), TDrawStates(), painter, QStringLiteral("x"));
    painter.end();
    // The canvas corner stays white, showing no piece was drawn there.
    QCOMPARE(canvas.pixel(0, 0), qRgb(255, 255, 255));
}

void TSkinTest::FailedLoadKeepsSkin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("ini");
    // Each row names a skin that must fail to load. The failures are: a missing folder, a
    // `skin.bmp` that is not an image, a plain file, and names that climb out of the skins folder.
    // The last row is an icon count too large to cut.
    QTest::newRow("no picture") << "missing" << QByteArray();
    QTest::newRow("picture that is not one") << "junk" << QByteArray();
    QTest::newRow("plain file listed as a skin") << "plain.txt" << QByteArray();
    QTest::newRow("parent folder") << ".." << QByteArray();
    QTest::newRow("path in the name") << "s/../s" << QByteArray();
    QTest::newRow("absurd icon count") << "huge" << QByteArray("[Icons]\niw=1\nih=1\nicount=100000000\n");
}

void TSkinTest::FailedLoadKeepsSkin()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, ini);
    TSkinFixture f(SampleIni);
    // The shared fixture provides one valid skin "s". The extra entries are written next to it so
    // that every row's target exists in the same skins folder.
    WriteFile(f.App.FilePath(QStringLiteral("skins/junk/skin.bmp")), "not a picture");
    WriteFile(f.App.FilePath(QStringLiteral("skins/plain.txt")), "text");
    QDir().mkpath(f.App.FilePath(QStringLiteral("skins/huge")));
    CoordinatePicture(8, 8).save(f.App.FilePath(QStringLiteral("skins/huge/skin.bmp")), "BMP");
    if (!ini.isEmpty())
        WriteFile(f.App.FilePath(QStringLiteral("skins/huge/skin.ini")), ini);
    // "s" is loaded before the callback is set. Only the failing load is counted.
    f.Skin.Load(QStringLiteral("s"));
    int changes = 0;
    f.Skin.SetOnChange([&] { ++changes; });
    // `ESkinError` must be thrown, and the callback must not have run. The values checked below
    // still come from "s", so a failed load changes nothing.
    QVERIFY_THROWS_EXCEPTION(ESkinError, f.Skin.Load(name));
    QCOMPARE(changes, 0);
    QCOMPARE(f.Skin.FormParams.Find(QStringLiteral("Form")).LineColor, 255);
    QCOMPARE(int(f.Skin.IconParams.Find(QStringLiteral("Icons")).Pieces.size()), 3);
}

void TSkinTest::ScanSkinsListsFoldersAndFiles()
{
    TSkinFixture f(SampleIni);
    // A hidden folder and a plain file are added beside "s".
    QDir().mkpath(f.App.FilePath(QStringLiteral("skins/Night")));
    QDir().mkpath(f.App.FilePath(QStringLiteral("skins/.hidden")));
    WriteFile(f.App.FilePath(QStringLiteral("skins/notes.txt")), "x");
    // The hidden folder is left out, but the plain file is listed. That is why the test above also
    // covers loading "plain.txt".
    f.Skin.ScanSkins();
    QCOMPARE(f.Skin.SkinCount(), 3);
    QCOMPARE(f.Skin.Count, 3);
    // Names come back in this order, and `SkinNameAt` indexes into the same list.
    QCOMPARE(f.Skin.Names, (QStringList{QStringLiteral("Night"), QStringLiteral("notes.txt"), QStringLiteral("s")}));
    QCOMPARE(f.Skin.SkinNameAt(2), QStringLiteral("s"));
    // `SkinsDir` is the base folder with "skins/" appended.
    QCOMPARE(f.Skin.SkinsDir, f.App.Path() + QStringLiteral("skins/"));
}

void TSkinTest::FindRaisesWithMessage_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Each parameter set throws its own exception type with its own message. The form lookup is
    // case-sensitive, so "form" does not find "Form".
    QTest::newRow("form, wrong case") << "form" << "form" << "Invalid From Section: form";
    QTest::newRow("panel") << "panel" << "tabs" << "Invalid Panel Section: tabs";
    QTest::newRow("icon") << "icon" << "Logo" << "Invalid icon section name: Logo";
}

void TSkinTest::FindRaisesWithMessage()
{
    QFETCH(QString, set);
    QFETCH(QString, name);
    QFETCH(QString, message);
    TSkin skin;
    // The catch blocks check both that the exception type matches the set and that its message
    // matches.
    try {
        if (set == QLatin1String("form"))
            skin.FormParams.Find(name);
        else if (set == QLatin1String("panel"))
            skin.PanelParams.Find(name);
        else
            skin.IconParams.Find(name);
        // Reaching this line means `Find` returned normally for an unknown name.
        QFAIL("no exception");
    } catch (const EInvalidFormSection &e) {
        QCOMPARE(set, QStringLiteral("form"));
        QCOMPARE(e.Message(), message);
    } catch (const EInvalidPanelSection &e) {
        QCOMPARE(set, QStringLiteral("panel"));
        QCOMPARE(e.Message(), message);
    } catch (const EInvalidIconSection &e) {
        QCOMPARE(set, QStringLiteral("icon"));
        QCOMPARE(e.Message(), message);
    }
    // The fixed names are found.
    QCOMPARE(skin.FormParams.Find(QStringLiteral("OptForm")).Section, QStringLiteral("OptForm"));
    QCOMPARE(skin.PanelParams.Find(QStringLiteral("Tabs category")).Section, QStringLiteral("Tabs category"));
}

// ---- drawing

void TSkinTest::ButtonStateFromFlags_data()
{
    // The rows pin down the mapping in `StateOf`. Disabled gives 3 and overrides everything else.
    // Otherwise Selected or Checked gives 2, and Hot alone gives 1.
    QTest::addColumn<TDrawStates>("flags");
    QTest::addColumn<int>("state");
    QTest::newRow("none") << TDrawStates() << 0;
    QTest::newRow("hot") << TDrawStates(TDrawState::Hot) << 1;
    QTest::newRow("pressed") << TDrawStates(TDrawState::Selected) << 2;
    QTest::newRow("hot and checked") << (TDrawState::Hot | TDrawState::Checked) << 2;
    QTest::newRow("hot and disabled") << (TDrawState::Hot | TDrawState::Disabled) << 3;
    QTest::newRow("checked and disabled") << (TDrawState::Checked | TDrawState::Disabled) << 3;
    // Flags with no state of their own, including Focused, leave the state at 0.
    QTest::newRow("focused only") << TDrawStates(TDrawState::Focused) << 0;
    QTest::newRow("grayed, marked, default, indeterminate")
        << (TDrawState::Grayed | TDrawState::Marked | TDrawState::Default | TDrawState::Indeterminate) << 0;
}

void TSkinTest::ButtonStateFromFlags()
{
    QFETCH(TDrawStates, flags);
    QFETCH(int, state);
    // The state number indexes both `Pieces[i]` and `FontColors`.
    QCOMPARE(TIconParam::StateOf(flags), state);
}

void TSkinTest::DrawButtonPlacesPieceAndText()
{
    TIconParam strip;
    strip.IconWidth = 40;
    strip.IconHeight = 20;
    strip.IconCount = 1;
    // The low byte is red, so state 2's colour 0xFF0000 is blue.
    strip.FontColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x000000};
    strip.Pieces.resize(1);
    for (int s = 0; s < 4; ++s) {
        // Each state gets a flat colour whose red is s*60, so the drawn piece shows which state
        // was chosen.
        strip.Pieces[0][size_t(s)] = QImage(40, 20, QImage::Format_ARGB32_Premultiplied);
        strip.Pieces[0][size_t(s)].fill(QColor(s * 60, 255, 255));
    }
    QImage canvas(100, 50, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    // Checked maps to state 2, so the piece drawn has red 2*60 = 120.
    strip.DrawButton(0, QPoint(30, 10), TDrawState::Checked, painter, QStringLiteral("8"));
    // Strip index 1 is beyond the one-icon strip and must draw nothing. The corner pixel stays
    // black.
    strip.DrawButton(1, QPoint(0, 0), TDrawStates(), painter, QStringLiteral("8")); // beyond the strip
    painter.end();
    // The piece covers exactly x 30..69 and y 10..29, which is the anchor plus the icon size of 40
    // by 20.
    QCOMPARE(canvas.pixelColor(29, 10), QColor(Qt::black));
    QCOMPARE(canvas.pixelColor(30, 10), QColor(120, 255, 255)); // state-2 piece
    QCOMPARE(canvas.pixelColor(69, 29), QColor(120, 255, 255));
    QCOMPARE(canvas.pixelColor(70, 30), QColor(Qt::black));
    QCOMPARE(canvas.pixelColor(0, 0), QColor(Qt::black));

    // The text is centred horizontally, in the state's colour (blue in the third byte).
    QRect inked;
    // This loop collects every pixel in the piece that differs from its fill; those pixels are the
    // text.
    for (int y = 10; y < 30; ++y)
        for (int x = 30; x < 70; ++x)
            if (canvas.pixelColor(x, y) != QColor(120, 255, 255))
                inked |= QRect(x, y, 1, 1);
    QVERIFY(!inked.isEmpty());
    // The margins left and right of the text agree within 2 pixels.
    QVERIFY(qAbs((inked.left() - 30) - (69 - inked.right())) <= 2);
    const int lineHeight = QFontMetrics(font, &canvas).height();
    // The text starts no higher than a vertically centred line would.
    QVERIFY(inked.top() >= 10 + (20 - lineHeight) / 2);
    bool blueish = false;
    for (int y = inked.top(); y <= inked.bottom(); ++y)
        for (int x = inked.left(); x <= inked.right(); ++x)
            blueish |= canvas.pixelColor(x, y).blue() > 200 && canvas.pixelColor(x, y).red() < 100;
    QVERIFY(blueish);
}

void TSkinTest::DrawTabTextPlacementAndStyle_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underline");
    // The rows pin down the tab font style. Level 0 is bold. State 1 (hot) is underlined. Other
    // levels and states are plain.
    QTest::newRow("level 0 normal: bold") << 0 << 0 << true << false;
    QTest::newRow("level 0 hot: bold underlined") << 0 << 1 << true << true;
    QTest::newRow("level 1 hot: underlined") << 1 << 1 << false << true;
    QTest::newRow("level 2 selected: plain") << 2 << 3 << false << false;
    QTest::newRow("level 2 focused: plain") << 2 << 2 << false << false;
}

void TSkinTest::DrawTabTextPlacementAndStyle()
{
    QFETCH(int, level);
    QFETCH(int, state);
    QFETCH(bool, bold);
    QFETCH(bool, underline);
    TTabParams params;
    params.RowWidth = 160;
    TTabParam &p = params.Levels[size_t(level)];
    p.Height = 27;
    p.TextIndent = 13;
    // Only the state under test gets red, written 0x0000FF with the low byte as red. Other states
    // keep their default colour.
    p.FontColors[size_t(state)] = 0x0000FF; // red
    for (int s = 0; s < 4; ++s) {
        p.Pieces[size_t(s)] = QImage(160, 27, QImage::Format_ARGB32_Premultiplied);
        p.Pieces[size_t(s)].fill(QColor(10 * s, 200, 200));
    }
    QImage row;
    // `DrawTab` fills `row` with a copy of the state's piece and draws the text on it. The piece
    // itself is left unchanged, as the expected image below copies it afterwards.
    params.DrawTab(level, state, row, QStringLiteral("DejaVu Sans"), QStringLiteral("Offices"));

    // The same text drawn by hand where and how the row must have it.
    QImage expected = p.Pieces[size_t(state)].copy();
    // 3780 dots per metre is about 96 dpi. At that resolution the 9-point font used by `DrawTab`
    // measures the same as in the tab row.
    expected.setDotsPerMeterX(3780);
    expected.setDotsPerMeterY(3780);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    font.setBold(bold);
    font.setUnderline(underline);
    {
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(QColor(255, 0, 0));
        // The text top is the vertical centring offset minus one pixel. For example, a 14-pixel
        // line in a 27-pixel row gives (27 - 14) / 2 - 1 = 5.
        const int top = (27 - QFontMetrics(font, &expected).height()) / 2 - 1;
        // The rectangle starts at the text indent and ends at x = 399. Text past x = 400 is
        // clipped, as the next test checks.
        painter.drawText(QRect(QPoint(13, top), QPoint(399, 26)), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Offices"));
    }
    QCOMPARE(row.size(), QSize(160, 27));
    // Both images are converted to one format so the comparison is pixel for pixel, whatever
    // format `DrawTab` leaves behind.
    QCOMPARE(row.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    // Left of the indent the piece shows unchanged.
    for (int x = 0; x < 13; ++x)
        QCOMPARE(row.pixelColor(x, 13), QColor(10 * state, 200, 200));
}

void TSkinTest::DrawTabCutsTextAt400()
{
    TTabParams params;
    params.RowWidth = 460;
    TTabParam &p = params.Levels[1];
    p.Height = 20;
    for (QImage &piece : p.Pieces) {
        piece = QImage(460, 20, QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::white);
    }
    QImage row;
    // Two hundred W characters are far wider than 400 pixels, so without clipping the text would
    // reach the row's right edge.
    params.DrawTab(1, 0, row, QStringLiteral("DejaVu Sans"), QString(200, QLatin1Char('W')));
    bool inkBefore = false;
    for (int y = 0; y < 20; ++y) {
        // Columns 400..459 must stay white on every row. At least one of columns 398 and 399 must
        // carry ink, so the text really runs up to the cut.
        for (int x = 400; x < 460; ++x)
            QCOMPARE(row.pixelColor(x, y), QColor(Qt::white));
        inkBefore |= row.pixelColor(399, y) != QColor(Qt::white) || row.pixelColor(398, y) != QColor(Qt::white);
    }
    QVERIFY(inkBefore);
}

void TSkinTest::FrameSlicesPaint()
{
    // A 3/2/4/5 frame whose regions have distinct colours; the centre cell is magenta.
    const int l = 3, t = 2, r = 4, b = 5;
    // The piece is 3+10+4 by 2+10+5 = 17 by 17. Every pixel is coloured by its column and row
    // band.
    QImage piece(l + 10 + r, t + 10 + b, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < piece.height(); ++y)
        for (int x = 0; x < piece.width(); ++x) {
            const int col = x < l ? 0 : x < l + 10 ? 1 : 2;
            const int rowIndex = y < t ? 0 : y < t + 10 ? 1 : 2;
            piece.setPixelColor(x, y, col == 1 && rowIndex == 1 ? QColor(Qt::magenta) : QColor(col * 100, rowIndex * 100, 50));
        }
    TSkinPanelLook look;
    // 0x00FFFF means yellow because the low byte is red. The arguments seem to be two piece
    // coordinates, the four borders, the piece, the colour and two numbers the test leaves at 8
    // and 0.
    look.ApplyPanelSkin(0, 0, l, t, r, b, piece, 0x00FFFF /* yellow */, 8, 0);
    QCOMPARE(look.Frame.size(), piece.size());
    QImage panel(60, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&panel);
    // `Paint` draws corners unscaled, stretches the edges, and fills the inner area with `Color`
    // instead of the centre cell.
    look.Paint(painter, panel.size());
    painter.end();
    const auto region = [](int col, int row) { return QColor(col * 100, row * 100, 50); };
    QCOMPARE(panel.pixelColor(0, 0), region(0, 0));
    QCOMPARE(panel.pixelColor(30, 1), region(1, 0));          // top edge stretched
    QCOMPARE(panel.pixelColor(59, 0), region(2, 0));
    // The right border is 4 wide, so columns 56..59 come from the right slice and 55 belongs to
    // the stretched middle.
    QCOMPARE(panel.pixelColor(56, 0), region(2, 0));          // W - R
    QCOMPARE(panel.pixelColor(55, 0), region(1, 0));
    QCOMPARE(panel.pixelColor(1, 20), region(0, 1));          // left edge
    QCOMPARE(panel.pixelColor(58, 20), region(2, 1));         // right edge
    // The bottom border is 5 tall, so rows 35..39 come from the bottom slice.
    QCOMPARE(panel.pixelColor(0, 35), region(0, 2));          // H - B
    QCOMPARE(panel.pixelColor(0, 34), region(0, 1));
    QCOMPARE(panel.pixelColor(30, 39), region(1, 2));
    QCOMPARE(panel.pixelColor(59, 39), region(2, 2));
    QCOMPARE(panel.pixelColor(30, 20), QColor(Qt::yellow));   // inner area keeps Color, no centre cell
    QCOMPARE(look.Padding, QMargins(l, t, r, b));
}

void TSkinTest::NarrowPanelDoesNotBreak()
{
    TSkinPanelLook look;
    look.Caption = QStringLiteral("Caption");
    QImage noFrame(30, 20, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&noFrame);
        // `Paint` is called before any `ApplyPanelSkin`. The call must still complete when no
        // frame has been set.
        look.Paint(painter, noFrame.size()); // the fallback before the first skin
    }
    QImage piece(30, 30, QImage::Format_ARGB32_Premultiplied);
    piece.fill(Qt::red);
    // The borders total 20 across, but the panel below is only 12 wide. Painting must cope with
    // slices that overlap or cannot fit.
    look.ApplyPanelSkin(0, 0, 10, 10, 10, 10, piece, 0, 8, 0);
    QImage panel(12, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&panel);
    look.Paint(painter, panel.size());
    painter.end();
    QCOMPARE(panel.pixelColor(0, 0), QColor(Qt::red));
    // All borders 0: a 10 by 10 frame and no padding.
    look.ApplyPanelSkin(5, 5, 0, 0, 0, 0, piece, 0, 8, 0);
    QCOMPARE(look.Frame.size(), QSize(10, 10));
    QCOMPARE(look.Padding, QMargins());
}

void TSkinTest::PanelSizeFollowsAlignment_data()
{
    QTest::addColumn<TAlign>("align");
    // The expected width is 3+100+5 = 108 and the expected height is 4+30+6 = 40. A side the
    // alignment hands to the parent gives `std::nullopt`, shown here as -1.
    QTest::addColumn<int>("width");  // -1: left to the parent
    QTest::addColumn<int>("height");
    QTest::newRow("none") << TAlign::None << 3 + 100 + 5 << 4 + 30 + 6;
    QTest::newRow("top") << TAlign::Top << -1 << 4 + 30 + 6;
    QTest::newRow("bottom") << TAlign::Bottom << -1 << 4 + 30 + 6;
    QTest::newRow("left") << TAlign::Left << 3 + 100 + 5 << -1;
    QTest::newRow("right") << TAlign::Right << 3 + 100 + 5 << -1;
    QTest::newRow("client") << TAlign::Client << -1 << -1;
}

void TSkinTest::PanelSizeFollowsAlignment()
{
    QFETCH(TAlign, align);
    QFETCH(int, width);
    QFETCH(int, height);
    TSkinPanelLook look;
    TPanelParam param;
    param.InnerWidth = 100;
    param.InnerHeight = 30;
    param.BorderLeft = 3;
    param.BorderTop = 4;
    param.BorderRight = 5;
    param.BorderBottom = 6;
    param.Color = 0x112233;
    param.FontSize = 11;
    param.FontColor = 0x0000FF;
    // `ApplyTo` copies the panel's size, colours and font into the look.
    param.ApplyTo(look);
    // `SkinWidth` and `SkinHeight` return no value for a side the alignment stretches: width for
    // Top, Bottom and Client, height for Left, Right and Client.
    QCOMPARE(look.SkinWidth(align).value_or(-1), width);
    QCOMPARE(look.SkinHeight(align).value_or(-1), height);
    // 0x112233 becomes red 0x33, green 0x22, blue 0x11.
    QCOMPARE(look.Color, QColor(0x33, 0x22, 0x11));
    QCOMPARE(look.FontColor, QColor(Qt::red));
    QCOMPARE(look.FontSize, 11);
}

void TSkinTest::SkinFramePaint()
{
    TFormParam colors;
    colors.LineColor = 0x0000FF;    // red
    colors.Color = 0x00FF00;        // green
    colors.HeaderColor = 0xFF0000;  // blue
    colors.HeaderFontColor = 0xFFFFFF;
    QImage window(120, 80, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::black);
    QPainter painter(&window);
    // The frame is drawn with an empty caption, so the band holds only the header colour.
    PaintSkinFrame(painter, window.size(), colors, QString(), QFont(QStringLiteral("DejaVu Sans")));
    painter.end();
    // A line in `LineColor` runs around the whole edge.
    QCOMPARE(window.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(window.pixelColor(119, 79), QColor(Qt::red));
    QCOMPARE(window.pixelColor(0, 50), QColor(Qt::red));
    // The header band covers rows 0..19 and its last row is a line. The body colour starts at row
    // 20.
    QCOMPARE(window.pixelColor(60, 19), QColor(Qt::red));  // the band's lowest row is a line
    QCOMPARE(window.pixelColor(60, 18), QColor(Qt::blue));
    QCOMPARE(window.pixelColor(60, 20), QColor(Qt::green));
    QCOMPARE(window.pixelColor(118, 78), QColor(Qt::green));
}

void TSkinTest::HitAreas_data()
{
    QTest::addColumn<bool>("resize");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<THitArea>("area");
    // The client area is 200 by 100. With resizing, corners resolve to the left or right side
    // rather than to a corner area. The top-left corner and a point at (1, 99) both give Left.
    QTest::newRow("corner resizes from the left") << true << QPoint(0, 0) << THitArea::Left;
    QTest::newRow("top right corner resizes from the right") << true << QPoint(199, 0) << THitArea::Right;
    QTest::newRow("top edge") << true << QPoint(100, 1) << THitArea::Top;
    // Below the top edge, rows up to 19 are the draggable band. Row 20 and below, away from the
    // edges, give Nowhere.
    QTest::newRow("band drags") << true << QPoint(100, 10) << THitArea::Caption;
    QTest::newRow("bottom edge") << true << QPoint(100, 99) << THitArea::Bottom;
    QTest::newRow("bottom left corner") << true << QPoint(1, 99) << THitArea::Left;
    QTest::newRow("body") << true << QPoint(100, 50) << THitArea::Nowhere;
    QTest::newRow("y = 20 is below the band") << true << QPoint(100, 20) << THitArea::Nowhere;
    // Without resizing there are no edges. Rows 0..19 drag the window, and every other point is
    // Client.
    QTest::newRow("drag only: band") << false << QPoint(0, 0) << THitArea::Caption;
    QTest::newRow("drag only: y = 19") << false << QPoint(100, 19) << THitArea::Caption;
    QTest::newRow("drag only: body") << false << QPoint(100, 20) << THitArea::Client;
}

void TSkinTest::HitAreas()
{
    QFETCH(bool, resize);
    QFETCH(QPoint, at);
    QFETCH(THitArea, area);
    const QSize client(200, 100);
    QCOMPARE(resize ? HitTestDragResize(at, client) : HitTestDragOnly(at, client), area);
}

// ---- alpha helpers

void TSkinTest::BitmapResources()
{
    // `BlackPixel` returns a reference to a single opaque black 1 by 1 image.
    const QImage &black = BlackPixel();
    QCOMPARE(black.size(), QSize(1, 1));
    QCOMPARE(black.pixel(0, 0), qRgba(0, 0, 0, 255));
    // The popup bitmap carries an alpha channel. Its corner is transparent, its body opaque, and
    // its bottom shadow partly transparent.
    const QImage popup = LoadBitmapResource(QStringLiteral("MAILPOPUP"));
    QCOMPARE(popup.size(), QSize(310, 180));
    QCOMPARE(qAlpha(popup.pixel(0, 0)), 0);       // transparent corner
    QCOMPARE(qAlpha(popup.pixel(155, 90)), 255);  // opaque body
    QVERIFY(qAlpha(popup.pixel(155, 178)) < 255); // shadow fades out
    // An unknown resource name throws `EResourceError` rather than returning a null image.
    QVERIFY_THROWS_EXCEPTION(EResourceError, LoadBitmapResource(QStringLiteral("NOSUCH")));
    // The resource ":/SND" starts with a RIFF header. ":/MYPNG" loads as an image through Qt's
    // resource system.
    QFile wave(QStringLiteral(":/SND"));
    QVERIFY(wave.open(QIODevice::ReadOnly));
    QVERIFY(wave.read(4) == "RIFF");
    QVERIFY(!QImage(QStringLiteral(":/MYPNG")).isNull());
}

void TSkinTest::MalformedBitmapIsRejected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The header describes a 2 by 1 bitmap at 32 bits with eight bytes of pixels. Each row below
    // breaks one thing in it.
    QByteArray good(54 + 8, '\0');
    good[0] = 'B';
    good[1] = 'M';
    good[10] = 54;
    good[14] = 40;
    good[18] = 2;  // width
    good[22] = 1;  // height
    good[26] = 1;
    good[28] = 32;
    // The rejected inputs are: a file too short for a header, a wrong signature, pixel data cut
    // short, a depth other than 32 bits, and a width larger than the data can hold.
    QTest::newRow("too short") << QByteArray("BM");
    QTest::newRow("not BM") << QByteArray(60, 'x');
    QTest::newRow("truncated pixels") << good.left(58);
    QByteArray depth = good;
    depth[28] = 24;
    QTest::newRow("24 bits") << depth;
    QByteArray huge = good;
    huge[19] = 0x7F; // width 32514
    QTest::newRow("size beyond the data") << huge;
}

void TSkinTest::MalformedBitmapIsRejected()
{
    QFETCH(QByteArray, bytes);
    // Every malformed input must throw `EResourceError`. None may return an image.
    QVERIFY_THROWS_EXCEPTION(EResourceError, BitmapFromBytes(bytes, QStringLiteral("T")));
}

void TSkinTest::DrawAlphaTextTouchesOnlyItsRect()
{
    QImage surface(60, 40, QImage::Format_ARGB32_Premultiplied);
    // The surface starts transparent, with one half-transparent row at y = 5 that crosses the text
    // rectangle.
    surface.fill(QColor(0, 0, 0, 0));
    for (int x = 0; x < 60; ++x)
        surface.setPixel(x, 5, qPremultiply(qRgba(200, 100, 50, 128)));
    const QImage before = surface.copy();
    const QRect rect(10, 0, 40, 20);
    // Only pixels inside `rect` may change, and each of them must end fully opaque.
    DrawAlphaText(QStringLiteral("Hi there"), rect, 1, 0x0000FF, surface);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            if (rect.contains(x, y))
                QCOMPARE(qAlpha(surface.pixel(x, y)), 255);
            else
                QCOMPARE(surface.pixel(x, y), before.pixel(x, y));
        }
    // A half-transparent pixel inside the rect now shows as if laid over black.
    const QRgb overBlack = surface.pixel(11, 5);
    // Laying a premultiplied pixel over black leaves its colour channels as they are. So the
    // result is the old value with alpha forced to 255.
    QCOMPARE(overBlack, before.pixel(11, 5) | 0xFF000000u);
    bool red = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 50; ++x)
            red |= qRed(surface.pixel(x, y)) > 200 && qGreen(surface.pixel(x, y)) < 60;
    QVERIFY(red);
    // A rectangle partly outside the surface is clipped, never written past it.
    DrawAlphaText(QStringLiteral("edge"), QRect(50, 30, 40, 40), 2, 0xFFFFFF, surface);
    // Pixel (49, 39) lies just outside the new rectangle, so it must stay transparent.
    QCOMPARE(qAlpha(surface.pixel(49, 39)), 0);
}

void TSkinTest::DrawAlphaTextEmptyMakesOpaque()
{
    QImage surface(20, 20, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    // Even with no text, the rectangle is made opaque black.
    DrawAlphaText(QString(), QRect(2, 2, 5, 5), 0, 0xFFFFFF, surface);
    // `QRect(2, 2, 5, 5)` covers 2..6, so pixel (7, 7) stays untouched.
    QCOMPARE(surface.pixel(2, 2), qRgba(0, 0, 0, 255));
    QCOMPARE(surface.pixel(6, 6), qRgba(0, 0, 0, 255));
    QCOMPARE(surface.pixel(7, 7), qRgba(0, 0, 0, 0));
    // `FillOpaqueBlack` fills exactly its rectangle, here covering 10..12.
    FillOpaqueBlack(QRect(10, 10, 3, 3), surface);
    QCOMPARE(surface.pixel(12, 12), qRgba(0, 0, 0, 255));
    QCOMPARE(surface.pixel(13, 13), qRgba(0, 0, 0, 0));
}

// `QTEST_MAIN` supplies `main`. The moc include is needed because the `Q_OBJECT` class is declared
// in this .cpp file.
QTEST_MAIN(TSkinTest)
#include "SkinTest.moc"
