/*
 * Checks TIniFile against exact bytes, both on disk and in memory. SaveSettings and LoadSettings
 * act as the window does. SaveSettings writes every register field in FileOrder, then the Special
 * keys, then calls UpdateFile once. LoadSettings starts from StartValues and passes each value
 * read through FieldValueAfterSet, so loaded values are limited as the window's fields limit them.
 * The tests expect writes to stay in memory until UpdateFile, a failed update to leave the old
 * file in place with its keys still pending, and untouched lines, byte order marks and foreign
 * bytes to survive. The last test checks TIniFile against TPlainIni, a line list scanned from the
 * top, over random texts and operations.
 */
#include "config/Config.h"
#include "config/FieldTable.h"
#include "config/IniFile.h"

#include <gtest/gtest.h>

#include "support/FileFixtures.h"
#include "support/StartFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace {

// Returns a marker text when the file cannot be opened, so a comparison with expected content
// fails visibly instead of matching an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// gtest's ASSERT macros only compile in a function returning void; a failure ends this helper and
// marks the running test as failed.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // QFile::write returns the number of bytes written, so a short write fails here rather than
    // later in a content check.
    ASSERT_EQ(f.write(data), data.size());
}

// Saves register values and the Special values the way the window's save does.
void SaveSettings(TIniFile& ini, const RegisterValues& v, double rsense, const QString& fullSteps, int velocity,
                  int acceleration)
{
    // The order of these writes fixes the key order inside newly created sections, which the byte
    // comparison with kStartFile depends on.
    for (FieldId id : FileOrder())
        WriteFieldToIni(ini, id, v[id]);
    ini.WriteFloat(SpecialKeys::Section, SpecialKeys::Rsense, rsense);
    ini.WriteString(SpecialKeys::Section, SpecialKeys::Fullsteps, fullSteps);
    ini.WriteInteger(SpecialKeys::Section, SpecialKeys::Velocity, velocity);
    ini.WriteInteger(SpecialKeys::Section, SpecialKeys::Acceleration, acceleration);
    // Up to this call everything stays in the TIniFile object; this is the only step that touches
    // the disk.
    ini.UpdateFile();
}

// Loads into fields that behave as the window's fields do.
RegisterValues LoadSettings(const TIniFile& ini)
{
    // Fields outside FileOrder keep their start value; the round trip relies on this for the test
    // mode field, which is never stored.
    RegisterValues v = StartValues();
    for (FieldId id : FileOrder())
        v[id] = FieldValueAfterSet(id, ReadFieldFromIni(ini, id));
    return v;
}


// Each test gets a fresh temporary directory, and QTemporaryDir removes it with its files when the
// fixture is destroyed.
class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(IniFileTest, StartSettingsGiveTableOrderWithCrLf)
{
    // The inner blocks end each TIniFile before the file is read back, so no object still holds
    // pending writes during the comparison.
    const QString path = Path("start.953");
    {
        TIniFile ini(path);
        SaveSettings(ini, StartValues(), 0.33, QStringLiteral("200"), 0, 0);
    }
    EXPECT_EQ(ReadAll(path), kStartFile);

    // Saving again over the file changes nothing.
    {
        TIniFile ini(path);
        SaveSettings(ini, StartValues(), 0.33, QStringLiteral("200"), 0, 0);
    }
    // A second save over an existing file updates keys in place, and the in-place path must give
    // the same bytes as writing into an empty file.
    EXPECT_EQ(ReadAll(path), kStartFile);
}

TEST_F(IniFileTest, SaveAndLoadRoundTrip)
{
    const QString path = Path("round.953");
    RegisterValues v = StartValues();
    v[FieldId::Intpol] = 1;
    v[FieldId::MRes] = -1;  // no selection is saved as -1
    v[FieldId::Chm] = 1;
    v[FieldId::HEnd] = -3;
    v[FieldId::LWT] = -64;
    v[FieldId::FDTime] = 15;
    v[FieldId::VSense] = 1;
    v[FieldId::TestMode] = 1;  // not stored
    {
        TIniFile ini(path);
        // A tiny float and a non-ASCII string test the number format and the UTF-8 encoding of
        // written values.
        SaveSettings(ini, v, 1.5e-5, QStringLiteral("200 \u00B5steps"), -131000, 131000);
    }
    const QByteArray text = ReadAll(path);
    // The leading CR LF proves the key starts its own line; the trailing one proves the value is
    // followed by nothing but the line end.
    EXPECT_TRUE(text.contains("\r\nMStepRes=-1\r\n"));
    EXPECT_TRUE(text.contains("\r\nRsense=1.5E-5\r\n"));
    EXPECT_FALSE(text.contains("TST")) << text.constData();

    TIniFile ini(path);
    RegisterValues loaded = LoadSettings(ini);
    // The test mode was not saved, so it loads back as its start value, 0.
    v[FieldId::TestMode] = 0;
    EXPECT_EQ(loaded, v);
    // Exact equality on doubles: the written text 1.5E-5 must read back as the same double, not
    // merely a close one.
    EXPECT_EQ(ini.ReadFloat(SpecialKeys::Section, SpecialKeys::Rsense, 0.33), 1.5e-5);
    EXPECT_EQ(ini.ReadString(SpecialKeys::Section, SpecialKeys::Fullsteps, "200"), QStringLiteral("200 \u00B5steps"));
    EXPECT_EQ(ini.ReadInteger(SpecialKeys::Section, SpecialKeys::Velocity, 5000), -131000);
}

TEST_F(IniFileTest, ReadingIsLenient)
{
    const QString path = Path("lenient.953");
    // The text mixes LF and CR LF, leading blank lines, spaces around keys, values and inside
    // brackets, and sections and keys in other letter cases.
    WriteAll(path,
             "\n\n[chopconf]\nhstr = 9\n  HEnd=-7  \n\n[DrvCtrl]\r\nMSTEPRES=12\r\nintpol=true\n"
             "DEdge=0x1\n[ LWSConf ]\nLWThreshold=-100\n[Special]\nRsense=0,5\nFullsteps=  \n");
    TIniFile ini(path);
    const RegisterValues v = LoadSettings(ini);
    EXPECT_EQ(v[FieldId::HStr], 8);
    EXPECT_EQ(v[FieldId::HEnd], -3);
    EXPECT_EQ(v[FieldId::LWT], -64);
    // 12 loads as -1, the value that stands for no selection.
    EXPECT_EQ(v[FieldId::MRes], -1);
    // The text true is not taken as 1; Intpol falls back to 0.
    EXPECT_EQ(v[FieldId::Intpol], 0);
    // A 0x prefix is read as hexadecimal.
    EXPECT_EQ(v[FieldId::DEdge], 1);
    // The comma in 0,5 does not parse as a decimal point, so the default comes back even though
    // the key exists under a differently cased section name.
    EXPECT_EQ(ini.ReadFloat("special", "RSENSE", 0.33), 0.33);
    EXPECT_EQ(ini.ReadString("Special", "Fullsteps", "200"), QString());  // present but empty
    EXPECT_EQ(ini.ReadInteger("Special", "Velocity", 5000), 5000);        // missing
    EXPECT_TRUE(ini.SectionExists("CHOPCONF"));
    EXPECT_FALSE(ini.SectionExists("AMPTRIM"));
    EXPECT_TRUE(ini.ValueExists("drvctrl", "DEDGE"));
}

TEST_F(IniFileTest, NoIniContentLoadsDefaults)
{
    const QString path = Path("junk.953");
    // The length is given explicitly because the data begins with a NUL byte, where a plain char
    // pointer constructor would stop.
    WriteAll(path, QByteArray("\x00\x01garbage\xFF\xFE", 11));
    TIniFile ini(path);
    RegisterValues expected = StartValues();
    EXPECT_EQ(LoadSettings(ini), expected);
    // With no usable content, every read returns the default that was passed in.
    EXPECT_EQ(ini.ReadInteger(SpecialKeys::Section, SpecialKeys::Acceleration, SpecialKeys::AccelerationDefault), 5000);

    TIniFile missing(Path("does-not-exist.953"));
    EXPECT_EQ(LoadSettings(missing), expected);
    // Opening a missing file only for reading leaves the file system unchanged.
    EXPECT_FALSE(QFile::exists(Path("does-not-exist.953")));  // reading creates nothing
}

TEST_F(IniFileTest, UpdateKeepsForeignContentAndOrder)
{
    const QString path = Path("foreign.953");
    const QByteArray before =
        "; my motor settings\n"
        "[Notes]\n"
        "Owner=lab 3\n"
        "\n"
        "[chopconf]\n"
        "; tuned by hand\n"
        "TOFF = 4\n"
        "Extra=keep me\n"
        "\n"
        "\n"
        "[Other]\n"
        "x=1\n";
    WriteAll(path, before);
    {
        TIniFile ini(path);
        // The key line is rewritten with the writer's spelling and no spaces around the equals
        // sign, while the section header keeps its original case.
        ini.WriteInteger("CHOPCONF", "TOff", 5);   // in place
        // The new key goes after the last non-blank line of its section, so the two blank lines
        // before the next section stay in place.
        ini.WriteInteger("CHOPCONF", "Tbl", 2);    // missing key: end of its section
        // A new section is appended after one blank line, and the second key in it follows the
        // first.
        ini.WriteInteger("DRVCTRL", "Intpol", 1);  // missing section: end of file
        ini.WriteInteger("DRVCTRL", "DEdge", 0);
        ini.UpdateFile();
    }
    // Once updated, every line of the file ends in CR LF.
    const QByteArray after =
        "; my motor settings\r\n"
        "[Notes]\r\n"
        "Owner=lab 3\r\n"
        "\r\n"
        "[chopconf]\r\n"
        "; tuned by hand\r\n"
        "TOff=5\r\n"
        "Extra=keep me\r\n"
        "Tbl=2\r\n"
        "\r\n"
        "\r\n"
        "[Other]\r\n"
        "x=1\r\n"
        "\r\n"
        "[DRVCTRL]\r\n"
        "Intpol=1\r\n"
        "DEdge=0\r\n";
    EXPECT_EQ(ReadAll(path), after);
}

TEST_F(IniFileTest, ForeignBytesKeptExactly)
{
    const QString path = Path("bytes.953");
    // A byte order mark, text that is no UTF-8 and a value with "=" in it.
    WriteAll(path, "\xEF\xBB\xBF[DRVCTRL]\r\nIntpol=0\r\nName=caf\xE9\r\nExpr=a=b\r\n");
    {
        TIniFile ini(path);
        // A value is everything after the first equals sign, so a second equals sign stays part of
        // the value.
        EXPECT_EQ(ini.ReadString("DRVCTRL", "Expr", ""), QStringLiteral("a=b"));
        // A bool is written as 1; the BOM and the non-UTF-8 bytes of the other line must come out
        // unchanged.
        ini.WriteBool("DRVCTRL", "Intpol", true);
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBF[DRVCTRL]\r\nIntpol=1\r\nName=caf\xE9\r\nExpr=a=b\r\n"));
}

TEST_F(IniFileTest, ValuesCannotBreakTheLineStructure)
{
    const QString path = Path("inject.953");
    {
        TIniFile ini(path);
        // Each CR and each LF in a value is replaced by a blank, as the expected text with two
        // blanks per CR LF shows, so the value cannot start a new section.
        ini.WriteString("Special", "Fullsteps", "200\r\n[DRVCTRL]\r\nIntpol=1");
        // A key with an equals sign, a section with a closing bracket and an empty section name
        // would all change how the line reads back, so they throw instead.
        EXPECT_THROW(ini.WriteString("Special", "a=b", "1"), std::invalid_argument);
        EXPECT_THROW(ini.WriteString("Spe]cial", "a", "1"), std::invalid_argument);
        EXPECT_THROW(ini.WriteString("", "a", "1"), std::invalid_argument);
        ini.UpdateFile();
    }
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("DRVCTRL"));
    EXPECT_EQ(ini.ReadString("Special", "Fullsteps", ""), QStringLiteral("200  [DRVCTRL]  Intpol=1"));
}

TEST_F(IniFileTest, LongValuesAreCutAt2047Characters)
{
    const QString path = Path("long.953");
    TIniFile ini(path);
    // The cut applies at write time: reading straight back from memory already gives 2047
    // characters.
    ini.WriteString("Special", "Fullsteps", QString(3000, u'7'));
    EXPECT_EQ(ini.ReadString("Special", "Fullsteps", "").size(), 2047);
    // A character outside the basic plane is never cut in half.
    QString s = QString(2046, u'1') + QString::fromUcs4(U"\U0001F600");
    ini.WriteString("Special", "Fullsteps", s);
    EXPECT_EQ(ini.ReadString("Special", "Fullsteps", ""), QString(2046, u'1'));
}

TEST_F(IniFileTest, WriteFailureNamesTheFile)
{
    const QString inMissingFolder = dir.filePath("no/such/folder/x.953");
    TIniFile a(inMissingFolder);
    // Writing only changes memory and succeeds; the missing folder shows up only at UpdateFile.
    a.WriteInteger("DRVCTRL", "Intpol", 0);  // in memory
    try {
        a.UpdateFile();
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        // The message names the full path and then the system's reason text.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot write file " + inMissingFolder + ": No such file or directory");
    }
    // A failed update keeps its writes pending, so a later call tries again, and here fails again.
    EXPECT_THROW(a.UpdateFile(), std::runtime_error);  // still pending, still failing

    // A device is no place for a configuration, and stays what it is.
    for (const QString& path : {QStringLiteral("/dev/full"), QStringLiteral("/dev/null"), dir.path()}) {
        TIniFile ini(path);
        ini.WriteInteger("DRVCTRL", "Intpol", 0);
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "no failure for " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Cannot write file ") + path + ": Not a regular file");
        }
        EXPECT_TRUE(QFileInfo(path).exists());
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
}

// Nothing reaches the disk before UpdateFile, which writes the file once and
// whole: a write that fails (here: the file size limit, as on a full disk)
// leaves the file as it was, foreign lines and all, and no other file.
TEST_F(IniFileTest, TheFileIsWrittenOnceAndWhole)
{
    const QString path = Path("keep.953");
    // The foreign text is long enough that the limit below leaves room for it but not for the
    // extra DRVCTRL section.
    const QByteArray foreign = "[Notes]\r\nText=" + QByteArray(300, 'n') + "\r\n";
    WriteAll(path, foreign);
    TIniFile ini(path);
    ini.WriteInteger("DRVCTRL", "Intpol", 1);
    ini.WriteInteger("DRVCTRL", "DEdge", 1);
    // Two writes have happened, yet the file still holds only what was there before.
    EXPECT_EQ(ReadAll(path), foreign);
    {
        // The limit is scoped to this block, so writing works again after it ends.
        FileSizeLimit full(foreign.size() + 10);
        ASSERT_TRUE(full.ok);
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot write file " + path + ": File too large");
        }
    }
    EXPECT_EQ(ReadAll(path), foreign);
    // The directory holds only keep.953, so any temporary file left behind by the failed write
    // would raise the count; hidden files are included to catch dot-named ones.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left

    ini.UpdateFile();  // the pending keys go out once writing works again
    // The section appended after the failure matches the one a first successful write would have
    // made, with a blank line before it.
    EXPECT_EQ(ReadAll(path), foreign + "\r\n[DRVCTRL]\r\nIntpol=1\r\nDEdge=1\r\n");
}

// A text in memory reads and updates as a file does, and serialises to the
// bytes it came from when nothing changed.
TEST_F(IniFileTest, TextInMemory)
{
    // The text mixes a BOM, a comment, LF-only and CR LF line ends, spaces around the equals sign
    // and a byte that is not UTF-8.
    const QByteArray odd = "\xEF\xBB\xBF; note\n[drvctrl]\nIntpol = 1\r\n\r\n[X]\r\ny=caf\xE9\r\n";
    for (const QByteArray& text : {kStartFile, QByteArray("[A]\r\nx=1\r\n")})
        EXPECT_EQ(TIniFile::FromText(text).Text(), text);
    TIniFile ini = TIniFile::FromText(odd);
    EXPECT_TRUE(ini.FileName().isEmpty());
    EXPECT_EQ(ini.ReadInteger("DRVCTRL", "INTPOL", 0), 1);
    ini.WriteInteger("DRVCTRL", "DEdge", 1);
    ini.UpdateFile();  // bound to no file: stays in memory
    // After the write, every line end is CR LF, the spaced Intpol line is kept as it was, and
    // DEdge is placed after the last non-blank line of its section, ahead of the blank line.
    EXPECT_EQ(ini.Text(), QByteArray("\xEF\xBB\xBF; note\r\n[drvctrl]\r\nIntpol = 1\r\nDEdge=1\r\n\r\n[X]\r\ny=caf\xE9\r\n"));
    // The in-memory object wrote nothing into the test directory.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The same keys saved into an empty text and into a file give the same bytes.
    TIniFile memory;
    // A default-constructed TIniFile starts as an empty text bound to no file.
    SaveSettings(memory, StartValues(), 0.33, QStringLiteral("200"), 0, 0);
    EXPECT_EQ(memory.Text(), kStartFile);
}

TEST_F(IniFileTest, SymlinkedFileIsUpdatedNotReplaced)
{
    const QString target = Path("real.953");
    const QString link = Path("link.953");
    WriteAll(target, "[A]\r\nx=1\r\n");
    // The test needs a file system that supports symbolic links; without one it stops here.
    ASSERT_TRUE(QFile::link(target, link));
    {
        TIniFile ini(link);
        ini.WriteInteger("A", "x", 2);
        ini.UpdateFile();
    }
    // The link itself must survive as a link, with the new content written to its target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), QByteArray("[A]\r\nx=2\r\n"));
}

// Random and mutated INI texts: reading and updating never crash and the
// result always reads back what was written.
TEST_F(IniFileTest, FuzzedTextsParseAndUpdate)
{
    // A fixed seed makes every round repeat exactly, so a failing input can be reproduced.
    std::mt19937 rng(0x953);
    // The pieces include header fragments, bare CR and LF, a NUL byte, a BOM, lone UTF-8 bytes and
    // number forms the reader must not parse.
    const QByteArray pieces[] = {"[", "]", "=", "\r", "\n", "\r\n", " ", "\t", ";", "DRVCTRL", "drvctrl",
                                 "Intpol", "HStr", "0x", "$", "-", "9", "\xC3", "\xB5", "\xEF\xBB\xBF",
                                 QByteArray("\0", 1), "[Special]", "Rsense", "0,5", "1E-5"};
    QByteArray seedText = kStartFile;
    // Thousands of file replacements: on a memory file system when there is one.
    QTemporaryDir shm(QStringLiteral("/dev/shm/configpure-XXXXXX"));
    const QString path = (shm.isValid() ? shm.path() : dir.path()) + QStringLiteral("/fuzz.953");
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        // Even rounds build a text from random pieces; odd rounds apply up to eight random edits
        // to seedText.
        if (round % 2 == 0) {
            const int n = std::uniform_int_distribution<int>(0, 60)(rng);
            for (int i = 0; i < n; ++i)
                text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
        } else {
            text = seedText;
            const int edits = std::uniform_int_distribution<int>(1, 8)(rng);
            for (int i = 0; i < edits && !text.isEmpty(); ++i) {
                const auto pos = std::uniform_int_distribution<qsizetype>(0, text.size() - 1)(rng);
                switch (rng() % 3) {
                case 0: text[pos] = static_cast<char>(rng() & 0xFF); break;
                // QByteArray::remove stops at the end of the data, so a length reaching past the
                // end only removes the tail.
                case 1: text.remove(pos, 1 + static_cast<qsizetype>(rng() % 8)); break;
                default:
                    text.insert(pos, pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)]);
                }
            }
        }
        WriteAll(path, text);
        TIniFile ini(path);
        LoadSettings(ini);
        ini.ReadFloat("Special", "Rsense", 0.33);
        ini.WriteInteger("CHOPCONF", "HStr", round);
        ini.WriteString("Special", "Fullsteps", QStringLiteral("x"));
        ini.UpdateFile();
        // Reading from the same object checks the in-memory state after the update; the hex dump
        // in the message lets the failing input be rebuilt.
        ASSERT_EQ(ini.ReadInteger("chopconf", "hstr", -1), round) << text.toHex().constData();
        TIniFile again(path);
        // A fresh object reading the file checks that what reached the disk parses back to the
        // same values.
        ASSERT_EQ(again.ReadInteger("CHOPCONF", "HStr", -1), round) << text.toHex().constData();
        ASSERT_EQ(again.ReadString("SPECIAL", "FULLSTEPS", ""), QStringLiteral("x"));
        // Only odd, mutating rounds match here, so from then on edits are applied to texts this
        // writer produced itself.
        if (round % 100 == 1)
            seedText = ReadAll(path);
    }
}

// A CR alone ends a line, as CR LF and LF do: no value read holds one, so a
// load and a save give back what was loaded. Before, a Fullsteps value with
// a CR in it came back with a blank in its place, and a section after a CR
// was not seen.
TEST_F(IniFileTest, ACarriageReturnAloneEndsALine)
{
    const QString path = Path("cr.953");
    WriteAll(path, "[Special]\r\nFullsteps=2\r00\r\nRsense=0.5\r[DRVCTRL]\rIntpol=1\rDEdge=1\n");
    TConfig loaded;
    loaded.Load(path);
    EXPECT_EQ(loaded.special.fullsteps, QStringLiteral("2"));
    EXPECT_EQ(loaded.special.rsense, 0.5);
    EXPECT_EQ(loaded.registers[FieldId::Intpol], 1);
    EXPECT_EQ(loaded.registers[FieldId::DEdge], 1);
    loaded.Save(path);
    const QByteArray saved = ReadAll(path);
    // A CR count equal to the CR LF count means no bare CR is left anywhere in the saved file.
    EXPECT_EQ(saved.count('\r'), saved.count("\r\n")) << "every CR is part of a line end";
    EXPECT_TRUE(saved.contains("\r\n00\r\n")) << "a line of the file stays a line";
    TConfig again;
    again.Load(path);
    EXPECT_EQ(again.special.fullsteps, loaded.special.fullsteps);
    EXPECT_EQ(again.registers, loaded.registers);
    again.Save(path);
    // Loading and saving the saved file again gives the same bytes.
    EXPECT_EQ(ReadAll(path), saved);
}

// The format as a plain list of lines, every lookup a scan from the top:
// the rules the indexed reader must keep.
class TPlainIni
{
public:
    // A leading BOM is removed from the lines and remembered, so Text can put it back.
    explicit TPlainIni(QByteArray text)
    {
        if (text.startsWith("\xEF\xBB\xBF")) {
            bom_ = true;
            text.remove(0, 3);
        }
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = start;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            lines_.push_back(text.mid(start, end - start));
            // CR LF counts as one line end and a lone CR or LF as one: for a\r\nb the first line
            // ends at 1 and the next starts at 3. A line end at the very end of the text adds no
            // empty last line.
            start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        }
    }

    // An empty key never matches a line, so only the section part of the search matters here.
    bool SectionExists(const QString& section) const { return Find(section, QString()).section >= 0; }
    bool ValueExists(const QString& section, const QString& key) const { return Find(section, key).key >= 0; }
    QString Read(const QString& section, const QString& key) const
    {
        const Location at = Find(section, key);
        // The marker matches the default the comparison test passes to TIniFile, so a missing key
        // compares equal on both sides.
        if (at.key < 0)
            return QStringLiteral("<none>");
        const QByteArray& raw = lines_[std::size_t(at.key)];
        // The value is everything after the first equals sign, trimmed, decoded as UTF-8 and cut
        // to the same maximum length as TIniFile.
        return QString::fromUtf8(raw.mid(raw.indexOf('=') + 1).trimmed()).left(TIniFile::kMaxValueLength);
    }
    void Write(const QString& section, const QString& key, const QString& value)
    {
        // The key is trimmed, and the value is taken as given, with no spaces added around the
        // equals sign.
        const QByteArray line = key.trimmed().toUtf8() + '=' + value.toUtf8();
        const Location at = Find(section, key);
        if (at.key >= 0) {
            // The whole line is replaced, so " X = 3 " written with key x becomes x= followed by
            // the value.
            lines_[std::size_t(at.key)] = line;
        } else if (at.section >= 0) {
            // Inserting at end puts the key after the last non-blank line of the section, ahead of
            // any blank lines that follow it.
            lines_.insert(lines_.begin() + at.end, line);
        } else {
            // A blank line separates a new section from the text before it, unless the last line
            // is already blank.
            if (!lines_.empty() && !lines_.back().trimmed().isEmpty())
                lines_.push_back(QByteArray());
            lines_.push_back('[' + section.trimmed().toUtf8() + ']');
            lines_.push_back(line);
        }
    }
    QByteArray Text() const
    {
        // Every line, the last one included, is written with CR LF, and the BOM comes first when
        // the text had one.
        QByteArray out = bom_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (const QByteArray& line : lines_)
            out += line + "\r\n";
        return out;
    }

private:
    // The indexes are line numbers, with -1 for not found; end is the insert position for a new
    // key, one past the last non-blank line of the section.
    struct Location {
        int section = -1, end = -1, key = -1;
    };
    static bool Same(const QByteArray& a, const QString& b)
    {
        // Both sides are trimmed and compared without regard to case on the decoded text, so "[a
        // ]" matches A and a header for Ä matches ä.
        return QString::compare(QString::fromUtf8(a.trimmed()), b.trimmed(), Qt::CaseInsensitive) == 0;
    }
    Location Find(const QString& section, const QString& key) const
    {
        Location at;
        const int n = int(lines_.size());
        const auto header = [&](int i, QByteArray& name) {
            const QByteArray t = lines_[std::size_t(i)].trimmed();
            if (!t.startsWith('['))
                return false;
            const qsizetype close = t.indexOf(']');
            // The name runs up to the first closing bracket, or to the end of the line when none
            // is found: [B gives B, and [A]x gives A.
            name = t.mid(1, (close < 0 ? t.size() : close) - 1);
            return true;
        };
        QByteArray name;
        // The first matching header wins; later sections with the same name are never searched.
        for (int i = 0; i < n && at.section < 0; ++i) {
            if (header(i, name) && Same(name, section))
                at.section = i;
        }
        if (at.section < 0)
            return at;
        // With no non-blank lines in the section, a new key goes directly under its header.
        at.end = at.section + 1;
        // The scan stops at the next header, whatever its name.
        for (int i = at.section + 1; i < n && !header(i, name); ++i) {
            const QByteArray& raw = lines_[std::size_t(i)];
            if (!raw.trimmed().isEmpty())
                at.end = i + 1;
            // Only the first matching key counts; a line without an equals sign is never a key,
            // and a comment line is compared like any other.
            if (at.key < 0 && !key.trimmed().isEmpty() && raw.contains('=') && Same(raw.left(raw.indexOf('=')), key))
                at.key = i;
        }
        return at;
    }

    // Lines are kept without their line ends, and Text adds CR LF to each one.
    std::vector<QByteArray> lines_;
    bool bom_ = false;
};

// Random texts and random reads and writes give what the plain reading of
// the format gives, to the byte.
TEST_F(IniFileTest, TheIndexedReaderAgreesWithAPlainOne)
{
    std::mt19937 rng(0x718);
    // The pieces put the same names in different cases, with inner spaces, as Ä and ä, and as
    // unclosed brackets, so matching and header parsing are exercised.
    const QByteArray pieces[] = {"[", "]", "=", "\r", "\n", "\r\n", " ", "\t", ";", "[A]", "[a ]", "[B]", "[\xC3\x84]",
                                 "[\xC3\xA4]", "x", "X", "y", "\xC3\xA4", "=1", "x=2", " X = 3 ", "y=", "\xEF\xBB\xBF", "["};
    const QString names[] = {"A", "a", "B", "C", QStringLiteral("\u00C4"), "x", "X", "y", "z", QStringLiteral("\u00E4")};
    // Picks a uniformly random element from a fixed-size array.
    const auto any = [&](auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)]; };
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        const int n = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < n; ++i)
            text += any(pieces);
        // The hex of the input is added to any failure message in this round.
        SCOPED_TRACE(text.toHex().toStdString());
        TIniFile ini = TIniFile::FromText(text);
        TPlainIni plain(text);
        for (int op = 0; op < 12; ++op) {
            const QString section = any(names), key = any(names);
            // Reads and existence checks are compared as they happen; the writes go to both
            // readers so that their texts stay comparable.
            switch (rng() % 4) {
            case 0:
                ASSERT_EQ(ini.SectionExists(section), plain.SectionExists(section)) << section.toStdString();
                break;
            case 1:
                ASSERT_EQ(ini.ValueExists(section, key), plain.ValueExists(section, key));
                break;
            case 2:
                ASSERT_EQ(ini.ReadString(section, key, QStringLiteral("<none>")), plain.Read(section, key));
                break;
            default: {
                const QString value = QString::number(op);
                ini.WriteString(section, key, value);
                plain.Write(section, key, value);
                break;
            }
            }
        }
        // After twelve operations, both must serialise to exactly the same bytes.
        ASSERT_EQ(ini.Text(), plain.Text());
    }
}

} // namespace
