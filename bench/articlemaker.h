// Articles for the benchmarks: HTML of about a given size of Chinese text with Latin words, drawn
// the same way on every run.
#pragma once

#include <random>
#include <vector>

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

// Common Chinese characters, the most frequent first; words are drawn from them with Zipf's law.
inline const QString CommonCharacters =
        u"的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出而要于"
        "就下得可你年生自会那后能对着事其里所去行过家十用发天如然作方成者多日"
        "都三小军二无同么经法当起与好看学进种将还分此心前面又定见只主没公从已"
        "知民样现实水长把理力想明本月山间意文动开手高情问气外业最因重新部西东"
        "北南点声物机社化全内路花春秋风湖海林河书读写记游城市夜雨光影茶酒歌诗"
        "画色红白青黑黄绿云雪月星江岸桥船舟马车门窗灯火石木草叶鸟鱼虫兽衣食住"
        "坐站走跑飞笑哭梦醒思念忆忘爱恨喜怒哀乐朋友亲人父母兄弟姐妹老师同学"_s;
inline const QStringList LatinWords = {
    u"the"_s,    u"people"_s, u"river"_s, u"spring"_s, u"garden"_s, u"window"_s, u"morning"_s,
    u"letter"_s, u"travel"_s, u"music"_s, u"quiet"_s,  u"light"_s,  u"city"_s,   u"notes"_s,
    u"Qt"_s,     u"Linux"_s,  u"tea"_s,   u"book"_s,   u"rain"_s,   u"friend"_s, u"summer"_s
};

class TextMaker
{
public:
    TextMaker()
    {
        for (QChar c : CommonCharacters)
            m_characters.append(c);
        std::vector<double> weights;
        for (qsizetype i = 0; i < m_characters.size(); ++i)
            weights.push_back(1.0 / double(i + 1));
        m_character = std::discrete_distribution<qsizetype>(weights.begin(), weights.end());
        std::vector<double> wordWeights;
        for (qsizetype i = 0; i < LatinWords.size(); ++i)
            wordWeights.push_back(1.0 / double(i + 1));
        m_word = std::discrete_distribution<qsizetype>(wordWeights.begin(), wordWeights.end());
    }

    // An article's HTML with about the given number of bytes of text, in paragraphs, with now and
    // then a word in bold.
    QByteArray Article(int textBytes)
    {
        QString html = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>"
                       "</head><body><p>"_s;
        int bytes = 0;
        while (bytes < textBytes) {
            QString piece;
            const int roll = int(m_random() % 100);
            if (roll < 10) {
                piece = u' ' + LatinWords[m_word(m_random)] + u' ';
            } else {
                const int length = 1 + int(m_random() % 3);
                for (int i = 0; i < length; ++i)
                    piece += m_characters[m_character(m_random)];
                if (roll < 13)
                    piece = u"<b>"_s + piece + u"</b>"_s;
                else if (roll < 20)
                    piece += u'，';
                else if (roll < 22)
                    piece += u"。</p><p>"_s;
            }
            bytes += int(piece.toUtf8().size());
            html += piece;
        }
        html += u"</p></body></html>"_s;
        return html.toUtf8();
    }

private:
    std::mt19937 m_random{ 20261215 };
    QList<QChar> m_characters;
    std::discrete_distribution<qsizetype> m_character;
    std::discrete_distribution<qsizetype> m_word;
};
