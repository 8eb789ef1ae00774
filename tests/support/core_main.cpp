#include <QCoreApplication>
#include <gtest/gtest.h>

// The layers below the window need no more than this: no QApplication, no
// display, and no window library linked.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
