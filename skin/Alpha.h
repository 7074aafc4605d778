#pragma once

#include "core/Errors.h"

#include <QImage>
#include <QRect>
#include <QString>

// Surfaces here are 32-bit images with colour premultiplied by alpha (on a little-endian
// machine the bytes are blue, green, red, alpha), the form a per-pixel-alpha window shows.

// A library resource that is missing or is not a 32-bit uncompressed Windows bitmap.
class EResourceError : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};

// A fresh surface from the raw Windows bitmap resource name (":/" + name).
QImage LoadBitmapResource(const QString &name);
// The same from the bytes of a bitmap file; throws EResourceError on a malformed one.
QImage BitmapFromBytes(const QByteArray &bytes, const QString &nameForErrors);

// The one opaque black pixel made from the resource "BLACK"; loaded once, kept for the run.
const QImage &BlackPixel();

// Draws text word-wrapped inside rect in color (red in the lowest byte); format 0 left,
// 1 centred, 2 right-aligned. Every pixel of rect becomes opaque (as if laid over black);
// pixels outside rect are untouched.
void DrawAlphaText(const QString &text, const QRect &rect, int format, qint32 color, QImage &surface);
// Composites BlackPixel stretched over rect: rect becomes opaque black.
void FillOpaqueBlack(const QRect &rect, QImage &surface);
