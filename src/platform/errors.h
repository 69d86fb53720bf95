// SPDX-License-Identifier: GPL-3.0-or-later
// The failures the application reports in its error box, one type for each kind so callers and
// tests can tell them apart; every message is a complete sentence for the user.
#pragma once

#include <stdexcept>

#include <QString>

class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

class FileError : public AppError
{
    using AppError::AppError;
};

// A file or folder that could not be written or made; what was there before is as it was.
class WriteError : public FileError
{
    using FileError::FileError;
};

// Text that is not valid UTF-8; the line (counted from 1) that holds its first invalid byte, when
// known.
class EncodingError : public AppError
{
public:
    explicit EncodingError(const QString &message, qsizetype line = 0)
        : AppError(message), m_line(line)
    {
    }
    qsizetype Line() const { return m_line; }

private:
    qsizetype m_line = 0;
};

class ConversionError : public AppError
{
    using AppError::AppError;
};

class IndexError : public AppError
{
    using AppError::AppError;
};
