/*
 * Checks that DecodeFileName followed by EncodeFileName gives back the exact bytes for every row,
 * including byte strings that are not valid UTF-8. Valid UTF-8 must also decode to the same text
 * as QString::fromUtf8.
 */
#include <gtest/gtest.h>

#include "base/FileNames.h"

TEST(FileNames, EveryByteStringSurvivesTheWayThroughAString)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        bool utf8;
    } rows[] = {
        {"ASCII", "out.c", true},
        {"UTF-8", "caf\xc3\xa9.953", true},
        {"four bytes", "\xf0\x9f\x98\x80.c", true},
        {"a Latin-1 byte", "x\xe9y.c", false},
        {"only bytes above 0x7F", "\xff\xfe\x80", false},
        {"an overlong slash", "a\xc0\xaf" "b", false},
        {"an encoded surrogate", "\xed\xa0\x80", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a sequence cut short", "\xe2\x82", false},
        {"U+10080, then a stray 0x80", "\xf0\x90\x82\x80\x80", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString decoded = DecodeFileName(row.bytes);
        EXPECT_EQ(EncodeFileName(decoded), row.bytes);
        // For rows marked not UTF-8, only the round trip back to the same bytes is required, not
        // any particular decoded text.
        if (row.utf8) {
            EXPECT_EQ(decoded, QString::fromUtf8(row.bytes));
        }
    }
    // Names that never came from bytes are plain UTF-8.
    EXPECT_EQ(EncodeFileName(QStringLiteral("Grüße.c")), QByteArray("Gr\xc3\xbc\xc3\x9f" "e.c"));
}
