#include "reader/commandline.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "reader/articletext.h"

using namespace Qt::StringLiterals;

namespace {

Command Invalid(const QString &why)
{
    Command command;
    command.error = why;
    return command;
}

ArticleText Unreadable(const QString &message)
{
    ArticleText result;
    result.error = ArticleError::Unreadable;
    result.message = message;
    return result;
}

// Articles are small pages; anything far bigger is not one. This bound keeps reading one
// within seconds and well within 512 MB of memory.
constexpr qint64 MaxArticleBytes = 16 * 1024 * 1024;

} // namespace

QString HelpText()
{
    return u"用法：\n"
           "  sp 文章.html                    朗读文章，并显示朗读窗口\n"
           "  sp --wav 输出.wav 文章.html     把朗读存成 WAV 声音文件，不播放\n"
           "  sp --help                       显示这段说明\n"
           "\n"
           "sp 读出网页文章的正文：中文用普通话语音（espeak-ng 的 cmn-latn-pinyin），\n"
           "英文等拉丁字母的词用英语语音。标记、脚本、样式和网页头部都不会读出；\n"
           "段落和换行处会停顿。文件须是 UTF-8 编码的 HTML，不超过 16 MB。\n"
           "\n"
           "朗读窗口显示文章标题（文件名去掉 .html）、正在读的句子和进度；\n"
           "按“停止”或关闭窗口，朗读立即结束。收到 SIGTERM 时也立即结束。\n"
           "\n"
           "退出码：0 读完或被停止；1 文件无法读取、不是 HTML、不是 UTF-8 或没有文字；\n"
           "        2 用法错误；3 没有可用的音频设备；4 无法写入 WAV 文件；5 语音合成失败。\n"_s;
}

void PrintError(const QString &message)
{
    const QByteArray text = u"sp：%1\n"_s.arg(message).toLocal8Bit();
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

Command ParseCommandLine(const QStringList &arguments)
{
    const QString usageHint = u"（sp --help 显示用法）"_s;
    Command command;
    if (arguments.size() == 1 && (arguments[0] == u"--help"_s || arguments[0] == u"-h"_s)) {
        command.mode = Command::Mode::Help;
        return command;
    }
    if (arguments.size() == 3 && arguments[0] == u"--wav"_s) {
        if (arguments[1].isEmpty() || arguments[2].isEmpty())
            return Invalid(u"用法错误：--wav 需要输出文件和文章文件两个路径。"_s + usageHint);
        command.mode = Command::Mode::Wav;
        command.wavPath = arguments[1];
        command.articlePath = arguments[2];
        return command;
    }
    if (arguments.size() == 2 && arguments[0] == u"--"_s) {
        command.mode = Command::Mode::Play;
        command.articlePath = arguments[1];
        return command;
    }
    if (arguments.size() == 1 && !arguments[0].startsWith(u'-') && !arguments[0].isEmpty()) {
        command.mode = Command::Mode::Play;
        command.articlePath = arguments[0];
        return command;
    }
    if (arguments.isEmpty())
        return Invalid(u"用法错误：请给出要朗读的文章文件。"_s + usageHint);
    if (arguments.size() == 1 && arguments[0].startsWith(u'-'))
        return Invalid(u"用法错误：不认识的选项 %1。"_s.arg(arguments[0]) + usageHint);
    return Invalid(u"用法错误：sp 只接受一个文章文件。"_s + usageHint);
}

ArticleText LoadArticleFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Unreadable(u"找不到文件：%1"_s.arg(path));
    if (info.isDir())
        return Unreadable(u"%1 是文件夹，不是文章文件。"_s.arg(path));
    if (!info.isFile())
        return Unreadable(u"%1 不是普通文件，无法朗读。"_s.arg(path));
    const QString tooLarge = u"文件太大（超过 16 MB），不像是一篇文章：%1"_s.arg(path);
    if (info.size() > MaxArticleBytes)
        return Unreadable(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::OpenError && !info.isReadable())
            return Unreadable(u"没有读取权限，无法打开文件：%1"_s.arg(path));
        return Unreadable(u"无法打开文件 %1：%2"_s.arg(path, file.errorString()));
    }
    const QByteArray bytes = file.read(MaxArticleBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Unreadable(u"读取文件 %1 时出错：%2"_s.arg(path, file.errorString()));
    // A file that grew after it was measured, or one that tells no size, is held to the same bound.
    if (bytes.size() > MaxArticleBytes)
        return Unreadable(tooLarge);
    ArticleText text = ExtractArticleText(bytes);
    if (!text.Ok())
        text.message = u"%1\n（文件：%2）"_s.arg(text.message, path);
    return text;
}
