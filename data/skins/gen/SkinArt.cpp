// Draws the artwork of a skin (skin.bmp) from its skin.ini, and the pictures the library
// carries as resources. Everything is vector drawing, so the pictures are regenerated from
// these sources on every build and can be reviewed as code.
//
//   qm_skinart skin <skin.ini> <skin.bmp>
//   qm_skinart resources <folder>     (MAILPOPUP.bmp, MYPNG.png)

#include "skin/SkinIni.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cmath>
#include <cstdio>

namespace
{
// Ini colours are integers with red in the low byte and blue in the third; 0x804020 gives red
// 0x20, green 0x40, blue 0x80.
QColor BgrColor(qint32 v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Per-channel linear blend in floating point, always opaque: t 0 gives a, t 1 gives b, and
// Mix(white, black, 0.25) gives grey at 0.75.
QColor Mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Colours and shape settings from the [Art] section, passed read-only to every painting function.
struct TPalette
{
    QColor Back, Card, Line, Shadow, Brand, BrandLight, BrandDark, Accent;
    QColor Glyph, GlyphHot, GlyphOn, GlyphOff, Ink, InkSoft, RowHover, RowFocus, RowLine;
    QColor TileHot, TileOn;                       // tool bar tiles: hot, pressed
    QColor KeyFace, KeyEdge, KeyHot, KeyHotEdge;  // buttons on cards: normal, hot
    QColor KeyOn, KeyOnEdge, KeyOff, KeyOffEdge;  // pressed, disabled
    qreal Radius = 6;
    qreal Stroke = 2;
    bool Square = false;
};

TPalette ReadPalette(const TSkinIni &ini)
{
    // Each value is text that QColor parses; text it cannot parse gives an invalid colour, which
    // MakeSkin uses to detect a missing palette.
    const auto c = [&](const char *key) { return QColor(ini.ReadString(QStringLiteral("Art"), QLatin1String(key))); };
    TPalette p;
    p.Back = c("back");
    p.Card = c("card");
    p.Line = c("line");
    p.Shadow = c("shadow");
    p.Brand = c("brand");
    p.BrandLight = c("brand_light");
    p.BrandDark = c("brand_dark");
    p.Accent = c("accent");
    p.Glyph = c("glyph");
    p.GlyphHot = c("glyph_hot");
    p.GlyphOn = c("glyph_on");
    p.GlyphOff = c("glyph_off");
    p.Ink = c("ink");
    p.InkSoft = c("ink_soft");
    p.RowHover = c("row_hover");
    p.RowFocus = c("row_focus");
    p.RowLine = c("row_line");
    p.TileHot = c("tile_hot");
    p.TileOn = c("tile_on");
    p.KeyFace = c("key_face");
    p.KeyEdge = c("key_edge");
    p.KeyHot = c("key_hot");
    p.KeyHotEdge = c("key_hot_edge");
    p.KeyOn = c("key_on");
    p.KeyOnEdge = c("key_on_edge");
    p.KeyOff = c("key_off");
    p.KeyOffEdge = c("key_off_edge");
    p.Radius = ini.ReadInteger(QStringLiteral("Art"), QStringLiteral("radius"), 6);
    p.Stroke = ini.ReadString(QStringLiteral("Art"), QStringLiteral("stroke"), QStringLiteral("2")).toDouble();
    // Any value but the exact word square keeps rounded corners.
    p.Square = ini.ReadString(QStringLiteral("Art"), QStringLiteral("corners")) == QLatin1String("square");
    return p;
}

// ---- glyphs, drawn as strokes on a 24 by 24 grid

void RoundedCornerPath(QPainterPath &path, QPointF from, QPointF corner, QPointF to)
{
    // A quarter circle through the corner, with the usual cubic approximation.
    constexpr qreal k = 0.5523;
    // lineTo first joins the current point to the start of the curve, so successive calls chain
    // into one outline.
    path.lineTo(from);
    // The control points lie k of the way from each end towards the corner: from (18.5,3.5),
    // corner (20.5,3.5) and to (20.5,5.5) give about (19.6,3.5) and (20.5,4.4).
    path.cubicTo(from + (corner - from) * k, to + (corner - to) * k, to);
}

// Every glyph is drawn in a 24 by 24 unit space mapped onto box; save and restore keep the
// transform, pen and brush from leaking to the caller. An unknown name draws nothing.
void DrawGlyph(QPainter &g, const QString &name, const QRectF &box, const QColor &color, qreal stroke)
{
    g.save();
    g.translate(box.topLeft());
    g.scale(box.width() / 24.0, box.height() / 24.0);
    // The width is divided by the scale so stroke stays in device pixels: stroke 2 in a 12-pixel
    // box becomes 4 units, which are drawn 2 pixels wide.
    QPen pen(color, stroke * 24.0 / box.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    const auto line = [&](qreal x1, qreal y1, qreal x2, qreal y2) { g.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    const auto poly = [&](std::initializer_list<QPointF> pts) { g.drawPolyline(pts.begin(), int(pts.size())); };
    // A filled disc in the glyph colour, with its own save and restore so that the outline pen
    // used by the other strokes returns afterwards.
    const auto dot = [&](qreal x, qreal y, qreal r) {
        g.save();
        g.setPen(Qt::NoPen);
        g.setBrush(color);
        g.drawEllipse(QPointF(x, y), r, r);
        g.restore();
    };
    if (name == QLatin1String("add")) {
        g.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3.5, 3.5);
        line(12, 8, 12, 16);
        line(8, 12, 16, 12);
    } else if (name == QLatin1String("search")) {
        g.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        line(15.3, 15.3, 20.5, 20.5);
    } else if (name == QLatin1String("all")) {
        line(9, 6.5, 20.5, 6.5);
        line(9, 12, 20.5, 12);
        line(9, 17.5, 20.5, 17.5);
        dot(4.5, 6.5, 1.4);
        dot(4.5, 12, 1.4);
        dot(4.5, 17.5, 1.4);
    } else if (name == QLatin1String("selected")) {
        QPolygonF star;
        // Ten points alternate between outer radius 9.6 and inner radius 4.3, 36 degrees apart,
        // starting straight up at -90 degrees, which gives a five-pointed star centred a little
        // below the grid middle.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 4.3 : 9.6;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.6 + r * std::sin(a));
        }
        g.drawPolygon(star);
    } else if (name == QLatin1String("own")) {
        // A card with the member's silhouette: "my advertisements".
        g.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        g.drawEllipse(QPointF(9, 10.5), 2.2, 2.2);
        QPainterPath shoulders;
        shoulders.moveTo(5.5, 17);
        shoulders.cubicTo(5.8, 14.6, 12.2, 14.6, 12.5, 17);
        g.drawPath(shoulders);
        line(15, 9.5, 18, 9.5);
        line(15, 13, 18, 13);
    } else if (name == QLatin1String("mail")) {
        g.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        poly({QPointF(3.5, 6.5), QPointF(12, 12.8), QPointF(20.5, 6.5)});
    } else if (name == QLatin1String("friend")) {
        // A paper plane: send a recommendation.
        QPainterPath plane;
        plane.moveTo(21, 3);
        plane.lineTo(3, 10.5);
        plane.lineTo(10, 13.5);
        plane.lineTo(13.5, 21);
        plane.closeSubpath();
        g.drawPath(plane);
        line(21, 3, 10, 13.5);
    } else if (name == QLatin1String("login") || name == QLatin1String("logout")) {
        // For login the door frame is on the right, with the arrow pointing into it; for logout
        // the frame is on the left and the arrow points right, away from it.
        const bool in = name == QLatin1String("login");
        QPainterPath door;
        if (in) {
            door.moveTo(14, 3.5);
            RoundedCornerPath(door, QPointF(18.5, 3.5), QPointF(20.5, 3.5), QPointF(20.5, 5.5));
            RoundedCornerPath(door, QPointF(20.5, 18.5), QPointF(20.5, 20.5), QPointF(18.5, 20.5));
            door.lineTo(14, 20.5);
        } else {
            door.moveTo(10, 3.5);
            RoundedCornerPath(door, QPointF(5.5, 3.5), QPointF(3.5, 3.5), QPointF(3.5, 5.5));
            RoundedCornerPath(door, QPointF(3.5, 18.5), QPointF(3.5, 20.5), QPointF(5.5, 20.5));
            door.lineTo(10, 20.5);
        }
        g.drawPath(door);
        if (in) {
            poly({QPointF(9.5, 7.5), QPointF(14, 12), QPointF(9.5, 16.5)});
            line(14, 12, 3.5, 12);
        } else {
            poly({QPointF(16, 7.5), QPointF(20.5, 12), QPointF(16, 16.5)});
            line(20.5, 12, 9.5, 12);
        }
    } else if (name == QLatin1String("up")) {
        poly({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)});
    } else if (name == QLatin1String("down")) {
        poly({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)});
    } else if (name == QLatin1String("prev")) {
        poly({QPointF(14.5, 6), QPointF(8.5, 12), QPointF(14.5, 18)});
    } else if (name == QLatin1String("next")) {
        poly({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)});
    } else if (name == QLatin1String("first")) {
        poly({QPointF(12, 6.5), QPointF(6.5, 12), QPointF(12, 17.5)});
        poly({QPointF(18, 6.5), QPointF(12.5, 12), QPointF(18, 17.5)});
    } else if (name == QLatin1String("last")) {
        poly({QPointF(6, 6.5), QPointF(11.5, 12), QPointF(6, 17.5)});
        poly({QPointF(12, 6.5), QPointF(17.5, 12), QPointF(12, 17.5)});
    } else if (name == QLatin1String("help")) {
        g.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath q;
        q.moveTo(9.2, 9.4);
        // Start 165 degrees with sweep -180 traces the top of the question mark clockwise from its
        // left side; the cubic then bends down to the stem end at (12,14).
        q.arcTo(QRectF(9.1, 6.6, 5.8, 5.8), 165, -180);
        q.cubicTo(QPointF(14.9, 11.6), QPointF(12, 12.2), QPointF(12, 14));
        g.drawPath(q);
        dot(12, 17.2, 1.3);
    }
    g.restore();
}

// ---- panels

void PaintPanel(QPainter &g, const TSkinIni &ini, const QString &section, const TPalette &p)
{
    // A panel section describes a 10 by 10 centre slice at (px,py), with edge widths pl, pt, pr
    // and pb around it, a fill colour pbg, and which sides are open or carry a divider.
    const int pl = ini.ReadInteger(section, QStringLiteral("pl"));
    const int pt = ini.ReadInteger(section, QStringLiteral("pt"));
    const int pr = ini.ReadInteger(section, QStringLiteral("pr"));
    const int pb = ini.ReadInteger(section, QStringLiteral("pb"));
    const int px = ini.ReadInteger(section, QStringLiteral("px"));
    const int py = ini.ReadInteger(section, QStringLiteral("py"));
    const QColor fill = BgrColor(ini.ReadInteger(section, QStringLiteral("pbg")));
    const QString open = ini.ReadString(section, QStringLiteral("art_open"));
    const QString divider = ini.ReadString(section, QStringLiteral("art_divider"));
    // The piece is the centre slice widened by the edges: px 100, py 40, pl 6, pt 4, pr 6, pb 8
    // give a 22 by 22 rectangle at (94,36).
    const QRect piece(px - pl, py - pt, pl + 10 + pr, pt + 10 + pb);

    g.save();
    // The clip keeps the shadow and the open sides, which reach 20 pixels past the piece, from
    // painting over neighbouring pieces.
    g.setClipRect(piece);
    g.fillRect(piece, p.Back);
    // An open side runs on into the neighbouring panel, so joined panels read as one card.
    const bool openTop = open.contains(QLatin1Char('t'));
    const bool openBottom = open.contains(QLatin1Char('b'));
    // The inset is at most 3 pixels and leaves at least one pixel of edge: with side edges of 2
    // the inset drops to 1.
    const qreal margin = qMin<qreal>(3, qMin(pl, pr) - 1);
    // The 0.5 offsets put the 1-pixel antialiased outline on pixel centres; the card starts 3.5
    // below the top and ends 4 above the bottom, which leaves room for the shadow.
    QRectF card(piece.left() + margin + 0.5, piece.top() + 3.5, piece.width() - 2 * margin - 1, piece.height() - 7.5);
    if (openTop)
        card.setTop(piece.top() - 20);
    if (openBottom)
        card.setBottom(piece.bottom() + 20);
    // The radius may not exceed what the narrower side edge holds beyond the margin, so the corner
    // curve fits in the edge slice: pl 6, pr 8 and margin 3 cap it at 3.
    const qreal radius = p.Square ? 2 : qMin<qreal>(p.Radius, qMin(pl, pr) - margin);
    g.setRenderHint(QPainter::Antialiasing, true);
    if (!openBottom) {
        // A soft shadow below the card: a few widening, fading outlines.
        for (int i = 3; i >= 1; --i) {
            QColor s = p.Shadow;
            // The outlines are drawn widest first, with alpha about 0.053, 0.107 and 0.16 for i =
            // 3, 2 and 1, so the narrower, darker ones layer on top.
            s.setAlphaF(0.16 * (4 - i) / 3.0);
            g.setPen(Qt::NoPen);
            g.setBrush(s);
            g.drawRoundedRect(card.translated(0, 1.0 + i * 0.5).adjusted(-i * 0.4, 0, i * 0.4, i * 0.3), radius + i * 0.5,
                              radius + i * 0.5);
        }
    }
    // Light fills, and fills equal to the card colour, take the palette line colour; darker fills
    // get an edge a quarter of the way to black, so it stays visible against them. Lightness runs
    // from 0 to 255.
    g.setPen(QPen(fill == p.Card || fill.lightness() > 200 ? p.Line : Mix(fill, QColor(Qt::black), 0.25), 1));
    g.setBrush(fill);
    g.drawRoundedRect(card, radius, radius);
    // A faint highlight along the top inside edge gives coloured cards some depth.
    if (!openTop && fill.lightness() < 200) {
        g.setPen(QPen(Mix(fill, QColor(Qt::white), 0.18), 1));
        g.drawLine(QPointF(card.left() + radius, card.top() + 1), QPointF(card.right() - radius, card.top() + 1));
    }
    // With antialiasing off, the one-pixel dividers land on whole pixels.
    g.setRenderHint(QPainter::Antialiasing, false);
    // A divider between joined panels: drawn in the edge slice only, so it stretches across.
    if (divider.contains(QLatin1Char('b')))
        g.fillRect(QRect(piece.left() + pl, piece.bottom(), 10, 1), Mix(p.Line, fill, 0.3));
    if (divider.contains(QLatin1Char('t')))
        g.fillRect(QRect(piece.left() + pl, piece.top(), 10, 1), Mix(p.Line, fill, 0.3));
    g.restore();
}

// ---- tool strips

void PaintStrip(QPainter &g, const TSkinIni &ini, const QString &section, const TPalette &p)
{
    // A strip is a grid of iw by ih cells from (ix,iy): one column per name in art_glyphs, and
    // four rows for the states normal, hot, pressed and disabled.
    const int ix = ini.ReadInteger(section, QStringLiteral("ix"));
    const int iy = ini.ReadInteger(section, QStringLiteral("iy"));
    const int iw = ini.ReadInteger(section, QStringLiteral("iw"));
    const int ih = ini.ReadInteger(section, QStringLiteral("ih"));
    // Names are trimmed later, so spaces after the commas are allowed. The column count comes from
    // this list; icount only sizes the picture in MakeSkin.
    const QStringList glyphs = ini.ReadString(section, QStringLiteral("art_glyphs")).split(QLatin1Char(','));
    const QString style = ini.ReadString(section, QStringLiteral("art_style"));
    const QColor base = BgrColor(ini.ReadInteger(section, QStringLiteral("pbg")));
    // A lightness below 128 of 255 counts as dark and mutes the top highlight of the keys.
    const bool dark = base.lightness() < 128;

    for (int i = 0; i < glyphs.size(); ++i) {
        for (int s = 0; s < 4; ++s) {
            const QRect cell(ix + i * iw, iy + s * ih, iw, ih);
            g.save();
            g.setClipRect(cell);
            g.fillRect(cell, base);
            g.setRenderHint(QPainter::Antialiasing, true);
            const QString glyph = glyphs.at(i).trimmed();
            QColor ink;
            if (style == QLatin1String("bar")) {
                // Buttons that sit on the coloured tool bar: light glyphs, a lifted tile when hot,
                // a sunken tile with an accent bar when pressed.
                const QRectF tile = QRectF(cell).adjusted(3.5, 3.5, -3.5, -3.5);
                const qreal r = p.Square ? 2 : 6;
                // A cell more than twice as wide as it is high is treated as a text button: it
                // gets a resting tile and no accent bar when pressed.
                const bool wide = iw > 2 * ih;
                if (s == 0 && wide) {
                    // A wide button carries text; a faint tile tells it is a button at rest.
                    g.setPen(QPen(Mix(base, QColor(Qt::white), 0.2), 1));
                    g.setBrush(Mix(base, QColor(Qt::white), 0.08));
                    g.drawRoundedRect(tile, r, r);
                } else if (s == 1) {
                    g.setPen(QPen(Mix(p.TileHot, QColor(Qt::white), 0.25), 1));
                    g.setBrush(p.TileHot);
                    g.drawRoundedRect(tile, r, r);
                } else if (s == 2) {
                    g.setPen(QPen(Mix(p.TileOn, QColor(Qt::black), 0.3), 1));
                    g.setBrush(p.TileOn);
                    g.drawRoundedRect(tile, r, r);
                    if (!wide) {
                        g.setPen(Qt::NoPen);
                        g.setBrush(p.Accent);
                        // The bar is 12 narrower than the tile but at most 22 wide: a 40-pixel
                        // cell gives a 33-pixel tile and a 21-pixel bar.
                        const qreal w = qMin<qreal>(tile.width() - 12, 22);
                        g.drawRoundedRect(QRectF(tile.center().x() - w / 2, tile.bottom() - 4, w, 2.5), 1.2, 1.2);
                    }
                }
                // Row 3 (disabled) has no tile in bar style, only the base fill and the off glyph
                // colour.
                ink = s == 0 ? p.Glyph : s == 1 ? p.GlyphHot : s == 2 ? p.GlyphOn : p.GlyphOff;
            } else {
                // Buttons on a light card: "soft" pills (scroll buttons) and "key" squares (page bar).
                const QRectF tile = style == QLatin1String("key") ? QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5)
                                                                  : QRectF(cell).adjusted(2.5, 3.5, -2.5, -3.5);
                const qreal r = p.Square ? 2 : style == QLatin1String("key") ? 5 : tile.height() / 2;
                // Both arrays are indexed by the state row, so their order must follow the rows:
                // normal, hot, pressed, disabled.
                const QColor faces[] = {p.KeyFace, p.KeyHot, p.KeyOn, p.KeyOff};
                const QColor edges[] = {p.KeyEdge, p.KeyHotEdge, p.KeyOnEdge, p.KeyOffEdge};
                const QColor face = faces[s];
                const QColor edge = edges[s];
                g.setPen(QPen(edge, 1));
                g.setBrush(face);
                g.drawRoundedRect(tile, r, r);
                if (s == 0 || s == 1) {
                    // A hairline of light at the top edge of the face.
                    g.setPen(QPen(Mix(face, QColor(Qt::white), dark ? 0.08 : 0.7), 1));
                    g.drawLine(QPointF(tile.left() + r, tile.top() + 1), QPointF(tile.right() - r, tile.top() + 1));
                }
                // On cards the glyph colour comes from the section itself, keys ifc0 to ifc3, one
                // per state row, and not from the palette.
                ink = BgrColor(ini.ReadInteger(section, QStringLiteral("ifc") + QString::number(s)));
            }
            if (glyph != QLatin1String("blank")) {
                // Bar glyphs take half of the shorter cell side and the others 62 percent: a 32 by
                // 24 key cell gives a glyph box of 14.88 pixels.
                const qreal side = style == QLatin1String("bar") ? qMin(iw, ih) * 0.5
                                   : style == QLatin1String("key") ? qMin(iw, ih) * 0.62
                                                                   : qMin(iw, ih) * 0.62;
                QRectF box(0, 0, side, side);
                // On a wide help button the glyph moves to the left, 12 pixels in, which leaves
                // the rest of the cell for its text.
                if (glyph == QLatin1String("help") && iw > ih * 2)
                    box.moveCenter(QPointF(cell.left() + 12 + side / 2, cell.center().y() + 0.5));
                else
                    box.moveCenter(QPointF(cell.left() + iw / 2.0, cell.top() + ih / 2.0));
                // Glyphs on cards use a stroke 10 percent thinner than the palette stroke.
                DrawGlyph(g, glyph, box, ink, style == QLatin1String("bar") ? p.Stroke : p.Stroke * 0.9);
            }
            g.restore();
        }
    }
}

// ---- category rows

void PaintRows(QPainter &g, const TSkinIni &ini, int level, const TPalette &p)
{
    // Each level paints one column of four row states at (tx,ty), all tw wide from the shared Tabs
    // section: normal, hover, focus with a dotted outline, and selected with a brand gradient and
    // an accent bar.
    const QString section = QStringLiteral("Tabs level") + QString::number(level);
    const int tw = ini.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("tw"));
    const QColor base = BgrColor(ini.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("pbg")));
    const int tx = ini.ReadInteger(section, QStringLiteral("tx"));
    const int ty = ini.ReadInteger(section, QStringLiteral("ty"));
    const int th = ini.ReadInteger(section, QStringLiteral("th"));
    const int ti = ini.ReadInteger(section, QStringLiteral("ti"));
    const QString bullet = ini.ReadString(section, QStringLiteral("art_bullet"));
    const bool dark = base.lightness() < 128;

    for (int s = 0; s < 4; ++s) {
        const QRect cell(tx, ty + s * th, tw, th);
        g.save();
        g.setClipRect(cell);
        g.fillRect(cell, base);
        g.setRenderHint(QPainter::Antialiasing, true);
        const QRectF band = QRectF(cell).adjusted(2.5, 1.5, -2.5, -1.5);
        const qreal r = p.Square ? 1.5 : 5;
        // The starting bullet colour depends on the level and on how dark the strip is; hover,
        // focus and selected rows override it below, and selected rows always get white.
        QColor mark = level == 0 ? p.Brand : Mix(p.InkSoft, base, 0.1);
        if (dark && level == 0)
            mark = p.Accent;
        if (s == 1) {
            g.setPen(Qt::NoPen);
            g.setBrush(p.RowHover);
            g.drawRoundedRect(band, r, r);
        } else if (s == 2) {
            g.setPen(QPen(Mix(p.RowFocus, p.Brand, 0.35), 1, Qt::DotLine));
            g.setBrush(p.RowFocus);
            g.drawRoundedRect(band, r, r);
        } else if (s == 3) {
            QLinearGradient grad(band.topLeft(), band.bottomLeft());
            grad.setColorAt(0, Mix(p.Brand, p.BrandLight, 0.35));
            grad.setColorAt(1, p.Brand);
            g.setPen(QPen(p.BrandDark, 1));
            g.setBrush(grad);
            g.drawRoundedRect(band, r, r);
            g.setPen(Qt::NoPen);
            g.setBrush(p.Accent);
            g.drawRoundedRect(QRectF(band.left() + 1.5, band.top() + 4, 3, band.height() - 8), 1.5, 1.5);
            mark = QColor(Qt::white);
        } else if (level == 0) {
            // Top-level rows are separated by a hairline.
            g.setRenderHint(QPainter::Antialiasing, false);
            // Only normal top-level rows get this hairline, inset 8 pixels at each side and lying
            // on the cell's last pixel row.
            g.fillRect(QRect(cell.left() + 8, cell.bottom(), tw - 16, 1), p.RowLine);
            g.setRenderHint(QPainter::Antialiasing, true);
        }
        if (s == 1 || s == 2)
            mark = level == 0 ? (dark ? p.Accent : p.Brand) : p.BrandLight;
        // The bullet sits in the indent before the text, a little to the left of it.
        const QPointF c(cell.left() + ti - (level == 0 ? 13 : 10), cell.top() + th / 2.0);
        g.setPen(Qt::NoPen);
        g.setBrush(mark);
        // An empty or unknown art_bullet draws no bullet.
        if (bullet == QLatin1String("square")) {
            g.drawRoundedRect(QRectF(c.x() - 4, c.y() - 4, 8, 8), p.Square ? 1 : 2.2, p.Square ? 1 : 2.2);
        } else if (bullet == QLatin1String("dot")) {
            g.drawEllipse(c, 2.6, 2.6);
        } else if (bullet == QLatin1String("dash")) {
            g.drawRoundedRect(QRectF(c.x() - 3.5, c.y() - 1, 7, 2), 1, 1);
        } else if (bullet == QLatin1String("chevron")) {
            g.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            g.setBrush(Qt::NoBrush);
            const QPointF pts[] = {c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)};
            g.drawPolyline(pts, 3);
        }
        g.restore();
    }
}

// Paints all panels, then all strips, then the three row sets onto one picture and saves it as a
// BMP. Strip sections that are also panels are painted over their panel. Returns 1 for a missing
// palette or a failed write, and 0 otherwise.
int MakeSkin(const QString &iniFile, const QString &outFile)
{
    const TSkinIni ini = TSkinIni::FromFile(iniFile);
    const TPalette p = ReadPalette(ini);
    // An invalid back colour is taken to mean the [Art] section is absent.
    if (!p.Back.isValid()) {
        std::fprintf(stderr, "%s: no [Art] palette\n", qPrintable(iniFile));
        return 1;
    }
    const QStringList panels = {QStringLiteral("Left"),    QStringLiteral("Logo"),   QStringLiteral("Help"),
                                QStringLiteral("Tabs category"), QStringLiteral("Tabs"), QStringLiteral("Scrolls"),
                                QStringLiteral("Bottom"),  QStringLiteral("Icons"),  QStringLiteral("Caption"),
                                QStringLiteral("Mail"),    QStringLiteral("WB"),     QStringLiteral("Pages")};
    const QStringList strips = {QStringLiteral("Help"), QStringLiteral("Scrolls"), QStringLiteral("Icons"),
                                QStringLiteral("Pages")};
    // The picture is as large as the furthest piece the file asks for.
    int width = 0;
    int height = 0;
    // A panel reaches px + 10 + pr across and py + 10 + pb down; a strip reaches ix + iw * icount
    // and iy + 4 * ih. Example: Icons with ix 0, iw 32, icount 5, iy 100 and ih 24 needs 160 by
    // 196.
    for (const QString &s : panels) {
        width = qMax(width, ini.ReadInteger(s, QStringLiteral("px")) + 10 + ini.ReadInteger(s, QStringLiteral("pr")));
        height = qMax(height, ini.ReadInteger(s, QStringLiteral("py")) + 10 + ini.ReadInteger(s, QStringLiteral("pb")));
    }
    for (const QString &s : strips) {
        width = qMax(width, ini.ReadInteger(s, QStringLiteral("ix"))
                                + ini.ReadInteger(s, QStringLiteral("iw")) * ini.ReadInteger(s, QStringLiteral("icount")));
        height = qMax(height, ini.ReadInteger(s, QStringLiteral("iy")) + 4 * ini.ReadInteger(s, QStringLiteral("ih")));
    }
    for (int level = 0; level < 3; ++level) {
        const QString s = QStringLiteral("Tabs level") + QString::number(level);
        width = qMax(width, ini.ReadInteger(s, QStringLiteral("tx")) + ini.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("tw")));
        height = qMax(height, ini.ReadInteger(s, QStringLiteral("ty")) + 4 * ini.ReadInteger(s, QStringLiteral("th")));
    }
    // The image is filled with the back colour first, so areas no piece covers show that colour.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(p.Back);
    {
        QPainter g(&image);
        for (const QString &s : panels)
            PaintPanel(g, ini, s, p);
        for (const QString &s : strips)
            PaintStrip(g, ini, s, p);
        for (int level = 0; level < 3; ++level)
            PaintRows(g, ini, level, p);
    }
    // 24 bits per pixel: the client reads pictures of any depth; this keeps the file small.
    if (!image.convertToFormat(QImage::Format_RGB888).save(outFile, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(outFile));
        return 1;
    }
    return 0;
}

// ---- library resources

// A Windows bitmap file with 32 bits per pixel, premultiplied alpha, bottom-up rows and no
// colour table, exactly as the alpha helpers read it.
QByteArray Bitmap32(const QImage &source)
{
    // Premultiplied ARGB32 matches the layout the header promises; each pixel, written as a
    // little-endian 32-bit word, comes out as the bytes blue, green, red, alpha.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // No row padding is needed, because 32-bit rows are already multiples of four bytes: 310 by
    // 180 gives 223200 bytes.
    const quint32 pixelBytes = quint32(image.width()) * quint32(image.height()) * 4;
    // A 14-byte file header followed by the 40-byte info header; 54 is therefore both the offset
    // of the pixel data and the amount added to the file size.
    QByteArray out(14 + 40, '\0');
    char *h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(54 + pixelBytes, h + 2);
    qToLittleEndian<quint32>(54, h + 10);
    // The info header: its size, the width, a positive height (which declares bottom-up rows), one
    // plane, 32 bits, compression 0 for none, the image size, then the resolution.
    qToLittleEndian<quint32>(40, h + 14);
    qToLittleEndian<qint32>(image.width(), h + 18);
    qToLittleEndian<qint32>(image.height(), h + 22);
    qToLittleEndian<quint16>(1, h + 26);
    qToLittleEndian<quint16>(32, h + 28);
    qToLittleEndian<quint32>(0, h + 30);
    qToLittleEndian<quint32>(pixelBytes, h + 34);
    qToLittleEndian<qint32>(2835, h + 38);
    qToLittleEndian<qint32>(2835, h + 42);
    // Rows go from last to first to match the bottom-up order that the positive height declares.
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            char px[4];
            qToLittleEndian<quint32>(row[x], px);
            out.append(px, 4);
        }
    }
    return out;
}

// A 310 by 180 notification card with transparent corners and a shadow, both kept through the
// alpha of the premultiplied format.
QImage MailPopup()
{
    const QColor brand("#1F4F80"), brandLight("#3D74AD"), accent("#F2A93B");
    QImage image(310, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing, true);
    const QRectF body(4.5, 3.5, 301, 171);
    // Soft shadow, about 4 pixels all round.
    for (int i = 4; i >= 1; --i) {
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0, 0, 0, 18 + (4 - i) * 10));
        // The widest and faintest outline (i = 4, alpha 18 of 255) is drawn first, growing darker
        // to 48 for i = 1; each is shifted down by one pixel.
        g.drawRoundedRect(body.adjusted(-i, -i + 1, i, i + 1), 8 + i, 8 + i);
    }
    QPainterPath card;
    card.addRoundedRect(body, 8, 8);
    // The clip keeps the title and link bands out of the transparent corners; clipping is switched
    // off before the outline, which straddles the card edge.
    g.setClipPath(card);
    g.fillRect(body, QColor("#FFFFFF"));
    // Title band.
    QLinearGradient band(0, 0, 0, 29);
    band.setColorAt(0, brandLight);
    band.setColorAt(1, brand);
    // The gradient spans y 0 to 29 like the band; the 2-pixel accent line at y 28 covers its last
    // row.
    g.fillRect(QRectF(0, 0, 310, 29), band);
    g.fillRect(QRectF(0, 28, 310, 2), accent);
    // Light band for the two links.
    g.fillRect(QRectF(0, 137, 310, 50), QColor("#EEF3F8"));
    g.fillRect(QRectF(0, 137, 310, 1), QColor("#D5DEE8"));
    g.setClipping(false);
    g.setPen(QPen(QColor("#17395E"), 1));
    g.setBrush(Qt::NoBrush);
    g.drawRoundedRect(body, 8, 8);
    // Brand name with a small quill mark.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    g.setFont(font);
    g.setPen(Qt::white);
    g.drawText(QRectF(32, 4, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillmart"));
    QPainterPath quill;
    quill.moveTo(13, 22);
    quill.cubicTo(14, 14, 19, 8, 25, 6);
    quill.cubicTo(24, 12, 20, 18, 13, 22);
    g.setPen(Qt::NoPen);
    g.setBrush(accent);
    g.drawPath(quill);
    // Envelope symbol at the left of the body.
    const QRectF env(20, 80, 35, 25);
    g.setPen(QPen(brand, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(QColor("#EAF1F9"));
    g.drawRoundedRect(env, 3, 3);
    const QPointF flap[] = {env.topLeft() + QPointF(2, 2), QPointF(env.center().x(), env.top() + 14),
                            env.topRight() + QPointF(-2, 2)};
    g.drawPolyline(flap, 3);
    g.setPen(Qt::NoPen);
    g.setBrush(accent);
    g.drawEllipse(QPointF(env.right() - 1, env.top() + 1), 5, 5);
    return image;
}

QImage AddGlyph()
{
    // The green plus of the advertisement forms' add toggles.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(QPen(QColor("#1E7B34"), 1));
    g.setBrush(QColor("#2FA84F"));
    // The 0.5 inset centres the 1-pixel outline on the outermost pixel ring of the 16 by 16 image.
    g.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    g.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(8, 4.3), QPointF(8, 11.7));
    g.drawLine(QPointF(4.3, 8), QPointF(11.7, 8));
    return image;
}

int MakeResources(const QString &folder)
{
    // The popup goes through Bitmap32 rather than QImage::save, so its file carries the 32-bit
    // premultiplied layout; the plus is an ordinary PNG. A failed popup write returns 1 before the
    // PNG is made.
    QFile popup(folder + QStringLiteral("/MAILPOPUP.bmp"));
    if (!popup.open(QIODevice::WriteOnly) || popup.write(Bitmap32(MailPopup())) < 0)
        return 1;
    return AddGlyph().save(folder + QStringLiteral("/MYPNG.png"), "PNG") ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    // This is set before QGuiApplication is built, since Qt chooses its platform at start; the
    // offscreen platform lets the tool paint text and images without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // MakeSkin and MakeResources return 0 or 1; an unrecognised command line returns 2 after
    // printing the usage.
    if (args.size() == 4 && args.at(1) == QLatin1String("skin"))
        return MakeSkin(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QLatin1String("resources"))
        return MakeResources(args.at(2));
    std::fprintf(stderr, "usage: qm_skinart skin <skin.ini> <skin.bmp> | resources <folder>\n");
    return 2;
}
