// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/commandline.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "storage/articletext.h"
#include "reader/articleprefetch.h"
#include "reader/errortext.h"

using namespace Qt::StringLiterals;

namespace {

// Turns the argument list into a Command and an article file into its text, with failures carried
// as messages in the returned value. ParseCommandLine takes options from the front, checks the one
// path left over and which options go together, and sets a mode only once all of that holds.
// Loading runs in two steps, ReadArticleFile and then ExtractArticleFile, with the bytes handed
// from one to the other; LoadArticleFile joins them. The functions keep no state between calls.
Command Invalid(const QString &why)
{
    // The mode stays at its initial value, Mode::Invalid, which is what marks the result as an
    // error.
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

// A file of exactly this size is accepted. The help text and the message in ReadArticleFile write
// the limit out as 16 MB, so they have to change with it.
constexpr qint64 MaxArticleBytes = qint64(MaxArticleFileBytes);

} // namespace

QString HelpText()
{
    // The u prefix and the _s suffix apply to the whole run of joined literals. The exit codes
    // listed at the end repeat the values of ExitCode and must be kept equal to them.
    return u"用法：\n"
           "  sp 文章.html                    朗读文章，并显示朗读窗口（可加下面三个选项）\n"
           "  sp --wav 输出.wav 文章.html     把朗读存成 WAV 声音文件，不播放\n"
           "  sp --text 文章.html             只显示要读出的文字，一句一行，不朗读\n"
           "  sp --help                       显示这段说明\n"
           "--from：从文字中这个位置（第几个字符，从 0 数起）所在的段落读起；--positions：\n"
           "每读一句，在标准输出写一行 {\"offset\":位置,\"length\":长度,\"text\":句子}，标准输入\n"
           "每来一行 {\"from\":位置} 就改从那里读；--from-input：起点由标准输入的第一行给出。\n"
           "已有的输出文件只在它是 WAV 声音文件或空文件时才被替换；要替换别的文件，\n"
           "加上 --force。输出绝不会写到文章本身、文件夹、管道或设备上。\n"
           "\n"
           "sp 读出网页文章的正文：中文用普通话语音（espeak-ng 的 cmn-latn-pinyin），\n"
           "英文等拉丁字母的词用英语语音。标记、脚本、样式和网页头部都不会读出；\n"
           "段落和换行处会停顿。中文里的数字读成中文：5.10 读作“五点一零”，\n"
           "105 读作“一百零五”，50% 读作“百分之五十”。文件须是 UTF-8 编码的 HTML，不超过 16 MB。\n"
           "\n"
           "朗读窗口显示文章标题（文件名去掉 .html）、正在读的句子、进度和语速。空格键暂停\n"
           "或继续，← → 上一句、下一句，↑ ↓ 上一段、下一段，- + 减慢、加快（语速留到下次）。\n"
           "按“停止”、Esc 或关闭窗口，朗读立即结束。收到 SIGTERM 时也立即结束。\n"
           "无法朗读时（例如没有音频设备），窗口显示原因 8 秒，或到按“关闭”为止。\n"
           "\n"
           "退出码：0 读完或被停止；1 文件无法读取、不是 HTML、不是 UTF-8 或没有文字；\n"
           "        2 用法错误；3 没有可用的音频设备；4 无法写入或拒绝覆盖 WAV 输出文件，\n"
           "        或无法输出 --text 的文字；5 语音合成失败。\n"_s;
}

void PrintError(const QString &message)
{
    // The encoded bytes stay in a local so that the pointer given to fputs remains valid.
    const QByteArray text = u"sp：%1\n"_s.arg(message).toLocal8Bit();
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

Command ParseCommandLine(const QStringList &arguments)
{
    const QString usageHint = u"（sp --help 显示用法）"_s;
    Command command;
    // Help is recognised only as the sole argument; "sp --help a.html" falls through to the loop
    // and ends as a usage error.
    if (arguments.size() == 1 && (arguments[0] == u"--help"_s || arguments[0] == u"-h"_s)) {
        command.mode = Command::Mode::Help;
        return command;
    }
    const QString wavNeedsTwo = u"用法错误：--wav 需要输出文件和文章文件两个路径。"_s + usageHint;
    bool wav = false;
    bool text = false;
    bool optionsEnded = false;
    qsizetype next = 0;
    // Options count only before the article: the first argument that is not a known option ends
    // the loop. So "sp a.html --text" leaves two arguments over and is refused below.
    while (next < arguments.size() && !optionsEnded) {
        const QString &argument = arguments[next];
        if (argument == u"--force"_s) {
            command.force = true;
            ++next;
        } else if (argument == u"--wav"_s && !wav) {
            if (next + 1 >= arguments.size())
                return Invalid(wavNeedsTwo);
            // "sp --wav --force out.wav a.html" must not take --force for the file to write.
            if (arguments[next + 1].startsWith(u'-'))
                return Invalid(
                        u"用法错误：--wav 后面应当是输出文件，却是 %1。"_s.arg(arguments[next + 1])
                        + usageHint);
            wav = true;
            command.wavPath = arguments[next + 1];
            next += 2;
        } else if (argument == u"--positions"_s) {
            command.positions = true;
            ++next;
        } else if (argument == u"--from"_s) {
            bool number = false;
            const qsizetype from =
                    next + 1 < arguments.size() ? arguments[next + 1].toLongLong(&number) : 0;
            // number stays false both when the value is missing and when it is not an integer, so
            // one test covers "--from" at the end, "--from abc" and "--from -5".
            if (!number || from < 0)
                return Invalid(u"用法错误：--from 后面应当是文字中的位置（0 或更大的整数）。"_s
                               + usageHint);
            command.from = from;
            next += 2;
        } else if (argument == u"--from-input"_s) {
            command.fromInput = true;
            ++next;
        } else if (argument == u"--text"_s) {
            text = true;
            ++next;
        } else if (argument == u"--"_s) {
            // After "--" the check for a leading dash is skipped, so "sp -- -a.html" reads a file
            // called -a.html.
            optionsEnded = true;
            ++next;
        } else {
            break;
        }
    }
    const QStringList rest = arguments.mid(next);
    if (rest.size() > 1)
        return Invalid(u"用法错误：sp 只接受一个文章文件。"_s + usageHint);
    // An empty argument counts as a missing one. An empty output path gets past the dash test in
    // the loop and is caught here.
    if (rest.isEmpty() || rest[0].isEmpty() || (wav && command.wavPath.isEmpty())) {
        if (wav)
            return Invalid(wavNeedsTwo);
        return Invalid(u"用法错误：请给出要朗读的文章文件。"_s + usageHint);
    }
    if (!optionsEnded && rest[0].startsWith(u'-'))
        return Invalid(u"用法错误：不认识的选项 %1。"_s.arg(rest[0]) + usageHint);
    if (text && wav)
        return Invalid(u"用法错误：--text 和 --wav 不能同时使用。"_s + usageHint);
    if (command.force && !wav)
        return Invalid(u"用法错误：--force 只用于 --wav，朗读时没有要覆盖的文件。"_s + usageHint);
    if ((command.positions || command.from > 0 || command.fromInput) && (wav || text))
        return Invalid(u"用法错误：--from、--from-input 和 --positions 只用于朗读。"_s + usageHint);
    // Both options name the starting place, and nothing here would decide between them.
    if (command.from > 0 && command.fromInput)
        return Invalid(u"用法错误：--from 和 --from-input 只能用一个。"_s + usageHint);
    command.mode = wav ? Command::Mode::Wav : text ? Command::Mode::Text : Command::Mode::Play;
    command.articlePath = rest[0];
    return command;
}

// On success bytes holds the file and the returned ArticleText is an empty one without an error,
// not the article itself. The kind of file is settled before opening, so that each case gets its
// own message.
ArticleText ReadArticleFile(const QString &path, QByteArray *bytes)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Unreadable(u"找不到文件：%1"_s.arg(path));
    if (info.isDir())
        return Unreadable(u"%1 是文件夹，不是文章文件。"_s.arg(path));
    // This has to come before open(): opening a named pipe for reading would block until something
    // writes to it.
    if (!info.isFile())
        return Unreadable(u"%1 不是普通文件，无法朗读。"_s.arg(path));
    const QString tooLarge = u"文件太大（超过 16 MB），不像是一篇文章：%1"_s.arg(path);
    if (info.size() > MaxArticleBytes)
        return Unreadable(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A refused permission gets a plain message with the path; other causes are worded by
        // FileErrorText.
        if (file.error() == QFileDevice::OpenError && !info.isReadable())
            return Unreadable(u"没有读取权限，无法打开文件：%1"_s.arg(path));
        return Unreadable(u"无法打开文件 %1：%2"_s.arg(path, FileErrorText(file)));
    }
    *bytes = file.read(MaxArticleBytes + 1);
    // read() returns just the bytes it got, so a failure part way through shows only in error().
    if (file.error() != QFileDevice::NoError)
        return Unreadable(u"读取文件 %1 时出错：%2"_s.arg(path, FileErrorText(file)));
    // A file that grew after it was measured, or one that tells no size, is held to the same bound.
    if (bytes->size() > MaxArticleBytes)
        return Unreadable(tooLarge);
    return {};
}

ArticleText ExtractArticleFile(const QString &path, const QByteArray &bytes)
{
    ArticleText text = ExtractArticleText(bytes);
    // ExtractArticleText sees bytes alone, so the path is added here. Both values go into one
    // arg() call, which replaces in a single pass: a "%2" inside the message is left as it is.
    if (!text.Ok())
        text.message = u"%1\n（文件：%2）"_s.arg(text.message, path);
    return text;
}

ArticleText LoadArticleFile(const QString &path)
{
    QByteArray bytes;
    const ArticleText read = ReadArticleFile(path, &bytes);
    // When reading fails, its result already carries the message and is returned as it is.
    return read.Ok() ? ExtractArticleFile(path, bytes) : read;
}
