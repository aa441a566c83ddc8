/*
 * Derives what a reader is told about a changed file from its path, its patch text and the sizes
 * of its versions. The checks are independent static functions that keep no results; the caller
 * runs them, stores the outcomes in a FileFacts and fills in the sizes, which binaryDescription
 * later turns into text. Both patch checks look for the hunk header "@@ -": one judges the lines
 * that follow it, the other the text that stands before it.
 */
#include "filefacts.h"

#include "foundation/text.h"

#include <QLocale>
#include <array>

namespace {

QString formattedSize(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

bool FileFacts::isLockFile(QStringView path)
{
    static const std::array<QLatin1StringView, 8> names = {QLatin1StringView("package-lock.json"),
                                                           QLatin1StringView("yarn.lock"),
                                                           QLatin1StringView("pnpm-lock.yaml"),
                                                           QLatin1StringView("Cargo.lock"),
                                                           QLatin1StringView("poetry.lock"),
                                                           QLatin1StringView("Gemfile.lock"),
                                                           QLatin1StringView("go.sum"),
                                                           QLatin1StringView("composer.lock")};
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and the whole path is the
    // name.
    const QStringView name = path.sliced(path.lastIndexOf(u'/') + 1);
    for (const QLatin1StringView lockName : names) {
        if (name == lockName)
            return true;
    }
    return false;
}

// A single line of 5,001 characters settles it at once; otherwise the average decides, over added,
// removed and context lines alike. A patch without hunks has no such lines and is not minified.
bool FileFacts::isMinifiedPatch(QStringView patch)
{
    // Only the lines the reader would see count: git's own header lines are short anyway, and a
    // file's name may be long.
    qsizetype lines = 0;
    qsizetype characters = 0;
    bool inHunks = false;
    qsizetype start = 0;
    while (start < patch.size()) {
        qsizetype end = patch.indexOf(u'\n', start);
        if (end < 0)
            end = patch.size();
        const QStringView line = patch.sliced(start, end - start);
        start = end + 1;
        if (line.startsWith(u"@@ -")) {
            inHunks = true;
            continue;
        }
        // The backslash begins git's "No newline at end of file" note, which is not content.
        if (!inHunks || line.isEmpty() || line.front() == u'\\')
            continue;
        const qsizetype length = line.size() - 1; // without its "+", "-" or " "
        if (length > maxMinifiedLineLength)
            return true;
        ++lines;
        characters += length;
    }
    // Multiplying avoids the rounding of an integer division: 3 lines with 901 characters exceed
    // 900, though 901 / 3 gives 300.
    return lines > 0 && characters > lines * maxAverageLineLength;
}

bool FileFacts::isImagePath(QStringView path)
{
    static const std::array<QLatin1StringView, 8> extensions = {
        QLatin1StringView(".png"), QLatin1StringView(".jpg"),  QLatin1StringView(".jpeg"),
        QLatin1StringView(".gif"), QLatin1StringView(".webp"), QLatin1StringView(".bmp"),
        QLatin1StringView(".ico"), QLatin1StringView(".svg")};
    const QStringView name = path.sliced(path.lastIndexOf(u'/') + 1);
    for (const QLatin1StringView extension : extensions) {
        // A file named just ".png" has nothing before the extension and does not count as an
        // image.
        if (name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool FileFacts::isBinaryPatch(QStringView patch)
{
    // "Binary files a/x and b/x differ" (or "GIT binary patch" with --binary) stands where the
    // hunks would; a text file's patch has hunks before any such line could appear in its content.
    const qsizetype hunk = patch.indexOf(u"\n@@ -");
    const QStringView header = hunk < 0 ? patch : patch.first(hunk);
    if (header.startsWith(u"@@ -"))
        return false;
    return header.startsWith(u"Binary files ") || header.contains(u"\nBinary files ")
           || header.contains(u"\nGIT binary patch");
}

QString FileFacts::skimLabel(SkimReason reason)
{
    switch (reason) {
    case SkimReason::generated:
        return QStringLiteral("Generated");
    case SkimReason::lockFile:
        return QStringLiteral("Lock file");
    case SkimReason::minified:
        return QStringLiteral("Minified");
    }
    return QString();
}

QString FileFacts::binaryLabel()
{
    return QStringLiteral("Binary");
}

QString FileFacts::binaryDescription() const
{
    const QString title = QStringLiteral("Binary file");
    // The optionals are tested for presence, not value: an empty file of 0 bytes still shows its
    // size.
    if (oldSize && newSize)
        return QStringLiteral("%1 · %2 → %3").arg(title, formattedSize(*oldSize), formattedSize(*newSize));
    if (oldSize || newSize)
        return QStringLiteral("%1 · %2").arg(title, formattedSize(oldSize ? *oldSize : *newSize));
    return title;
}

QString FileFacts::renameText(const GitChangedFile &file)
{
    const bool moved =
        file.status.kind == GitFileStatus::Kind::renamed || file.status.kind == GitFileStatus::Kind::copied;
    // A move without a former path, or with one equal to the new path, has nothing to show.
    if (!moved || !file.oldPath || *file.oldPath == file.path)
        return QString();
    return QStringLiteral("%1 → %2").arg(Text::readableName(*file.oldPath), Text::readableName(file.path));
}
