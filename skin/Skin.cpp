/*
 * Loads a skin from skins/<name>/: the picture skin.bmp and the numbers in skin.ini, cut into
 * pieces for window colours, panels, tool strips and category rows. Each parameter class builds a
 * fixed list of sections in its constructor; its Load reads every section's keys, checks sizes,
 * then cuts pieces from the picture, and Find returns a section by exact name or throws.
 * TSkin::Load fills all four collections into locals and moves them into the members only after
 * every load succeeded, then calls OnChange. DrawButton and DrawTab draw text onto a copy of a
 * stored piece, so the pieces themselves never change.
 */
#include "Skin.h"

#include "SkinIni.h"

#include <QDir>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

namespace
{
// Row images are rendered at a fixed resolution so that 9 pt means the same pixels everywhere.
constexpr int DotsPerMeter96Dpi = 3780;

// Above this a skin.ini is broken rather than ambitious; refusing it keeps a bad file
// from asking for gigabytes of pieces.
constexpr qint32 MaxPieceSide = 4096;
constexpr qint32 MaxIconCount = 1024;

// StateKey("ifc", 2) gives "ifc2".
QString StateKey(const char *stem, int state)
{
    return QLatin1String(stem) + QString::number(state);
}

// The pointer returned points into items and stays valid only while that list is not modified.
template <typename T>
const T *FindSection(const QList<T> &items, const QString &name)
{
    const T *found = nullptr;
    for (const T &item : items) // every item is compared; the last match wins
        if (item.Section == name)
            found = &item;
    return found;
}

// Only the upper bound is checked; zero or negative sizes pass and make CutPiece return an empty
// image.
void CheckSize(const QString &section, const char *what, qint32 value)
{
    if (value > MaxPieceSide)
        throw ESkinError(QStringLiteral("skin.ini, section %1: %2 = %3 is too large").arg(section, QLatin1String(what)).arg(value));
}
} // namespace

QImage CutPiece(const QImage &picture, int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage piece(width, height, QImage::Format_ARGB32_Premultiplied);
    // A failed allocation gives a null image, returned as empty.
    if (piece.isNull())
        return {};
    piece.fill(Qt::transparent);
    const QRect wanted(left, top, width, height);
    const QRect inside = wanted.intersected(picture.rect());
    if (!inside.isEmpty()) {
        // Converts only when the picture is in another format; TSkin::Load already supplies the
        // premultiplied format.
        const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                                  ? picture
                                  : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto *from = reinterpret_cast<const quint32 *>(source.constScanLine(y)) + inside.left();
            // Destination column is shifted by how far the wanted rectangle starts left of the
            // picture: with left = -3, copying starts at piece column 3 and columns 0..2 stay
            // transparent.
            auto *to = reinterpret_cast<quint32 *>(piece.scanLine(y - top)) + (inside.left() - left);
            std::copy(from, from + inside.width(), to);
        }
    }
    return piece;
}

// ---- window colours

TFormParams::TFormParams()
{
    // Exactly these three sections exist; Find throws for any other name.
    for (const char *name : {"Form", "AdvForm", "OptForm"}) {
        TFormParam item;
        item.Section = QLatin1String(name);
        Items.append(item);
    }
}

const TFormParam &TFormParams::Find(const QString &name) const
{
    if (const TFormParam *item = FindSection(Items, name))
        return *item;
    throw EInvalidFormSection(QStringLiteral("Invalid From Section: ") + name);
}

void TFormParams::Load(const TSkinIni &ini)
{
    for (TFormParam &p : Items) {
        p.FontColor = ini.ReadInteger(p.Section, QStringLiteral("fffc"));
        p.Color = ini.ReadInteger(p.Section, QStringLiteral("ffbg"));
        p.HeaderFontColor = ini.ReadInteger(p.Section, QStringLiteral("fhfc"));
        p.HeaderColor = ini.ReadInteger(p.Section, QStringLiteral("fhbg"));
        p.ActiveFontColor = ini.ReadInteger(p.Section, QStringLiteral("foafc"));
        p.ActiveColor = ini.ReadInteger(p.Section, QStringLiteral("foabg"));
        p.DisabledFontColor = ini.ReadInteger(p.Section, QStringLiteral("fodfc"));
        p.DisabledColor = ini.ReadInteger(p.Section, QStringLiteral("fodbg"));
        p.LineColor = ini.ReadInteger(p.Section, QStringLiteral("flc"));
    }
}

// ---- panels

void TPanelParam::ApplyTo(ISkinPanel &panel) const
{
    panel.ApplyPanelSkin(InnerWidth, InnerHeight, BorderLeft, BorderTop, BorderRight, BorderBottom, Piece, Color,
                         FontSize, FontColor);
}

TPanelParams::TPanelParams()
{
    // "Help", "Scrolls", "Icons" and "Pages" also appear in TIconParams; both read the same ini
    // section, but with different keys.
    for (const char *name : {"Left", "Logo", "Help", "Tabs category", "Tabs", "Scrolls", "Bottom", "Icons", "Caption",
                             "Mail", "WB", "Pages"}) {
        TPanelParam item;
        item.Section = QLatin1String(name);
        Items.append(item);
    }
}

const TPanelParam &TPanelParams::Find(const QString &name) const
{
    if (const TPanelParam *item = FindSection(Items, name))
        return *item;
    throw EInvalidPanelSection(QStringLiteral("Invalid Panel Section: ") + name);
}

void TPanelParams::Load(const TSkinIni &ini, const QImage &picture)
{
    for (TPanelParam &p : Items) {
        p.CenterX = ini.ReadInteger(p.Section, QStringLiteral("px"));
        p.CenterY = ini.ReadInteger(p.Section, QStringLiteral("py"));
        p.BorderTop = ini.ReadInteger(p.Section, QStringLiteral("pt"));
        p.BorderRight = ini.ReadInteger(p.Section, QStringLiteral("pr"));
        p.BorderBottom = ini.ReadInteger(p.Section, QStringLiteral("pb"));
        p.BorderLeft = ini.ReadInteger(p.Section, QStringLiteral("pl"));
        p.InnerHeight = ini.ReadInteger(p.Section, QStringLiteral("ph"));
        p.InnerWidth = ini.ReadInteger(p.Section, QStringLiteral("pw"));
        p.Color = ini.ReadInteger(p.Section, QStringLiteral("pbg"));
        p.FontColor = ini.ReadInteger(p.Section, QStringLiteral("pfc"));
        p.FontSize = ini.ReadInteger(p.Section, QStringLiteral("pfs"));
        CheckSize(p.Section, "pl", p.BorderLeft);
        CheckSize(p.Section, "pt", p.BorderTop);
        CheckSize(p.Section, "pr", p.BorderRight);
        CheckSize(p.Section, "pb", p.BorderBottom);
    }
    // Runs after the size-checking loop, so a too-large border throws before any piece is cut. The
    // piece spans the left border, a 10-pixel middle and the right border around (px, py): px =
    // 50, pl = 4, pr = 6 gives left 46 and width 20.
    for (TPanelParam &p : Items)
        p.Piece = CutPiece(picture, p.CenterX - p.BorderLeft, p.CenterY - p.BorderTop,
                           p.BorderLeft + 10 + p.BorderRight, p.BorderTop + 10 + p.BorderBottom);
}

// ---- tool strips

TIconParams::TIconParams()
{
    for (const char *name : {"Help", "Scrolls", "Icons", "Pages"}) {
        TIconParam item;
        item.Section = QLatin1String(name);
        Items.append(item);
    }
}

const TIconParam &TIconParams::Find(const QString &name) const
{
    if (const TIconParam *item = FindSection(Items, name))
        return *item;
    throw EInvalidIconSection(QStringLiteral("Invalid icon section name: ") + name);
}

void TIconParams::Load(const TSkinIni &ini, const QImage &picture)
{
    for (TIconParam &p : Items) {
        p.X = ini.ReadInteger(p.Section, QStringLiteral("ix"));
        p.Y = ini.ReadInteger(p.Section, QStringLiteral("iy"));
        p.IconWidth = ini.ReadInteger(p.Section, QStringLiteral("iw"));
        p.IconHeight = ini.ReadInteger(p.Section, QStringLiteral("ih"));
        p.IconCount = ini.ReadInteger(p.Section, QStringLiteral("icount"));
        for (int s = 0; s < 4; ++s)
            p.FontColors[size_t(s)] = ini.ReadInteger(p.Section, StateKey("ifc", s));
        CheckSize(p.Section, "iw", p.IconWidth);
        CheckSize(p.Section, "ih", p.IconHeight);
        // A negative icount passes here and yields no pieces through the qMax below.
        if (p.IconCount > MaxIconCount)
            throw ESkinError(QStringLiteral("skin.ini, section %1: icount = %2 is too large").arg(p.Section).arg(p.IconCount));
    }
    for (TIconParam &p : Items) {
        p.Pieces.assign(size_t(qMax(0, p.IconCount)), {});
        for (int i = 0; i < int(p.Pieces.size()); ++i)
            for (int s = 0; s < 4; ++s)
                p.Pieces[size_t(i)][size_t(s)] = CutPiece(picture, p.X + i * p.IconWidth, p.Y + s * p.IconHeight,
                                                          p.IconWidth, p.IconHeight);
    }
}

int TIconParam::StateOf(TDrawStates flags)
{
    // Priority: disabled over pressed or checked, over hot, else normal.
    if (flags & TDrawState::Disabled)
        return 3;
    if (flags & (TDrawState::Checked | TDrawState::Selected))
        return 2;
    if (flags & TDrawState::Hot)
        return 1;
    return 0;
}

void TIconParam::DrawButton(int imageIndex, QPoint topLeft, TDrawStates flags, QPainter &canvas,
                            const QString &text) const
{
    if (imageIndex < 0 || imageIndex >= int(Pieces.size()))
        return;
    const int state = StateOf(flags);
    // A shallow copy; painting on it detaches, so the stored piece is untouched.
    QImage image = Pieces[size_t(imageIndex)][size_t(state)];
    if (image.isNull())
        return;
    if (!text.isEmpty()) {
        QPainter painter(&image);
        painter.setFont(canvas.font());
        painter.setPen(SkinColor(FontColors[size_t(state)]));
        const int lineHeight = QFontMetrics(canvas.font(), &image).height();
        QRect textRect = image.rect();
        // Centres one line vertically by the icon height: IconHeight 20 and a line height of 14
        // give a top of 3.
        textRect.setTop(textRect.top() + (IconHeight - lineHeight) / 2);
        painter.setClipRect(textRect);
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text);
    }
    canvas.drawImage(topLeft, image);
}

// ---- category rows

TTabParams::TTabParams()
{
    // Sections "Tabs level0", "Tabs level1" and "Tabs level2".
    for (int level = 0; level < 3; ++level)
        Levels[size_t(level)].Section = QStringLiteral("Tabs level") + QString::number(level);
}

void TTabParams::Load(const TSkinIni &ini, const QImage &picture)
{
    // One width from section "Tabs" is shared by all three levels.
    RowWidth = ini.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("tw"));
    CheckSize(QStringLiteral("Tabs"), "tw", RowWidth);
    for (TTabParam &p : Levels) {
        p.X = ini.ReadInteger(p.Section, QStringLiteral("tx"));
        p.Y = ini.ReadInteger(p.Section, QStringLiteral("ty"));
        p.Height = ini.ReadInteger(p.Section, QStringLiteral("th"));
        p.TextIndent = ini.ReadInteger(p.Section, QStringLiteral("ti"));
        for (int s = 0; s < 4; ++s)
            p.FontColors[size_t(s)] = ini.ReadInteger(p.Section, StateKey("tfc", s));
        CheckSize(p.Section, "th", p.Height);
    }
    for (TTabParam &p : Levels)
        for (int s = 0; s < 4; ++s)
            p.Pieces[size_t(s)] = CutPiece(picture, p.X, p.Y + s * p.Height, RowWidth, p.Height);
}

void TTabParams::DrawTab(int level, int state, QImage &image, const QString &fontName, const QString &text) const
{
    // An out-of-range state also gives an empty image.
    if (level < 0 || level > 2 || state < 0 || state > 3) {
        image = QImage();
        return;
    }
    const TTabParam &p = Levels[size_t(level)];
    // copy() is a deep copy, so drawing the text never alters the stored piece.
    image = p.Pieces[size_t(state)].copy();
    if (image.isNull())
        return;
    image.setDotsPerMeterX(DotsPerMeter96Dpi);
    image.setDotsPerMeterY(DotsPerMeter96Dpi);
    if (text.isEmpty())
        return;
    QFont font(fontName);
    font.setPointSize(9);
    font.setBold(level == 0);
    font.setUnderline(state == 1);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(SkinColor(p.FontColors[size_t(state)]));
    const int lineHeight = QFontMetrics(font, &image).height();
    // Height 20 with a line height of 15 gives 5 / 2 - 1 = 1; Height 10 gives -5 / 2 - 1 = -3, so
    // the text may start above the row.
    const int top = (p.Height - lineHeight) / 2 - 1; // C++ division truncates toward zero, as required
    // The corner form of QRect is inclusive, so the text area ends at x = 399 and at the last row
    // of the piece.
    const QRect textRect(QPoint(p.TextIndent, top), QPoint(399, p.Height - 1));
    painter.setClipRect(textRect);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
}

int TTabParams::TabHeight(int level) const
{
    if (level < 0 || level > 2)
        return 0;
    return Levels[size_t(level)].Height;
}

// ---- the skin

void TSkin::SetBaseDir(const QString &folder)
{
    // folder must already end with a separator; the result does too, which SkinFolder relies on.
    SkinsDir = folder + QStringLiteral("skins/");
}

void TSkin::ScanSkins()
{
    Names.clear();
    // Hidden entries stay out; folders and plain files both count, as they would in the menu.
    // Sorted by name, so the menu lists skins in a stable order on every file system.
    const QDir dir(SkinsDir);
    Names = dir.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

int TSkin::SkinCount()
{
    // Also refreshes the public Count field as a side effect.
    Count = int(Names.size());
    return Count;
}

QString TSkin::SkinNameAt(int index) const
{
    // index must lie in 0..SkinCount() - 1.
    return Names.at(index);
}

QString TSkin::SkinFolder(const QString &name) const
{
    return SkinsDir + name + QLatin1Char('/');
}

void TSkin::Load(const QString &name)
{
    // The name comes from settings or the menu; it must stay one folder inside skins/.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        throw ESkinError(QStringLiteral("Invalid skin name: \"%1\"").arg(name));

    const QString pictureFile = SkinFolder(name) + QStringLiteral("skin.bmp");
    QImageReader reader(pictureFile);
    // The format is taken from the file's content, not from its extension.
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull())
        throw ESkinError(QStringLiteral("Cannot load the skin picture %1: %2").arg(pictureFile, reader.errorString()));
    // Converted once here so CutPiece can copy rows without converting per piece.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const TSkinIni ini = TSkinIni::FromFile(SkinFolder(name) + QStringLiteral("skin.ini"));

    // Loaded aside and swapped in, so a broken skin.ini leaves the skin in force.
    TFormParams forms;
    TTabParams tabs;
    TPanelParams panels;
    TIconParams icons;
    forms.Load(ini);
    tabs.Load(ini, picture);
    panels.Load(ini, picture);
    icons.Load(ini, picture);
    // Reached only when all four loads returned; any throw above leaves the members as they were.
    FormParams = std::move(forms);
    TabParams = std::move(tabs);
    PanelParams = std::move(panels);
    IconParams = std::move(icons);

    // Called only after a successful load.
    if (OnChange)
        OnChange();
}
