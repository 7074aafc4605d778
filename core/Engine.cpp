/*
 * Fills the configuration objects of the engine's TRequest from XML files in the language archive,
 * and holds the process-wide engine pointer. Each Load method fetches its element through
 * ConfigElement. ConfigElement throws EConfigError when the file or its root element is absent, so
 * the throw comes before the target's LoadFromXml runs. LoadMenu then appends one item per skin.
 */
#include "Engine.h"

#include "Errors.h"
#include "Request.h"
#include "config/Data.h"
#include "config/Tabs.h"
#include "skin/Skin.h"

#include <QDomDocument>

namespace
{
// Null until SetEngine is called; Engine() returns it as is.
TEngine *TheEngine = nullptr;

// The configuration files have no fallback: without one the client would run half-built.
QDomElement ConfigElement(TRequest &request, const QString &file, const QString &element)
{
    // The message shows the entry as Lang, an underscore and the file name: %1 is file and %2 is
    // request.Lang, e.g. "en_tabs.xml".
    const QDomDocument document = request.LoadLanguageXml(file);
    const QDomElement found = document.firstChildElement(element);
    if (found.isNull())
        throw EConfigError(QStringLiteral("The configuration file \"%1\" (entry \"%2_%1\") is missing from the "
                                          "language archive or has no \"%3\" element.")
                               .arg(file, request.Lang, element));
    return found;
}
}

TEngine::TEngine() : Request(new TRequest) {}

// The engine lives until the process ends; tests create and destroy their own.
TEngine::~TEngine()
{
    delete Request;
}

void TEngine::LoadTabs()
{
    Request->Tabs->LoadFromXml(ConfigElement(*Request, QStringLiteral("tabs.xml"), QStringLiteral("tabs")), Request->Lang);
}

void TEngine::LoadHints()
{
    Request->Data->Hints.LoadFromXml(ConfigElement(*Request, QStringLiteral("hints.xml"), QStringLiteral("hints")),
                                     Request->Lang);
}

void TEngine::LoadCaptions()
{
    Request->Data->Captions.LoadFromXml(
        ConfigElement(*Request, QStringLiteral("captions.xml"), QStringLiteral("items")), Request->Lang);
}

void TEngine::LoadMenu()
{
    // The menu element sits one level below the cmenu root, so it needs its own null check and
    // message.
    const QDomElement menu = ConfigElement(*Request, QStringLiteral("menu.xml"), QStringLiteral("cmenu"))
                                 .firstChildElement(QStringLiteral("menu"));
    if (menu.isNull())
        throw EConfigError(QStringLiteral("The configuration file \"menu.xml\" has no \"menu\" element."));
    Request->Data->Menu.LoadFromXml(menu, Request->Lang);
    AddSkinMenuItems();
}

void TEngine::AddSkinMenuItems()
{
    TSkin &skin = *Request->Skin;
    // ScanSkins runs before SkinCount and SkinNameAt, so the count and the names come from that
    // scan.
    skin.ScanSkins();
    const int count = skin.SkinCount();
    for (int i = 0; i < count; ++i) {
        const QString name = skin.SkinNameAt(i);
        Request->Data->Menu.AddItem(QStringLiteral("skin_set"), QStringLiteral("skin_set_") + name, name);
    }
}

TEngine *Engine()
{
    return TheEngine;
}

void SetEngine(TEngine *engine)
{
    TheEngine = engine;
}
