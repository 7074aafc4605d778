#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

#include <functional>

// A tiny HTTP/1.0 server on a free loopback port for the web view tests. Each request is
// answered by the handler of its path (without the query); unknown paths give 404.
class THttpFixture : public QObject
{
    Q_OBJECT
public:
    struct TRequestSeen
    {
        QByteArray Method;
        QByteArray Path;
        QHash<QByteArray, QByteArray> Headers; // names in lower case
        QByteArray Body;
    };
    using THandler = std::function<QByteArray(const TRequestSeen &)>; // returns the HTML body

    THttpFixture();
    QString Base() const; // "http://127.0.0.1:<port>/"
    void Route(const QByteArray &path, THandler handler) { FRoutes.insert(path, std::move(handler)); }
    QList<TRequestSeen> Seen;

private:
    void Serve(class QTcpSocket *socket);
    QTcpServer FServer;
    QHash<QByteArray, THandler> FRoutes;
};
