#include "settings/ProfileFile.h"

#include "settings/SafeFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace ov {
namespace {

// A CR is trimmed with the blanks: beside a line end it belongs to the line end, and a value that kept it
// would become part of the line end when written back, to read as another value next time.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

QByteArrayView Trimmed(QByteArrayView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool SameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line as positions in the file: its text is [begin, textEnd), its line end runs on to `next`.
// Lines are walked in place, never copied, so a file costs no more memory than its own bytes.
struct LineSpan {
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype next = 0;
};

bool NextLine(QByteArrayView data, qsizetype pos, LineSpan &line)
{
    if (pos >= data.size())
        return false;
    const void *nl = std::memchr(data.data() + pos, '\n', size_t(data.size() - pos));
    line.begin = pos;
    line.textEnd = nl ? static_cast<const char *>(nl) - data.data() : data.size();
    line.next = nl ? line.textEnd + 1 : data.size();
    if (line.textEnd > line.begin && data[line.textEnd - 1] == '\r')
        --line.textEnd;
    return true;
}

// Section name of a "[name]" line, or false.
bool SectionName(QByteArrayView line, QByteArrayView &name)
{
    QByteArrayView t = Trimmed(line);
    if (!t.startsWith('['))
        return false;
    qsizetype close = t.indexOf(']');
    name = Trimmed(t.sliced(1, (close < 0 ? t.size() : close) - 1));
    return true;
}

// Key and raw value of a "key=value" line, or false.
bool KeyValue(QByteArrayView line, QByteArrayView &key, QByteArrayView &value)
{
    qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    key = Trimmed(line.first(eq));
    value = line.sliced(eq + 1);
    return true;
}

// Where a section and the asked keys stand: only the first section of that name counts, and in it the
// first line of each key. `last` is the section's line or its last key line, where new keys go.
struct Place {
    bool section = false;
    LineSpan last;
    QList<std::optional<LineSpan>> keys;
};

template <typename KeyOf, typename Keys>
Place Find(QByteArrayView data, QByteArrayView section, const Keys &keys, KeyOf keyOf)
{
    Place p;
    p.keys.resize(keys.size());
    LineSpan line;
    for (qsizetype pos = 0; NextLine(data, pos, line); pos = line.next) {
        const QByteArrayView text = data.sliced(line.begin, line.textEnd - line.begin);
        QByteArrayView name, k, v;
        if (SectionName(text, name)) {
            if (p.section)
                break;
            if (SameName(name, section)) {
                p.section = true;
                p.last = line;
            }
            continue;
        }
        if (!p.section || !KeyValue(text, k, v))
            continue;
        p.last = line;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (!p.keys[i] && SameName(k, keyOf(keys[i]))) {
                p.keys[i] = line;
                break;
            }
        }
    }
    return p;
}

QByteArray Unquoted(QByteArrayView v)
{
    v = Trimmed(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v.toByteArray();
}

// The value of a key line, unquoted.
QByteArray ValueOf(QByteArrayView data, const LineSpan &line)
{
    QByteArrayView k, v;
    KeyValue(data.sliced(line.begin, line.textEnd - line.begin), k, v);
    return Unquoted(v);
}

QByteArray ReadFile(const QString &path, bool &exists)
{
    QFile f(path);
    exists = f.open(QIODevice::ReadOnly);
    return exists ? f.readAll() : QByteArray();
}

} // namespace

ProfileWriteError::ProfileWriteError(const QString &path, const std::string &cause, bool outOfRoom)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString()),
      WriteTrouble(outOfRoom), why_(cause.empty() ? what() : std::string(what()) + " (" + cause + ")")
{
}

std::string LogText(const std::exception &e)
{
    const auto *refused = dynamic_cast<const ProfileWriteError *>(&e);
    return refused ? refused->Why() : e.what();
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
    // A sign and digits only: QByteArray::toInt would also take white space around them.
    const qsizetype first = (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (first == text.size() || !std::all_of(text.begin() + first, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int v = text.toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

const QByteArray *ProfileValues::Find(const QByteArray &key) const
{
    for (qsizetype i = 0; i < keys_.size(); ++i)
        if (SameName(keys_[i], key))
            return values_[i] ? &*values_[i] : nullptr;
    return nullptr;
}

QByteArray ProfileValues::ReadString(const QByteArray &key, const QByteArray &def) const
{
    const QByteArray *v = Find(key);
    return (v ? *v : def).left(kProfileValueMax);
}

qint32 ProfileValues::ReadInteger(const QByteArray &key, qint32 def) const
{
    qint32 v = def;
    return ParseProfileInt(ReadString(key, QByteArray()), v) ? v : def;
}

bool ProfileValues::ReadBool(const QByteArray &key, bool def) const
{
    return ReadInteger(key, def ? 1 : 0) != 0;
}

std::optional<QByteArray> ProfileValue(const QByteArray &data, const QByteArray &section, const QByteArray &key)
{
    const QList<QByteArray> keys{key};
    const Place p = Find(data, section, keys, [](const QByteArray &k) { return QByteArrayView(k); });
    if (!p.keys[0])
        return std::nullopt;
    return ValueOf(data, *p.keys[0]).left(kProfileValueMax);
}

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

ProfileValues ProfileValues::FromText(const QByteArray &data, const QByteArray &section, const QList<QByteArray> &keys)
{
    ProfileValues values;
    values.keys_ = keys;
    values.values_.resize(keys.size());
    const Place p = ov::Find(data, section, keys, [](const QByteArray &k) { return QByteArrayView(k); });
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!p.keys[i])
            continue;
        values.values_[i] = ValueOf(data, *p.keys[i]);
    }
    return values;
}

ProfileValues ProfileFile::ReadKeys(const QByteArray &section, const QList<QByteArray> &keys) const
{
    bool exists = false;
    return ProfileValues::FromText(ReadFile(path_, exists), section, keys);
}

QByteArray ProfileFile::ReadString(const QByteArray &section, const QByteArray &key, const QByteArray &def) const
{
    return ReadKeys(section, {key}).ReadString(key, def);
}

qint32 ProfileFile::ReadInteger(const QByteArray &section, const QByteArray &key, qint32 def) const
{
    return ReadKeys(section, {key}).ReadInteger(key, def);
}

bool ProfileFile::ReadBool(const QByteArray &section, const QByteArray &key, bool def) const
{
    return ReadKeys(section, {key}).ReadBool(key, def);
}

void ProfileFile::WriteKeys(const QByteArray &section, const QList<ProfileEntry> &entries)
{
    try {
        FolderLock lock(path_);
        RefuseReadOnly(path_);
        bool exists = false;
        const QByteArray data = ReadFile(path_, exists);
        if (!exists && QFile::exists(path_))
            throw ProfileWriteError(path_);
        const Place p = Find(data, section, entries, [](const ProfileEntry &e) { return QByteArrayView(e.first); });

        // The changes as (from, to, new text), in file order; everything between them is kept byte-exact.
        struct Edit {
            qsizetype from, to;
            QByteArray text;
        };
        QList<Edit> edits;
        QByteArray added;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QByteArray entry = entries[i].first + '=' + entries[i].second;
            if (p.keys[i])
                edits.append({p.keys[i]->begin, p.keys[i]->textEnd, entry});
            else
                added += entry + "\r\n";
        }
        if (!p.section)
            added.prepend('[' + section + "]\r\n");
        if (!added.isEmpty()) {
            // A last line without a whole line end (none, or a bare CR) would swallow what follows it.
            const qsizetype at = p.section ? p.last.next : data.size();
            if (at == data.size() && !data.isEmpty() && data.back() != '\n')
                added.prepend(data.back() == '\r' ? "\n" : "\r\n");
            edits.append({at, at, added});
        }
        std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.from < b.from; });

        QByteArray out;
        qsizetype size = data.size();
        for (const Edit &e : edits)
            size += e.text.size() - (e.to - e.from);
        out.reserve(size);
        qsizetype pos = 0;
        for (const Edit &e : edits) {
            out.append(QByteArrayView(data).sliced(pos, e.from - pos));
            out.append(e.text);
            pos = e.to;
        }
        out.append(QByteArrayView(data).sliced(pos));
        ReplaceFile(path_, out);
    } catch (const SafeFileError &e) {
        throw ProfileWriteError(path_, e.what(), e.OutOfRoom());
    }
}

void ProfileFile::WriteString(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    WriteKeys(section, {{key, value}});
}

void ProfileFile::WriteInteger(const QByteArray &section, const QByteArray &key, qint32 value)
{
    WriteString(section, key, QByteArray::number(value));
}

void ProfileFile::WriteBool(const QByteArray &section, const QByteArray &key, bool value)
{
    WriteString(section, key, ProfileFlag(value));
}

} // namespace ov
