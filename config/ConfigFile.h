#pragma once

// Whether a configuration file can be loaded, and the message when not.

#include <QString>

#include "config/IniFile.h"

// "Cannot read configuration file PATH: REASON"
QString ConfigReadFailure(const QString& path, const QString& reason);

// Whether one section of the file format holds one of its keys: a text
// without any (random bytes, a file cut before its first section) would
// load as all defaults.
bool HoldsConfiguration(const TIniFile& ini);

struct ConfigFileRead {
    TIniFile ini;
    // Why it cannot be loaded (missing, no regular file, unreadable, too
    // large, no configuration in it), as the message to show; empty when it
    // can.
    QString failure;
};

ConfigFileRead ReadConfigFile(const QString& path);
