// SPDX-License-Identifier: GPL-3.0-or-later
// The system's and ALSA's error codes told in Chinese, so that none of sp's messages ends in
// English.
#pragma once

#include <QString>

class QFileDevice;

// An errno value.
QString ErrorText(int code);
// A negative code returned by ALSA's functions.
QString AlsaErrorText(long code);
// What went wrong with the file's last operation. Qt gives only the system's English text, so the
// code is found again from that text.
QString FileErrorText(const QFileDevice &file);
