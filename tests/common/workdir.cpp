#include "common/workdir.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

WorkDir::WorkDir() : m_oldCwd(QDir::currentPath()), m_oldHome(qgetenv("HOME"))
{
    QDir(m_dir.path()).mkpath(u"home/Downloads"_s);
    QDir::setCurrent(m_dir.path());
    qputenv("HOME", QFile::encodeName(m_dir.filePath(u"home"_s)));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOWNLOAD_DIR");
}

WorkDir::~WorkDir()
{
    QDir::setCurrent(m_oldCwd);
    qputenv("HOME", m_oldHome);
}

QString WorkDir::Downloads() const
{
    return m_dir.filePath(u"home/Downloads"_s);
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray TextFileBytes(const QStringList &lines)
{
    QByteArray bytes = Bom;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QStringList IndexGroup(const QString &number, const QString &title, const QString &path)
{
    return { number, u"文章"_s, title, path };
}
