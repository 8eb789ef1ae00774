#include "config/IniFile.h"

#include "config/ValueText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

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

bool WriteDirect(const QString& fileName, const QByteArray& data)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = file.write(data) == data.size() && file.flush();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

} // namespace

TIniFile::TIniFile(const QString& fileName)
    : fileName_(fileName)
{
    const QFileInfo info(fileName_);
    if (!info.exists() || !info.isFile())
        return;  // a device, a folder and the like hold no INI text
    const QString tooLarge = QStringLiteral("larger than %1 MiB").arg(kMaxFileSize / (1024 * 1024));
    if (info.size() > kMaxFileSize) {
        readError_ = tooLarge;
        return;
    }
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly)) {
        readError_ = file.errorString();
        return;
    }
    // One byte more than allowed tells a file that grew meanwhile.
    QByteArray data = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        readError_ = file.errorString();
        return;
    }
    if (data.size() > kMaxFileSize) {
        readError_ = tooLarge;
        return;
    }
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
    Save();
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
    if (dirty_)
        Save();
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

void TIniFile::Save()
{
    const auto failure = [this] {
        return std::runtime_error("Cannot write file " + QDir::toNativeSeparators(fileName_).toStdString());
    };
    if (!readError_.isEmpty())
        throw failure();  // writing would lose what the file holds
    const QByteArray data = Text();

    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(fileName_.toStdU16String()), ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // Devices are written in place; replacing them by a file would be
        // wrong, and a pipe or a folder is no place for a configuration.
        if (!std::filesystem::is_character_file(status) && !std::filesystem::is_block_file(status))
            throw failure();
        if (!WriteDirect(fileName_, data))
            throw failure();
        dirty_ = false;
        return;
    }

    const QFileInfo info(fileName_);
    if (!info.exists()) {
        // Nothing to lose: write the new file directly.
        if (!WriteDirect(fileName_, data))
            throw failure();
        dirty_ = false;
        return;
    }
    // An existing file is replaced by a complete copy written beside it, so
    // a full disk never leaves it half written. No fsync: a save rewrites the
    // file once per key, and thirty syncs would make it slow.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : fileName_;
    const QFileInfo targetInfo(target);
    QTemporaryFile tmp(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                       + QStringLiteral(".XXXXXX"));
    if (!tmp.open()) {
        // A folder we may not create files in, but the file itself is writable.
        if (!WriteDirect(target, data))
            throw failure();
        dirty_ = false;
        return;
    }
    bool ok = tmp.write(data) == data.size() && tmp.flush();
    tmp.setPermissions(QFile::permissions(target));
    tmp.close();
    ok = ok && tmp.error() == QFileDevice::NoError;
    if (!ok)
        throw failure();
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(tmp.fileName().toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), renameError);
    if (renameError)
        throw failure();
    tmp.setAutoRemove(false);
    dirty_ = false;
}
