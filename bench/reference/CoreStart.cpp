// The start-up benchmark's yardstick for a sub-command: a Qt Core program
// that creates its application object and ends.

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
