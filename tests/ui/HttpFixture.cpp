/*
 * Listens on a loopback port chosen by the system. Each connection gets a buffer shared with its
 * readyRead handler. Once the header block and the Content-Length body are in, the request is
 * parsed and recorded in Seen, then answered by its path's route or with a 404 page. The
 * connection is then closed. Sockets delete themselves on disconnect. Base gives the address to
 * build URLs from.
 */
#include "HttpFixture.h"

#include <QTcpSocket>

THttpFixture::THttpFixture()
{
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            // Shared, so the buffer outlives each copy of the lambda and lives as long as the
            // connection.
            auto buffer = std::make_shared<QByteArray>();
            // The socket is the context, so the handler goes away with the socket.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                TRequestSeen request;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.Method = first.value(0);
                // The query is cut off, so "/page?id=3" routes as "/page".
                request.Path = first.value(1).split('?').value(0);
                for (int i = 1; i < lines.size(); ++i) {
                    const int colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                }
                const int length = request.Headers.value("content-length").toInt();
                // Waits while fewer body bytes than Content-Length have arrived; a missing length
                // counts as 0.
                if (buffer->size() - end - 4 < length)
                    return;
                request.Body = buffer->mid(end + 4, length);
                // Cleared, so any further bytes on this socket start a new request.
                buffer->clear();
                Seen.append(request);
                QByteArray status = "200 OK";
                QByteArray body;
                if (auto route = FRoutes.find(request.Path); route != FRoutes.end())
                    body = route.value()(request);
                else {
                    status = "404 Not Found";
                    body = "<html><body>not found</body></html>";
                }
                socket->write("HTTP/1.0 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            // Frees each socket once the client has closed, since nothing else owns it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString THttpFixture::Base() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(FServer.serverPort());
}
