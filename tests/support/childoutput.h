#pragma once

#include <QByteArray>

class ChildProcess;

/// The first line the child writes on its standard output, without its end; empty when none comes
/// within the time (or the output ends first).
QByteArray firstLineOf(ChildProcess &child, int timeoutMs = 60'000);
