/*
 * Maps file name bytes to a QString and back without loss. DecodeFileName hands each stretch of
 * valid UTF-8 to Qt's decoder and turns each stray byte into a lone low surrogate; EncodeFileName
 * finds those surrogates and writes their bytes back between UTF-8 encoded stretches.
 */
#include "base/FileNames.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + the byte, 0x80..0xFF

bool IsEscape(QChar c)
{
    return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at bytes[i], or 0 when there is none.
int Utf8Length(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned low = 0x80;   // range of the second byte: rules out overlong forms,
    unsigned high = 0xBF;  // surrogates and code points above U+10FFFF
    // 0xC0 and 0xC1 could only lead overlong two-byte forms, so they fall to the last branch and
    // are escaped.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the bytes is invalid, so each of its bytes is escaped on
    // its own.
    if (i + length > bytes.size())
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

QString DecodeFileName(const QByteArray& bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype run = 0;  // start of the valid UTF-8 not yet decoded
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = Utf8Length(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + run, i - run);
        // Example: the bytes 'A', 0xFF decode as "A" then U+DCFF. Valid UTF-8 never yields
        // surrogates, so an escape cannot be mistaken for decoded text.
        name += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
        run = ++i;
    }
    name += QString::fromUtf8(bytes.constData() + run, i - run);
    return name;
}

QByteArray EncodeFileName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A low surrogate after a high one is half of a real character, not an escape, so it is
        // encoded as UTF-8 together with its pair.
        if (!IsEscape(name[i]) || (i > 0 && name[i - 1].isHighSurrogate()))
            continue;
        bytes += QStringView(name).mid(run, i - run).toUtf8();
        bytes += static_cast<char>(name[i].unicode() - kEscapeBase);
        run = i + 1;
    }
    bytes += QStringView(name).mid(run).toUtf8();
    return bytes;
}
