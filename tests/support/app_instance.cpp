#include "support/app_instance.h"

#include <QCoreApplication>

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "regbridge-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
