// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of an article kept as files of the pictures folder, named by their content.
#pragma once

#include <QByteArray>
#include <QString>

// Stores the picture in the pictures folder under a name made of its content's hash and the
// suffix, unless the same picture is there already, and returns that name. The file is written
// whole under a temporary name and renamed into place. Raises WriteError when it cannot be stored.
QString StorePicture(const QByteArray &bytes, const QString &suffix);

// The article's HTML with every picture that an img element holds inline (a base64 data address
// of an image type) stored by StorePicture, and referred to as "../图片/<name>" in its place; other
// text stays byte for byte. Raises WriteError when a picture cannot be stored.
QByteArray StoreInlinePictures(const QByteArray &html);

// The same for an HTML file, rewritten whole (under a temporary name, renamed into place) when a
// picture was taken out of it. Raises FileError when it cannot be read or rewritten.
void StorePicturesOfFile(const QString &path);
