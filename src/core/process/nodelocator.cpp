#include "nodelocator.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace NodeLocator {

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// All items of a folder (hidden ones and files included) in descending plain string order,
// so that "22.1.0" comes before "20.11.1"; nothing when the folder cannot be listed.
QStringList itemsDescending(const QString &folder)
{
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b) > 0; });
    return names;
}

} // namespace

std::optional<QString> findNode(const QProcessEnvironment &environment, const QString &homeFolder)
{
    QStringList folders;
    if (environment.contains("PATH"))
        folders = environment.value("PATH").split(u':', Qt::SkipEmptyParts);
    folders << "/opt/homebrew/bin"
            << "/usr/local/bin" << QDir(homeFolder).filePath(".volta/bin");
    for (const QString &parent :
         {QDir(homeFolder).filePath(".nvm/versions/node"), QDir(homeFolder).filePath(".local")}) {
        for (const QString &item : itemsDescending(parent))
            folders << QDir(parent).filePath(item + "/bin");
    }
    for (const QString &folder : std::as_const(folders)) {
        const QString candidate =
            QDir::cleanPath(QFileInfo(QDir(folder).filePath("node")).absoluteFilePath());
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

Lookup::Lookup(Search search, std::chrono::milliseconds retryAfter, Clock clock)
    : m_search(std::move(search))
    , m_retryAfter(retryAfter)
    , m_clock(std::move(clock))
{
}

std::optional<QString> Lookup::node()
{
    const QMutexLocker locker(&m_mutex);
    if (m_found)
        return m_found;
    const std::chrono::steady_clock::time_point now = m_clock();
    if (m_failedAt && now - *m_failedAt < m_retryAfter)
        return std::nullopt;
    m_found = m_search();
    if (m_found)
        m_failedAt.reset();
    else
        m_failedAt = now;
    return m_found;
}

std::optional<QString> node()
{
    // Read at each search: a test may point PATH elsewhere, and a search after a failure is
    // about what was installed since.
    static Lookup lookup([] { return findNode(QProcessEnvironment::systemEnvironment(), QDir::homePath()); });
    return lookup.node();
}

} // namespace NodeLocator
