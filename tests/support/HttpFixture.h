#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A tiny HTTP/1.0 server on 127.0.0.1 for tests: each path gets a canned answer ("hang"
// answers never come) or an HTML page from a handler that sees the whole request. It runs on the test's own event loop, so blocking client waits that
// spin a local loop are served.
class THttpFixture : public QObject
{
public:
    struct TAnswer
    {
        int Status = 200;
        QByteArray Body;
        bool Hang = false;              // accept the request and never answer
        qint64 DeclaredLength = -1;     // Content-Length to send; -1: the body's size; -2: none
        QByteArray ExtraHeaders;        // raw "Name: value\r\n" lines
    };
    struct TRequestSeen
    {
        QByteArray Method;
        QByteArray Path; // without the query
        QHash<QByteArray, QByteArray> Headers; // names in lower case
        QByteArray Body;
    };
    using THandler = std::function<QByteArray(const TRequestSeen &)>; // returns the HTML body

    THttpFixture();
    bool IsListening() const { return FServer.isListening(); }
    QString BaseUrl() const; // "http://127.0.0.1:<port>/"
    void SetAnswer(const QString &path, const TAnswer &answer) { FAnswers.insert(path, answer); }
    // A handler answers its path with 200 and an HTML page; it takes precedence over SetAnswer.
    void Route(const QByteArray &path, THandler handler) { FRoutes.insert(path, std::move(handler)); }
    int RequestCount(const QString &path) const { return FCounts.value(path); }
    // Raw header block of the last request to path.
    QByteArray LastHeaders(const QString &path) const { return FHeaders.value(path); }

private:
    void Serve(QTcpSocket *socket);

    QTcpServer FServer;
    QHash<QString, TAnswer> FAnswers;
    QHash<QString, int> FCounts;
    QHash<QString, QByteArray> FHeaders;
    QHash<QByteArray, THandler> FRoutes;

public:
    QList<TRequestSeen> Seen; // every complete request, in arrival order
};
