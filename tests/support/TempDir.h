#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace ovtest {

// A fresh folder for one test, removed afterwards; Path() ends in "/" like an application folder.
class TempDir {
public:
    TempDir();
    QString Path() const { return dir_.path() + QLatin1Char('/'); }
    QString File(const QString &name) const { return Path() + name; }

private:
    QTemporaryDir dir_;
};

QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &data);

} // namespace ovtest
