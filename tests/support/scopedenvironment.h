#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

/// Sets environment variables and the current folder for one test and puts back what was there
/// (a variable that was unset is unset again) when it goes, however the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = m_variables.crbegin(); it != m_variables.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
        if (m_current)
            QDir::setCurrent(*m_current);
    }

    void set(const char *name, const QByteArray &value)
    {
        m_variables.append({QByteArray(name),
                            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, value);
    }

    bool setCurrentFolder(const QString &folder)
    {
        if (!m_current)
            m_current = QDir::currentPath();
        return QDir::setCurrent(folder);
    }

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_variables;
    std::optional<QString> m_current;
};
