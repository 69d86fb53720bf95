// SPDX-License-Identifier: GPL-3.0-or-later
// Why a render process ended, in the words zivode reports a failed start with. Header only: the
// engine's probe program, which links nothing of zivode, says the same.
#pragma once

#include <QString>
#include <QWebEnginePage>

inline QString TerminationReason(QWebEnginePage::RenderProcessTerminationStatus status,
                                 int exitCode)
{
    using namespace Qt::StringLiterals;
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return u"The render process ended before the first page (exit code %1)"_s.arg(exitCode);
    case QWebEnginePage::CrashedTerminationStatus:
        return u"The render process crashed (exit code %1)"_s.arg(exitCode);
    case QWebEnginePage::KilledTerminationStatus:
        return u"The render process was killed (exit code %1)"_s.arg(exitCode);
    case QWebEnginePage::AbnormalTerminationStatus:
        break;
    }
    return u"The render process could not be started (exit code %1)"_s.arg(exitCode);
}
