#pragma once

#include <QString>
#include <exception>

// The one base of every failure the client raises. Failures travel as exceptions to the
// edge of a user action, timer tick or event, where one central place reports them.
class EQuillmartError : public std::exception
{
public:
    explicit EQuillmartError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A damaged or unreadable archive, a wrong password, a missing entry.
class EArchiveError : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};

// A configuration value that is missing or does not convert.
class EConfigError : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};

// Malformed XML from a file or from the server.
class EXmlError : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};

// A number in a text (link command, setting) that is not a valid 32-bit decimal.
class EConvertError : public EQuillmartError
{
public:
    using EQuillmartError::EQuillmartError;
};
