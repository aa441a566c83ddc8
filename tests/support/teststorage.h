#pragma once

#include <QString>

/// Folders of this test program's own for everything the standard locations name: data (the
/// comment and view-state stores), configuration (QSettings, the file dialog's history), cache
/// and state. They are removed when the program ends, and child processes inherit them.
///
/// QStandardPaths' test mode is not enough: it puts every test program's files in one shared
/// ~/.qttest, where programs running at the same time (CTest runs them in parallel) read, write
/// and remove each other's files. Call `isolate()` first thing in initTestCase, before anything
/// asks for a standard location or opens a default QSettings.
namespace TestStorage {

/// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_STATE_HOME at new folders of this
/// process, with the test mode off so that they are the ones used; false when they could not be
/// made. Calling it again keeps the same folders.
bool isolate();
/// The folder that holds them all; empty before `isolate()`.
QString root();

} // namespace TestStorage
