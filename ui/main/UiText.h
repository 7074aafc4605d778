#pragma once

#include <QString>

class QWidget;

// The text of a key in the member's language (the text table); empty when unknown.
QString UiText(const QString &key);

// Opens an outside address (the vendor's site, a help page) with the desktop's handler.
void OpenExternal(const QString &address);

// Sets the font family on a widget without touching its size or style.
void SetFontName(QWidget *widget, const QString &name);
