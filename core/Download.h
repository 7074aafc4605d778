#pragma once

#include "Network.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <optional>

// Blocking downloads (see TNetwork::Get for the wait, the time-out and the proxy).

// The body of an HTTP GET, or nothing when the download fails, times out or exceeds
// TNetwork::DefaultMemoryLimit.
std::optional<QByteArray> DownloadToStream(const QString &address);

// The document at address; an empty document (no element) when the download fails.
// A malformed answer raises EXmlError naming the address.
QDomDocument DownloadXml(const QString &address);

// Downloads address into target. Only a complete answer replaces target (written beside it
// and renamed); a failure leaves the previous file or none. Returns whether it succeeded.
bool DownloadFile(const QString &address, const QString &target, const TNetwork::TProgress &progress = {});
