#include "config/IniFile.h"

#include "config/ValueText.h"
#include "toolkit/WholeFile.h"

#include <QDir>

#include <stdexcept>
#include <utility>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kLineEnd("\r\n");

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The section name of a header line "[name]", or nothing.
bool HeaderName(const QByteArray& raw, QString& name)
{
    const QByteArray t = raw.trimmed();
    if (!t.startsWith('['))
        return false;
    qsizetype end = t.indexOf(']');
    if (end < 0)
        end = t.size();
    name = QString::fromUtf8(t.mid(1, end - 1).trimmed());
    return true;
}

bool KeyName(const QByteArray& raw, QString& key)
{
    const qsizetype eq = raw.indexOf('=');
    if (eq < 0)
        return false;
    key = QString::fromUtf8(raw.left(eq).trimmed());
    return true;
}

bool IsBlankLine(const QByteArray& raw)
{
    return raw.trimmed().isEmpty();
}

QString TruncatedValue(const QString& s)
{
    if (s.size() <= TIniFile::kMaxValueLength)
        return s;
    qsizetype n = TIniFile::kMaxValueLength;
    if (s[n - 1].isHighSurrogate())
        --n;  // never keep half a character
    return s.left(n);
}

// A line break inside a value would start a new line of the file and could
// plant keys or sections in it.
QString OneLine(const QString& s)
{
    QString out = s;
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

void CheckName(const QString& name, const char* what, const char* forbidden)
{
    const QString t = name.trimmed();
    bool bad = t.isEmpty() || t.contains(u'\r') || t.contains(u'\n');
    for (const char* c = forbidden; *c && !bad; ++c)
        bad = t.contains(QLatin1Char(*c));
    if (bad)
        throw std::invalid_argument(std::string("Invalid INI ") + what + ": " + name.toStdString());
}

} // namespace

TIniFile::TIniFile() = default;

TIniFile::TIniFile(const QString& fileName)
    : fileName_(fileName)
{
    WholeFileRead read = ReadWholeFile(fileName_, kMaxFileSize);
    switch (read.outcome) {
    case WholeFileRead::Outcome::Read:
        Parse(std::move(read.bytes));
        break;
    case WholeFileRead::Outcome::Failed:
        readError_ = read.reason;
        break;
    default:
        break;  // nothing there, or nothing that holds INI text
    }
}

TIniFile TIniFile::FromText(const QByteArray& text)
{
    TIniFile ini;
    ini.Parse(text);
    return ini;
}

void TIniFile::Parse(QByteArray data)
{
    if (data.startsWith(kBom)) {
        bom_ = true;
        data.remove(0, kBom.size());
    }
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        const qsizetype next = end < 0 ? data.size() : end + 1;
        if (end < 0)
            end = data.size();
        QByteArray line = data.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines_.push_back(line);
        start = next;
    }
}

TIniFile::~TIniFile() = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

TIniFile::Location TIniFile::Find(const QString& section, const QString& key) const
{
    const QString wantSection = section.trimmed();
    const QString wantKey = key.trimmed();
    Location loc;
    const int count = static_cast<int>(lines_.size());
    for (int i = 0; i < count; ++i) {
        QString name;
        if (HeaderName(lines_[static_cast<std::size_t>(i)], name) && SameName(name, wantSection)) {
            loc.sectionLine = i;
            break;
        }
    }
    if (loc.sectionLine < 0)
        return loc;
    loc.sectionEnd = loc.sectionLine + 1;
    for (int i = loc.sectionLine + 1; i < count; ++i) {
        const QByteArray& raw = lines_[static_cast<std::size_t>(i)];
        QString name;
        if (HeaderName(raw, name))
            break;
        if (!IsBlankLine(raw))
            loc.sectionEnd = i + 1;
        if (loc.keyLine < 0 && !wantKey.isEmpty() && KeyName(raw, name) && SameName(name, wantKey))
            loc.keyLine = i;
    }
    return loc;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Location loc = Find(section, key);
    if (loc.keyLine < 0)
        return defaultValue;
    const QByteArray& raw = lines_[static_cast<std::size_t>(loc.keyLine)];
    const QByteArray value = raw.mid(raw.indexOf('=') + 1).trimmed();
    return TruncatedValue(QString::fromUtf8(value));
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    CheckName(section, "section", "[]");
    CheckName(key, "key", "=[");
    const QByteArray line = key.trimmed().toUtf8() + '=' + OneLine(value).toUtf8();
    const Location loc = Find(section, key);
    if (loc.keyLine >= 0) {
        lines_[static_cast<std::size_t>(loc.keyLine)] = line;
    } else if (loc.sectionLine >= 0) {
        lines_.insert(lines_.begin() + loc.sectionEnd, line);
    } else {
        if (!lines_.empty() && !IsBlankLine(lines_.back()))
            lines_.push_back(QByteArray());
        lines_.push_back('[' + section.trimmed().toUtf8() + ']');
        lines_.push_back(line);
    }
    dirty_ = true;
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const
{
    return IntegerFromText(ReadString(section, key, QString()), defaultValue);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value)
{
    WriteString(section, key, IntegerToText(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return BoolFromText(ReadString(section, key, QString()), defaultValue);
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, BoolToText(value));
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    return FloatFromText(ReadString(section, key, QString()), defaultValue);
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, FloatToText(value));
}

bool TIniFile::SectionExists(const QString& section) const
{
    return Find(section, QString()).sectionLine >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return Find(section, key).keyLine >= 0;
}

void TIniFile::UpdateFile()
{
    if (!dirty_ || fileName_.isEmpty())
        return;
    QString refusal;
    // Writing over a file we could not read would lose what it holds.
    if (!readError_.isEmpty() || !WriteWholeFile(fileName_, Text(), &refusal)) {
        if (refusal.isEmpty())
            refusal = QStringLiteral("Cannot write file %1").arg(QDir::toNativeSeparators(fileName_));
        throw std::runtime_error(refusal.toStdString());
    }
    dirty_ = false;
}

QByteArray TIniFile::Text() const
{
    QByteArray out;
    if (bom_)
        out += kBom;
    for (const QByteArray& line : lines_)
        out += line + kLineEnd;
    return out;
}
