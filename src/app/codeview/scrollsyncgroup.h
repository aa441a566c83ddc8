#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QObject>
#include <QPointer>

/// Code views that scroll together vertically (the two panes of the split layout). Each keeps
/// its own horizontal position.
class ScrollSyncGroup : public QObject {
public:
    struct Member {
        QPointer<QAbstractScrollArea> scrollView;
    };

    using QObject::QObject;

    /// Adds the scroll view, dropping members that are gone or are this same view.
    void registerScrollView(QAbstractScrollArea *scrollView);
    /// Moves every other member to the source's vertical position.
    void mirror(QAbstractScrollArea *source);

    const QList<Member> &members() const { return m_members; }

private:
    QList<Member> m_members;
    bool m_isSyncing = false;
};
