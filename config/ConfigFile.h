#pragma once

// Whether a configuration file can be loaded, and the message when not.

#include <QString>

// "Cannot read configuration file PATH: REASON"
QString ConfigReadFailure(const QString& path, const QString& reason);

// Why the file cannot be loaded (missing, no regular file, unreadable, too
// large); empty when it can.
QString ConfigFileProblem(const QString& path);
