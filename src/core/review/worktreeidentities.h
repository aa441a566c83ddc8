#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

/// The identities of work-tree items, remembered with the status they were read with, so that a
/// refresh reads again only the items whose status changed. A file's times can lie (two saves in
/// one tick of a coarse clock, a tool that sets the time back), so an identity is taken from
/// memory only when the item's kind, inode, size, modification and change times are all as they
/// were, and both times were already well in the past when it was read.
class WorkTreeIdentities {
public:
    /// Items whose times were closer than this to the moment they were read are read again.
    static constexpr qint64 settleNanoseconds = 2'000'000'000;

    /// The identity of a work-tree item: a regular file's bytes, a link's target, or the kind of
    /// item. Links are not followed and nothing but regular files is opened.
    static QString read(const QByteArray &path);

    /// The item's identity, from `previous` where it can be trusted, read otherwise; remembered
    /// here either way.
    QString identity(const QByteArray &path, const WorkTreeIdentities &previous);
    /// The same at a given wall-clock time (nanoseconds since the epoch), for tests.
    QString identity(const QByteArray &path, const WorkTreeIdentities &previous, qint64 now);

    /// How many identities had to be read rather than remembered.
    int readCount() const { return m_readCount; }

private:
    struct Status {
        quint64 device = 0;
        quint64 inode = 0;
        quint32 mode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds since the epoch
        qint64 changed = 0;

        bool operator==(const Status &) const = default;
    };
    struct Item {
        Status status;
        QString identity;
        bool settled = false;
    };

    QHash<QByteArray, Item> m_items;
    int m_readCount = 0;
};
