#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns the signals that ask a program to end (SIGTERM, SIGINT from Ctrl+C in a terminal, SIGHUP
/// when the terminal goes away) into an orderly end of the event loop, so that what quitting does
/// (saving, ending every child process) happens for them too. The end asks nothing: a dialog
/// nobody may see must not keep the program running. The handler only writes the signal's number
/// to a pipe the event loop watches; a second signal of the same kind ends the program at once.
/// One instance at a time; it restores the previous handling when destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    /// The status the program ends with after the signal: 128 plus its number, as a shell reports it.
    static int exitStatus(int signal) { return 128 + signal; }

private:
    void readSignals();

    int m_readFd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
