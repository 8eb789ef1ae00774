/*
 * Keeps an INI file as its original bytes plus an index of where each header and key line starts,
 * and never edits those bytes. Writes go to three side stores: replaced_ (new text for an original
 * key line, keyed by its start), added_ (new keys for an original section, keyed by the start of
 * its last non-blank line) and fresh_ (sections not in the file). Lookups prefilter names with a
 * case-folded hash and confirm with a Unicode case-insensitive compare. Text() merges the original
 * lines with the side stores in one pass, and UpdateFile writes that text back only after a
 * successful read.
 */
#include "config/IniFile.h"

#include "config/ValueText.h"
#include "base/WholeFile.h"

#include <QDir>

#include <cstring>

#include <stdexcept>
#include <utility>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
// Every line of Text() ends in CR LF, whatever line ends the file was read with.
const QByteArray kLineEnd("\r\n");

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// No folded name: compare the slow way.
constexpr std::uint32_t kAnyName = 0;

bool IsSpace(char c)
{
    // The same six characters that isspace accepts in the C locale, so trimming never depends on
    // the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A part of the text without the blanks around it.
struct View {
    // Does not own its bytes: begin and end point into text_ or a QByteArray that must outlive the
    // view.
    const char* begin;
    const char* end;
    bool Empty() const { return begin == end; }
    QByteArray Bytes() const { return QByteArray(begin, end - begin); }
};

View Trimmed(View v)
{
    while (v.begin < v.end && IsSpace(*v.begin))
        ++v.begin;
    while (v.end > v.begin && IsSpace(v.end[-1]))
        --v.end;
    return v;
}

// The section name of a header line "[name]": false when it is none.
bool HeaderName(View line, View& name)
{
    // A header is any line whose first non-blank character is '['; with no ']' the rest of the
    // line is the name, so "[abc" names "abc" and "[ a ] x" names "a".
    const View t = Trimmed(line);
    if (t.Empty() || *t.begin != '[')
        return false;
    const char* close = static_cast<const char*>(std::memchr(t.begin, ']', std::size_t(t.end - t.begin)));
    name = Trimmed(View{t.begin + 1, close ? close : t.end});
    return true;
}

bool KeyName(View line, View& key)
{
    // The key is the text before the first '=', so "a=b=c" has key "a"; a line without '=' is no
    // key.
    const char* eq = static_cast<const char*>(std::memchr(line.begin, '=', std::size_t(line.end - line.begin)));
    if (!eq)
        return false;
    key = Trimmed(View{line.begin, eq});
    return true;
}

// A hash of a name as matched, without regard to case, for a first quick
// compare; kAnyName for a name beyond ASCII, where case goes by Unicode.
std::uint32_t FoldBytes(View name)
{
    // FNV-1a over the ASCII-lowered bytes, so "Rsense" and "RSENSE" hash alike; any byte of 0x80
    // or more gives up with kAnyName.
    std::uint32_t h = 2166136261u;
    for (const char* p = name.begin; p < name.end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80)
            return kAnyName;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 'a' - 'A');
        h = (h ^ c) * 16777619u;
    }
    // A real hash of 0 moves to 1, keeping 0 free to mean that the slow compare must decide.
    return h == kAnyName ? 1 : h;
}

std::uint32_t FoldName(const QString& name)
{
    const QByteArray latin = name.toLatin1();
    // Non-ASCII is checked on the QString before hashing; for ASCII names the Latin-1 bytes equal
    // the UTF-8 bytes of a file line, so both sides hash alike.
    for (QChar c : name) {
        if (c.unicode() >= 0x80)
            return kAnyName;
    }
    return FoldBytes(View{latin.constBegin(), latin.constEnd()});
}

bool NameMatches(View name, std::uint32_t fold, const QString& want, std::uint32_t wantFold)
{
    // Differing hashes can only reject when both are real; equal hashes may still collide, so the
    // full compare always follows.
    if (fold != kAnyName && wantFold != kAnyName && fold != wantFold)
        return false;
    return SameName(QString::fromUtf8(name.begin, name.end - name.begin), want);
}

// The end of the line starting at `start`, before its line end.
qsizetype LineEnd(const QByteArray& text, qsizetype start)
{
    const char* d = text.constData();
    qsizetype end = start;
    while (end < text.size() && d[end] != '\n' && d[end] != '\r')
        ++end;
    return end;
}

// Where the next line starts: after CR LF, LF or a CR alone.
qsizetype NextLine(const QByteArray& text, qsizetype end)
{
    if (end >= text.size())
        return end;
    // For "a\r\nb" with end 1 this gives 3, for "a\rb" it gives 2; at the end of the text it
    // returns the size, which ends the callers' loops.
    return text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
}

bool IsBlankLine(const QByteArray& raw)
{
    return raw.trimmed().isEmpty();
}

QString TruncatedValue(const QString& s)
{
    // The limit counts UTF-16 units; when the cut would keep a high surrogate without its low
    // half, one unit less is kept.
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
    // Each break becomes a space, so the value keeps its length.
    QString out = s;
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

void CheckName(const QString& name, const char* what, const char* forbidden)
{
    // The checks run on the trimmed name, and the message quotes the name as given; WriteString
    // passes "[]" for sections and "=[" for keys, so a key never splits at its own '=' when read.
    const QString t = name.trimmed();
    bool bad = t.isEmpty() || t.contains(u'\r') || t.contains(u'\n');
    for (const char* c = forbidden; *c && !bad; ++c)
        bad = t.contains(QLatin1Char(*c));
    if (bad)
        throw std::invalid_argument(std::string("Invalid INI ") + what + ": " + name.toStdString());
}

} // namespace

// With no file name, UpdateFile never writes.
TIniFile::TIniFile() = default;

TIniFile::TIniFile(const QString& fileName)
    : fileName_(fileName)
{
    // Only a read that failed sets readError_, which later stops UpdateFile from writing over the
    // file; a missing or non-text file leaves an empty INI.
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

// Has no file name, so it stays in memory only.
TIniFile TIniFile::FromText(const QByteArray& text)
{
    TIniFile ini;
    ini.Parse(text);
    return ini;
}

// One pass over the text keeps where its headers and keys are; nothing of a
// line is copied, so a long file of blank lines or comments costs its bytes.
void TIniFile::Parse(QByteArray data)
{
    // The mark is removed so a header on the first line parses, and bom_ puts it back in Text().
    if (data.startsWith(kBom)) {
        bom_ = true;
        data.remove(0, kBom.size());
    }
    // Entries hold byte offsets into text_, so text_ must not change after this; all later edits
    // live in the side stores.
    text_ = std::move(data);
    entries_.clear();
    headers_.clear();
    lastLines_.clear();
    // No line that counts is shorter than two bytes with its line end. The
    // room is only reserved: pages that stay unused cost no memory.
    const std::size_t most = std::size_t(text_.size() / 2 + 1);
    entries_.reserve(most);
    headers_.reserve(most);
    lastLines_.reserve(most);
    const char* d = text_.constData();
    for (qsizetype start = 0; start < text_.size();) {
        const qsizetype end = LineEnd(text_, start);
        const View line{d + start, d + end};
        View name{};
        // A header opens its lastLines_ slot at itself, so keys added to an empty section follow
        // the header directly.
        if (HeaderName(line, name)) {
            headers_.push_back(int(entries_.size()));
            lastLines_.push_back(start);
            entries_.push_back({start, FoldBytes(name), true});
        } else if (!headers_.empty() && !Trimmed(line).Empty()) {
            lastLines_.back() = start;
            if (KeyName(line, name))
                entries_.push_back({start, FoldBytes(name), false});
        }
        start = NextLine(text_, end);
    }
}

TIniFile::~TIniFile() = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

QByteArray TIniFile::LineAt(qsizetype start) const
{
    // Replaced text wins over the original bytes at that start.
    const auto changed = replaced_.find(start);
    if (changed != replaced_.end())
        return changed->second;
    return text_.mid(start, LineEnd(text_, start) - start);
}

TIniFile::SectionRef TIniFile::FindSection(const QString& section) const
{
    const QString want = section.trimmed();
    const std::uint32_t wantFold = FoldName(want);
    const char* d = text_.constData();
    // Original sections are searched before fresh ones, and the first match wins when a name
    // occurs twice.
    for (std::size_t k = 0; k < headers_.size(); ++k) {
        const Entry& e = entries_[std::size_t(headers_[k])];
        if (e.fold != kAnyName && wantFold != kAnyName && e.fold != wantFold)
            continue;  // no need to look at the line
        View name{};
        if (HeaderName(View{d + e.start, d + LineEnd(text_, e.start)}, name) && NameMatches(name, e.fold, want, wantFold))
            return SectionRef(k);
    }
    // Fresh headers carry no stored hash, so each is compared the slow way.
    for (std::size_t i = 0; i < fresh_.size(); ++i) {
        const QByteArray& header = fresh_[i].header;
        View name{};
        if (HeaderName(View{header.constBegin(), header.constEnd()}, name) && NameMatches(name, kAnyName, want, wantFold))
            return -1 - SectionRef(i);
    }
    return kNone;
}

bool TIniFile::FindKey(SectionRef ref, const QString& key, qsizetype& start, int& addedIndex) const
{
    // On success either start holds the original line's start with addedIndex -1, or addedIndex
    // indexes the section's added lines.
    addedIndex = -1;
    const QString want = key.trimmed();
    if (want.isEmpty() || ref == kNone)
        return false;
    const std::uint32_t wantFold = FoldName(want);
    const std::vector<QByteArray>* lines = nullptr;
    if (ref >= 0) {
        const char* d = text_.constData();
        // Scans the entries after the section's header up to the next header; the first matching
        // key wins.
        for (std::size_t i = std::size_t(headers_[std::size_t(ref)]) + 1; i < entries_.size() && !entries_[i].header; ++i) {
            const Entry& e = entries_[i];
            if (e.fold != kAnyName && wantFold != kAnyName && e.fold != wantFold)
                continue;
            View name{};
            if (KeyName(View{d + e.start, d + LineEnd(text_, e.start)}, name) && NameMatches(name, e.fold, want, wantFold)) {
                start = e.start;
                return true;
            }
        }
        // Keys added earlier to an original section live under the start of its last non-blank
        // line.
        const auto it = added_.find(lastLines_[std::size_t(ref)]);
        lines = it == added_.end() ? nullptr : &it->second;
    } else {
        lines = &fresh_[std::size_t(-1 - ref)].lines;
    }
    for (std::size_t i = 0; lines && i < lines->size(); ++i) {
        const QByteArray& line = (*lines)[i];
        View name{};
        if (KeyName(View{line.constBegin(), line.constEnd()}, name) && NameMatches(name, kAnyName, want, wantFold)) {
            addedIndex = int(i);
            return true;
        }
    }
    return false;
}

QByteArray TIniFile::AddedLine(SectionRef ref, int index) const
{
    if (ref < 0)
        return fresh_[std::size_t(-1 - ref)].lines[std::size_t(index)];
    // at() finds the list here because FindKey returns an index only for a list that exists.
    return added_.at(lastLines_[std::size_t(ref)])[std::size_t(index)];
}

std::vector<QByteArray>& TIniFile::AddedLines(SectionRef ref)
{
    if (ref < 0)
        return fresh_[std::size_t(-1 - ref)].lines;
    // operator[] creates the section's list on its first appended key.
    return added_[lastLines_[std::size_t(ref)]];
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const SectionRef ref = FindSection(section);
    qsizetype start = 0;
    int added = -1;
    if (!FindKey(ref, key, start, added))
        return defaultValue;
    const QByteArray raw = added >= 0 ? AddedLine(ref, added) : LineAt(start);
    // The value is everything after the first '=', trimmed and read as UTF-8: "Rsense = 0.33 "
    // yields "0.33".
    const QByteArray value = raw.mid(raw.indexOf('=') + 1).trimmed();
    return TruncatedValue(QString::fromUtf8(value));
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Both checks come first, so a bad name throws before anything changes.
    CheckName(section, "section", "[]");
    CheckName(key, "key", "=[");
    const QByteArray line = key.trimmed().toUtf8() + '=' + OneLine(value).toUtf8();
    const SectionRef ref = FindSection(section);
    qsizetype start = 0;
    int added = -1;
    // A missing section becomes a fresh section, a missing key is appended, an added key is
    // overwritten in place, and an original key line is replaced.
    if (ref == kNone)
        fresh_.push_back({'[' + section.trimmed().toUtf8() + ']', {line}});
    else if (!FindKey(ref, key, start, added))
        AddedLines(ref).push_back(line);
    else if (added >= 0)
        AddedLines(ref)[std::size_t(added)] = line;
    else
        replaced_[start] = line;
    // Set even when the value written is the one already stored.
    dirty_ = true;
}
std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const
{
    // A missing key reaches IntegerFromText as empty text, together with defaultValue; ReadBool
    // and ReadFloat do the same.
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
    return FindSection(section) != kNone;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    qsizetype start = 0;
    int added = -1;
    return FindKey(FindSection(section), key, start, added);
}

void TIniFile::UpdateFile()
{
    // Nothing to do when unchanged or when there is no file to write to.
    if (!dirty_ || fileName_.isEmpty())
        return;
    QString refusal;
    // reason starts as the read error, so a refused write after a failed read reports why the read
    // failed.
    QString reason = readError_;
    // Writing over a file we could not read would lose what it holds.
    if (!readError_.isEmpty() || !WriteWholeFile(fileName_, Text(), &refusal, &reason)) {
        // A refusal from WriteWholeFile is reported as it stands; otherwise the message names the
        // file and the reason.
        if (refusal.isEmpty())
            refusal = QStringLiteral("Cannot write file %1: %2").arg(QDir::toNativeSeparators(fileName_), reason);
        throw std::runtime_error(refusal.toStdString());
    }
    // Cleared only after a write succeeds; after a throw the changes stay pending for another
    // UpdateFile.
    dirty_ = false;
}

QByteArray TIniFile::Text() const
{
    QByteArray out;
    out.reserve(text_.size() + text_.size() / 4 + 64);
    if (bom_)
        out += kBom;
    bool anyLine = false;
    bool lastBlank = false;
    const auto put = [&](const QByteArray& line) {
        out += line;
        out += kLineEnd;
        anyLine = true;
        lastBlank = IsBlankLine(line);
    };
    // replaced_ and added_ are walked in step with the lines, which needs both in ascending
    // line-start order.
    auto changed = replaced_.begin();
    auto added = added_.begin();
    for (qsizetype start = 0; start < text_.size();) {
        const qsizetype end = LineEnd(text_, start);
        if (changed != replaced_.end() && changed->first == start) {
            put(changed->second);
            ++changed;
        } else {
            out.append(text_.constData() + start, end - start);
            out += kLineEnd;
            anyLine = true;
            lastBlank = Trimmed(View{text_.constData() + start, text_.constData() + end}).Empty();
        }
        // Added keys go right after the line they are keyed on, which is the section's last
        // non-blank line, ahead of any trailing blank lines.
        if (added != added_.end() && added->first == start) {
            for (const QByteArray& line : added->second)
                put(line);
            ++added;
        }
        start = NextLine(text_, end);
    }
    for (const FreshSection& section : fresh_) {
        // Each fresh section gets one blank line before it unless the output is empty or already
        // ends in a blank line.
        if (anyLine && !lastBlank)
            put(QByteArray());
        put(section.header);
        for (const QByteArray& line : section.lines)
            put(line);
    }
    return out;
}
