#pragma once

// A small INI file reader and writer with the behaviour configuration files
// rely on: section and key names match without regard to case; a value is
// updated on its own line, and every other line of the file (comments,
// foreign sections, blank lines) is kept; a new key goes to the end of its
// section and a new section to the end of the file, so writing keys in order
// into an empty file keeps that order. Lines are written with CR LF, without
// blanks around "=", as UTF-8.
//
// The text is held in memory: writes change it there, and UpdateFile puts it
// on disk once, as a whole, through the whole-file writer; a failure leaves
// the file as it was and raises std::runtime_error naming the file.

#include <QByteArray>
#include <QString>

#include <cstdint>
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
    // "Cannot write file PATH" (or why the file was refused) on failure,
    // with the file as it was. The destructor writes nothing.
    void UpdateFile();

    // The file text as it is written.
    QByteArray Text() const;

    static constexpr int kMaxValueLength = 2047;
    // Far beyond any configuration file, and small enough that a wrongly
    // chosen file (an image, a log) is refused before it is read whole.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

private:
    struct Location {
        int sectionLine = -1;   // line of the section header
        int sectionEnd = -1;    // one past the last non-blank line of the section
        int keyLine = -1;
    };

    Location Find(const QString& section, const QString& key) const;
    void Parse(QByteArray data);

    QString fileName_;
    std::vector<QByteArray> lines_;  // as in the file, without line ends
    bool bom_ = false;
    bool dirty_ = false;
    QString readError_;  // an existing file we could not read must not be overwritten
};
