#include "HttpFixture.h"

#include <QTcpSocket>

THttpFixture::THttpFixture()
{
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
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
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0 || socket->property("served").toBool())
        return;
    socket->setProperty("served", true);
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() > 1 ? QString::fromLatin1(words[1]).section(QLatin1Char('?'), 0, 0) : QString();
    FCounts[path] += 1;
    FHeaders[path] = request.left(end);
    const TAnswer answer = FAnswers.value(path, TAnswer{404, "not found", false, -1, {}});
    if (answer.Hang)
        return;
    const qint64 length = answer.DeclaredLength >= 0 ? answer.DeclaredLength : answer.Body.size();
    QByteArray reply = "HTTP/1.0 " + QByteArray::number(answer.Status) + " X\r\n";
    if (answer.DeclaredLength != -2)
        reply += "Content-Length: " + QByteArray::number(length) + "\r\n";
    reply += answer.ExtraHeaders + "Connection: close\r\n\r\n" + answer.Body;
    socket->write(reply);
    socket->disconnectFromHost();
}
