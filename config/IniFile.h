#pragma once

// A small INI file reader and writer with the behaviour configuration files
// rely on: section and key names match without regard to case; a value is
// updated on its own line, and every other line of the file (comments,
// foreign sections, blank lines) is kept; a new key goes to the end of its
// section and a new section to the end of the file, so writing keys in order
// into an empty file keeps that order. Lines are written with CR LF, without
// blanks around "=", as UTF-8. A line ends at CR LF, LF or a CR alone, as
// it does for the writer: no value holds a line break, so what is read is
// what a save writes back.
//
// The text is indexed once as it is read (where its headers and keys are),
// so loading a file costs time and memory in proportion to its size. It is
// held in memory: writes change it there, and UpdateFile puts it
// on disk once, as a whole, through the whole-file writer; a failure leaves
// the file as it was and raises std::runtime_error naming the file and why.

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstdint>
#include <map>
#include <vector>

class TIniFile
{
public:
    // Bound to no file, empty.
    TIniFile();
    // Reads the file when it exists; a missing file, or one that is no
    // regular file, is empty.
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    TIniFile(TIniFile&&) noexcept;
    TIniFile& operator=(TIniFile&&) noexcept;

    // The text a file holds, bound to no file.
    static TIniFile FromText(const QByteArray& text);

    const QString& FileName() const { return fileName_; }

    // Why an existing file could not be read ("Permission denied", "larger
    // than 4 MiB"); empty when it was read or when there is no file.
    const QString& ReadError() const { return readError_; }

    // The value text with blanks around it removed, at most 2047 characters.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);

    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& key, bool value);
    // Empty or missing: the default.
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& key, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Writes the text to the file when it changed, once and whole (a text
    // bound to no file stays in memory); raises
    // "Cannot write file PATH: REASON" (or why the file was refused) on failure,
    // with the file as it was. The destructor writes nothing.
    void UpdateFile();

    // The file text as it is written.
    QByteArray Text() const;

    static constexpr int kMaxValueLength = 2047;
    // Far beyond any configuration file, and small enough that a wrongly
    // chosen file (an image, a log) is refused before it is read whole.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

private:
    // A header or key line of the text: where it starts, and its name's
    // fold for a quick compare (kAnyName: compare the slow way).
    struct Entry {
        qsizetype start = 0;
        std::uint32_t fold = 0;
        bool header = false;
    };
    // Where a section asked for is: a header of the text (its entry), or
    // one written after the text (-1 - its index in fresh_); none: kNone.
    using SectionRef = int;
    static constexpr SectionRef kNone = INT32_MIN;
    struct FreshSection {
        QByteArray header;
        std::vector<QByteArray> lines;
    };

    void Parse(QByteArray data);
    QByteArray LineAt(qsizetype start) const;
    SectionRef FindSection(const QString& section) const;
    // The key's line in the section: its start in the text (`addedIndex`
    // -1), else its index among the lines written into the section; false
    // when there is none.
    bool FindKey(SectionRef ref, const QString& key, qsizetype& start, int& addedIndex) const;
    QByteArray AddedLine(SectionRef ref, int index) const;
    // The lines written into a section, which follow its last line that is
    // not blank.
    std::vector<QByteArray>& AddedLines(SectionRef ref);

    QString fileName_;
    QByteArray text_;              // as read, without a byte order mark
    std::vector<Entry> entries_;   // its header and key lines, in order
    std::vector<int> headers_;     // the entries that are headers
    std::vector<qsizetype> lastLines_;  // per header: start of the section's last non-blank line
    // Changes, applied when the text is put out.
    std::map<qsizetype, QByteArray> replaced_;          // a line's new content, by its start
    std::map<qsizetype, std::vector<QByteArray>> added_;  // lines after the line starting there
    std::vector<FreshSection> fresh_;                    // sections after the text, in order
    bool bom_ = false;
    bool dirty_ = false;
    QString readError_;  // an existing file we could not read must not be overwritten
};
