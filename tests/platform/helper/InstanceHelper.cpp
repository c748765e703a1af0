// A stand-in program for the single-instance tests: `InstanceHelper <runtime dir>`.
// Prints "primary" and then "activated" per request, and ends when its standard input closes;
// a later copy prints "secondary handed-over" or "secondary other" and ends at once.
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {
void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    brindle::SingleInstance instance(QString(), QString::fromLocal8Bit(argv[1]));
    if (instance.start() == brindle::SingleInstance::Role::Secondary) {
        say(instance.handedOver() ? "secondary handed-over" : "secondary other");
        return 0;
    }
    QObject::connect(&instance, &brindle::SingleInstance::activateRequested, [] { say("activated"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });
    say("primary");
    return app.exec();
}
