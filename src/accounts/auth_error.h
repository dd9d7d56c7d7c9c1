#pragma once

#include <QString>

#include <stdexcept>

namespace tav::accounts {

// The expected failure of an account operation: one English text for the user.
class AuthError : public std::runtime_error
{
public:
    explicit AuthError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tav::accounts
