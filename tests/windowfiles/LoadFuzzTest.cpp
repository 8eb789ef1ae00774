/*
 * Fuzzes the window's configuration loader with 300 inputs from a fixed seed, built in four
 * rotating kinds: randomly keyed section files, mutations of a file the window itself saved,
 * mutated keyed files, and raw bytes. A refused input must raise one exact message and leave every
 * field as it was. An accepted input must leave every field in range and the dependent enabled
 * states consistent, and must save and load back unchanged. The first failing input is printed in
 * hex and ends the run, and the seed makes that input repeatable.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "windowfiles/ConfigTestSupport.h"
#include "toolkit/TSpinEdit.h"

namespace {

// Real section names mixed with a lowercase spelling and an unknown one, so keys also land under
// names that are not the exact ones.
const char* const kSections[] = {"DRVCTRL", "CHOPCONF", "AMPTRIM", "LWSCONF", "DRVCONF", "Special", "drvctrl", "X"};

// Values that probe the number readers: hex forms, signs, blanks, overflow,
// text, and the plain in-range and out-of-range numbers.
QByteArray RandomValue(std::mt19937& rng)
{
    static const char* const odd[] = {
        "", " ", "0x", "0x1", "0X7fffffff", "0xFFFFFFFF", "0x100000000", "$", "$F", "$-1", "-", "+3", " 12 ",
        "1e3", "1.5", "0,5", "true", "false", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "99999999999999999999", "NaN", "inf", "-0", "007", "\t4", "1 2", "=", "[x]", "\xC3\xA4", "\xFF\xFE",
        "1E-320", "1E400", "-1E-5", "0.000001"};
    // The four cases are equally likely: a probe string, a small number, a mid-size number, or any
    // 32-bit integer.
    std::uniform_int_distribution<int> pick(0, 3);
    switch (pick(rng)) {
    case 0: return odd[std::uniform_int_distribution<std::size_t>(0, std::size(odd) - 1)(rng)];
    case 1: return QByteArray::number(std::uniform_int_distribution<int>(-20, 20)(rng));
    case 2: return QByteArray::number(std::uniform_int_distribution<int>(-300000, 300000)(rng));
    // rng() yields 0 to 4294967295, so subtracting 0x80000000 covers the whole int range, from
    // -2147483648 (for 0) to 2147483647.
    default: return QByteArray::number(static_cast<qint64>(rng()) - 0x80000000LL);
    }
}

QByteArray RandomKeyFile(std::mt19937& rng)
{
    const std::vector<FieldId>& order = FileOrder();
    const char* const special[] = {"Rsense", "Fullsteps", "Velocity", "Acceleration"};
    QByteArray text;
    // Zero sections is possible and gives an empty text, which holds no key.
    const int sections = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int s = 0; s < sections; ++s) {
        text += '[';
        text += kSections[std::uniform_int_distribution<std::size_t>(0, std::size(kSections) - 1)(rng)];
        text += "]\r\n";
        const int keys = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < keys; ++k) {
            // One key in five is one of the four Special keys, placed in whatever section was
            // drawn.
            if (rng() % 5 == 0)
                text += special[rng() % 4];
            else
                text += Field(order[rng() % order.size()]).iniKey;
            // Spaces around '=' and bare LF endings appear at random to test the reader's
            // tolerance of both.
            text += rng() % 7 == 0 ? " = " : "=";
            text += RandomValue(rng);
            text += rng() % 3 == 0 ? "\n" : "\r\n";
        }
    }
    return text;
}

QByteArray Mutated(QByteArray text, std::mt19937& rng)
{
    const int edits = std::uniform_int_distribution<int>(1, 8)(rng);
    // The loop stops early if the edits have emptied the text, because `at` needs a non-empty text
    // to pick from.
    for (int e = 0; e < edits && !text.isEmpty(); ++e) {
        const auto at = static_cast<qsizetype>(rng() % static_cast<std::uint32_t>(text.size()));
        switch (rng() % 5) {
        case 0: text[at] = static_cast<char>(rng() % 256); break;
        // Removes up to 15 bytes; a count past the end just truncates the text.
        case 1: text.remove(at, static_cast<qsizetype>(rng() % 16)); break;
        case 2: text.insert(at, QByteArray(static_cast<qsizetype>(rng() % 8), static_cast<char>(rng() % 256))); break;
        case 3: text.insert(at, "\r\n[" + QByteArray(kSections[rng() % std::size(kSections)]) + "]\r\n"); break;
        // Duplicates up to 63 bytes starting at `at`, which can repeat keys or whole sections.
        default: text.insert(at, text.mid(at, static_cast<qsizetype>(rng() % 64))); break;
        }
    }
    return text;
}

QByteArray RandomBytes(std::mt19937& rng)
{
    // Up to 511 bytes of arbitrary values, including NUL.
    QByteArray text(static_cast<qsizetype>(rng() % 512), '\0');
    for (char& c : text)
        c = static_cast<char>(rng() % 256);
    return text;
}

// Every field within its range or, for a list, possibly with no selection;
// the enabled states as the two rules leave them.
void ExpectSane(TFormEval953Main& w, int n)
{
    for (const FieldDef& f : Fields()) {
        const int v = w.RegisterFields().FieldValue(f.id);
        QWidget* c = w.RegisterFields().Control(f.id);
        switch (f.kind) {
        case FieldKind::List: {
            auto* list = static_cast<QComboBox*>(c);
            // -1 stands for a list with no selection; its text must still match ItemText for that
            // value.
            EXPECT_TRUE(v == -1 || (v >= 0 && v < list->count())) << n << " " << f.controlName << "=" << v;
            EXPECT_EQ(list->currentText(), ItemText(f.id, v)) << n << " " << f.controlName;
            break;
        }
        case FieldKind::Spin:
            EXPECT_TRUE(v >= f.minimum && v <= f.maximum) << n << " " << f.controlName << "=" << v;
            EXPECT_EQ(static_cast<TSpinEdit*>(c)->Text(), QString::number(v)) << n << " " << f.controlName;
            break;
        case FieldKind::Check:
            EXPECT_TRUE(v == 0 || v == 1) << n << " " << f.controlName;
            break;
        }
    }
    // These four controls are not in Fields(), so their ranges are checked by name.
    const double r = Find<TFloatSpinEdit>(w, "EditRSense")->Value();
    EXPECT_TRUE(r >= 0.0 && r <= 1000.0) << n << " RSense=" << r;
    EXPECT_GE(Find<TSpinEdit>(w, "EditStepDirVelocity")->Value(), -131000) << n;
    EXPECT_LE(Find<TSpinEdit>(w, "EditStepDirVelocity")->Value(), 131000) << n;
    EXPECT_GE(Find<TSpinEdit>(w, "EditStepDirAcceleration")->Value(), 0) << n;
    EXPECT_LE(Find<TSpinEdit>(w, "EditStepDirAcceleration")->Value(), 131000) << n;
    // CHM 0 enables the hysteresis controls; CHM 1 enables the fast-decay ones.
    const int chm = w.RegisterFields().FieldValue(FieldId::Chm);
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfHDec")->isEnabled(), chm == 0) << n;
    EXPECT_EQ(Find<QLabel>(w, "LblChopConfHStart")->isEnabled(), chm == 0) << n;
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfFastDecayTime")->isEnabled(), chm == 1) << n;
    EXPECT_EQ(Find<QCheckBox>(w, "CheckChopConfFDMode")->isEnabled(), chm == 1) << n;
    // The step-resolution list is enabled only while interpolation is unticked.
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled(), !Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->isChecked())
        << n;
}

TEST(ConfigFileFuzz, RandomAndMutatedFilesLoadIntoSaneFields)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.953"));
    const QString again = dir.filePath(QStringLiteral("again.953"));
    std::mt19937 rng(953718);
    // The well-formed base is the window's own save of its starting fields, with the file dialog
    // answered by DialogAnswer.
    const QByteArray wellFormed = [&] {
        DialogAnswer answer(dir.filePath(QStringLiteral("base.953")));
        w.ItemFileSaveClick();
        return ReadAll(dir.filePath(QStringLiteral("base.953")));
    }();

    int refused = 0;
    for (int n = 0; n < 300; ++n) {
        QByteArray text;
        // Cycling on n % 4 gives 75 inputs of each kind.
        switch (n % 4) {
        case 0: text = RandomKeyFile(rng); break;
        case 1: text = Mutated(wellFormed, rng); break;
        case 2: text = Mutated(RandomKeyFile(rng), rng); break;
        default: text = RandomBytes(rng); break;
        }
        ASSERT_TRUE(WriteAll(path, text));
        // A text without one key of the format is refused and changes nothing.
        const RegisterValues before = w.RegisterFields().CurrentValues();
        try {
            w.LoadConfiguration(path);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), path + QStringLiteral(" is not a configuration file.")) << n;
            EXPECT_EQ(w.RegisterFields().CurrentValues(), before) << n;
            ++refused;
            continue;
        }
        ExpectSane(w, n);

        // What was loaded saves and loads back to the same fields.
        const RegisterValues loaded = w.RegisterFields().CurrentValues();
        // Removed first so each round's save writes a fresh file.
        QFile::remove(again);
        w.SaveConfiguration(again);
        w.LoadConfiguration(again);
        EXPECT_EQ(w.RegisterFields().CurrentValues(), loaded) << n;
        // HasFailure covers every earlier check, so the first bad input is dumped and the rest are
        // skipped.
        if (HasFailure()) {
            ADD_FAILURE() << "input " << n << ": " << text.toHex().constData();
            break;
        }
    }
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    // Most random bytes hold no key; most keyed files and their mutations do.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 150);
}

} // namespace
