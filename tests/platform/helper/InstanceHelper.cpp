// A stand-in program for the single-instance tests: `InstanceHelper <runtime dir> [FILE...]`.
// Prints "primary" and then "activated" per request, each handed file before it as "file PATH"
// (percent-encoded), and ends when its standard input closes; a later copy hands its files over,
// prints "secondary handed-over" and ends at once, or, when it could not, "secondary " and why,
// ending with 1 as the program does.
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>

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
    QStringList files;
    for (int i = 2; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    instance.setFilesToHand(files);
    if (instance.start() == brindle::SingleInstance::Role::Secondary) {
        say(instance.handedOver() ? "secondary handed-over"
                                  : ("secondary " + instance.handOverFailure().toUtf8()).constData());
        return instance.handedOver() ? 0 : 1;
    }
    QObject::connect(&instance, &brindle::SingleInstance::activateRequested, [] { say("activated"); });
    QObject::connect(&instance, &brindle::SingleInstance::filesHanded, [](const QStringList& paths) {
        for (const QString& p : paths)
            say(("file " + QUrl::toPercentEncoding(p, "/")).constData());
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });
    say("primary");
    return app.exec();
}
