#pragma once

// The sub-commands, described once as data: the parser, the dispatch, the
// message for an unknown word and --help all follow this table. A new
// sub-command is its BatchCommand, its row and its handler.

#include <QString>
#include <QStringList>

#include <vector>

#include "cli/BatchMode.h"

struct SubCommandDef {
    BatchCommand command = BatchCommand::None;
    const char* name = "";             // the word that selects it
    std::vector<const char*> options;  // the options it takes besides --help; "--port" makes it talk to a module
    int fileCount = 0;                 // the words it takes besides its options; -1: send's one to three
    QString BatchRequest::*firstFile = nullptr;
    QString BatchRequest::*secondFile = nullptr;
    const char* filesError = "";       // when the number of words is wrong
    const char* usage = "";            // "export CONFIG.953 OUT.c", wrapped by --help
    const char* help = "";             // its paragraph in --help, indented; {tokens} are filled in there
    int (*run)(const BatchRequest&) = nullptr;

    bool Takes(const QString& option) const;
    bool TalksToModule() const { return Takes(QStringLiteral("--port")); }
};

// In the order --help shows them.
const std::vector<SubCommandDef>& SubCommands();
// Null for a word that names none.
const SubCommandDef* SubCommandNamed(const QString& word);
const SubCommandDef& SubCommandOf(BatchCommand command);

// "a, b and c"
QString EnglishList(const QStringList& words);
// The sub-commands that take an option, as a list for people: "status and sweep".
QString OptionOwners(const QString& option);
// The names of the sub-commands that talk to a module.
QStringList ModuleSubCommandNames();
