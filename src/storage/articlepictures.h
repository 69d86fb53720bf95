// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of an article kept as files of the pictures folder, named by their content.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/result.h"

// Stores the picture in the pictures folder under a name made of its content's hash and the
// suffix, unless the same picture is there already, and returns that name. The file is written
// whole (WriteWholeFile). A Write failure when it cannot be stored.
Result<QString> StorePicture(const QByteArray &bytes, const QString &suffix);

// The article's HTML with every picture that an img element holds inline (a base64 data address
// of an image type) stored by StorePicture, and referred to as "../图片/<name>" in its place; other
// text stays byte for byte. The failure of the first picture that cannot be stored.
Result<QByteArray> StoreInlinePictures(const QByteArray &html);

// The same for an HTML file, rewritten whole when a picture was taken out of it. A File failure
// when it cannot be read, a Write failure when it or a picture cannot be written; the file is then
// as it was.
Outcome StorePicturesOfFile(const QString &path);
