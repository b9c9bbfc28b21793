#include "ProfileFile.h"

#include "SafeFile.h"

#include <QFile>
#include <QList>

#include <limits>

namespace ov {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray Trimmed(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool SameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file, kept byte-exact with its own line end so a rewrite changes nothing else.
struct Line {
    QByteArray text;
    QByteArray end;
};

QList<Line> SplitLines(const QByteArray &data)
{
    QList<Line> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.text = data.mid(pos);
            pos = data.size();
        } else {
            line.text = data.mid(pos, nl - pos);
            line.end = "\n";
            pos = nl + 1;
        }
        if (line.text.endsWith('\r')) {
            line.text.chop(1);
            line.end.prepend('\r');
        }
        lines.append(line);
    }
    return lines;
}

// Section name of a "[name]" line, or false.
bool SectionName(const QByteArray &line, QByteArray &name)
{
    QByteArray t = Trimmed(line);
    if (!t.startsWith('['))
        return false;
    qsizetype close = t.indexOf(']');
    name = Trimmed(t.mid(1, close < 0 ? -1 : close - 1));
    return true;
}

// Key and raw value of a "key=value" line, or false.
bool KeyValue(const QByteArray &line, QByteArray &key, QByteArray &value)
{
    qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    key = Trimmed(line.left(eq));
    value = line.mid(eq + 1);
    return true;
}

// Index of the section line, and of the key's line within it (-1 when absent); `last` is the last
// line holding a key of the section, where a new key goes.
struct Place {
    qsizetype section = -1;
    qsizetype key = -1;
    qsizetype last = -1;
};

Place Find(const QList<Line> &lines, const QByteArray &section, const QByteArray &key)
{
    Place p;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray name, k, v;
        if (SectionName(lines[i].text, name)) {
            if (p.section >= 0)
                break; // only the first section of that name counts
            if (SameName(name, section))
                p.section = p.last = i;
            continue;
        }
        if (p.section < 0)
            continue;
        if (KeyValue(lines[i].text, k, v)) {
            p.last = i;
            if (p.key < 0 && SameName(k, key))
                p.key = i;
        }
    }
    return p;
}

QByteArray Unquoted(QByteArray v)
{
    v = Trimmed(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

} // namespace

ProfileWriteError::ProfileWriteError(const QString &path)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString())
{
}

bool ParseProfileInt(const QByteArray &text, qint32 &value)
{
    bool ok = false;
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        QByteArray digits = text.mid(2);
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        qulonglong v = digits.toULongLong(&ok, 16);
        if (!ok || v > std::numeric_limits<quint32>::max())
            return false;
        value = static_cast<qint32>(static_cast<quint32>(v));
        return true;
    }
    // QByteArray::toInt would accept blanks around the digits; the profile rule does not.
    if (text.isEmpty() || IsBlank(text.front()) || IsBlank(text.back()))
        return false;
    int v = text.toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

QByteArray ProfileFile::ReadString(const QByteArray &section, const QByteArray &key, const QByteArray &def) const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return def.left(kProfileValueMax);
    const QList<Line> lines = SplitLines(f.readAll());
    Place p = Find(lines, section, key);
    if (p.key < 0)
        return def.left(kProfileValueMax);
    QByteArray k, v;
    KeyValue(lines[p.key].text, k, v);
    return Unquoted(v).left(kProfileValueMax);
}

qint32 ProfileFile::ReadInteger(const QByteArray &section, const QByteArray &key, qint32 def) const
{
    qint32 v = def;
    return ParseProfileInt(ReadString(section, key, QByteArray()), v) ? v : def;
}

bool ProfileFile::ReadBool(const QByteArray &section, const QByteArray &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void ProfileFile::WriteString(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    try {
        FolderLock lock(path_);
        RefuseReadOnly(path_);
        QByteArray data;
        QFile f(path_);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                throw ProfileWriteError(path_);
            data = f.readAll();
            f.close();
        }
        QList<Line> lines = SplitLines(data);
        const QByteArray entry = key + '=' + value;
        Place p = Find(lines, section, key);
        if (p.key >= 0) {
            lines[p.key].text = entry;
        } else if (p.section >= 0) {
            if (lines[p.last].end.isEmpty())
                lines[p.last].end = "\r\n";
            lines.insert(p.last + 1, Line{entry, "\r\n"});
        } else {
            if (!lines.isEmpty() && lines.back().end.isEmpty())
                lines.back().end = "\r\n";
            lines.append(Line{'[' + section + ']', "\r\n"});
            lines.append(Line{entry, "\r\n"});
        }
        QByteArray out;
        for (const Line &l : lines)
            out += l.text + l.end;
        ReplaceFile(path_, out);
    } catch (const SafeFileError &) {
        throw ProfileWriteError(path_);
    }
}

void ProfileFile::WriteInteger(const QByteArray &section, const QByteArray &key, qint32 value)
{
    WriteString(section, key, QByteArray::number(value));
}

void ProfileFile::WriteBool(const QByteArray &section, const QByteArray &key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

} // namespace ov
