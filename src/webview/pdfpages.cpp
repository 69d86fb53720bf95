// SPDX-License-Identifier: GPL-3.0-or-later
#include "webview/pdfpages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <QList>

using namespace Qt::StringLiterals;

namespace {

// A page tree deeper than this, or an update chain longer, is no printout of the engine's.
constexpr int MaxDepth = 64;
// The number at the foot of the page: its size in points, and its baseline above the page's
// lower edge, inside the engine's margin of 15 mm.
constexpr double FolioSize = 9;
// Added to the lower edge of the page's box: with that edge at 0 the text's baseline stands at y =
// 20.
constexpr double FolioBaseline = 20;

// The six characters that PDF counts as white space, NUL among them. Together with IsDelimiter
// this decides where a number or keyword ends, so a change here moves the bounds of every word
// read below.
bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// These end a word without any blank before them, which is why "obj<<" reads as the word "obj"
// followed by a dictionary.
bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{'
            || c == '}' || c == '/' || c == '%';
}

// The entries of a dictionary, in their order: the key without its slash, and the value's text.
using Dictionary = QList<std::pair<QByteArray, QByteArray>>;

// The first entry wins when a key occurs twice. A missing key gives empty text, and callers take
// empty to mean absent.
QByteArray ValueOf(const Dictionary &dictionary, const QByteArray &key)
{
    for (const auto &[name, value] : dictionary) {
        if (name == key)
            return value;
    }
    return QByteArray();
}

// Reads the objects of one PDF's text: values are found by where they end, never interpreted
// beyond what the update needs.
class Syntax
{
public:
    // Keeps a reference and no copy, so the text must outlive this object. A temporary may be
    // passed only where the result is taken within the same expression, as Resolve and Walk do.
    explicit Syntax(const QByteArray &text) : m_text(text) { }

    // Steps over blanks and comments, a comment running from '%' to the end of its line. At the
    // end of the text it returns the size, so callers check the bound before they read a
    // character.
    qsizetype Skip(qsizetype at) const
    {
        while (at < m_text.size()) {
            if (IsBlank(m_text[at])) {
                ++at;
            } else if (m_text[at] == '%') {
                while (at < m_text.size() && m_text[at] != '\n' && m_text[at] != '\r')
                    ++at;
            } else {
                break;
            }
        }
        return at;
    }

    // The end of a run of regular characters (a number, a keyword) from at.
    qsizetype WordEnd(qsizetype at) const
    {
        while (at < m_text.size() && !IsBlank(m_text[at]) && !IsDelimiter(m_text[at]))
            ++at;
        return at;
    }

    // Empty at a delimiter or at the end of the text. A number read from it then fails to convert,
    // which is how callers notice a missing one.
    QByteArray Word(qsizetype at) const { return m_text.mid(at, WordEnd(at) - at); }

    // Where the value that starts at `at` (blanks skipped) ends; -1 when it does not.
    qsizetype ValueEnd(qsizetype at, int depth = 0) const
    {
        // Each nested value passes a greater depth, so a deeply nested text gives -1 when MaxDepth
        // is passed and cannot exhaust the stack.
        at = Skip(at);
        if (at >= m_text.size() || depth > MaxDepth)
            return -1;
        const char c = m_text[at];
        if (c == '<' && at + 1 < m_text.size() && m_text[at + 1] == '<') {
            at += 2;
            for (;;) {
                at = Skip(at);
                if (at + 1 >= m_text.size())
                    return -1;
                if (m_text[at] == '>' && m_text[at + 1] == '>')
                    return at + 2;
                if (m_text[at] != '/')
                    return -1;
                // A key is itself a value that starts with a slash, so each turn reads two values:
                // the key here and what belongs to it next.
                at = ValueEnd(at, depth + 1);
                if (at < 0)
                    return -1;
                at = ValueEnd(at, depth + 1);
                if (at < 0)
                    return -1;
            }
        }
        // The double bracket of a dictionary has been ruled out above, so this is a hexadecimal
        // string, and its first '>' closes it.
        if (c == '<') {
            const qsizetype end = m_text.indexOf('>', at);
            return end < 0 ? -1 : end + 1;
        }
        // Parentheses may nest unescaped within a string: in "(a(b)c)" the count goes 1, 2, 1, 0
        // and the value ends at the last one. A backslash takes the next character with it, so an
        // escaped parenthesis is not counted.
        if (c == '(') {
            int open = 0;
            for (; at < m_text.size(); ++at) {
                if (m_text[at] == '\\')
                    ++at;
                else if (m_text[at] == '(')
                    ++open;
                else if (m_text[at] == ')' && --open == 0)
                    return at + 1;
            }
            return -1;
        }
        if (c == '[') {
            ++at;
            for (;;) {
                at = Skip(at);
                if (at >= m_text.size())
                    return -1;
                if (m_text[at] == ']')
                    return at + 1;
                at = ValueEnd(at, depth + 1);
                if (at < 0)
                    return -1;
            }
        }
        if (c == '/')
            return WordEnd(at + 1);
        if (IsDelimiter(c))
            return -1;
        const qsizetype end = WordEnd(at);
        // "12 0 R" is one value, a reference.
        bool number = false;
        // A whole number may begin a reference, so the two words after it are looked at before it
        // is taken alone. In "[0 0 612 792]" no R follows and each number is its own value; in
        // "[12 0 R 13 0 R]" there are two values.
        m_text.mid(at, end - at).toInt(&number);
        if (number) {
            const qsizetype generation = Skip(end);
            const qsizetype generationEnd = WordEnd(generation);
            bool isInt = false;
            m_text.mid(generation, generationEnd - generation).toInt(&isInt);
            const qsizetype r = Skip(generationEnd);
            // The R must be a word of its own, so a longer keyword that begins with R does not
            // turn the numbers before it into a reference.
            if (isInt && generationEnd > generation && r < m_text.size() && m_text[r] == 'R'
                && WordEnd(r) == r + 1)
                return r + 1;
        }
        return end > at ? end : -1;
    }

    // Splits one level only: a nested dictionary or array stays as the text it had, so
    // DictionaryText can write it back unaltered. One malformed entry makes the whole dictionary
    // unreadable, since the place of the next key would be unknown.
    std::optional<Dictionary> DictionaryAt(qsizetype at) const
    {
        at = Skip(at);
        if (!m_text.mid(at, 2).startsWith("<<"))
            return std::nullopt;
        Dictionary entries;
        at += 2;
        for (;;) {
            at = Skip(at);
            if (at + 1 >= m_text.size())
                return std::nullopt;
            if (m_text[at] == '>' && m_text[at + 1] == '>')
                return entries;
            if (m_text[at] != '/')
                return std::nullopt;
            const qsizetype keyEnd = WordEnd(at + 1);
            const qsizetype valueStart = Skip(keyEnd);
            const qsizetype valueEnd = ValueEnd(valueStart);
            if (valueEnd < 0)
                return std::nullopt;
            entries.append({ m_text.mid(at + 1, keyEnd - at - 1),
                             m_text.mid(valueStart, valueEnd - valueStart) });
            at = valueEnd;
        }
    }

    // The values of an array's text, each as text.
    std::optional<QList<QByteArray>> ArrayAt(qsizetype at) const
    {
        at = Skip(at);
        if (at >= m_text.size() || m_text[at] != '[')
            return std::nullopt;
        QList<QByteArray> values;
        ++at;
        for (;;) {
            at = Skip(at);
            if (at >= m_text.size())
                return std::nullopt;
            if (m_text[at] == ']')
                return values;
            const qsizetype end = ValueEnd(at);
            if (end < 0)
                return std::nullopt;
            values.append(m_text.mid(at, end - at));
            at = end;
        }
    }

private:
    // In Document this refers to the caller's whole PDF, so reading an object copies only the
    // pieces that are cut out.
    const QByteArray &m_text;
};

// The object number of a reference's text ("12 0 R").
std::optional<int> Reference(const QByteArray &value)
{
    // Any run of blanks between the parts becomes one space first. The generation is not returned,
    // and number 0 is refused because the format reserves it for the list of free objects.
    const QList<QByteArray> parts = value.simplified().split(' ');
    bool ok = false;
    const int number = parts.value(0).toInt(&ok);
    if (parts.size() != 3 || parts[2] != "R" || !ok || number <= 0)
        return std::nullopt;
    return number;
}

// Where an object in use begins, counted in bytes from the start of the PDF, and the generation
// its table line gives.
struct Entry
{
    qsizetype offset;
    int generation;
};

// One leaf of the page tree. The dictionary is the page's own as read; resources and mediaBox are
// its own or the nearest ancestor's, still as text, and empty when neither has any.
struct Page
{
    int number;
    Dictionary dictionary;
    QByteArray resources;
    QByteArray mediaBox;
};

// The index and page list of one existing PDF. Read must have returned true before the other
// methods are used: it fills the object table from the cross-reference sections, and the page walk
// then finds its objects through that table. The PDF's bytes are referred to, not copied, so they
// must outlive this object.
class Document
{
public:
    explicit Document(const QByteArray &pdf) : m_pdf(pdf), m_syntax(m_pdf) { }

    bool Read()
    {
        // Each update of a PDF ends with its own startxref, so the last one leads to the newest
        // table. The number begins after the keyword's nine letters.
        const qsizetype startxref = m_pdf.lastIndexOf("startxref");
        if (startxref < 0)
            return false;
        bool ok = false;
        m_lastXref = m_syntax.Word(m_syntax.Skip(startxref + 9)).toLongLong(&ok);
        if (!ok)
            return false;
        qsizetype xref = m_lastXref;
        std::set<qsizetype> seen;
        for (int section = 0; xref >= 0; ++section) {
            // A Prev that leads back to a section already read would loop for ever, so each offset
            // is accepted once.
            if (section > MaxDepth || !seen.insert(xref).second)
                return false;
            const std::optional<Dictionary> trailer = ReadXref(xref);
            if (!trailer)
                return false;
            // The first section read is the newest, and its trailer speaks for the document; older
            // trailers serve only for their Prev.
            if (section == 0)
                m_trailer = *trailer;
            const QByteArray previous = ValueOf(*trailer, "Prev");
            xref = previous.isEmpty() ? -1 : previous.toLongLong(&ok);
            if (!previous.isEmpty() && !ok)
                return false;
        }
        // What is appended is written as plain strings and streams, which would not fit a document
        // whose content is encrypted.
        if (!ValueOf(m_trailer, "Encrypt").isEmpty())
            return false;
        const std::optional<int> root = Reference(ValueOf(m_trailer, "Root"));
        if (!root)
            return false;
        const std::optional<Dictionary> catalog = Resolve(ValueOf(m_trailer, "Root"));
        const std::optional<int> pages =
                catalog ? Reference(ValueOf(*catalog, "Pages")) : std::nullopt;
        std::set<int> visited;
        return pages && Walk(*pages, QByteArray(), QByteArray(), visited, 0) && !m_pages.isEmpty();
    }

    // The dictionary a value's text is, or refers to.
    std::optional<Dictionary> Resolve(const QByteArray &value) const
    {
        // A reference is looked up in the object table; other text is parsed as a dictionary
        // written in place. Only one step is followed: an object that is itself just a reference
        // gives nothing.
        if (const std::optional<int> number = Reference(value)) {
            const qsizetype at = ObjectValue(*number);
            return at < 0 ? std::nullopt : m_syntax.DictionaryAt(at);
        }
        return Syntax(value).DictionaryAt(0);
    }

    // A page that is rewritten must keep its generation, because the references to it in the page
    // tree name both numbers.
    int Generation(int number) const
    {
        const auto found = m_entries.find(number);
        return found == m_entries.end() ? 0 : found->second.generation;
    }

    // The first number no object uses. Size should already be one past the highest, but a table
    // that holds a higher number wins: with Size 20 and an object 24 the result is 25, so no
    // existing object is replaced by accident.
    int FreeNumber() const
    {
        int next = ValueOf(m_trailer, "Size").toInt();
        if (!m_entries.empty())
            next = std::max(next, m_entries.rbegin()->first + 1);
        return next;
    }

    // In reading order, so a page's index plus one is the number printed on it.
    const QList<Page> &Pages() const { return m_pages; }
    const Dictionary &Trailer() const { return m_trailer; }
    qsizetype LastXref() const { return m_lastXref; }

private:
    // One section of the cross-reference table, newer ones read first; its trailer.
    std::optional<Dictionary> ReadXref(qsizetype at)
    {
        at = m_syntax.Skip(at);
        if (m_syntax.Word(at) != "xref")
            return std::nullopt;
        at += 4;
        for (;;) {
            at = m_syntax.Skip(at);
            const QByteArray word = m_syntax.Word(at);
            if (word == "trailer")
                return m_syntax.DictionaryAt(at + 7);
            bool ok = false, countOk = false;
            const int first = word.toInt(&ok);
            at = m_syntax.Skip(m_syntax.WordEnd(at));
            const int count = m_syntax.Word(at).toInt(&countOk);
            // A count larger than the file could hold is refused before the loop runs: a PDF of
            // 1800 bytes may claim at most 100 entries in a subsection.
            if (!ok || !countOk || first < 0 || count < 0 || count > m_pdf.size() / 18)
                return std::nullopt;
            at = m_syntax.WordEnd(at);
            for (int i = 0; i < count; ++i) {
                at = m_syntax.Skip(at);
                const qsizetype offset = m_syntax.Word(at).toLongLong(&ok);
                at = m_syntax.Skip(m_syntax.WordEnd(at));
                const int generation = m_syntax.Word(at).toInt(&countOk);
                at = m_syntax.Skip(m_syntax.WordEnd(at));
                const QByteArray kind = m_syntax.Word(at);
                at = m_syntax.WordEnd(at);
                if (!ok || !countOk || (kind != "n" && kind != "f"))
                    return std::nullopt;
                // Because newer sections are read first and emplace leaves an existing entry
                // alone, the newest place of an object stands. An offset outside the file is
                // passed over, and the object then counts as not found.
                if (kind == "n" && offset >= 0 && offset < m_pdf.size())
                    m_entries.emplace(first + i, Entry{ offset, generation });
            }
        }
    }

    // Where the value of the object starts; -1 when the table points elsewhere.
    qsizetype ObjectValue(int number) const
    {
        const auto found = m_entries.find(number);
        if (found == m_entries.end())
            return -1;
        qsizetype at = m_syntax.Skip(found->second.offset);
        // The object must open with its own number, then a generation and "obj". This catches a
        // table whose offsets are off, where other bytes would be read as the object.
        if (m_syntax.Word(at).toInt() != number)
            return -1;
        at = m_syntax.Skip(m_syntax.WordEnd(at));
        at = m_syntax.Skip(m_syntax.WordEnd(at));
        if (m_syntax.Word(at) != "obj")
            return -1;
        return at + 3;
    }

    // The pages under a node of the page tree, in order, with what they inherit.
    bool Walk(int number, QByteArray resources, QByteArray mediaBox, std::set<int> &visited,
              int depth)
    {
        // Each node may be reached once. This stops a tree that contains itself, and it also
        // refuses a page that is listed twice.
        if (depth > MaxDepth || !visited.insert(number).second)
            return false;
        const qsizetype at = ObjectValue(number);
        const std::optional<Dictionary> node = at < 0 ? std::nullopt : m_syntax.DictionaryAt(at);
        if (!node)
            return false;
        // Both values are this call's own copies, so what a node sets reaches its descendants but
        // not its siblings.
        if (const QByteArray own = ValueOf(*node, "Resources"); !own.isEmpty())
            resources = own;
        if (const QByteArray own = ValueOf(*node, "MediaBox"); !own.isEmpty())
            mediaBox = own;
        const QByteArray type = ValueOf(*node, "Type");
        if (type == "/Page") {
            m_pages.append({ number, *node, resources, mediaBox });
            return true;
        }
        if (type != "/Pages")
            return false;
        const std::optional<QList<QByteArray>> kids = Syntax(ValueOf(*node, "Kids")).ArrayAt(0);
        if (!kids)
            return false;
        for (const QByteArray &kid : *kids) {
            const std::optional<int> child = Reference(kid);
            // One unreadable child fails the whole walk: a skipped page would shift the numbers of
            // those after it and falsify the count.
            if (!child || !Walk(*child, resources, mediaBox, visited, depth + 1))
                return false;
        }
        return true;
    }

    // Must stay declared before m_syntax, which is constructed from it.
    const QByteArray &m_pdf;
    Syntax m_syntax;
    std::map<int, Entry> m_entries;
    Dictionary m_trailer;
    qsizetype m_lastXref = -1;
    QList<Page> m_pages;
};

// The reverse of DictionaryAt: keys get their slash back and values go in as they are. A single
// entry Size 20 becomes "<</Size 20", a line break and ">>".
QByteArray DictionaryText(const Dictionary &entries)
{
    QByteArray text = "<<";
    for (const auto &[name, value] : entries)
        text += '/' + name + ' ' + value + '\n';
    return text + ">>";
}

// Fixed notation, because PDF numbers have no exponent form; the decimal sign is a point whatever
// the system's language.
QByteArray Real(double value)
{
    return QByteArray::number(value, 'f', 2);
}

// A text of a PDF in UTF-16 with its byte-order mark, as a title that is not Latin must be.
QByteArray TextString(const QString &text)
{
    // Four hexadecimal digits for each UTF-16 unit, so "A" adds 0041 and a character outside the
    // basic plane adds its two surrogates. The hexadecimal form needs no escaping of parentheses
    // or backslashes.
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

// Length counts the content alone, without the line break before endstream: "q" gives 1.
QByteArray Stream(const QByteArray &content)
{
    return "<</Length " + QByteArray::number(content.size()) + ">>\nstream\n" + content
            + "\nendstream";
}

// The number and the count at the foot of a page, centred in the Helvetica that every reader has.
QByteArray FolioContent(int page, int count, const QByteArray &mediaBox, const QByteArray &font)
{
    // A4 in points, kept when the page's box is missing, is not an array written in place, or does
    // not hold four numbers.
    double box[4] = { 0, 0, 595.28, 841.89 };
    if (const std::optional<QList<QByteArray>> numbers = Syntax(mediaBox).ArrayAt(0);
        numbers && numbers->size() == 4) {
        double read[4];
        bool all = true;
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            read[i] = numbers->at(i).toDouble(&ok);
            all = all && ok;
        }
        // The box is replaced only when all four numbers were read, so a half-readable one cannot
        // mix with the default.
        if (all)
            std::copy(std::begin(read), std::end(read), std::begin(box));
    }
    const QByteArray text = QByteArray::number(page) + " / " + QByteArray::number(count);
    // Helvetica's widths, in thousandths of the size: a digit 556, a blank and a slash 278.
    double width = 0;
    // For "3 / 12" three digits and three narrow characters give 2502 thousandths, so 22.52 points
    // at size 9. On a page 595.28 wide that starts from 0, the text begins at x = 286.38.
    for (const char c : text)
        width += (c == ' ' || c == '/' ? 278 : 556) * FolioSize / 1000;
    // A box may name any two opposite corners, so the lower left one is worked out and the width
    // taken without its sign.
    const double left = std::min(box[0], box[2]);
    const double bottom = std::min(box[1], box[3]);
    const double x = left + (std::abs(box[2] - box[0]) - width) / 2;
    return "q 0.3 g BT /" + font + ' ' + Real(FolioSize) + " Tf " + Real(x) + ' '
            + Real(bottom + FolioBaseline) + " Td (" + text + ") Tj ET Q";
}

} // namespace

QByteArray NumberPdfPages(const QByteArray &pdf, const QString &title)
{
    Document document(pdf);
    if (!document.Read())
        return QByteArray();
    // The old bytes are copied in front unaltered, so the offsets in the existing tables stay
    // true. New objects are gathered behind them, and a failure further down returns empty and
    // drops the whole copy.
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    std::map<int, std::pair<int, qsizetype>> written;
    // The offset must be noted before the body is appended, since it is where the object's number
    // begins. The map keeps the objects sorted by number, which the table at the end relies on.
    const auto write = [&out, &written](int number, int generation, const QByteArray &body) {
        written[number] = { generation, out.size() };
        out += QByteArray::number(number) + ' ' + QByteArray::number(generation) + " obj\n" + body
                + "\nendobj\n";
    };
    // Every new object takes its number from here, so after the last one this is also the Size of
    // the new trailer.
    int next = document.FreeNumber();
    const auto reference = [](int number) { return QByteArray::number(number) + " 0 R"; };

    const int font = next++;
    write(font, 0,
          "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>");
    // The engine's own content is put between these two, so that what it leaves of the graphics
    // state does not reach the number.
    const int save = next++;
    write(save, 0, Stream("q"));
    const int restore = next++;
    write(restore, 0, Stream("Q"));

    const QList<Page> &pages = document.Pages();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Page &page = pages[i];
        // A page without resources is given an empty dictionary to add the font to; resources that
        // are there but cannot be read fail the whole call.
        std::optional<Dictionary> resources = page.resources.isEmpty()
                ? std::optional<Dictionary>(Dictionary())
                : document.Resolve(page.resources);
        if (!resources)
            return QByteArray();
        const QByteArray fonts = ValueOf(*resources, "Font");
        std::optional<Dictionary> fontEntries =
                fonts.isEmpty() ? std::optional<Dictionary>(Dictionary()) : document.Resolve(fonts);
        if (!fontEntries)
            return QByteArray();
        // The name must not hide a font the page already uses. A PDF numbered once before has
        // ZivodeFolio in its pages, so a second run takes ZivodeFoliox.
        QByteArray fontName = "ZivodeFolio";
        while (!ValueOf(*fontEntries, fontName).isEmpty())
            fontName += 'x';
        fontEntries->append({ fontName, reference(font) });
        // The extended fonts and resources are written into the page itself. The objects they came
        // from may be shared with other pages and stay untouched.
        resources->removeIf([](const auto &entry) { return entry.first == "Font"; });
        resources->append({ "Font", DictionaryText(*fontEntries) });

        const int folio = next++;
        write(folio, 0,
              Stream(FolioContent(int(i) + 1, int(pages.size()), page.mediaBox, fontName)));

        // An array loses its brackets so that its references can join the new array; a single
        // reference is used as it stands.
        QByteArray contents = ValueOf(page.dictionary, "Contents").trimmed();
        if (contents.startsWith('['))
            contents = contents.mid(1, contents.size() - 2);
        Dictionary dictionary = page.dictionary;
        dictionary.removeIf([](const auto &entry) {
            return entry.first == "Contents" || entry.first == "Resources";
        });
        // The streams of this array are read as one, in order. With save 21, restore 22, folio 23
        // and old content 5 it becomes "[21 0 R 5 0 R 22 0 R 23 0 R]", which draws the number last
        // and in a restored graphics state.
        dictionary.append({ "Contents",
                            '[' + reference(save) + ' ' + contents + ' ' + reference(restore) + ' '
                                    + reference(folio) + ']' });
        dictionary.append({ "Resources", DictionaryText(*resources) });
        // Written under the page's old number, so the page tree needs no change: its references
        // now lead to this newer object.
        write(page.number, document.Generation(page.number), DictionaryText(dictionary));
    }

    const QByteArray oldInfo = ValueOf(document.Trailer(), "Info");
    // The other entries, such as the producer, are carried over. Information that cannot be read
    // is no reason to fail; it starts again with the title alone.
    Dictionary info =
            oldInfo.isEmpty() ? Dictionary() : document.Resolve(oldInfo).value_or(Dictionary());
    info.removeIf([](const auto &entry) { return entry.first == "Title"; });
    info.append({ "Title", TextString(title) });
    const int infoNumber = next++;
    write(infoNumber, 0, DictionaryText(info));

    // One subsection for each run of consecutive numbers.
    const qsizetype xref = out.size();
    out += "xref\n";
    // With objects 4, 7, 20, 21 and 22 written, the headings are "4 1", "7 1" and "20 3".
    for (auto it = written.begin(); it != written.end();) {
        auto end = it;
        int count = 0;
        while (end != written.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        out += QByteArray::number(it->first) + ' ' + QByteArray::number(count) + '\n';
        // Each line must be exactly 20 bytes, as readers compute an entry's place from its index:
        // ten digits, a blank, five digits, then " n " and the line break.
        for (; it != end; ++it)
            out += QByteArray::number(it->second.second).rightJustified(10, '0') + ' '
                    + QByteArray::number(it->second.first).rightJustified(5, '0') + " n \n";
    }
    // Prev links to the table that was newest until now, through which readers find every object
    // not rewritten here.
    Dictionary trailer{ { "Size", QByteArray::number(next) },
                        { "Root", ValueOf(document.Trailer(), "Root") },
                        { "Info", reference(infoNumber) },
                        { "Prev", QByteArray::number(document.LastXref()) } };
    if (const QByteArray id = ValueOf(document.Trailer(), "ID"); !id.isEmpty())
        trailer.append({ "ID", id });
    out += "trailer\n" + DictionaryText(trailer) + "\nstartxref\n" + QByteArray::number(xref)
            + "\n%%EOF\n";
    return out;
}
