/*
 * Decodes 32-bit uncompressed Windows bitmaps into premultiplied ARGB surfaces and draws text that
 * leaves its whole rectangle opaque. LoadBitmapResource reads a file from the Qt resource system
 * and passes its bytes to BitmapFromBytes, which checks the headers and copies the rows.
 * BlackPixel loads the "BLACK" resource once; FillOpaqueBlack stretches that pixel over a
 * rectangle. DrawAlphaText renders the text onto a copy of the area, fills the area black, then
 * lays the copy back over it.
 */
#include "Alpha.h"

#include "Skin.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>

namespace
{
// Little-endian read at a byte offset; the caller must have checked that offset + 4 (or + 2 for
// Read16) lies inside bytes, as BitmapFromBytes does with its 54-byte minimum.
quint32 Read32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
quint16 Read16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}
} // namespace

QImage BitmapFromBytes(const QByteArray &bytes, const QString &nameForErrors)
{
    constexpr int FileHeaderSize = 14;
    constexpr int InfoHeaderSize = 40;
    const auto fail = [&](const QString &why) {
        return EResourceError(QStringLiteral("Resource %1: %2").arg(nameForErrors, why));
    };
    if (bytes.size() < FileHeaderSize + InfoHeaderSize || bytes.at(0) != 'B' || bytes.at(1) != 'M')
        throw fail(QStringLiteral("not a Windows bitmap"));
    // Standard header fields: pixel data offset at 10, width at 18, height at 22, bits per pixel
    // at 28, compression at 30.
    const quint32 pixelOffset = Read32(bytes, 10);
    const qint32 width = qint32(Read32(bytes, 18));
    const qint32 rawHeight = qint32(Read32(bytes, 22));
    const quint16 bitCount = Read16(bytes, 28);
    const quint32 compression = Read32(bytes, 30);
    if (bitCount != 32 || compression != 0)
        throw fail(QStringLiteral("not a 32-bit uncompressed bitmap"));
    if (width <= 0 || rawHeight == 0 || width > 16384 || rawHeight > 16384 || rawHeight < -16384)
        throw fail(QStringLiteral("unsupported size"));
    // A positive height means the last image row is stored first; a negative one means rows are
    // stored top-down.
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    // 32-bit rows need no padding, so a row is exactly width * 4 bytes (100 pixels give 400
    // bytes); qint64 keeps 16384 * 4 * 16384 from overflowing.
    const qint64 rowBytes = qint64(width) * 4;
    // The pixel data follow the headers (no colour table); refuse anything that would read past the end.
    const qint64 start = pixelOffset >= quint32(FileHeaderSize + InfoHeaderSize) ? qint64(pixelOffset)
                                                                                 : FileHeaderSize + InfoHeaderSize;
    if (start + rowBytes * height > bytes.size())
        throw fail(QStringLiteral("pixel data are truncated"));

    QImage surface(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < height; ++row) {
        // For a bottom-up image of height 3, stored row 0 goes to y = 2 and row 2 to y = 0.
        const int y = bottomUp ? height - 1 - row : row;
        const char *from = bytes.constData() + start + rowBytes * row;
        auto *to = reinterpret_cast<quint32 *>(surface.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = qFromLittleEndian<quint32>(from + 4 * x); // stored as B, G, R, A: already premultiplied ARGB
    }
    return surface;
}

QImage LoadBitmapResource(const QString &name)
{
    QFile resource(QStringLiteral(":/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        throw EResourceError(QStringLiteral("Resource %1 not found").arg(name));
    return BitmapFromBytes(resource.readAll(), name);
}

const QImage &BlackPixel()
{
    // Function-local static: loaded on the first call only; if the load throws, the next call
    // tries again.
    static const QImage pixel = LoadBitmapResource(QStringLiteral("BLACK"));
    return pixel;
}

void FillOpaqueBlack(const QRect &rect, QImage &surface)
{
    QPainter painter(&surface);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(rect, BlackPixel());
}

void DrawAlphaText(const QString &text, const QRect &rect, int format, qint32 color, QImage &surface)
{
    const QRect area = rect.intersected(surface.rect());
    if (area.isEmpty())
        return;
    // Text is drawn on a copy of the area, which is then laid over an opaque black area: text
    // and background come out opaque, and nothing outside rect is touched.
    QImage scratch = surface.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!text.isEmpty()) {
        QPainter painter(&scratch);
        painter.setPen(SkinColor(color));
        Qt::Alignment align = Qt::AlignLeft;
        if (format == 1)
            align = Qt::AlignHCenter;
        else if (format == 2)
            align = Qt::AlignRight;
        // The area was clipped to the surface; the text keeps its place in the caller's rect.
        const QRect textRect = rect.translated(-area.topLeft());
        painter.drawText(textRect, int(align | Qt::AlignTop) | Qt::TextWordWrap, text);
    }
    // Black goes down first and the scratch is composited over it; reversing the order would leave
    // the area plain black.
    FillOpaqueBlack(area, surface);
    QPainter painter(&surface);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(area.topLeft(), scratch);
}
