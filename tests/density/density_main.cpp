#include <QByteArray>
#include <gtest/gtest.h>

#include "toolkit/Application.h"

// The window tests here need screens of different density side by side, so
// this program starts the offscreen platform with three of them.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            QByteArray("offscreen:configfile=" QRXM_SOURCE_DIR "/tests/density/screens.json"));
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
