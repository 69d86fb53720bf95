// SPDX-License-Identifier: GPL-3.0-or-later
// What an operation of the storage and below gives back: its value, or the failure that kept it
// from being done, with the complete sentence the user is told. The kinds let callers and tests
// tell failures apart as the error box's exception types do; Raise turns a failure into the
// exception of its kind where a page leaves it to the error box.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QString>

#include "platform/errors.h"

enum class FailureKind {
    // Any other failure the user is told of.
    General,
    // A file or folder that could not be read or found.
    File,
    // A file or folder that could not be written or made; what was there before is as it was.
    Write,
    // Text that is not valid UTF-8.
    Encoding,
    // A line that should hold a number and does not.
    Conversion,
    // An index that does not parse, or a record that is not in it.
    Index,
    // Something the store will not record (an account refused, a title that is taken).
    Refused,
    // A file that is there but is not what the store writes; left exactly as it is.
    Damaged,
};

class Failure
{
public:
    explicit Failure(QString message, FailureKind kind = FailureKind::General, qsizetype line = 0)
        : m_message(std::move(message)), m_kind(kind), m_line(line)
    {
    }
    const QString &Message() const { return m_message; }
    FailureKind Kind() const { return m_kind; }
    // The line (counted from 1) of the file that the failure is about, when known.
    qsizetype Line() const { return m_line; }

private:
    QString m_message;
    FailureKind m_kind;
    qsizetype m_line;
};

// Throws the exception of the failure's kind, for a caller whose failures the error box reports.
[[noreturn]] inline void Raise(const Failure &failure)
{
    switch (failure.Kind()) {
    case FailureKind::File:
        throw FileError(failure.Message());
    case FailureKind::Write:
        throw WriteError(failure.Message());
    case FailureKind::Encoding:
        throw EncodingError(failure.Message(), failure.Line());
    case FailureKind::Conversion:
        throw ConversionError(failure.Message());
    case FailureKind::Index:
        throw IndexError(failure.Message());
    case FailureKind::General:
    case FailureKind::Refused:
    case FailureKind::Damaged:
        break;
    }
    throw AppError(failure.Message());
}

// The failure an exception of the error box's kinds stands for, for code that calls what still
// raises and hands on results.
inline Failure FailureOf(const AppError &error)
{
    if (const auto *encoding = dynamic_cast<const EncodingError *>(&error))
        return Failure(error.Message(), FailureKind::Encoding, encoding->Line());
    if (dynamic_cast<const WriteError *>(&error))
        return Failure(error.Message(), FailureKind::Write);
    if (dynamic_cast<const FileError *>(&error))
        return Failure(error.Message(), FailureKind::File);
    if (dynamic_cast<const ConversionError *>(&error))
        return Failure(error.Message(), FailureKind::Conversion);
    if (dynamic_cast<const IndexError *>(&error))
        return Failure(error.Message(), FailureKind::Index);
    return Failure(error.Message());
}

template<class T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) { }
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) { }

    bool Ok() const { return m_state.index() == 0; }
    // Not for a Result<bool>, where "it worked" and "the answer is yes" would be one test.
    explicit operator bool() const requires(!std::is_same_v<T, bool>) { return Ok(); }

    T &Value() & { return std::get<0>(m_state); }
    const T &Value() const & { return std::get<0>(m_state); }
    T &&Value() && { return std::get<0>(std::move(m_state)); }
    T &operator*() & { return Value(); }
    const T &operator*() const & { return Value(); }
    T *operator->() { return &Value(); }
    const T *operator->() const { return &Value(); }

    const Failure &Error() const { return std::get<1>(m_state); }
    const QString &Message() const { return Error().Message(); }
    // The value, or the failure raised as the exception of its kind.
    T ValueOrRaise() &&
    {
        if (!Ok())
            Raise(Error());
        return std::get<0>(std::move(m_state));
    }

private:
    std::variant<T, Failure> m_state;
};

template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) { }

    bool Ok() const { return !m_failure; }
    explicit operator bool() const { return Ok(); }

    const Failure &Error() const { return *m_failure; }
    const QString &Message() const { return m_failure->Message(); }
    void OrRaise() const
    {
        if (m_failure)
            Raise(*m_failure);
    }

private:
    std::optional<Failure> m_failure;
};

using Outcome = Result<void>;
