// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of picture an article keeps as files of its own, and the suffix each is stored with.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>

struct PictureType
{
    const char *mimeType;
    const char *suffix;
};

// "image/jpg" is no registered type, but documents name JPEG pictures so.
inline constexpr PictureType PictureTypes[] = {
    { "image/png", "png" },   { "image/jpeg", "jpg" },    { "image/jpg", "jpg" },
    { "image/gif", "gif" },   { "image/webp", "webp" },   { "image/bmp", "bmp" },
    { "image/avif", "avif" }, { "image/svg+xml", "svg" }, { "image/x-icon", "ico" },
};

// The suffix a picture of this MIME type is stored with, whatever the case of the type; empty for a
// type that is not kept as a file. Header only: the engine library, which links nothing of zivode,
// takes in the same pictures.
inline QLatin1StringView PictureSuffix(QByteArrayView mimeType)
{
    const QByteArray type = mimeType.toByteArray().toLower();
    for (const PictureType &picture : PictureTypes) {
        if (type == picture.mimeType)
            return QLatin1StringView(picture.suffix);
    }
    return {};
}
