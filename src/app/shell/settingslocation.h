#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

/// Decides, before any QSettings exists, where the application's settings file lives, and makes it
/// safe for QSettings to use.
///
/// QSettings follows a link at its file and writes over what the link points at (a device
/// included), writes into whatever a linked folder points at, and blocks for ever opening a FIFO in
/// its file's or its lock file's place. So the settings folder must be a real folder; a link in the
/// file's place is replaced itself by a regular file holding what the link showed, and a stale
/// link in the lock's place is removed. When the place still cannot be used safely (a FIFO, device
/// or folder in the file's place, a link or a file where the folder should be), the settings live in
/// a private folder for this run only and `problem()` says why.
class SettingsLocation {
public:
    /// Sets QSettings' user path for the application's own settings; call after the organisation
    /// and application names are set and before the first QSettings is made.
    SettingsLocation();
    ~SettingsLocation();
    SettingsLocation(const SettingsLocation &) = delete;
    SettingsLocation &operator=(const SettingsLocation &) = delete;

    /// The settings file QSettings uses from now on.
    QString fileName() const { return m_fileName; }
    /// Why the settings are kept for this run only; empty when they are saved as usual.
    const std::optional<QString> &problem() const { return m_problem; }

    /// The reason the settings file at `path`, in the application's settings folder `ownedFolder`,
    /// cannot be used safely, after replacing a link in the file's place and removing one in its
    /// lock's place; empty when QSettings may use it.
    static std::optional<QString> prepare(const QString &path, const QString &ownedFolder);

private:
    QString m_fileName;
    std::optional<QString> m_problem;
    std::unique_ptr<QTemporaryDir> m_runOnlyFolder;
};
