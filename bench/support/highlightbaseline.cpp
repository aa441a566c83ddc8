/*
 * Writes each text to a temporary folder with a JSON manifest pairing its path and language, runs
 * a node script on that manifest and reads the timings from its JSON output. Every failure on the
 * way returns the default result, whose negative times mean "not measured".
 */
#include "highlightbaseline.h"

#include "navigation/tsserver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <unistd.h>

namespace HighlightBaseline {

Result measure(const QList<Text> &texts, int runs, int niceness)
{
    Result result;
    const std::optional<QString> node = TSServer::findNode(QProcessEnvironment::systemEnvironment());
    QTemporaryDir folder;
    if (!node || !folder.isValid())
        return result;
    QJsonArray manifest;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString path = folder.filePath(QStringLiteral("%1.txt").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(texts.at(i).text.toUtf8()) < 0)
            return result;
        manifest.append(QJsonObject{{"path", path}, {"language", texts.at(i).language}});
    }
    const QString manifestPath = folder.filePath(QStringLiteral("manifest.json"));
    QFile manifestFile(manifestPath);
    if (!manifestFile.open(QIODevice::WriteOnly) || manifestFile.write(QJsonDocument(manifest).toJson()) < 0)
        return result;
    // Closing flushes the buffered JSON, which node must find complete on disk; the text files are
    // flushed as each `file` leaves its scope.
    manifestFile.close();

    // The script resolves highlight.js from the project's node_modules, above its folder.
    const QString script = QStringLiteral(CENDRY_BENCH_DIR "/highlight-baseline.js");
    QProcess process;
    if (niceness > 0)
        process.setChildProcessModifier([niceness] {
            // -1 can also be a valid new niceness, for example -3 raised by 2, so only errno tells
            // failure.
            errno = 0;
            if (::nice(niceness) == -1 && errno != 0)
                ::_exit(126);
        });
    process.start(*node, {script, QStringLiteral("--manifest"), manifestPath, QString::number(runs)});
    if (!process.waitForFinished(600'000) || process.exitCode() != 0)
        return result;
    const QJsonObject answer = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // A missing key keeps the time negative instead of a plausible 0.
    result.meanMs = answer.value("meanMs").toDouble(-1);
    result.minMs = answer.value("minMs").toDouble(-1);
    result.texts = answer.value("texts").toInt();
    result.characters = answer.value("characters").toInteger();
    return result;
}

} // namespace HighlightBaseline
