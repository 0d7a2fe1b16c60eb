// Prints the MIME type Qt gives each file named on the command line, one "MIME name=type"
// line per file. The desktop-file tests run it in a child whose XDG_DATA_HOME holds the
// freshly installed types, since Qt reads the MIME database once per process.

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QMimeDatabase db;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        std::printf("MIME %s=%s\n", QFileInfo(arguments[i]).fileName().toUtf8().constData(),
                    db.mimeTypeForFile(arguments[i]).name().toUtf8().constData());
    }
    return 0;
}
