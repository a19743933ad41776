// skingen: draws the skin pictures into a folder.
//   build/tools/skingen/skingen skin/
// Every picture is written at its size and at twice its size (name@2x.png).
#include <QGuiApplication>
#include <cstdio>

#include "SkinGenerator.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen OUTPUT_FOLDER\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "skingen: cannot make %s\n", argv[1]);
        return 1;
    }
    SkinGenerator generator(folder);
    const bool ok = generator.WriteAll();
    for (const QString& name : generator.Canvas().Failed())
        std::fprintf(stderr, "skingen: cannot write %s\n", qUtf8Printable(name));
    std::printf("skingen: %lld pictures written to %s\n",
                static_cast<long long>(generator.Canvas().Written().size()), argv[1]);
    return ok ? 0 : 1;
}
