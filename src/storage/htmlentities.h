// SPDX-License-Identifier: GPL-3.0-or-later
// The characters that HTML's character references name: "&amp;", "&#20320;", "&#x597D;".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The character the reference between '&' and ';' names, or 0 when it names none. Numeric
// references to 0x80 to 0x9F mean windows-1252, as browsers read them.
char32_t ResolveHtmlEntity(QStringView name);

// The text (UTF-8) with its character references ("&amp;", "&#x6625;") as the characters they
// name; a reference that names none stays as it is.
QByteArray WithHtmlEntitiesResolved(QByteArrayView text);
