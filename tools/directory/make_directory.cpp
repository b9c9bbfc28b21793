// Builds a directory database from its readable CSV source.
// Usage: make_directory <source.csv> <Orvane.dat> <site>   ("{site}" in addresses becomes <site>)

#include "tools/directory/DirectoryFile.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <source.csv> <Orvane.dat> <site>\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        const auto rows = ov::tools::ParseDirectoryCsv(source.readAll(), QString::fromLocal8Bit(argv[3]));
        ov::tools::WriteDirectoryFile(QString::fromLocal8Bit(argv[2]), rows);
        std::printf("%zu rows written to %s\n", rows.size(), argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
