#include <QCoreApplication>
#include <gtest/gtest.h>

// The board layer needs no more than this: no QApplication, no display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
