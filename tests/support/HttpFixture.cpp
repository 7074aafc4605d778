/*
 * Listens on a loopback port chosen by the system and parents each accepted socket to the fixture.
 * Serve collects a socket's bytes in its "request" property until the header block and the
 * Content-Length body are both in. It then records the request, counts it and keeps its raw
 * headers per path. The answer comes from a route handler if one matches, otherwise from the
 * canned answer for the path, which defaults to 404.
 */
#include "HttpFixture.h"

#include <QTcpSocket>

THttpFixture::THttpFixture()
{
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            // Parented, so open sockets, including hanging ones, are freed with the fixture.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { Serve(socket); });
        }
    });
}

QString THttpFixture::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(FServer.serverPort());
}

void THttpFixture::Serve(QTcpSocket *socket)
{
    // readyRead can deliver a request in pieces, so the bytes so far are kept on the socket
    // between calls.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const int end = request.indexOf("\r\n\r\n");
    // The "served" flag keeps any later bytes on an answered socket from producing a second
    // answer.
    if (end < 0 || socket->property("served").toBool())
        return;
    TRequestSeen seen;
    const QList<QByteArray> lines = request.left(end).split('\n');
    // "GET /a?x=1 HTTP/1.0" gives Method "GET" and Path "/a", since the query is cut off.
    const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
    seen.Method = words.value(0);
    seen.Path = words.value(1).split('?').value(0);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            seen.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int bodyLength = seen.Headers.value("content-length").toInt();
    // For example, headers ending at 100 with 110 bytes read leave 6 body bytes; with a length of
    // 20 the call waits for more.
    if (request.size() - end - 4 < bodyLength)
        return; // the body is still on its way
    seen.Body = request.mid(end + 4, bodyLength);
    socket->setProperty("served", true);
    Seen.append(seen);
    const QString path = QString::fromLatin1(seen.Path);
    FCounts[path] += 1;
    FHeaders[path] = request.left(end);
    if (auto route = FRoutes.find(seen.Path); route != FRoutes.end()) {
        const QByteArray body = route.value()(seen);
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }
    // Unknown paths get status 404 with the body "not found".
    const TAnswer answer = FAnswers.value(path, TAnswer{404, "not found", false, -1, {}});
    // A hanging answer is still recorded and counted, but the socket stays open with no reply.
    if (answer.Hang)
        return;
    // -1 and -2 both use the real body size. A value of 0 or more is sent as is, even if it does
    // not match the body.
    const qint64 length = answer.DeclaredLength >= 0 ? answer.DeclaredLength : answer.Body.size();
    QByteArray reply = "HTTP/1.0 " + QByteArray::number(answer.Status) + " X\r\n";
    if (answer.DeclaredLength != -2)
        reply += "Content-Length: " + QByteArray::number(length) + "\r\n";
    reply += answer.ExtraHeaders + "Connection: close\r\n\r\n" + answer.Body;
    socket->write(reply);
    socket->disconnectFromHost();
}
