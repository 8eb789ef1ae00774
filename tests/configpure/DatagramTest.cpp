/*
 * Checks the register packing and the text export built on it. Datagram turns one register group's
 * field values into a 20-bit word; worked examples pin exact words, and seeded random rounds show
 * that the other chopper mode's fields and TST never change the word. Out-of-range field values
 * give the same word as their clamped forms. ExportText writes the five datagrams with a date line
 * as CRLF text, ExportDateText and TimeFormatWithoutZone build that date, and WriteWholeFile
 * writes the text and reports failures.
 */
#include "config/Datagram.h"
#include "config/ExportText.h"
#include "base/WholeFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <random>

namespace {

// Overwrites the listed fields of the start values in order, so if an id is listed twice the later
// value wins.
RegisterValues With(std::initializer_list<std::pair<FieldId, int>> changes)
{
    RegisterValues v = StartValues();
    for (const auto& [id, value] : changes)
        v[id] = value;
    return v;
}

// Each case names a group, the field values and the exact word; a failure prints the word received
// in hex.
TEST(Datagram, WorkedExamples)
{
    struct Case { const char* name; RegisterGroup group; RegisterValues values; std::uint32_t datagram; };
    const Case cases[] = {
        {"DRVCTRL start", RegisterGroup::DrvCtrl, StartValues(), 0x00008},
        {"CHOPCONF start", RegisterGroup::ChopConf, StartValues(), 0x80180},
        {"AMPTRIM start", RegisterGroup::AmpTrim, StartValues(), 0xA0000},
        {"LWSCONF start", RegisterGroup::LwsConf, StartValues(), 0xC0000},
        {"DRVCONF start", RegisterGroup::DrvConf, StartValues(), 0xE0000},
        {"DRVCTRL", RegisterGroup::DrvCtrl,
         With({{FieldId::Intpol, 1}, {FieldId::DEdge, 1}, {FieldId::MRes, 4}}), 0x00304},
        {"CHOPCONF standard", RegisterGroup::ChopConf,
         With({{FieldId::Tbl, 1}, {FieldId::HDec, 2}, {FieldId::HEnd, 5}, {FieldId::HStr, 4}, {FieldId::TOff, 8}}),
         0x89438},
        {"CHOPCONF const. Toff", RegisterGroup::ChopConf,
         With({{FieldId::Tbl, 2}, {FieldId::Chm, 1}, {FieldId::RndTf, 1}, {FieldId::FDMode, 1},
               {FieldId::SinOffset, 0}, {FieldId::FDTime, 13}, {FieldId::TOff, 4}}),
         0x979D4},
        {"AMPTRIM", RegisterGroup::AmpTrim,
         With({{FieldId::ATIMin, 1}, {FieldId::ATDN, 2}, {FieldId::ATMax, 2}, {FieldId::ATUP, 3}, {FieldId::ATMin, 5}}),
         0xAC265},
        {"LWSCONF", RegisterGroup::LwsConf, With({{FieldId::SFilt, 1}, {FieldId::LWT, -1}, {FieldId::CS, 31}}),
         0xD7F1F},
        {"DRVCONF", RegisterGroup::DrvConf,
         With({{FieldId::SLPH, 3}, {FieldId::SLPL, 2}, {FieldId::DisS2G, 1}, {FieldId::TS2G, 1}, {FieldId::VSense, 1}}),
         0xEE540},
        {"LWT -64", RegisterGroup::LwsConf, With({{FieldId::LWT, -64}}), 0xC4000},
        {"HSTR 8", RegisterGroup::ChopConf, With({{FieldId::HStr, 8}}), 0x801F0},
        {"MRES 256", RegisterGroup::DrvCtrl, With({{FieldId::MRes, 8}}), 0x00000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Datagram(c.group, c.values), c.datagram) << c.name << std::hex << " got 0x" << Datagram(c.group, c.values);

    // The per-group functions agree with Datagram for the start values.
    EXPECT_EQ(DrvCtrlDatagram(StartValues()), 0x00008u);
    EXPECT_EQ(ChopConfDatagram(StartValues()), 0x80180u);
    EXPECT_EQ(AmpTrimDatagram(StartValues()), 0xA0000u);
    EXPECT_EQ(LwsConfDatagram(StartValues()), 0xC0000u);
    EXPECT_EQ(DrvConfDatagram(StartValues()), 0xE0000u);
    // The 20-bit word splits into three bytes, most significant first: 0x979D4 becomes 0x09, 0x79,
    // 0xD4.
    EXPECT_EQ(DatagramBytes(0x979D4), (std::array<std::uint8_t, 3>{0x09, 0x79, 0xD4}));
}

// Fields of the mode not selected, TST and SDOFF's neighbours in other
// registers never reach a datagram.
TEST(Datagram, OnlySelectedModeAndNoTst)
{
    // A fixed seed keeps the 300 random rounds the same on every run.
    std::mt19937 rng(17);
    for (int round = 0; round < 300; ++round) {
        RegisterValues a = StartValues();
        for (const FieldDef& f : Fields())
            a[f.id] = std::uniform_int_distribution<int>(f.minimum, f.maximum)(rng);
        for (int chm : {0, 1}) {
            a[FieldId::Chm] = chm;
            RegisterValues b = a;
            // With CHM 0 the const. Toff fields are the ones that must not matter, and with CHM 1
            // the standard ones.
            const ChopperMode other = chm == 0 ? ChopperMode::ConstToff : ChopperMode::Standard;
            for (FieldId id : ModeFields(other))
                b[id] = std::uniform_int_distribution<int>(Field(id).minimum, Field(id).maximum)(rng);
            // TST is flipped between 0 and 1 in b, so any use of it would show as a difference.
            b[FieldId::TestMode] = 1 - a[FieldId::TestMode];
            for (RegisterGroup g : kRegisterGroups)
                ASSERT_EQ(Datagram(g, a), Datagram(g, b)) << GroupName(g) << " round " << round;
        }
    }
}

// Whatever a field holds, the value stays inside its own bits: the register
// address and the other fields are untouched.
TEST(Datagram, OutOfRangeValuesStayInTheirBits)
{
    // The extremes of int would overflow a careless shift; 16 and 9 lie just beyond several
    // fields' ranges.
    const int wild[] = {-1, -1000, 1000, 16, 9, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (const FieldDef& f : Fields()) {
        for (int w : wild) {
            RegisterValues v = StartValues();
            v[f.id] = w;
            RegisterValues clamped = StartValues();
            // Any chopper mode but 0 is const. Toff; the others clamp into range.
            clamped[f.id] = f.id == FieldId::Chm ? (w == 0 ? 0 : 1) : ClampToRange(f.id, w);
            for (RegisterGroup g : kRegisterGroups) {
                const std::uint32_t d = Datagram(g, v);
                // The word never grows beyond 20 bits.
                EXPECT_LE(d, 0xFFFFFu);
                // The top three bits, which the start datagram carries for each group, stay the
                // same whatever a field holds.
                EXPECT_EQ(d & 0xE0000u, Datagram(g, StartValues()) & 0xE0000u);
                EXPECT_EQ(d, Datagram(g, clamped)) << f.controlName << " " << w;
            }
        }
    }
    // No selection counts as the first item, but for the chopper mode, where
    // it selects the const. Toff fields and bit.
    EXPECT_EQ(DrvCtrlDatagram(With({{FieldId::MRes, -1}})), 0x00008u);
    // CHM -1 acts as const. Toff, so FDMode 1 reaches the word and the result differs from the
    // start CHOPCONF word.
    EXPECT_EQ(ChopConfDatagram(With({{FieldId::Chm, -1}, {FieldId::FDMode, 1}})), 0x85180u);
    // LWT -65 gives the same word as the "LWT -64" case above.
    EXPECT_EQ(LwsConfDatagram(With({{FieldId::LWT, -65}})), 0xC4000u);
}

TEST(ExportText, StartSettingsFile)
{
    const QByteArray expected =
        "//SPI Datagrams for configuring the QRX953\r\n"
        "//Creation date: 16.12.2024 14:03:09\r\n"
        "//DRVCTRL register\r\n"
        "unsigned char DRVCTRL[3] = {0x00, 0x00, 0x08};\r\n"
        "\r\n"
        "//CHOPCONF register\r\n"
        "unsigned char CHOPCONF[3] = {0x08, 0x01, 0x80};\r\n"
        "\r\n"
        "//AMPTRIM register\r\n"
        "unsigned char AMPTRIM[3] = {0x0A, 0x00, 0x00};\r\n"
        "\r\n"
        "//LWSCONF register\r\n"
        "unsigned char LWSCONF[3] = {0x0C, 0x00, 0x00};\r\n"
        "\r\n"
        "//DRVCONF register\r\n"
        "unsigned char DRVCONF[3] = {0x0E, 0x00, 0x00};\r\n"
        "\r\n";
    // The date text is passed in, so the output can be compared byte for byte.
    const QByteArray text = ExportText(StartValues(), QStringLiteral("16.12.2024 14:03:09"));
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(text.endsWith("};\r\n\r\n"));
    // 17 CRLF pairs and 17 '\n' in all mean the text has no bare line feed.
    EXPECT_EQ(text.count("\r\n"), 17);
    EXPECT_EQ(text.count('\n'), 17);

    // An empty date still writes the "//Creation date: " line, with nothing after it.
    const QByteArray examples = ExportText(
        With({{FieldId::Tbl, 2}, {FieldId::Chm, 1}, {FieldId::RndTf, 1}, {FieldId::FDMode, 1},
              {FieldId::FDTime, 13}, {FieldId::TOff, 4}, {FieldId::SFilt, 1}, {FieldId::LWT, -1}, {FieldId::CS, 31}}),
        QString());
    EXPECT_TRUE(examples.contains("//Creation date: \r\n//DRVCTRL register\r\n"));
    // These bytes are the "CHOPCONF const. Toff" worked example, so the export uses the same
    // packing.
    EXPECT_TRUE(examples.contains("\r\nunsigned char CHOPCONF[3] = {0x09, 0x79, 0xD4};\r\n"));
    EXPECT_TRUE(examples.contains("\r\nunsigned char LWSCONF[3] = {0x0D, 0x7F, 0x1F};\r\n"));
}

TEST(ExportText, DateText)
{
    // Written out from each locale's short date and long time formats, the
    // time without its zone.
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDate day(2024, 12, 16);
    const struct {
        QLocale locale;
        QTime time;
        const char* text;
    } rows[] = {
        {de, QTime(14, 3, 9), "16.12.24 14:03:09"},
        {us, QTime(14, 3, 9), "12/16/24 2:03:09 PM"},
        {de, QTime(0, 0, 1), "16.12.24 00:00:01"},
        {us, QTime(0, 0, 1), "12/16/24 12:00:01 AM"},
        {de, QTime(0, 0, 0, 500), "16.12.24"},  // midnight: the date alone
        {us, QTime(0, 0, 0), "12/16/24"},
    };
    // Each row is checked with a local and a UTC QDateTime, and both must give the same text. The
    // row at midnight plus 500 ms still gives the date alone, so milliseconds do not count.
    for (const auto& row : rows) {
        for (const QDateTime& when : {QDateTime(day, row.time), QDateTime(day, row.time, Qt::UTC)})
            EXPECT_EQ(ExportDateText(when, row.locale), QString::fromLatin1(row.text)) << when.toString().toStdString();
    }

    // The date text is written in the local 8-bit encoding (UTF-8 here).
    const QString odd = QStringLiteral("16.12.2024 \u00B5");
    // The micro sign goes through toLocal8Bit, so the file holds its encoded bytes.
    EXPECT_TRUE(ExportText(StartValues(), odd).contains("//Creation date: " + odd.toLocal8Bit() + "\r\n"));
}

// Zone tokens (t through tttt) are removed together with the spaces and parentheses around them;
// letters inside quotes are left alone.
TEST(ExportText, TimeFormatWithoutZone)
{
    const struct {
        const char* format;
        const char* expected;
    } rows[] = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"HH:mm:ss tttt", "HH:mm:ss"},
        {"HH 'h' mm 'min' ss 's' t", "HH 'h' mm 'min' ss 's'"},
        {"HH:mm:ss (t)", "HH:mm:ss"},
        {"'Klock' H.mm:ss (t)", "'Klock' H.mm:ss"},
        {"HH:mm 'at' ss", "HH:mm 'at' ss"},  // quoted letters stay
        {"HH:mm:ss", "HH:mm:ss"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TimeFormatWithoutZone(QString::fromLatin1(row.format)), QString::fromLatin1(row.expected))
            << row.format;
}

TEST(ExportText, FileWriteReportsFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.c");
    const QByteArray text = ExportText(StartValues(), QStringLiteral("today"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The 5000 bytes written first are longer than the export, so a matching read-back proves
        // the old tail was cut off.
        f.write(QByteArray(5000, 'x'));  // a longer file is replaced whole
    }
    ASSERT_TRUE(WriteWholeFile(path, text));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);

    // A missing folder makes the write fail.
    EXPECT_FALSE(WriteWholeFile(dir.filePath("missing/out.c"), text));
    // Where /dev/full exists, every write to it fails for lack of space, so the failure must be
    // reported.
    if (QFile::exists("/dev/full")) {
        EXPECT_FALSE(WriteWholeFile(QStringLiteral("/dev/full"), text));
    }

    // Through a link the file it points to is replaced; the link stays.
    const QString link = dir.filePath("link.c");
    // Writing through a symbolic link must change the target's content and leave the link itself
    // in place.
    ASSERT_TRUE(QFile::link(path, link));
    const QByteArray other = ExportText(StartValues(), QStringLiteral("tomorrow"));
    ASSERT_TRUE(WriteWholeFile(link, other));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), other);
}

} // namespace
